#!/usr/bin/env python3
"""Measures nrdic import on Debian's real dictionaries.

    python3 bench/import_measure.py NRDIC WORKDIR [TEXT]

For each of the full EDICT (Japanese-English and --invert) and FreeDict
English-Japanese (dictd) that is installed: the import's time and peak
memory (/usr/bin/time), the records it made and the bytes of memory per
record above the tool's floor (an import of a one-line list).  Then the
share of the words of a real English text (TEXT, by default the GPL-3 text
of base-files) that find an entry in each English-Japanese dictionary,
through `nrdic lookup --batch` with inflections undone: of the running
words and of the distinct ones.
"""

import os
import re
import subprocess
import sys

SOURCES = [
    ("edict J-E", ["edict", "/usr/share/edict/edict"], False),
    ("edict E-J (--invert)", ["edict", "--invert", "/usr/share/edict/edict"], True),
    ("FreeDict eng-jpn (dictd)", ["dictd", "/usr/share/dictd/freedict-eng-jpn.index"], True),
]


def timed_import(nrdic, args, out):
    cmd = ["/usr/bin/time", "-f", "TIME %e %M", nrdic, "import"] + args + ["-o", out]
    p = subprocess.run(cmd, capture_output=True, text=True)
    seconds, kb = re.search(r"TIME ([\d.]+) (\d+)", p.stderr).groups()
    counts = re.search(r"(\d+) entries read, (\d+) records made, (\d+) written", p.stderr)
    return float(seconds), int(kb), [int(x) for x in counts.groups()], p.returncode


def coverage(nrdic, dic, words):
    distinct = sorted(set(words))
    p = subprocess.run([nrdic, "lookup", "--no-config", "--batch", "-d", dic],
                       input="\n".join(distinct) + "\n", capture_output=True, text=True)
    answers = p.stdout.split("\n\n")
    found = {w for w, a in zip(distinct, answers) if a.strip()}
    running = sum(1 for w in words if w in found)
    return running / len(words), len(found) / len(distinct), len(words), len(distinct)


def main():
    nrdic, work = sys.argv[1], sys.argv[2]
    text_path = sys.argv[3] if len(sys.argv) > 3 else "/usr/share/common-licenses/GPL-3"
    os.makedirs(work, exist_ok=True)
    floor_list = os.path.join(work, "floor.tsv")
    with open(floor_list, "w") as f:
        f.write("a\tb\n")
    _, floor_kb, _, _ = timed_import(nrdic, ["tsv", floor_list, "--no-index"], os.path.join(work, "floor.dic"))
    words = re.findall(r"[A-Za-z][A-Za-z']*", open(text_path, encoding="utf-8").read())
    print("%-26s %8s %8s %9s %9s %9s %8s" % ("source", "time s", "peak MB", "entries", "records", "written",
                                            "B/record"))
    english = []
    for name, args, english_headwords in SOURCES:
        if not os.path.exists(args[-1]):
            print("%-26s not installed" % name)
            continue
        out = os.path.join(work, re.sub(r"\W+", "-", name).strip("-") + ".dic")
        seconds, kb, (read, records, written), rc = timed_import(nrdic, args, out)
        per = (kb - floor_kb) * 1024 / max(records, 1)
        print("%-26s %8.2f %8.1f %9d %9d %9d %8.0f  (exit %d)" % (name, seconds, kb / 1024, read, records, written,
                                                                per, rc))
        if english_headwords:
            english.append((name, out))
    print("\nwords of %s: share found (inflections undone)" % text_path)
    for name, dic in english:
        run, dist, n, d = coverage(nrdic, dic, words)
        print("  %-26s %5.1f%% of %d running words, %5.1f%% of %d distinct" % (name, 100 * run, n, 100 * dist, d))


if __name__ == "__main__":
    main()
