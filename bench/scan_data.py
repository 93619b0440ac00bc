#!/usr/bin/env python3
"""Makes the five dictionaries and the selections of the nrdic-scan latency
benchmark from the Debian packages dict-freedict-eng-jpn and edict.

    scan_data.py NRDIC SAMPLE_DIC OUTDIR

Imports with `nrdic import` (each with its index) into OUTDIR:
  edict-je.dic     EDICT, Japanese-English (type T)
  edict-ej.dic     EDICT inverted, English-Japanese (type E)
  freedict-ej.dic  FreeDict English-Japanese (type E)
  freedict-ej-p.dic  the same in type P (headword line, body line)
  sample-e.dic     the bundled sample dictionary
and writes:
  dicts.txt        the dictionaries, one a line, in slot order
  selections.txt   the texts to select, UTF-8, one a line: 150 English
                   headwords and phrases of FreeDict, 50 EDICT headwords
                   (fixed seed)
"""

import os
import random
import re
import shutil
import subprocess
import sys

EDICT = "/usr/share/edict/edict"
FREEDICT = "/usr/share/dictd/freedict-eng-jpn.index"


def run(nrdic, *args):
    r = subprocess.run([nrdic, *args], stdout=subprocess.DEVNULL)
    # 3: written and indexed, some characters replaced or bodies cut
    if r.returncode not in (0, 3):
        sys.exit("scan_data.py: nrdic %s failed" % " ".join(args))


def main():
    nrdic, sample, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    dicts = [
        ("edict-je.dic", ["edict", EDICT, "-t", "T"]),
        ("edict-ej.dic", ["edict", EDICT, "--invert", "-t", "E"]),
        ("freedict-ej.dic", ["dictd", FREEDICT, "-t", "E"]),
        ("freedict-ej-p.dic", ["dictd", FREEDICT, "-t", "P"]),
    ]
    for name, args in dicts:
        run(nrdic, "import", *args, "-o", os.path.join(out, name))
    shutil.copyfile(sample, os.path.join(out, "sample-e.dic"))
    run(nrdic, "index", os.path.join(out, "sample-e.dic"), "-t", "E")
    with open(os.path.join(out, "dicts.txt"), "w") as f:
        for name, _ in dicts:
            f.write(name + "\n")
        f.write("sample-e.dic\n")

    english = []
    for line in open(FREEDICT, encoding="utf-8"):
        head = line.split("\t", 1)[0]
        if re.match(r"^[A-Za-z][A-Za-z' -]{0,29}$", head):
            english.append(head)
    japanese = []
    with open(EDICT, "rb") as f:
        f.readline()  # the file's own header line
        for raw in f:
            head = raw.decode("euc_jp", "replace").split(" ", 1)[0]
            if len(head) <= 8 and not re.search(r"[A-Za-z0-9;(\ufffd]", head):
                japanese.append(head)
    rnd = random.Random(16)
    picks = rnd.sample(english, 150) + rnd.sample(japanese, 50)
    rnd.shuffle(picks)
    with open(os.path.join(out, "selections.txt"), "w", encoding="utf-8") as f:
        for p in picks:
            f.write(p + "\n")


if __name__ == "__main__":
    main()
