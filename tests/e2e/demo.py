#!/usr/bin/env python3
"""The demo archive: a few files with Japanese, long and nested names, put
into an archive by our own `unlha a` at build time. The end-to-end tests
import FILES for what the window must show.

Usage: demo.py OUT.lzh [ARCHIVER...]   ARCHIVER is the command that takes
"a ARCHIVE FILE..." (our unlha, under Wine on the Windows side)."""
import os
import shutil
import subprocess
import sys
import tempfile

# 1997-12-24 12:34:56 local time, so that the listing looks the same each build.
STAMP = '199712241234.56'


def _text(lines, times):
    return ('\r\n'.join(lines) + '\r\n').encode('cp932') * times


# (stored path, content, the name field the list shows for it)
FILES = [
    ('README.TXT', _text(['Sorvane demo archive', 'LZH with Japanese, long and nested names.'], 1),
     'README.TXT'),
    ('LONGFILENAME.TXT', _text(['a long name, shortened in the list'], 60), 'LONGFI~1.TXT'),
    ('日本語のテキスト.txt', _text(['日本語のテキストです。', '全角と半角ｶﾀｶﾅ。'], 20), '日本語~1.txt'),
    ('日本語のテキスト（改）.txt', _text(['改訂版です。'], 40), '日本語~2.txt'),
    ('docs/説明書.txt', _text(['説明書', 'ファイルを選んで解凍します。'], 10), '説明書.txt'),
    ('docs/深い/階層/メモ.txt', _text(['深い階層のメモ'], 3), 'メモ.txt'),
    ('src/main.c', _text(['#include <stdio.h>', 'int main(void) { puts("Sorvane"); return 0; }'], 150),
     'main.c'),
]


def write_files(root):
    for path, content, _ in FILES:
        full = os.path.join(root, *path.split('/'))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'wb') as f:
            f.write(content)
    subprocess.run(['touch', '-t', STAMP] + [os.path.join(root, *p.split('/')) for p, _, _ in FILES],
                   check=True)


def main():
    out = os.path.abspath(sys.argv[1])
    archiver = sys.argv[2:]
    names = [p for p, _, _ in FILES]
    with tempfile.TemporaryDirectory() as staging:
        write_files(staging)
        # Relative names from the staging folder, so the folders are stored.
        # Output to a file, not a pipe: a wineserver this starts would hold a
        # pipe open for as long as it runs.
        with tempfile.TemporaryFile() as log:
            r = subprocess.run(archiver + ['a', 'demo.lzh'] + names, cwd=staging,
                               env=dict(os.environ, LC_ALL='C.UTF-8'), stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT, timeout=300)
            made = os.path.join(staging, 'demo.lzh')
            if r.returncode != 0 or not os.path.exists(made):
                log.seek(0)
                sys.exit(f'demo.py: "{" ".join(archiver)} a" failed ({r.returncode}):\n'
                         + log.read().decode(errors='replace'))
        shutil.copyfile(made, out)


if __name__ == '__main__':
    main()
