#!/usr/bin/env python3
"""Counts the words out of order over the reading corpus (tests/fixtures/reading-corpus/) for several
readers of the same pages in one run, and lists the pages where a reader does worse than a reference.

Words out of order, per check of checks.txt, on the copy of its page (ligatures folded, white space
collapsed, as the corpus test does): the phrases are looked up in the copy (first occurrence); the
words of the phrases outside the longest chain of found phrases in the check's order (a longest
increasing subsequence of their positions), and of those not found at all, are out of order; in a
"row" check, so is every phrase of the chain that does not follow the previous phrase of the check
directly (other text between them). Summed over the checks of a page, and of the corpus.

Readers:
  NAME=leafbench:PATH   PATH textorder FILE 1 N 1 --copy (the copies after "copy:", form feeds between)
  NAME=pdftotext[:OPT]  pdftotext [OPT] -f P -l P FILE - for each page

Usage: readingcorpus_count.py [--corpus DIR] [--worse-than NAME] READER...
Prints "NAME words_out_of_order=N pages_wrong=M" per reader, then with --worse-than REF one line
"worse NAME FILE PAGE n=N ref=R" for every page a reader reads worse than REF.
"""
import argparse
import os
import re
import subprocess
import sys
import unicodedata

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "reading-corpus")


def normalized(text):
    text = unicodedata.normalize("NFKC", text).replace("\u00ad", "")
    return " ".join(text.split())


def read_checks(path):
    pages = []  # (file, page, tags, [(kind, [phrases])])
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            keyword = line.split(" ", 1)[0]
            if keyword == "page":
                fields = line.split()
                pages.append((fields[1], int(fields[2]), " ".join(fields[3:]), []))
            elif keyword in ("seq", "row") and pages:
                pages[-1][3].append((keyword, [normalized(p) for p in re.findall(r'"([^"]+)"', line)]))
            else:
                sys.exit("%s:%d: not a page, seq or row line" % (path, number))
    return pages


def longest_chain(positions):
    """Indexes of a longest strictly increasing subsequence of the positions that are not None."""
    best = {}  # index -> (length, previous index)
    for i, p in enumerate(positions):
        if p is None:
            continue
        length, previous = 1, None
        for j in range(i):
            if positions[j] is not None and positions[j] < p and best[j][0] + 1 > length:
                length, previous = best[j][0] + 1, j
        best[i] = (length, previous)
    if not best:
        return set()
    i = max(best, key=lambda k: (best[k][0], -k))
    chain = set()
    while i is not None:
        chain.add(i)
        i = best[i][1]
    return chain


def words_out_of_order(copy, kind, phrases):
    positions = [copy.find(p) if copy.find(p) >= 0 else None for p in phrases]
    chain = longest_chain(positions)
    count = 0
    previous = None  # index in the check of the last phrase of the chain
    for i, phrase in enumerate(phrases):
        words = len(phrase.split())
        if i not in chain:
            count += words
            continue
        if kind == "row" and previous is not None:
            end = positions[previous] + len(phrases[previous])
            if previous != i - 1 or copy[end:positions[i]].strip():
                count += words
        previous = i
    return count


def leafbench_copies(program, path, pages):
    out = subprocess.run([program, "textorder", path, "1", str(pages), "1", "--copy"], capture_output=True,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), check=True).stdout
    text = out.decode("utf-8", "replace")
    return text[text.index("copy:\n") + len("copy:\n"):].split("\f")


def pdftotext_copy(options, path, page):
    return subprocess.run(["pdftotext"] + options + ["-f", str(page), "-l", str(page), path, "-"],
                          capture_output=True, check=True).stdout.decode("utf-8", "replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--corpus", default=CORPUS)
    parser.add_argument("--worse-than")
    parser.add_argument("--pages", action="store_true", help="print every page's count per reader")
    parser.add_argument("readers", nargs="+")
    args = parser.parse_args()
    pages = read_checks(os.path.join(args.corpus, "checks.txt"))
    wanted = {}
    for file, page, _, _ in pages:
        wanted[file] = max(wanted.get(file, 0), page)

    counts = {}  # reader -> {(file, page): n}
    for reader in args.readers:
        name, _, how = reader.partition("=")
        kind, _, option = how.partition(":")
        cache = {}
        counts[name] = {}
        for file, page, _, checks in pages:
            path = os.path.join(args.corpus, file)
            if kind == "leafbench":
                if file not in cache:
                    cache[file] = leafbench_copies(option, path, wanted[file])
                copy = cache[file][page - 1]
            elif kind == "pdftotext":
                copy = pdftotext_copy(option.split() if option else [], path, page)
            else:
                sys.exit("unknown reader " + reader)
            copy = normalized(copy)
            counts[name][(file, page)] = sum(words_out_of_order(copy, k, p) for k, p in checks)

    for name, per_page in counts.items():
        print("%s words_out_of_order=%d pages_wrong=%d" % (
            name, sum(per_page.values()), sum(1 for n in per_page.values() if n)))
    for name, per_page in counts.items():
        if args.pages:
            for (file, page), n in per_page.items():
                print("page %s %s %d n=%d" % (name, file, page, n))
        if args.worse_than and name != args.worse_than:
            reference = counts[args.worse_than]
            for key, n in per_page.items():
                if n > reference[key]:
                    print("worse %s %s %d n=%d ref=%d" % (name, key[0], key[1], n, reference[key]))


if __name__ == "__main__":
    main()
