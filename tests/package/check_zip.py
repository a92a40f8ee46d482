#!/usr/bin/env python3
"""The Windows release zip as a user gets it: made by scripts/package.sh from
this build, holding exactly the programs, the library and the texts in one
folder, the Japanese readme in CP932 and every text with CR LF; every
program and library with NX, ASLR (a dynamic base with its relocations, and
high-entropy addresses) and the stack protector and fortified calls of
libssp, linked in statically (its messages are in the image); then
Sorvane.exe started from the unpacked folder (with the UnLHA.dll beside it)
lists the demo archive under Wine. Usage: check_zip.py BUILD-DIR; exit 77 =
the window part skipped (no display)."""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))


def version_of(build):
    with open(os.path.join(build, 'generated', 'sorvane_version.h')) as f:
        for line in f:
            if line.startswith('#define SORVANE_VERSION '):
                return line.split('"')[1]
    raise SystemExit('FAIL: no version in sorvane_version.h')


def check_text(name, data, encoding, must_hold):
    problems = []
    if data.replace(b'\r\n', b'').count(b'\n') or data.replace(b'\r\n', b'').count(b'\r'):
        problems.append(f'{name}: a line does not end in CR LF')
    try:
        text = data.decode(encoding)
    except UnicodeDecodeError as e:
        return problems + [f'{name}: not {encoding}: {e}']
    for s in must_hold:
        if s not in text:
            problems.append(f'{name}: no {s!r}')
    return problems


IMAGE_DLLCHARACTERISTICS = {0x0020: 'HIGH_ENTROPY_VA', 0x0040: 'DYNAMIC_BASE', 0x0100: 'NX_COMPAT'}


def check_image(name, data):
    """The hardening a stripped PE32+ image shows: the DllCharacteristics bits
    (as objdump -p prints them), a base relocation table for the dynamic base,
    and libssp's two messages (present only where the stack protector and the
    fortified calls pulled it in)."""
    if data[:2] != b'MZ':
        return [f'{name} is not a Windows program']
    pe = int.from_bytes(data[0x3c:0x40], 'little')
    opt = pe + 24
    if data[pe:pe + 4] != b'PE\0\0' or data[opt:opt + 2] != b'\x0b\x02':
        return [f'{name} is not a PE32+ image']
    problems = []
    flags = int.from_bytes(data[opt + 70:opt + 72], 'little')
    for bit, what in IMAGE_DLLCHARACTERISTICS.items():
        if not flags & bit:
            problems.append(f'{name}: no {what} (DllCharacteristics {flags:#06x})')
    reloc_size = int.from_bytes(data[opt + 112 + 5 * 8 + 4:opt + 112 + 6 * 8], 'little')
    if not reloc_size:
        problems.append(f'{name}: no base relocations (a dynamic base needs them)')
    for message, what in ((b'*** stack smashing detected ***', 'stack protector'),
                          (b'*** buffer overflow detected ***', 'fortified calls')):
        if message not in data:
            problems.append(f'{name}: no {what} (libssp not linked in)')
    return problems


def main():
    build = os.path.abspath(sys.argv[1])
    version = version_of(build)
    top = f'Sorvane-{version}-win64'
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'out')
        r = subprocess.run([os.path.join(ROOT, 'scripts', 'package.sh'), '--from', build, out])
        if r.returncode != 0:
            print('FAIL: scripts/package.sh')
            return 1
        path = os.path.join(out, top + '.zip')
        if not os.path.exists(path):
            print(f'FAIL: no {top}.zip in {os.listdir(out)}')
            return 1
        problems = []
        with zipfile.ZipFile(path) as z:
            files = sorted(n for n in z.namelist() if not n.endswith('/'))
            want = sorted(f'{top}/{n}' for n in
                          ('Sorvane.exe', 'UnLHA.dll', 'unlha.exe', 'readme.txt', 'README.txt', 'LICENSE.txt'))
            if files != want:
                problems.append(f'the zip holds {files}, not {want}')
            else:
                problems += check_text('readme.txt', z.read(f'{top}/readme.txt'), 'cp932',
                                       [f'Sorvane {version}', '書庫', 'unlha.exe', 'MIT'])
                problems += check_text('README.txt', z.read(f'{top}/README.txt'), 'ascii',
                                       [f'Sorvane {version}', 'unlha.exe', 'MIT'])
                problems += check_text('LICENSE.txt', z.read(f'{top}/LICENSE.txt'), 'ascii', ['MIT License'])
                hardened = os.environ.get('SORVANE_HARDENED', '1') == '1'
                for n in files:
                    if n.lower().endswith(('.exe', '.dll')):
                        problems += [p for p in check_image(n, z.read(n))
                                     if hardened or 'libssp' not in p]
                if not hardened:
                    print('not a hardened Release build: the stack protector not checked')
            z.extractall(os.path.join(tmp, 'unpacked'))
        for p in problems:
            print('FAIL:', p)
        if problems:
            return 1
        # The program as unpacked, with nothing of the build beside it.
        folder = os.path.join(tmp, 'unpacked', top)
        env = dict(os.environ, SORVANE_EXE=os.path.join(folder, 'Sorvane.exe'),
                   E2E_DLL=os.path.join(folder, 'UnLHA.dll'))
        r = subprocess.run([sys.executable, os.path.join(ROOT, 'tests', 'e2e', 'e2e.py'),
                            'archive_on_command_line'], env=env)
        if r.returncode == 0:
            print(f'ok: {top}.zip')
        return r.returncode


if __name__ == '__main__':
    sys.exit(main())
