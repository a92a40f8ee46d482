#!/usr/bin/env python3
"""End-to-end tests of the real Sorvane.exe under Wine, driven as a user
would: real keys into its menus (xdotool), the real file dialogs, and
e2e_probe.exe reading back what the window shows (caption, list rows,
clipboard, message boxes). Usage: e2e.py CASE; exit 77 = skipped.

Environment (set by CMake): SORVANE_EXE, E2E_PROBE, E2E_DLL, E2E_DEMO,
SORVANE_CORPUS (Unix paths), WINE_RUN (the emulator script), DISPLAY."""
import getpass
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo  # noqa: E402

SKIP = 77
EXE = os.environ.get('SORVANE_EXE', '')
PROBE = os.environ.get('E2E_PROBE', '')
DLL = os.environ.get('E2E_DLL', '')
DEMO = os.environ.get('E2E_DEMO', '')
CORPUS = os.environ.get('SORVANE_CORPUS', '')
WINE_RUN = os.environ.get('WINE_RUN', 'wine')
ENV = dict(os.environ, LC_ALL='C.UTF-8')  # Wine reads argv and file names as UTF-8

CAPTION = 'Sorvane Ver.97.12'
OPEN_TITLE = 'Lhaﾌｧｲﾙを読込み'
ADD_TITLE = 'Lhaﾌｧｲﾙに書込み読込み'
EXE_TITLE = '実行ファイル作製'
COPY_HEADER = 'ファイル名      オリジナル      圧縮後 圧縮率   日付     時間'
VERSION_TEXT = 'Sorvane Ver.97.12 \n\rmade by Oboroya\n\r'


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def winpath(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def probe(*args):
    # Bounded: the longest wait asked of the probe, plus Wine's start.
    timeout = 30 + max([int(a) // 1000 for a in args if a.isdigit()] + [0])
    # Output through a file, not a pipe: a wineserver started by this call
    # inherits the handle and would keep a pipe open for as long as it runs.
    with tempfile.TemporaryFile() as out:
        r = subprocess.run([WINE_RUN, PROBE, *args], env=ENV, stdout=out, stderr=subprocess.DEVNULL,
                           timeout=timeout)
        out.seek(0)
        return r.returncode, out.read().decode('utf-8', errors='replace')


def probe_ok(*args, what=None):
    rc, out = probe(*args)
    check(rc == 0, what or f'e2e_probe {" ".join(args)} failed ({rc})')
    return out


def keys(xid, *names):
    subprocess.run(['xdotool', 'key', '--window', xid, *names], env=ENV, timeout=10,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def rows_of(hwnd):
    """[(selected, text)] of the window's list box."""
    lines = probe_ok('list', hwnd).split('\n')
    count = int(lines[0].split()[1])
    rows = [(ln[0] == '1', ln[2:]) for ln in lines[1:1 + count]]
    check(len(rows) == count, 'list rows came back incomplete')
    return rows


def name_field(row):
    """Bytes 1-12 of a row, as the program cuts names: Shift-JIS bytes."""
    return row.encode('cp932')[:12].decode('cp932', errors='replace')


def size_field(row):
    return row.encode('cp932')[13:25].decode('cp932')


def prefix_temp():
    """The Unix path of the Wine prefix's Temp (%TMP%, where Read text writes),
    found as scripts/env.sh finds the prefix."""
    prefix = os.environ.get('WINEPREFIX') or os.environ.get('SORVANE_WINEPREFIX') or os.path.join(
        os.environ.get('XDG_CACHE_HOME') or os.path.expanduser('~/.cache'), 'sorvane', 'wine')
    return os.path.join(prefix, 'drive_c', 'users', getpass.getuser(), 'Temp')


def temp_names():
    try:
        return set(os.listdir(prefix_temp()))
    except OSError:
        return set()


def clear_new_temp(before):
    """Removes what appeared in the prefix's Temp since `before` was taken:
    the files a run of the program (and the case around it) put there."""
    for name in temp_names() - before:
        path = os.path.join(prefix_temp(), name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path, ignore_errors=True)
        else:
            try:
                os.remove(path)
            except OSError:
                pass


class App:
    """One run of Sorvane.exe; always ended by stop(), by its own pid only.
    stop() also removes what the run left in the prefix's Temp."""

    def __init__(self, args=(), exe=None, cwd=None):
        rc, _ = probe('wait', 'SorvaneForm', '-', '0')
        check(rc != 0, 'a Sorvane window from an earlier run is still open')
        self.temp_before = temp_names()
        # Wine in the wrapper's own process, so stop() ends it by this pid.
        self.proc = subprocess.Popen([WINE_RUN, exe or EXE, *args], env=dict(ENV, WINE_RUN_EXEC='1'),
                                     cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.hwnd = None

    def main_window(self, timeout_ms=20000):
        rc, out = probe('wait', 'SorvaneForm', '-', str(timeout_ms))
        check(rc == 0, 'the main window did not appear')
        self.hwnd = out.strip()
        return self.hwnd

    def xid(self):
        return probe_ok('xid', self.hwnd).strip()

    def caption(self):
        return probe_ok('text', self.hwnd)

    def menu(self, bar_key, item_key, expect_closed=True):
        """Opens a bar menu with Alt+key, then presses an item's access key."""
        x = self.xid()
        keys(x, 'alt+' + bar_key)
        check(probe('menu-open', '5000')[0] == 0, f'Alt+{bar_key} opened no menu')
        time.sleep(0.3)
        keys(x, item_key)
        if expect_closed:
            check(probe('menu-closed', '5000')[0] == 0, f'the menu stayed open after "{item_key}"')

    def stop(self):
        # Answer any message box first: a command waiting on one would go on
        # (and might start a program) once its owner is gone.
        for _ in range(5):
            if self.proc.poll() is not None or probe('msgbox', '0')[0] != 0:
                break
        if self.proc.poll() is None and self.hwnd:
            probe('close', self.hwnd)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait(timeout=10)
        clear_new_temp(self.temp_before)


def dialog(title, timeout_ms=15000):
    rc, out = probe('wait', '#32770', title, str(timeout_ms))
    check(rc == 0, f'no dialog "{title}" appeared')
    return out.strip()


def row_point(app, row):
    """Screen point inside row `row` of the window's list box."""
    _, _, left, top = map(int, probe_ok('rect', app.hwnd, 'ListBox').split())
    height = int(probe_ok('itemheight', app.hwnd))
    return left + 40, top + 2 + height * row + height // 2


def close_windows(title):
    """Closes the top-level windows whose title begins with title (a viewer
    the program started is the system's, not ours to leave open)."""
    for _ in range(3):
        rc, out = probe('wait', '-', title, '0')
        if rc != 0:
            break
        probe('close', out.strip())
        probe('gone', out.strip(), '5000')


def wait_rows(app, at_least, timeout=20):
    deadline = time.time() + timeout
    while True:
        rows = rows_of(app.hwnd)
        if len(rows) >= at_least or time.time() > deadline:
            return rows
        time.sleep(0.2)


def check_demo_rows(rows):
    check(len(rows) == len(demo.FILES) + 1,
          f'{len(rows)} rows for {len(demo.FILES)} entries (one totals row expected)')
    fields = {(name_field(r).rstrip(), size_field(r)) for _, r in rows[:-1]}
    for path, content, shown in demo.FILES:
        want = (shown, f'{len(content):,}'.rjust(12))
        check(want in fields, f'no row {want} for {path}; rows: {sorted(fields)}')
    total = sum(len(c) for _, c, _ in demo.FILES)
    check(size_field(rows[-1][1]) == f'{total:,}'.rjust(12), f'totals row: {rows[-1][1]!r}')


# ---- the cases ----------------------------------------------------------------

def case_archive_on_command_line():
    """Started with an archive: listed before the window shows."""
    app = App([winpath(DEMO)])
    try:
        app.main_window()
        rows = rows_of(app.hwnd)  # at once: the window shows only after start-up
        check(app.caption() == CAPTION + '  ' + winpath(DEMO), f'caption {app.caption()!r}')
        check_demo_rows(rows)
    finally:
        app.stop()


def case_pmarc_on_command_line():
    """A PMarc archive (.pma, read in place from the corpus) is listed like an .lzh."""
    pma = os.path.join(CORPUS, 'pmarc2', 'pm2.pma')
    if not os.path.exists(pma):
        raise Skipped(f'corpus not found ({CORPUS})')
    app = App([winpath(pma)])
    try:
        app.main_window()
        rows = rows_of(app.hwnd)
        check(app.caption() == CAPTION + '  ' + winpath(pma), f'caption {app.caption()!r}')
        check(len(rows) == 2, f'{len(rows)} rows for one entry and the totals')
        check((name_field(rows[0][1]).rstrip(), size_field(rows[0][1])) ==
              ('GPL-2.', f'{18176:,}'.rjust(12)), f'row {rows[0][1]!r}')
    finally:
        app.stop()


def case_open_through_dialog():
    """File > Open with real keys, the path typed into the real dialog."""
    app = App()
    try:
        app.main_window()
        check(app.caption() == CAPTION, f'caption at start {app.caption()!r}')
        check(rows_of(app.hwnd) == [], 'the list is not empty at start')
        app.menu('f', 'o')
        probe_ok('filename', dialog(OPEN_TITLE), winpath(DEMO))
        rows = wait_rows(app, len(demo.FILES) + 1)
        check_demo_rows(rows)
        check(app.caption() == CAPTION + '  ' + winpath(DEMO), f'caption {app.caption()!r}')
    finally:
        app.stop()


def case_add_files_from_command_line():
    """Two files on the command line: save dialog first, then the archive holds both."""
    with tempfile.TemporaryDirectory() as tmp:
        files = [os.path.join(tmp, 'a.txt'), os.path.join(tmp, '日本語.txt')]
        for i, f in enumerate(files):
            with open(f, 'wb') as out:
                out.write(f'file {i}\r\n'.encode() * (i + 1) * 50)
        app = App([winpath(f) for f in files])  # Wine joins them with one space
        try:
            box = dialog(ADD_TITLE)
            check(probe('wait', 'SorvaneForm', '-', '0')[0] != 0,
                  'the main window showed before start-up ended')
            probe_ok('filename', box, winpath(os.path.join(tmp, 'new')))
            app.main_window()
            check(rows_of(app.hwnd) == [], 'the list is not empty after adding')
            check(app.caption() == CAPTION, f'caption {app.caption()!r}')
        finally:
            app.stop()
        # The dialog adds the extension (Wine's takes the filter's, in lower case).
        made = [f for f in os.listdir(tmp) if f.lower() == 'new.lzh']
        check(len(made) == 1, f'no archive new.LZH; folder holds {os.listdir(tmp)}')
        archive = os.path.join(tmp, made[0])
        r = subprocess.run(['lhasa', 't', archive], capture_output=True, timeout=30)
        check(r.returncode == 0, f'lhasa does not accept the archive: {r.stdout[-300:]!r}')
        listing = probe_ok('listing', winpath(DLL), winpath(archive))
        stored = [ln for ln in listing.split('\n') if ln.endswith('.txt')]
        for name in ('a.txt', '日本語.txt'):
            check(any(s.split('/')[-1].split('\\')[-1] == name for s in stored),
                  f'{name} not in the archive: {stored}')
        check(len(stored) == 2, f'entries: {stored}')


def case_clipboard():
    """After a listing the clipboard holds the raw listing; Edit > Copy the rows."""
    app = App([winpath(DEMO)])
    try:
        app.main_window()
        raw = probe_ok('listing', winpath(DLL), winpath(DEMO))
        check(probe_ok('clipboard') == raw, 'the clipboard does not hold the raw listing')
        app.menu('e', 'a')  # Select all
        rows = rows_of(app.hwnd)
        check(all(sel for sel, _ in rows), 'Select all left rows unselected')
        app.menu('e', 'c')  # Copy
        want = COPY_HEADER + '\n' + ''.join(r + '\n' for _, r in rows)
        got = probe_ok('clipboard')
        check(got == want, f'copied text differs:\n{got!r}\n{want!r}')
    finally:
        app.stop()


def case_version_box():
    """Help > Version: the message box and its text."""
    app = App()
    try:
        app.main_window()
        app.menu('h', 'a')
        rc, text = probe('msgbox', '10000')
        check(rc == 0, 'no message box')
        check(text == VERSION_TEXT, f'version text {text!r}')
    finally:
        app.stop()


def case_menus_follow_rows():
    """What the user sees of the menu state: an empty list disables the archive
    commands (Executable opens nothing), the popup opens on a right click only;
    with rows the same key opens the save dialog."""
    app = App()
    try:
        app.main_window()
        x = app.xid()
        app.menu('f', 'e', expect_closed=False)
        check(probe('wait', '#32770', '-', '1500')[0] != 0, 'a disabled item ran its command')
        keys(x, 'Escape', 'Escape')
        check(probe('menu-closed', '3000')[0] == 0, 'the File menu did not close')
        probe_ok('close', app.hwnd)
        app.proc.wait(timeout=10)
    finally:
        app.stop()
    app = App([winpath(DEMO)])
    try:
        app.main_window()
        x = app.xid()
        geometry = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', x], env=ENV,
                                  capture_output=True, text=True, timeout=10).stdout
        pos = dict(ln.split('=') for ln in geometry.split())
        px, py = int(pos['X']) + 150, int(pos['Y']) + 150  # inside List1
        subprocess.run(['xdotool', 'mousemove', str(px), str(py), 'click', '1'], env=ENV, timeout=10)
        check(probe('menu-open', '1000')[0] != 0, 'a left click opened a menu')
        subprocess.run(['xdotool', 'mousemove', str(px), str(py), 'click', '3'], env=ENV, timeout=10)
        check(probe('menu-open', '5000')[0] == 0, 'a right click opened no popup menu')
        keys(x, 'Escape')
        check(probe('menu-closed', '3000')[0] == 0, 'the popup did not close')
        app.menu('f', 'e')
        box = dialog(EXE_TITLE)
        probe_ok('cancel', box)
        check(probe('gone', box, '5000')[0] == 0, 'the dialog did not close')
    finally:
        app.stop()


def case_double_click_shows_text():
    """A double click on a row extracts the entry and opens it in the program
    the system associates with text files."""
    probe_ok('remove', '%TMP%\\README.TXT')  # a copy from an earlier run
    app = App([winpath(DEMO)])
    try:
        app.main_window()
        rows = rows_of(app.hwnd)
        row = next(i for i, (_, r) in enumerate(rows) if name_field(r).rstrip() == 'README.TXT')
        x, y = row_point(app, row)
        subprocess.run(['xdotool', 'mousemove', str(x), str(y), 'click', '--repeat', '2',
                        '--delay', '80', '1'], env=ENV, timeout=10, check=True)
        check(probe('wait', '-', 'README.TXT', '15000')[0] == 0,
              'no viewer window for README.TXT appeared')
    finally:
        app.stop()
        close_windows('README.TXT')


def case_list_follows_window():
    """Resizing the window resizes List1 (outer size less 200 x 1000 twips);
    a tiny window never gives it a negative size."""
    app = App([winpath(DEMO)])
    try:
        app.main_window()
        x = app.xid()
        dpi_x, dpi_y = map(int, probe_ok('dpi').split())

        def sizes():
            outer = tuple(map(int, probe_ok('rect', app.hwnd).split()[:2]))
            inner = tuple(map(int, probe_ok('rect', app.hwnd, 'ListBox').split()[:2]))
            return outer, inner

        for w, h in ((700, 500), (420, 330)):
            subprocess.run(['xdotool', 'windowsize', x, str(w), str(h)], env=ENV, timeout=10,
                           stderr=subprocess.DEVNULL, check=True)
            time.sleep(1)
            (ow, oh), (lw, lh) = sizes()
            check(abs(lw - (ow - 200 * dpi_x / 1440)) <= 1, f'list width {lw} in a window {ow} wide')
            check(abs(lh - (oh - 1000 * dpi_y / 1440)) <= 1, f'list height {lh} in a window {oh} high')
        subprocess.run(['xdotool', 'windowsize', x, '60', '50'], env=ENV, timeout=10,
                       stderr=subprocess.DEVNULL, check=True)
        time.sleep(1)
        _, (lw, lh) = sizes()
        check(lw >= 0 and lh >= 0, f'list size {lw} x {lh}')
        check(app.proc.poll() is None, 'the program ended')
    finally:
        app.stop()


def case_missing_library():
    """Without UnLHA.dll: one message naming it, then the program runs and a
    command fails with "err"."""
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, 'Sorvane.exe')
        shutil.copyfile(EXE, exe)
        note = os.path.join(tmp, 'note.txt')
        with open(note, 'w') as f:
            f.write('note\n')
        app = App([winpath(note)], exe=exe, cwd=tmp)
        try:
            rc, text = probe('msgbox', '15000')
            check(rc == 0 and 'UnLHA.dll' in text, f'no message naming UnLHA.dll: {text!r}')
            probe_ok('filename', dialog(ADD_TITLE), winpath(os.path.join(tmp, 'x.lzh')))
            rc, text = probe('msgbox', '15000')
            check(rc == 0 and text == 'err', f'the add did not fail with "err": {text!r}')
            app.main_window()
            check(probe('msgbox', '1000')[0] != 0, 'a further message box appeared')
        finally:
            app.stop()


def cases_of(namespace):
    return {name[5:]: fn for name, fn in namespace.items() if name.startswith('case_')}


CASES = cases_of(globals())


def main(cases=CASES):
    """Runs the case named by argv[1]; other test files pass their own cases."""
    if len(sys.argv) != 2 or sys.argv[1] not in cases:
        print(f'usage: {os.path.basename(sys.argv[0])} ' + '|'.join(cases))
        return 2
    if not os.environ.get('DISPLAY') or subprocess.run(
            ['xdpyinfo'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        print('SKIP: no X display (scripts/test.sh starts Xvfb)')
        return SKIP
    needs = [('Sorvane.exe', EXE), ('e2e_probe.exe', PROBE)]
    if sys.argv[1] != 'missing_library':
        needs += [('UnLHA.dll', DLL), ('demo archive', DEMO)]
    for what, path in needs:
        if not os.path.exists(path):
            print(f'SKIP: {what} not built ({path})')
            return SKIP
    try:
        cases[sys.argv[1]]()
    except Skipped as e:
        print(f'SKIP: {e}')
        return SKIP
    except Failure as e:
        print(f'FAIL: {e}')
        return 1
    print('ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
