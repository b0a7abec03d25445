#!/usr/bin/env python3
"""Writes the large benchmark PDF: many pages of mixed sizes with text, rules and boxes.

Usage: make_bench_pdf.py OUTPUT [PAGES] [--size POINTS]

With --size, every page is a square of that many points, filled with text like the others (in larger
type on pages far larger than paper): pages of 14,400 points, the largest PDF allows, hold about 70,000
words each.

Python 3 standard library only. The output is byte-for-byte reproducible for a given page count, so
results from different machines describe the same file. Text uses Helvetica and Times-Roman (standard
fonts, nothing embedded); every content stream is compressed, as in real documents.
"""

import random
import sys
import zlib

# Width and height in points: A4 portrait and landscape, Letter, A5, Legal, A3 and a wide slide.
PAGE_SIZES = [
    (595, 842),
    (842, 595),
    (612, 792),
    (420, 595),
    (612, 1008),
    (842, 1191),
    (960, 540),
]

WORDS = (
    "the of and to in is that for it as with was on be by this are or from at which but not have an "
    "they were one all their has been would there more when will can if no out so what up about into "
    "reader page document search render view layout model function value table index section figure"
).split()

PAGES_PER_NODE = 100


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def line(rng, chars_per_line):
    """Words drawn at random up to the one that would make the line longer than chars_per_line."""
    words = []
    length = 0
    while True:
        word = rng.choice(WORDS)
        if length + len(word) + 1 > chars_per_line:
            return " ".join(words)
        words.append(word)
        length += len(word) + 1


def pdf_file(objects, root):
    """The bytes of a PDF file of the objects (number -> body, numbered from 1 without gaps) whose
    catalog is the object root."""
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += f"{number} 0 obj\n".encode() + objects[number] + b"\nendobj\n"
    xref = len(out)
    count = max(objects) + 1
    out += f"xref\n0 {count}\n0000000000 65535 f \n".encode()
    for number in range(1, count):
        out += f"{offsets[number]:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {count} /Root {root} 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def content_stream(rng, number, width, height):
    margin = 48
    ops = []
    # A frame and a header rule, so every page has vector graphics as well as text.
    ops.append("0.6 w 0.2 0.2 0.2 RG")
    ops.append(f"{margin - 12} {margin - 12} {width - 2 * margin + 24} {height - 2 * margin + 24} re S")
    ops.append(f"{margin} {height - margin - 26} m {width - margin} {height - margin - 26} l S")
    ops.append("BT /F2 16 Tf")
    ops.append(f"1 0 0 1 {margin} {height - margin - 16} Tm")
    ops.append(f"(Section {number}: generated page of {width} x {height} points) Tj ET")

    # Pages far larger than paper get larger type, as posters and plans have.
    size = rng.choice([9, 10, 11, 12]) * max(1, min(width, height) // 4800)
    leading = size * 1.3
    chars_per_line = int((width - 2 * margin) / (size * 0.5))
    y = height - margin - 26 - 2 * leading
    ops.append(f"BT /F1 {size} Tf {leading:.1f} TL")
    ops.append(f"1 0 0 1 {margin} {y:.1f} Tm")
    lines = 0
    while y > margin + leading:
        ops.append(f"({escape(line(rng, chars_per_line))}) Tj T*")
        y -= leading
        lines += 1
        # A shaded box every few lines, drawn outside the text object below.
        if lines % 17 == 0:
            ops.append("ET")
            ops.append(f"0.9 g {margin} {y - 4:.1f} {width - 2 * margin} {leading:.1f} re f 0 g")
            ops.append(f"BT /F1 {size} Tf {leading:.1f} TL 1 0 0 1 {margin} {y - leading:.1f} Tm")
            y -= leading
    ops.append("ET")
    return "\n".join(ops).encode("latin-1")


def build(page_count, size=None):
    rng = random.Random(20240601)
    objects = {}  # number -> bytes

    catalog, root_pages, font_regular, font_title = 1, 2, 3, 4
    next_number = 5

    objects[font_regular] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"
    objects[font_title] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"

    nodes = []
    for first in range(0, page_count, PAGES_PER_NODE):
        node = next_number
        next_number += 1
        kids = []
        for index in range(first, min(first + PAGES_PER_NODE, page_count)):
            width, height = PAGE_SIZES[rng.randrange(len(PAGE_SIZES))]
            if size is not None:
                width = height = size
            page, contents = next_number, next_number + 1
            next_number += 2
            data = zlib.compress(content_stream(rng, index + 1, width, height), 9)
            objects[contents] = (
                f"<< /Length {len(data)} /Filter /FlateDecode >>\nstream\n".encode() + data + b"\nendstream"
            )
            objects[page] = (
                f"<< /Type /Page /Parent {node} 0 R /MediaBox [0 0 {width} {height}] "
                f"/Resources << /Font << /F1 {font_regular} 0 R /F2 {font_title} 0 R >> >> "
                f"/Contents {contents} 0 R >>"
            ).encode()
            kids.append(page)
        objects[node] = (
            f"<< /Type /Pages /Parent {root_pages} 0 R /Kids [{' '.join(f'{k} 0 R' for k in kids)}] "
            f"/Count {len(kids)} >>"
        ).encode()
        nodes.append(node)

    objects[root_pages] = (
        f"<< /Type /Pages /Kids [{' '.join(f'{n} 0 R' for n in nodes)}] /Count {page_count} >>"
    ).encode()
    objects[catalog] = f"<< /Type /Catalog /Pages {root_pages} 0 R >>".encode()
    return pdf_file(objects, catalog)


def main():
    arguments = sys.argv[1:]
    size = None
    if "--size" in arguments:
        at = arguments.index("--size")
        if at + 1 >= len(arguments):
            sys.exit(__doc__)
        size = int(arguments[at + 1])
        del arguments[at : at + 2]
    if len(arguments) not in (1, 2):
        sys.exit(__doc__)
    page_count = int(arguments[1]) if len(arguments) == 2 else 5000
    with open(arguments[0], "wb") as output:
        output.write(build(page_count, size))


if __name__ == "__main__":
    main()
