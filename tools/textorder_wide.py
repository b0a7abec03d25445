#!/usr/bin/env python3
"""Compares the copy of every page of many whole documents, for several readers, with the order in which
each page's content stream draws its text (pdftotext -raw), and lists the pages where a reader differs.

Words out of order, per page, against the reference's copy of the same page (ligatures folded, soft
hyphens dropped, split at white space, as tools/readingcorpus_count.py does): the words the two copies
share (as multisets) less the words of the longest chains of words that both copies hold in the same
order (difflib's matching blocks, no junk heuristic). A page whose words differ only in spelling (a
hyphen, a ligature) counts nothing; a page whose copy moves a block of words counts that block.

The documents: LIST, one a line, "KIND PACKAGE PATH" (# starts a comment), where KIND says how the PDF
is had:
  pdf          PATH is a PDF that PACKAGE installs
  office       PATH, a document PACKAGE installs, printed to PDF by LibreOffice (Writer or Calc)
  browser      PATH, an HTML file PACKAGE installs, printed to PDF by Chromium, headless
Made PDFs are kept in --made DIR and made again only when missing.

Readers:
  NAME=leafbench:PATH   PATH textorder FILE 1 N 1 --copy (the copies after "copy:", form feeds between)
  NAME=pdftotext[:OPT]  pdftotext [OPT] FILE - (pages ended by form feeds)

Usage: textorder_wide.py --list LIST --made DIR [--jobs N] [--reference NAME] [--worse-than NAME]
                         [--differing FILE] READER...
Prints "NAME documents=D pages=P words=W words_out_of_order=N pages_differing=M" per reader; with
--worse-than BASE one line "further NAME than BASE: pages=K words=N" per other reader (pages whose copy
is further from the reference than BASE's copy of the page, and the words they add), the same for every
document whose path has "/R/doc/manual/" in it (the R manuals) as "further NAME than BASE, R manuals: ...".
--differing FILE gets "FILE PAGE NAME=N ..." for every page where the first reader differs from the
reference, and --documents FILE the same counts per document.
"""
import argparse
import concurrent.futures
import difflib
import os
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

from readingcorpus_count import leafbench_copies, normalized


def words_of(text):
    return normalized(text).split()


def out_of_order(words, reference):
    """Words shared by the two lists that lie outside their common chains in the same order."""
    shared = sum((Counter(words) & Counter(reference)).values())
    if words == reference:
        return 0
    matcher = difflib.SequenceMatcher(None, words, reference, autojunk=False)
    matched = sum(block.size for block in matcher.get_matching_blocks())
    return shared - matched


def page_count(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, check=True).stdout.decode("utf-8", "replace")
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    raise RuntimeError("no page count for " + path)


def copies(reader, path, pages):
    """Each page's copy by one reader, a list of PAGES strings."""
    kind, _, option = reader.partition(":")
    if kind == "leafbench":
        result = leafbench_copies(option, path, pages)
    elif kind == "pdftotext":
        out = subprocess.run(["pdftotext"] + (option.split() if option else []) + [path, "-"],
                             capture_output=True, check=True).stdout
        result = out.decode("utf-8", "replace").split("\f")
    else:
        raise ValueError("unknown reader " + reader)
    result = result[:pages]
    return result + [""] * (pages - len(result))


def made_pdf(kind, source, made):
    """The PDF of one list entry, made first where it has to be."""
    if kind == "pdf":
        return source
    name = source.strip("/").replace("/", "+")
    target = os.path.join(made, "%s-%s.pdf" % (kind, os.path.splitext(name)[0]))
    if os.path.exists(target):
        return target
    with tempfile.TemporaryDirectory(dir=made) as scratch:
        if kind == "office":
            # A profile of its own, so that a LibreOffice running elsewhere neither serves nor blocks this one.
            subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(scratch, "profile"),
                            "--headless", "--convert-to", "pdf", "--outdir", scratch, source],
                           capture_output=True, check=True, timeout=600)
            produced = os.path.join(scratch, os.path.splitext(os.path.basename(source))[0] + ".pdf")
        elif kind == "browser":
            produced = os.path.join(scratch, "out.pdf")
            subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                            "--disable-background-networking", "--disable-component-update", "--disable-sync",
                            "--no-first-run", "--user-data-dir=" + os.path.join(scratch, "profile"),
                            "--no-pdf-header-footer", "--print-to-pdf=" + produced, "file://" + source],
                           capture_output=True, check=True, timeout=600)
        else:
            raise ValueError("unknown kind " + kind)
        shutil.move(produced, target)
    return target


def measure(job):
    """Per page of one document: its words (by the reference) and each reader's words out of order."""
    path, readers, reference = job
    pages = page_count(path)
    texts = {name: copies(how, path, pages) for name, how in readers}
    rows = []
    for index in range(pages):
        ref = words_of(texts[reference][index])
        rows.append((len(ref), {name: out_of_order(words_of(texts[name][index]), ref) for name, _ in readers}))
    return path, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--list", required=True)
    parser.add_argument("--made", required=True)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--reference", default="raw")
    parser.add_argument("--worse-than")
    parser.add_argument("--differing")
    parser.add_argument("--documents")
    parser.add_argument("readers", nargs="+")
    args = parser.parse_args()
    readers = [tuple(r.split("=", 1)) for r in args.readers]
    names = [name for name, _ in readers]
    if args.reference not in names:
        sys.exit("the reference %s is not among the readers" % args.reference)

    os.makedirs(args.made, exist_ok=True)
    documents = []
    with open(args.list, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) != 3:
                sys.exit("%s:%d: not KIND PACKAGE PATH" % (args.list, number))
            try:
                documents.append(made_pdf(fields[0], fields[2], args.made))
            except (OSError, subprocess.SubprocessError, ValueError) as error:
                print("skipped %s: %s" % (fields[2], error), file=sys.stderr)

    results = {}
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(measure, (path, readers, args.reference)): path for path in documents}
        for future in concurrent.futures.as_completed(futures):
            try:
                path, rows = future.result()
                results[path] = rows
            except (OSError, subprocess.SubprocessError, RuntimeError, ValueError) as error:
                print("skipped %s: %s" % (futures[future], error), file=sys.stderr)

    ordered = [path for path in documents if path in results]
    total_words = sum(words for path in ordered for words, _ in results[path])
    total_pages = sum(len(results[path]) for path in ordered)
    for name in names:
        counts = [n[name] for path in ordered for _, n in results[path]]
        print("%s documents=%d pages=%d words=%d words_out_of_order=%d pages_differing=%d" % (
            name, len(ordered), total_pages, total_words, sum(counts), sum(1 for n in counts if n)))
    if args.worse_than:
        for name in names:
            if name in (args.worse_than, args.reference):
                continue
            for label, selected in (("", ordered), (", R manuals", [p for p in ordered if "/R/doc/manual/" in p])):
                further = [n[name] - n[args.worse_than] for path in selected for _, n in results[path]
                           if n[name] > n[args.worse_than]]
                print("further %s than %s%s: pages=%d words=%d" % (name, args.worse_than, label, len(further),
                                                                  sum(further)))
    first = names[0]
    if args.differing:
        with open(args.differing, "w", encoding="utf-8") as out:
            for path in ordered:
                for index, (words, n) in enumerate(results[path]):
                    if n[first]:
                        out.write("%s %d words=%d %s\n" % (path, index + 1, words,
                                                           " ".join("%s=%d" % (k, n[k]) for k in names)))
    if args.documents:
        with open(args.documents, "w", encoding="utf-8") as out:
            for path in ordered:
                rows = results[path]
                out.write("%s pages=%d words=%d %s\n" % (
                    path, len(rows), sum(w for w, _ in rows),
                    " ".join("%s=%d/%d" % (k, sum(n[k] for _, n in rows), sum(1 for _, n in rows if n[k]))
                             for k in names)))


if __name__ == "__main__":
    main()
