"""Small LHA archives for the end-to-end tests: stored (-lh0-) entries with
level-2 headers, so any stored name can be made: the same file name in two
folders, the same path twice, UTF-8 names that Shift-JIS cannot show."""
import struct


def crc16(data, crc=0):
    # CRC-16 of LHA (the "ARC" polynomial 0x8005, bit-reversed).
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def _header(path, data, os_id, mtime):
    folder, _, name = path.rpartition(b'/')
    blocks = [(0x00, b'\0\0'), (0x01, name)]
    if folder:
        blocks.append((0x02, folder.replace(b'/', b'\xff') + b'\xff'))
    h = bytearray(struct.pack('<H5sIIIBBHB', 0, b'-lh0-', len(data), len(data), mtime, 0x20, 2,
                              crc16(data), os_id))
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
    h[crc_at:crc_at + 2] = struct.pack('<H', crc16(h))
    return bytes(h)


def write(out, entries, os_id=b'U', mtime=1262304000):
    """entries: [(stored path as bytes, '/' between folders; data bytes)]."""
    with open(out, 'wb') as f:
        for path, data in entries:
            f.write(_header(path, data, os_id[0], mtime) + data)
        f.write(b'\0')
