#!/usr/bin/python3
"""Writes the seed files of the CIFF fuzz harness (fuzz/seeds/ciff/)."""
import os
import struct
import sys


def heap(records, be=False):
    e = '>' if be else '<'
    data = b''
    table = []
    for word, value in records:
        if word >> 14 == 1:
            table.append(struct.pack(e + 'H', word) + value.ljust(8, b'\0')[:8])
        else:
            table.append(struct.pack(e + 'HII', word, len(value), len(data)))
            data += value
    t = len(data)
    return data + struct.pack(e + 'H', len(records)) + b''.join(table) + struct.pack(e + 'I', t)


def ciff(root, subtype=b'CCDR', be=False):
    e = '>' if be else '<'
    return (b'MM' if be else b'II') + struct.pack(e + 'I', 26) + b'HEAP' + subtype + \
        struct.pack(e + 'HHII', 1, 2, 0, 0) + root


def words(values, be=False):
    return struct.pack(('>' if be else '<') + '%dh' % len(values), *values)


def full(be):
    e = '>' if be else '<'
    shot = [0] * 23
    shot[1], shot[2], shot[4], shot[5], shot[21], shot[22] = 64, 160, 0x60, 0xA0, 0x80, 0xA0
    cam = [0] * 17
    cam[16] = 17
    camera = heap([(0x080A, b'Canon\0Canon EOS D60\0'), (0x0810, b'Owner\0')], be)
    settings = heap([(0x102A, words(shot, be)), (0x102D, words(cam, be))], be)
    start = heap([(0x0805, b'a shot\0'), (0x4000 | 0x1804, struct.pack(e + 'II', 42, 0)),
                  (0x180E, struct.pack(e + 'IiI', 1000000000, 1, 0)),
                  (0x1810, struct.pack(e + 'IIfiIII', 3000, 2000, 1.0, 0, 10, 12, 0x0201)),
                  (0x1818, struct.pack(e + 'fff', 0.0, 5.0, 4.0)),
                  (0x2807, camera), (0x300B, settings)], be)
    return ciff(heap([(0x300A, start)], be), b'CCDR', be)


def fanned(heaps, records):
    """Heaps whose records all point at the one heap below them."""
    h = heap([(0x0805, b'deep\0')])
    for _ in range(1, heaps):
        table = b''.join(struct.pack('<HII', 0x300A + k, len(h), 0) for k in range(records))
        h = h + struct.pack('<H', records) + table + struct.pack('<I', len(h))
    return ciff(h)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        'full_le.crw': full(False),
        'full_be.crw': full(True),
        'tifp.crw': ciff(heap([(0x0805, b'tifp\0')]), b'TIFP'),
        'fanned.crw': fanned(16, 3),
        'nested.crw': ciff(heap([(0x300A, heap([(0x3000 | 0x0B, heap([(0x0805, b'x\0')]))]))])),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'fuzz', 'seeds', 'ciff'))
