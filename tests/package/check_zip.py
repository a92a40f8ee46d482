#!/usr/bin/env python3
"""The Windows release zip as a user gets it: made by scripts/package.sh from
this build, holding exactly the programs, the library and the texts in one
folder, the Japanese readme in CP932 and every text with CR LF; then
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
                for exe in ('Sorvane.exe', 'UnLHA.dll', 'unlha.exe'):
                    if z.read(f'{top}/{exe}')[:2] != b'MZ':
                        problems.append(f'{exe} is not a Windows program')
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
