#!/usr/bin/env python3
"""End-to-end test of a damaged archive in the real window: a header zeroed
from its first byte (it reads as an end mark) must not hide the entries
behind it. The window lists every entry that can be read, Extract all
writes them (and says "err": the archive is damaged), and Delete refuses
with "err" and leaves the archive byte for byte as it was.
Usage: e2e_damage.py CASE; exit 77 = skipped."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import e2e_rows  # noqa: E402
import lzh  # noqa: E402
from e2e import App, check, dialog, probe, probe_ok, rows_of, winpath  # noqa: E402


def case_damaged_archive_lists_extracts_and_refuses_delete():
    files = [(b'ONE.TXT', b'first\r\n'), (b'TWO.TXT', b'second\r\n'),
             (b'THREE.TXT', b'third\r\n'), (b'FOUR.TXT', b'fourth\r\n')]
    with tempfile.TemporaryDirectory() as tmp:
        arc = os.path.join(tmp, 'damaged.lzh')
        lzh.write(arc, files)
        data = bytearray(open(arc, 'rb').read())
        second = data.index(b'-lh0-', data.index(b'-lh0-') + 1) - 2
        data[second:second + 24] = bytes(24)
        open(arc, 'wb').write(data)
        kept = [f for i, f in enumerate(files) if i != 1]
        app = App([winpath(arc)])
        try:
            app.main_window()
            rows = e2e.wait_rows(app, len(kept) + 1)
            got = e2e_rows.shown(app)
            check(got == [n.decode() for n, _ in kept], f'rows {got}')
            check(e2e.size_field(rows[-1][1]).strip() == str(sum(len(d) for _, d in kept)),
                  f'totals row: {rows[-1][1]!r}')

            out = os.path.join(tmp, 'out')
            os.mkdir(out)
            app.menu('f', 'a')  # Extract all
            box = dialog(e2e_rows.EXTRACT_TITLE)
            probe_ok('filename', box, winpath(os.path.join(out, 'x')))
            rc, text = probe('msgbox', '15000')
            check(rc == 0 and text == 'err',
                  f'no "err" after extracting a damaged archive: {text!r}')
            written = e2e_rows.files_under(out)
            check(written == {n.decode(): d for n, d in kept}, f'Extract all wrote {written}')

            e2e_rows.pick(app, 0)
            app.menu('f', 'd')
            rc, text = probe('msgbox', '10000')
            check(rc == 0 and text == 'err',
                  f'no "err" for a delete in a damaged archive: {text!r}')
            check(open(arc, 'rb').read() == bytes(data), 'the damaged archive changed')
            check(e2e_rows.shown(app) == [n.decode() for n, _ in kept], 'a row left the list')
        finally:
            app.stop()


CASES = e2e.cases_of(globals())

if __name__ == '__main__':
    sys.exit(e2e.main(CASES))
