#!/usr/bin/env python3
"""End-to-end tests of the window's Windows edges, through the real
Sorvane.exe under Wine: Read text shows only what it extracted itself, never
a file of the same name already in the shared %TMP%; files dropped on the
program whose names Shift-JIS lacks are added as themselves (by their 8.3
names) or refused with a message, never best-fitted into another path or a
wildcard. Usage: e2e_window.py CASE; exit 77 = skipped."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import lzh  # noqa: E402
from e2e import App, check, dialog, probe, probe_ok, rows_of, winpath  # noqa: E402

NO_CP932 = 'Shift-JIS で表せないパスは扱えません'
PLANTED = 'ATTACKER TEXT planted in TMP\r\n'


def view_folders():
    return [n for n in probe_ok('find', '%TMP%\\Sorvane-view-*').split('\n') if n]


def case_read_text_never_shows_a_planted_file():
    """%TMP% holds a newer PLAIN.TXT of another program's: the row's own text is
    shown, the planted file is left as it was, and the folder the entry went
    to is gone once the program has ended (or, its viewer still ending then,
    when the program next starts)."""
    probe_ok('plant', '%TMP%\\PLAIN.TXT', PLANTED)
    with tempfile.TemporaryDirectory() as tmp:
        archive = os.path.join(tmp, 'own.lzh')
        own = b'the entry\'s own text\r\n'
        lzh.write(archive, [(b'PLAIN.TXT', own)])
        before = view_folders()
        app = App([winpath(archive)])
        try:
            app.main_window()
            x, y = e2e.row_point(app, 0)
            subprocess.run(['xdotool', 'mousemove', str(x), str(y), 'click', '--repeat', '2',
                            '--delay', '80', '1'], env=e2e.ENV, timeout=10, check=True)
            rc, viewer = probe('wait', '-', 'PLAIN.TXT', '15000')
            check(rc == 0, 'no viewer window for PLAIN.TXT appeared')
            shown = probe_ok('text', viewer.strip(), 'Edit')
            check('ATTACKER' not in shown, f'the viewer shows the planted file: {shown!r}')
            check(shown.replace('\r\n', '\n') == own.decode().replace('\r\n', '\n'),
                  f'the viewer shows {shown!r}')
            made = set(view_folders()) - set(before)
            check(len(made) == 1, f'folders in %TMP%: {view_folders()}, before {before}')
        finally:
            e2e.close_windows('PLAIN.TXT')
            app.stop()
        check(probe_ok('read', '%TMP%\\PLAIN.TXT') == PLANTED, 'the planted file was changed')
        if set(view_folders()) & made:
            # The viewer was still ending when the program did: the next
            # start sweeps what that run left.
            app = App()
            try:
                app.main_window()
            finally:
                app.stop()
        check(not set(view_folders()) & made, f'left in %TMP%: {view_folders()}')
    probe_ok('remove', '%TMP%\\PLAIN.TXT')


def extracted(archive):
    """{content} of the archive's files, as lhasa extracts them."""
    with tempfile.TemporaryDirectory() as out:
        r = subprocess.run(['lhasa', f'xqw={out}', archive], capture_output=True, timeout=30)
        check(r.returncode == 0, f'lhasa does not extract the archive: {r.stdout[-300:]!r}')
        found = []
        for root, _, files in os.walk(out):
            for f in files:
                with open(os.path.join(root, f), 'rb') as h:
                    found.append(h.read())
        return sorted(found)


def case_dropped_names_cp932_cannot_carry():
    """Files dropped on the program (one space between their paths, as
    Explorer starts it): the archive holds exactly the chosen files, each as
    itself; an archive name that has no Shift-JIS form and no 8.3 form (not
    there yet) is refused with the message naming it and nothing is written.
    Wine gives every existing file an 8.3 name, so dropped files go by it."""
    with tempfile.TemporaryDirectory() as tmp:
        os.mkdir(os.path.join(tmp, 'in'))
        files = {
            'ab': 'ab.txt', 'pw': 'pw.txt',  # what "??.txt" would add
            'hangul': '한국.txt',
            'yen': 'in/¥..¥secret.txt', 'secret': 'secret.txt',  # "in\\..\\secret.txt"
            'bar': 'a¦b.txt', 'shy': 'soft\u00adhyphen.txt',
            'cp932': '日本語.txt',
        }
        content = {}
        for key, name in files.items():
            content[key] = f'{key}: {name}\r\n'.encode() * 3
            with open(os.path.join(tmp, *name.split('/')), 'wb') as f:
                f.write(content[key])
        cases = [  # (what, files dropped, archive name typed, files it must hold; None: refused)
            ('Hangul', ['hangul'], 'k1', ['hangul']),
            ('yen sign', ['yen'], 'k2', ['yen']),
            ('broken bar and soft hyphen', ['bar', 'shy'], 'k3', ['bar', 'shy']),
            ('a name CP932 carries', ['cp932', 'ab'], 'k4', ['cp932', 'ab']),
            ('archive named in Hangul', ['ab'], '새 압축', None),
        ]
        for what, dropped, typed, holds in cases:
            app = App([winpath(os.path.join(tmp, *files[k].split('/'))) for k in dropped])
            target = os.path.join(tmp, typed + '.lzh')
            try:
                probe_ok('filename', dialog(e2e.ADD_TITLE), winpath(target))
                if holds is None:
                    rc, text = probe('msgbox', '15000')
                    check(rc == 0 and text == NO_CP932 + '\n' + winpath(target),
                          f'{what}: message {text!r}')
                app.main_window()
                check(rows_of(app.hwnd) == [], f'{what}: rows after adding')
                check(probe('msgbox', '500')[0] != 0, f'{what}: a message box ("err"?) appeared')
            finally:
                app.stop()
            made = [f for f in os.listdir(tmp) if f.lower() == os.path.basename(target).lower()]
            if holds is None:
                check(made == [], f'{what}: an archive was written: {made}')
                continue
            check(len(made) == 1, f'{what}: no archive {target}; folder holds {os.listdir(tmp)}')
            got = extracted(os.path.join(tmp, made[0]))
            check(got == sorted(content[k] for k in holds),
                  f'{what}: the archive holds {got}, not {holds}')


CASES = e2e.cases_of(globals())

if __name__ == '__main__':
    sys.exit(e2e.main(CASES))
