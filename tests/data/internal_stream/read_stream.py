#!/usr/bin/python3
"""Independent reader of the working-image stream, used to make the expected
values for sample.bin.

Stream form: "3210" LF, "<width> <height>" LF, "<xml length>" LF, the metadata
XML, then three planes (B, e, f) of width*height little-endian float32 each.

Prints, for the test to compare against:
  size <width> <height>
  metadata_length <n>
  tag <block> <name> <type> <size> <data as hex of its UTF-8 bytes, or ->
  plane <name>
  <hex bit patterns of one row, separated by blanks>   (one line per row)

Usage: read_stream.py sample.bin > sample_expected.txt
"""
import sys
import xml.etree.ElementTree as ET

import numpy as np


def main(path):
    data = open(path, "rb").read()
    assert data[:5] == b"3210\n", "bad signature"
    pos = 5
    end = data.index(b"\n", pos)
    width, height = (int(v) for v in data[pos:end].split(b" "))
    pos = end + 1
    end = data.index(b"\n", pos)
    length = int(data[pos:end])
    pos = end + 1
    xml = data[pos:pos + length]
    pos += length
    count = width * height
    assert len(data) == pos + 3 * count * 4, "unexpected stream length"

    print("size %d %d" % (width, height))
    print("metadata_length %d" % length)
    root = ET.fromstring(xml.decode("utf-8"))
    assert root.tag == "meta"
    for block in root:
        name = "internal" if block.tag == "internal" else block.get("format")
        for tag in block.findall("tag"):
            text = (tag.text or "").encode("utf-8")
            print("tag %s %s %s %s %s" % (name, tag.get("name"), tag.get("type"),
                                        tag.get("size"), text.hex() or "-"))

    planes = np.frombuffer(data, dtype="<u4", count=3 * count, offset=pos)
    for index, plane in enumerate("Bef"):
        print("plane %s" % plane)
        values = planes[index * count:(index + 1) * count].reshape(height, width)
        for row in values:
            print(" ".join("%08x" % v for v in row))


if __name__ == "__main__":
    main(sys.argv[1])
