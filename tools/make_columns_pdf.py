#!/usr/bin/env python3
"""Writes a one-page PDF of many narrow staggered columns of plain words, for timing a page's reading order.

Usage: make_columns_pdf.py OUTPUT [COLUMNS] [CHARACTERS]

COLUMNS (default 60) columns of different heights, each starting lower or higher than its neighbours and
with a leading of its own, so that lines of different columns seldom share a baseline: nothing lines the
columns up into rows, as nothing does on a page of a newspaper or of a poster. About CHARACTERS (default
50,000, the spaces between words included) in all.

Python 3 standard library only; the output is byte-for-byte reproducible for given arguments.
"""

import random
import sys
import zlib

from make_bench_pdf import escape, line, pdf_file

SIZE = 8  # points
CHARS_PER_LINE = 18
COLUMN_WIDTH = CHARS_PER_LINE * SIZE * 0.5  # points, as make_bench_pdf.py measures Times-Roman
GUTTER = 14
MARGIN = 48
LEADINGS = [9.4, 9.8, 10.2, 10.6, 11.0]


def page(columns, characters):
    rng = random.Random(20240602)
    # Shares of the characters between a third and five thirds of the average, so heights differ widely.
    shares = [rng.uniform(1 / 3, 5 / 3) for _ in range(columns)]
    texts = []
    for share in shares:
        budget = characters * share / sum(shares)
        lines = []
        while budget > 0:
            lines.append(line(rng, CHARS_PER_LINE))
            budget -= len(lines[-1])
        texts.append(lines)
    leadings = [rng.choice(LEADINGS) for _ in range(columns)]
    # Tops dropped by whole tens of points and by a fraction of ten of each column's own (23 being prime to
    # 60, no two of 60 columns share it; neighbours differ by about a third), below the page's top.
    drops = [rng.randrange(0, 40) * 10 + (column * 23 % columns) * 10 / columns for column in range(columns)]
    height = MARGIN * 2 + SIZE + max(d + len(t) * l for d, t, l in zip(drops, texts, leadings))
    width = MARGIN * 2 + columns * COLUMN_WIDTH + (columns - 1) * GUTTER

    ops = [f"BT /F1 {SIZE} Tf"]
    for column, lines in enumerate(texts):
        x = MARGIN + column * (COLUMN_WIDTH + GUTTER)
        y = height - MARGIN - drops[column] - SIZE
        ops.append(f"{leadings[column]:.1f} TL 1 0 0 1 {x:.1f} {y:.2f} Tm")
        for text in lines:
            ops.append(f"({escape(text)}) Tj T*")
    ops.append("ET")
    return round(width), round(height), "\n".join(ops).encode("latin-1")


def build(columns, characters):
    width, height, content = page(columns, characters)
    data = zlib.compress(content, 9)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        (
            f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] "
            f"/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>"
        ).encode(),
        f"<< /Length {len(data)} /Filter /FlateDecode >>\nstream\n".encode() + data + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
    ]
    return pdf_file(dict(enumerate(objects, 1)), 1)


def main():
    arguments = sys.argv[1:]
    if not 1 <= len(arguments) <= 3:
        sys.exit(__doc__)
    columns = int(arguments[1]) if len(arguments) > 1 else 60
    characters = int(arguments[2]) if len(arguments) > 2 else 50000
    with open(arguments[0], "wb") as output:
        output.write(build(columns, characters))


if __name__ == "__main__":
    main()
