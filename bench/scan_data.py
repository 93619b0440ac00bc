#!/usr/bin/env python3
"""Makes the five dictionaries and the selections of the nrdic-scan latency
benchmark from the Debian packages dict-freedict-eng-jpn and edict.

    scan_data.py SAMPLE_DIC OUTDIR

Writes into OUTDIR, all dictionaries Shift-JIS and sorted as the look-up
compares (ASCII letters folded to upper case, bytes otherwise):
  fd-t.dic      freedict English-Japanese, type T (headword TAB body)
  fd-p.dic      the same, type P (headword line, body line)
  edict-s.dic   edict as it is, type S (headword, space, body)
  edict-e.dic   edict turned round: each English gloss word to its
                Japanese headwords, type E
  sample-e.dic  the bundled sample dictionary
  types.txt     "FILE TYPE" per dictionary
  selections.txt  the texts to select, UTF-8, one a line: 150 English words
                and phrases of freedict, 50 edict headwords (fixed seed)
"""

import gzip
import os
import random
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_data import fold  # noqa: E402  the look-up's sort order

B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def dictd_number(s):
    n = 0
    for c in s:
        n = n * 64 + B64.index(c)
    return n


def sjis(text):
    try:
        return text.encode("cp932")
    except UnicodeEncodeError:
        return None


def write(path, records):
    """records: (headword text, line bytes), written in the folded order."""
    records.sort(key=lambda r: (fold(r[0]), r[0].encode("cp932")))
    with open(path, "wb") as f:
        for _, line in records:
            f.write(line)


def freedict():
    data = gzip.open("/usr/share/dictd/freedict-eng-jpn.dict.dz").read()
    entries = []
    for line in open("/usr/share/dictd/freedict-eng-jpn.index", encoding="utf-8"):
        parts = line.rstrip("\n").split("\t")
        if len(parts) != 3 or parts[0].startswith("00"):
            continue
        head = parts[0]
        text = data[dictd_number(parts[1]):dictd_number(parts[1]) + dictd_number(parts[2])].decode("utf-8", "replace")
        lines = [l.strip() for l in text.split("\n") if l.strip()]
        body = " / ".join(lines[1:]) if len(lines) > 1 else ""
        h, b = sjis(head), sjis(body)
        if h and b and b"\t" not in h and re.match(r"^[A-Za-z][A-Za-z' -]*$", head):
            entries.append((head, h, b))
    return entries


def edict():
    entries = []
    with open("/usr/share/edict/edict", "rb") as f:
        f.readline()  # the file's own header line
        for raw in f:
            line = raw.decode("euc_jp", "replace").rstrip("\n")
            if " " not in line:
                continue
            head, body = line.split(" ", 1)
            h, b = sjis(head), sjis(body)
            if h and b:
                entries.append((head, body, h, b))
    return entries


def main():
    sample, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    fd = freedict()
    write(os.path.join(out, "fd-t.dic"), [(t, h + b"\t" + b + b"\r\n") for t, h, b in fd])
    write(os.path.join(out, "fd-p.dic"), [(t, h + b"\r\n" + b + b"\r\n") for t, h, b in fd])
    ed = edict()
    write(os.path.join(out, "edict-s.dic"), [(t, h + b" " + b + b"\r\n") for t, _, h, b in ed])
    reverse = {}
    for head, body, h, _ in ed:
        for word in set(re.findall(r"[A-Za-z]{3,}", re.sub(r"\([^)]*\)", "", body))):
            reverse.setdefault(word.lower(), []).append(head)
    mark = "■".encode("cp932")
    records = []
    for word, heads in reverse.items():
        b = sjis("、".join(heads[:20]))
        if b:
            records.append((word, mark + word.encode() + b" : " + b + b"\r\n"))
    write(os.path.join(out, "edict-e.dic"), records)
    shutil.copyfile(sample, os.path.join(out, "sample-e.dic"))
    with open(os.path.join(out, "types.txt"), "w") as f:
        for name, t in [("fd-t.dic", "T"), ("fd-p.dic", "P"), ("edict-s.dic", "S"), ("edict-e.dic", "E"),
                        ("sample-e.dic", "E")]:
            f.write(f"{name} {t}\n")
    rnd = random.Random(16)
    english = [head for head, _, _ in fd if len(head) <= 30]
    japanese = [head for head, _, _, _ in ed if len(head) <= 8 and not re.search(r"[A-Za-z0-9;(]", head)]
    picks = rnd.sample(english, 150) + rnd.sample(japanese, 50)
    rnd.shuffle(picks)
    with open(os.path.join(out, "selections.txt"), "w", encoding="utf-8") as f:
        for p in picks:
            f.write(p + "\n")


if __name__ == "__main__":
    main()
