#!/usr/bin/env python3
"""End-to-end tests of what the archive commands act on: each row stands for
its own entry, whatever the other entries are called. Archives that the
default name rules would mix up (one file name in two folders, shortened
names renumbered by a deletion, a name Shift-JIS cannot show, the same path
twice) are opened in the real window, rows are picked with the mouse, the
commands run from the File menu, and the archive and the files written are
checked afterwards. Usage: e2e_rows.py CASE; exit 77 = skipped."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import lzh  # noqa: E402
from e2e import App, check, dialog, name_field, probe, probe_ok, rows_of, winpath  # noqa: E402

EXTRACT_TITLE = 'Lha ファイル解凍'


def stored_names(archive):
    """The entries of archive, in order, as the library lists them."""
    lines = probe_ok('listing', winpath(e2e.DLL), winpath(archive)).split('\n')
    start = next(i for i, ln in enumerate(lines) if ln.startswith('--')) + 1
    names = []
    for i in range(start, len(lines), 2):
        if lines[i].startswith('-'):
            break
        names.append(lines[i])
    return names


def pick(app, *rows):
    """Clicks the first row, Ctrl+clicks the others: the user's selection."""
    for k, row in enumerate(rows):
        x, y = e2e.row_point(app, row)
        cmd = ['xdotool', 'mousemove', str(x), str(y)]
        cmd += ['click', '1'] if k == 0 else ['keydown', 'ctrl', 'click', '1', 'keyup', 'ctrl']
        subprocess.run(cmd, env=e2e.ENV, timeout=10, check=True)
    want = set(rows)
    deadline = time.time() + 5
    while {i for i, (sel, _) in enumerate(rows_of(app.hwnd)) if sel} != want:
        check(time.time() < deadline, f'rows {sorted(want)} did not become the selection')
        time.sleep(0.1)


def wait_until(what, done, timeout=15):
    deadline = time.time() + timeout
    while not done():
        check(time.time() < deadline, what)
        time.sleep(0.2)


def shown(app):
    return [name_field(r).rstrip() for _, r in rows_of(app.hwnd)[:-1]]


def extract_into(app, folder):
    """File > Extract, the folder chosen through the real save dialog."""
    app.menu('f', 'f')
    box = dialog(EXTRACT_TITLE)
    probe_ok('filename', box, winpath(os.path.join(folder, 'x')))
    check(probe('gone', box, '10000')[0] == 0, 'the extract dialog did not close')
    rows_of(app.hwnd)  # answered once the command has run


def files_under(folder):
    out = {}
    for root, _, files in os.walk(folder):
        for f in files:
            full = os.path.join(root, f)
            with open(full, 'rb') as fh:
                out[os.path.relpath(full, folder).replace(os.sep, '/')] = fh.read()
    return out


def read_text_of(app, row, title):
    """File > Read text on one row: the viewer's text, then the viewer closed."""
    pick(app, row)
    app.menu('f', 'r')
    rc, out = probe('wait', '-', title, '15000')
    check(rc == 0, f'no viewer window for {title} appeared')
    viewer = out.strip()
    text = ''
    deadline = time.time() + 10
    while not text and time.time() < deadline:  # the viewer loads after it shows
        text = probe('text', viewer, 'Edit')[1]
        time.sleep(0.2)
    e2e.close_windows(title)
    return text.strip()


# ---- the cases ----------------------------------------------------------------

def case_same_name_in_two_folders():
    """README.TXT and DOCS/README.TXT both show as README.TXT: read text, extract
    and delete each act on their own row's entry only."""
    with tempfile.TemporaryDirectory() as tmp:
        arc = os.path.join(tmp, 'two.lzh')
        lzh.write(arc, [(b'README.TXT', b'root text\r\n'), (b'DOCS/README.TXT', b'docs text\r\n'),
                        (b'KEEP.TXT', b'keep\r\n')])
        app = App([winpath(arc)])
        try:
            app.main_window()
            check(shown(app) == ['README.TXT', 'README.TXT', 'KEEP.TXT'], f'rows {shown(app)}')
            for row, want in ((1, 'docs text'), (0, 'root text')):
                got = read_text_of(app, row, 'README.TXT')
                check(got == want, f'Read text on row {row} showed {got!r}, not {want!r}')

            out = os.path.join(tmp, 'out')
            os.mkdir(out)
            pick(app, 1)
            extract_into(app, out)
            got = files_under(out)
            check(got == {'DOCS/README.TXT': b'docs text\r\n'}, f'extracting row 1 wrote {got}')

            pick(app, 0)
            app.menu('f', 'd')
            wait_until('the deleted row stayed', lambda: len(rows_of(app.hwnd)) == 3)
            check(shown(app) == ['README.TXT', 'KEEP.TXT'], f'rows after delete {shown(app)}')
            names = stored_names(arc)
            check(names == ['DOCS/README.TXT', 'KEEP.TXT'], f'archive after delete: {names}')
        finally:
            app.stop()
            e2e.close_windows('README.TXT')


def case_shortened_names_after_a_delete():
    """LONGFI~1..~4: deleting the first two, then (a later command) the row
    that showed ~3, removes exactly those entries, though the library would
    number the names left differently by then."""
    with tempfile.TemporaryDirectory() as tmp:
        arc = os.path.join(tmp, 'long.lzh')
        names = [f'LONGFILE{c * 3}.TXT' for c in 'ABCD']
        lzh.write(arc, [(n.encode(), n.encode()) for n in names])
        app = App([winpath(arc)])
        try:
            app.main_window()
            check(shown(app) == [f'LONGFI~{i}.TXT' for i in range(1, 5)], f'rows {shown(app)}')
            pick(app, 0, 1)
            app.menu('f', 'd')
            wait_until('the deleted rows stayed', lambda: len(rows_of(app.hwnd)) == 3)
            check(stored_names(arc) == names[2:], f'archive: {stored_names(arc)}')
            check(shown(app) == ['LONGFI~3.TXT', 'LONGFI~4.TXT'], f'rows {shown(app)}')
            # Edit > Copy reads the window's own copy of the rows: it lost the same two.
            app.menu('e', 'a')
            app.menu('e', 'c')
            want = e2e.COPY_HEADER + '\n' + ''.join(r + '\n' for _, r in rows_of(app.hwnd))
            check(probe_ok('clipboard') == want, f'copied after the delete: {probe_ok("clipboard")!r}')

            pick(app, 0)
            app.menu('f', 'd')
            wait_until('the deleted row stayed', lambda: len(rows_of(app.hwnd)) == 2)
            check(stored_names(arc) == names[3:], f'archive: {stored_names(arc)}')
        finally:
            app.stop()


def case_name_the_listing_cannot_show():
    """A UTF-8 archive's 한국.txt lists as ??.txt: extracting its row writes it
    alone, not ab.txt, which the '?'s would match as wildcards."""
    with tempfile.TemporaryDirectory() as tmp:
        arc = os.path.join(tmp, 'ko.lzh')
        lzh.write(arc, [('한국.txt'.encode(), b'korean'), (b'ab.txt', b'latin')])
        app = App([winpath(arc)])
        try:
            app.main_window()
            check(shown(app) == ['??.txt', 'ab.txt'], f'rows {shown(app)}')
            out = os.path.join(tmp, 'out')
            os.mkdir(out)
            pick(app, 0)
            extract_into(app, out)
            got = files_under(out)
            check(got == {'한국.txt': b'korean'}, f'extracting row 0 wrote {got}')
        finally:
            app.stop()


def case_failed_delete_keeps_its_row():
    """A delete that fails says "err" and leaves the row, selected: the archive
    moved away meanwhile, or a path stored twice (which of the two the row is
    cannot be told, so neither goes)."""
    with tempfile.TemporaryDirectory() as tmp:
        arc = os.path.join(tmp, 'arc.lzh')
        lzh.write(arc, [(b'a.txt', b'a'), (b'dup.txt', b'1'), (b'dup.txt', b'2')])
        before = open(arc, 'rb').read()
        app = App([winpath(arc)])
        try:
            app.main_window()
            rows = rows_of(app.hwnd)
            check(shown(app) == ['a.txt', 'dup.txt', 'dup.txt'], f'rows {shown(app)}')

            shutil.move(arc, arc + '.away')
            pick(app, 0)
            app.menu('f', 'd')
            rc, text = probe('msgbox', '10000')
            check(rc == 0 and text == 'err', f'no "err" for a delete that failed: {text!r}')
            after = rows_of(app.hwnd)
            check([r for _, r in after] == [r for _, r in rows], 'the row of the failed delete left')
            check(after[0][0], 'the row of the failed delete is no longer selected')
            shutil.move(arc + '.away', arc)

            pick(app, 2)
            app.menu('f', 'd')
            rc, text = probe('msgbox', '10000')
            check(rc == 0 and text == 'err', f'no "err" for an entry stored twice: {text!r}')
            check(open(arc, 'rb').read() == before, 'the archive changed')
            check(len(rows_of(app.hwnd)) == 4, 'a row left the list')

            pick(app, 0)  # the same row, now that the archive is back
            app.menu('f', 'd')
            wait_until('the deleted row stayed', lambda: len(rows_of(app.hwnd)) == 3)
            check(stored_names(arc) == ['dup.txt', 'dup.txt'], f'archive: {stored_names(arc)}')
        finally:
            app.stop()


CASES = e2e.cases_of(globals())

if __name__ == '__main__':
    sys.exit(e2e.main(CASES))
