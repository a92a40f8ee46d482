#!/usr/bin/env python3
"""Writes an LHA archive of many small stored entries, fast, for the listing
benches: level-2 headers with a header CRC, 1,000 entries to a folder, data
of 0-49 bytes, one second apart.
  many_entries.py OUT COUNT ascii|japanese
"japanese" gives UTF-8 names (OS id 'U') whose charset the reader can only
decide at the end of the walk."""
import struct
import sys

TABLE = []
for i in range(256):
    c = i
    for _ in range(8):
        c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    TABLE.append(c)


def crc16(data, crc=0):
    for b in data:
        crc = (crc >> 8) ^ TABLE[(crc ^ b) & 0xFF]
    return crc


def header(folder, name, data, mtime):
    blocks = [(0x00, b'\0\0'), (0x01, name), (0x02, folder + b'\xff')]
    h = bytearray(struct.pack('<H5sIIIBBHB', 0, b'-lh0-', len(data), len(data), mtime, 0x20, 2,
                              crc16(data), ord('U')))
    crc_at = 0
    for kind, payload in blocks:
        h += struct.pack('<H', 3 + len(payload))
        if kind == 0x00:
            crc_at = len(h) + 1
        h += bytes([kind]) + payload
    h += b'\0\0'
    if len(h) & 0xFF == 0:  # a size that is a multiple of 256 reads as the end
        h += b'\0'
    h[0:2] = struct.pack('<H', len(h))
    h[crc_at:crc_at + 2] = struct.pack('<H', crc16(bytes(h)))
    return bytes(h)


def main():
    out, count, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    stem = 'file' if kind == 'ascii' else 'ファイル'
    with open(out, 'wb') as f:
        for i in range(count):
            data = b'x' * (i % 50)
            name = f'{stem}{i:07d}.txt'.encode()
            f.write(header(f'dir{i // 1000:04d}'.encode(), name, data, 1262304000 + i) + data)
        f.write(b'\0')


if __name__ == '__main__':
    main()
