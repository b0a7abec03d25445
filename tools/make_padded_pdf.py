#!/usr/bin/env python3
"""Writes a copy of a PDF made large by comment lines before its cross-reference table.

Usage: make_padded_pdf.py INPUT OUTPUT MIB

The objects keep their places, so the table stays true; only its own place, named after "startxref",
moves. A file of any size with the input's pages, form fields and notes, for measuring what a save does
with the bytes of a large document. Python 3 standard library only.
"""

import os
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, output, mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(source, "rb") as f:
        data = f.read()
    marker = data.rindex(b"startxref")
    table = int(data[marker + len(b"startxref"):].split()[0])
    line = b"% " + b"x" * 77 + b"\n"
    count = mib * 1024 * 1024 // len(line)
    with open(output + ".part", "wb") as f:
        f.write(data[:table])
        chunk = line * 8192
        for _ in range(count // 8192):
            f.write(chunk)
        f.write(line * (count % 8192))
        f.write(data[table:marker])
        f.write(b"startxref\n%d\n%%%%EOF\n" % (table + count * len(line)))

    os.replace(output + ".part", output)

if __name__ == "__main__":
    main()
