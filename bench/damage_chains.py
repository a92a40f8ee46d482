#!/usr/bin/env python3
"""Archives damaged all along, and sound archives of the same size, for
bench_damage_chains.sh. Made as tests/engine/damage_chains.h makes them.
  damage_chains.py chain N FILLER SIZE OUT   N entries each claiming 1 byte
      with a wrong CRC, the data of each running over every later header to
      an end mark of its own; N + 1 end marks; FILLER ('-' or 0) to SIZE
  damage_chains.py spots N OUT               N stored entries of 1 byte, each
      followed by a junk byte
  damage_chains.py sound SIZE OUT            stored entries of 1 byte, as
      many as make SIZE bytes, and the end mark"""
import struct
import sys


def crc16(data):
    c = 0
    for x in data:
        c ^= x
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c


def level0(name, packed, original, crc, data=b""):
    h = bytearray(2) + b"-lh0-" + struct.pack("<IIIBBB", packed, original, 0x3A210000, 0x20, 0,
                                              len(name)) + name + struct.pack("<H", crc)
    h[0] = len(h) - 2
    h[1] = sum(h[2:]) & 0xFF
    return bytes(h) + data


def chain(n, filler, size):
    marks = 25 * n  # each header is 25 bytes (a one-byte name)
    out = bytearray()
    for i in range(n):
        out += level0(b"a", marks + i - 25 * (i + 1), 1, 0x1234)
    out += bytes(n + 1)
    out += filler * max(0, size - len(out))
    return out


def tiny(i):
    return level0(b"d%02d/f%06d" % (i % 100, i), 1, 1, crc16(b"x"), b"x")


def spots(n):
    return b"".join(tiny(i) + b"J" for i in range(n)) + b"\0"


def sound(size):
    out, i = bytearray(), 0
    while len(out) + 37 <= size:
        out += tiny(i)
        i += 1
    return out + b"\0"


if __name__ == "__main__":
    kind, args = sys.argv[1], sys.argv[2:]
    if kind == "chain":
        data = chain(int(args[0]), b"\0" if args[1] == "0" else args[1].encode(), int(args[2]))
    elif kind == "spots":
        data = spots(int(args[0]))
    elif kind == "sound":
        data = sound(int(args[0]))
    else:
        sys.exit(__doc__)
    with open(args[-1], "wb") as f:
        f.write(data)
