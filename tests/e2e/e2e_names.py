#!/usr/bin/env python3
"""End-to-end tests of names the window cannot show as stored: UTF-8 names
that Shift-JIS cannot hold (the list shows "caf??.txt", "??.txt") and names
the extraction rules change on Windows ("a?b.txt" is written "a_b.txt",
"CON.txt" "_CON.txt"). Read text opens the viewer on the file the library
wrote, holding the entry's bytes; Extract (selected) writes each file under
the name docs/unlha.md gives. Usage: e2e_names.py CASE; exit 77 = skipped."""
import os
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import lzh  # noqa: E402
from e2e import App, check, probe, probe_ok, winpath  # noqa: E402
from e2e_rows import extract_into, files_under, shown  # noqa: E402

# (stored name, what the list shows, the file written)
NAMES = [
    ('café☃.txt', 'caf??.txt', 'café☃.txt'),
    ('한국.txt', '??.txt', '한국.txt'),
    ('a?b.txt', 'a?b.txt', 'a_b.txt'),
    ('CON.txt', 'CON.txt', '_CON.txt'),
]


def pick_all(app, count):
    """Clicks row 0 and Shift+clicks the last: rows 0 to count - 1 selected."""
    _, _, left, top = map(int, probe_ok('rect', app.hwnd, 'ListBox').split())
    height = int(probe_ok('itemheight', app.hwnd))
    for row, mod in ((0, []), (count - 1, ['shift'])):
        y = top + 2 + height * row + height // 2
        cmd = ['xdotool', 'mousemove', str(left + 40), str(y)]
        cmd += ['keydown', *mod, 'click', '1', 'keyup', *mod] if mod else ['click', '1']
        subprocess.run(cmd, env=e2e.ENV, timeout=10, check=True)
    deadline = time.time() + 5
    while [sel for sel, _ in e2e.rows_of(app.hwnd)] != [True] * count + [False]:
        check(time.time() < deadline, f'rows 0-{count - 1} did not become the selection')
        time.sleep(0.1)


def viewer_text(title):
    """The text of the viewer window whose title begins with title; then closed."""
    rc, out = probe('wait', '-', title, '20000')
    check(rc == 0, f'no viewer window for {title} appeared')
    viewer = out.strip()
    text = ''
    deadline = time.time() + 10
    while not text and time.time() < deadline:  # the viewer loads after it shows
        text = probe('text', viewer, 'Edit')[1]
        time.sleep(0.2)
    probe('close', viewer)
    check(probe('gone', viewer, '5000')[0] == 0, f'the viewer of {title} stayed open')
    return text.strip()


def read_and_extract(folder, os_id):
    """The four names, stored under `folder` with OS id `os_id`: the rows, Read
    text on all four at once, then Extract (selected) of all four."""
    # Bytes of this run only (ASCII, which the viewer reads in any code
    # page): a copy in TMP from an earlier run cannot pass.
    run = uuid.uuid4().hex[:8]
    data = {written: f'entry {i} {run}\r\n'.encode() for i, (_, _, written) in enumerate(NAMES)}
    with tempfile.TemporaryDirectory() as tmp:
        arc = os.path.join(tmp, 'names.lzh')
        lzh.write(arc, [((folder + stored).encode(), data[written]) for stored, _, written in NAMES],
                  os_id=os_id)
        app = App([winpath(arc)])
        open_viewers = [written for _, _, written in NAMES]
        try:
            app.main_window()
            check(shown(app) == [s for _, s, _ in NAMES], f'rows {shown(app)}')
            pick_all(app, len(NAMES))
            app.menu('f', 'r')
            for _, _, written in NAMES:
                got = viewer_text(written)
                open_viewers.remove(written)
                want = data[written].decode().strip()
                check(got == want, f'the viewer of {written} showed {got!r}, not {want!r}')
            check(probe('msgbox', '0')[0] != 0, 'Read text showed a message')

            out = os.path.join(tmp, 'out')
            os.mkdir(out)
            extract_into(app, out)
            got = files_under(out)
            want = {folder + written: data[written] for _, _, written in NAMES}
            check(got == want, f'Extract wrote {sorted(got)}, not {sorted(want)}')
        finally:
            app.stop()
            for written in open_viewers:
                e2e.close_windows(written)


# ---- the cases ----------------------------------------------------------------

def case_names_of_a_utf8_archive():
    """UTF-8 names with no OS id (level-2 headers), at the archive's top."""
    read_and_extract('', b'\0')


def case_names_of_a_unix_archive():
    """UTF-8 names under OS id U, in a folder: Extract keeps the folder."""
    read_and_extract('unix/', b'U')


CASES = e2e.cases_of(globals())

if __name__ == '__main__':
    sys.exit(e2e.main(CASES))
