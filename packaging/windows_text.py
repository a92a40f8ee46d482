#!/usr/bin/env python3
"""Writes a text for the Windows zip: @VERSION@ filled in, CR LF line ends,
and the given encoding (cp932 for the Japanese readme, which Notepad and
every Japanese Windows opens as Shift-JIS). Usage:
windows_text.py IN OUT ENCODING VERSION"""
import sys

src, dst, encoding, version = sys.argv[1:5]
with open(src, encoding='utf-8') as f:
    text = f.read().replace('@VERSION@', version)
with open(dst, 'wb') as f:
    f.write(text.replace('\r\n', '\n').replace('\n', '\r\n').encode(encoding))
