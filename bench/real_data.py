#!/usr/bin/env python3
"""Makes the benchmark's real dictionaries from Debian's packages.

    real_data.py DATADIR NRDIC

Imports with `nrdic import` (each dictionary made again only when its source
or the importer is newer) into DATADIR/real/:
  edict-ej.dic     EDICT inverted: English headwords, Japanese bodies (type E)
  edict-je.dic     EDICT: Japanese headwords, English bodies (type T)
  freedict-ej.dic  the FreeDict English-Japanese dictd database (type E)
each with its index, plus for the peers:
  edict-ej.T.dic   edict-ej's entries as "headword TAB body" lines, for look
  stardict/NAME/   each dictionary in the StarDict format, for sdcv
and the Japanese running-text words (words_ja.txt in Shift-JIS,
words_ja.utf8): the Japanese manual pages under /usr/share/man/ja (the
manpages-ja package and the pages other packages bring), cut into words
with EDICT's headwords by longest match, as a reader points at the word's
first character; each word is what a host hands over from there (the text
up to 16 characters, ending before a space, ASCII or a punctuation mark).

Writes DATADIR/real/real.json: the dictionaries made (path, type, bytes,
entries) and why any was not.  Nothing fails the benchmark run: a missing
package or importer skips the rows that need it.
"""

import gzip
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stardict  # noqa: E402

EDICT = "/usr/share/edict/edict"
FREEDICT = "/usr/share/dictd/freedict-eng-jpn"
MAN_JA = "/usr/share/man/ja"
JAPANESE_WORDS = 5000
JAPANESE_CHARS = 16  # what a host hands over for a Japanese word

# name, type, what it needs, the import command's arguments after FORMAT.
DICTIONARIES = [
    ("edict-ej", "E", [EDICT], ["edict", "--invert", EDICT]),
    ("edict-je", "T", [EDICT], ["edict", EDICT]),
    ("freedict-ej", "E", [FREEDICT + ".index", FREEDICT + ".dict.dz"], ["dictd", FREEDICT + ".index"]),
]
PACKAGE_OF = {EDICT: "edict", FREEDICT + ".index": "dict-freedict-eng-jpn",
              FREEDICT + ".dict.dz": "dict-freedict-eng-jpn"}


def newer(target, sources):
    if not os.path.exists(target):
        return False
    t = os.path.getmtime(target)
    return all(os.path.getmtime(s) <= t for s in sources)


def importer_works(nrdic):
    try:
        r = subprocess.run([nrdic, "import", "--help"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        return False
    return r.returncode == 0


def make_dictionary(nrdic, out, name, dic_type, sources, args):
    dic = os.path.join(out, name + ".dic")
    index = os.path.join(out, name + ".NRI")
    if newer(dic, sources + [nrdic]) and newer(index, [dic]):
        return dic, None
    for f in (dic, index):
        if os.path.exists(f):
            os.remove(f)
    log = os.path.join(out, name + ".import.log")
    cmd = [nrdic, "import", args[0]] + args[1:] + ["-t", dic_type, "-o", dic]
    with open(log, "wb") as f:
        r = subprocess.run(cmd, stdout=f, stderr=subprocess.STDOUT)
    if not os.path.exists(dic):
        return None, "nrdic import failed (exit %d, %s)" % (r.returncode, log)
    if not os.path.exists(index):
        with open(log, "ab") as f:
            subprocess.run([nrdic, "index", dic, "-t", dic_type], stdout=f, stderr=subprocess.STDOUT)
    if not os.path.exists(index):
        return None, "its index was not built (%s)" % log
    return dic, None


def count_entries(path, dic_type):
    n = 0
    with open(path, "rb") as f:
        for line in f:
            if dic_type == "E" and line.startswith(stardict.MARK):
                n += 1
            elif dic_type == "T" and b"\t" in line:
                n += 1
    return n


def type_t_copy(src, dst):
    """The entries of a type E dictionary, in the same order, as type T
    lines (headword TAB body), for look."""
    if newer(dst, [src]):
        return
    with open(src, "rb") as f, open(dst + ".tmp", "wb") as o:
        for raw in f:
            e = stardict.split_entry(raw, "E")
            if e:
                o.write(e[0] + b"\t" + e[1] + b"\n")
    os.replace(dst + ".tmp", dst)


# Japanese words out of running text, by the rules hosts use.
def ends_word(cp):
    return (0x3000 <= cp <= 0x3003 or 0x3008 <= cp <= 0x3011 or 0x3014 <= cp <= 0x301F or cp == 0x30FB
            or 0xFF01 <= cp <= 0xFF0F or 0xFF1A <= cp <= 0xFF20 or 0xFF3B <= cp <= 0xFF40
            or 0xFF5B <= cp <= 0xFF65)


def japanese_letter(ch):
    cp = ord(ch)
    if ends_word(cp):
        return False
    return (0x3040 <= cp <= 0x30FF or 0x3400 <= cp <= 0x9FFF or 0xF900 <= cp <= 0xFAFF
            or 0xFF10 <= cp <= 0xFFEF or cp in (0x3005, 0x3006))


TROFF_ESCAPE = re.compile(r"\\(f[BIRP]|f\(..|\(..|s[-+]?\d|[-&e|^ ~0c])")


def manual_text():
    """The text lines of the Japanese manual pages, in a fixed order."""
    lines = []
    paths = []
    for root, _, files in os.walk(MAN_JA):
        for name in files:
            if name.endswith(".gz"):
                paths.append(os.path.join(root, name))
    for path in sorted(paths):
        try:
            with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith((".", "'")):
                        continue
                    lines.append(TROFF_ESCAPE.sub("", line.rstrip("\n")))
        except (OSError, EOFError):
            continue
    return lines


def edict_headwords():
    heads = set()
    with open(EDICT, "rb") as f:
        for raw in f:
            line = raw.decode("euc_jp", errors="replace")
            head, _, rest = line.partition(" /")
            if not rest:
                continue
            word, _, reading = head.partition(" [")
            heads.add(word.strip())
            if reading:
                heads.add(reading.rstrip("] "))
    return heads


def japanese_words(heads):
    """(word, following) at every word start of the manual pages' Japanese
    runs, the runs cut by longest match against the headwords."""
    longest = max(len(h) for h in heads)
    words = []
    for line in manual_text():
        i = 0
        while i < len(line):
            if not japanese_letter(line[i]):
                i += 1
                continue
            end = i
            while end < len(line) and japanese_letter(line[end]):
                end += 1
            pos = i
            while pos < end:
                word = line[pos:min(end, pos + JAPANESE_CHARS)]
                following = line[pos + len(word):][:40].replace("\t", " ")
                words.append((word, following))
                step = 1
                for n in range(min(longest, end - pos), 1, -1):
                    if line[pos:pos + n] in heads:
                        step = n
                        break
                pos += step
            i = end
    return words


def write_japanese_words(out, heads):
    words = []
    for word, following in japanese_words(heads):
        try:
            w = word.encode("cp932")
        except UnicodeEncodeError:
            continue
        try:
            f = following.encode("cp932")
        except UnicodeEncodeError:
            f = b""
        words.append((w, f, word))
    step = max(1, len(words) // JAPANESE_WORDS)
    picked = words[::step][:JAPANESE_WORDS]
    with open(os.path.join(out, "words_ja.txt"), "wb") as f:
        for w, follow, _ in picked:
            f.write(w + (b"\t" + follow if follow else b"") + b"\n")
    with open(os.path.join(out, "words_ja.utf8"), "w", encoding="utf-8") as f:
        for _, _, word in picked:
            f.write(word + "\n")
    return len(picked), len(words)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: real_data.py DATADIR NRDIC")
    data, nrdic = os.path.abspath(sys.argv[1]), sys.argv[2]
    out = os.path.join(data, "real")
    os.makedirs(out, exist_ok=True)
    report = {"dictionaries": {}, "skipped": {}}
    works = importer_works(nrdic)
    for name, dic_type, sources, args in DICTIONARIES:
        missing = sorted({PACKAGE_OF[s] for s in sources if not os.path.exists(s)})
        why = None
        if missing:
            why = "Debian package %s not installed" % ", ".join(missing)
        elif not works:
            why = "this nrdic has no import command"
        else:
            dic, why = make_dictionary(nrdic, out, name, dic_type, sources, args)
        if why is not None:
            # No stale copy may stand in for it: the benchmarks take every
            # real dictionary they find.
            for f in (name + ".dic", name + ".NRI"):
                if os.path.exists(os.path.join(out, f)):
                    os.remove(os.path.join(out, f))
            report["skipped"][name] = why
            continue
        report["dictionaries"][name] = {"path": dic, "type": dic_type, "bytes": os.path.getsize(dic),
                                        "entries": count_entries(dic, dic_type)}
        sd = os.path.join(out, "stardict", name)
        if not newer(os.path.join(sd, name + ".ifo"), [dic]):
            stardict.convert(dic, dic_type, sd, name)
        report["dictionaries"][name]["stardict"] = sd
    if "edict-ej" in report["dictionaries"]:
        t_copy = os.path.join(out, "edict-ej.T.dic")
        type_t_copy(report["dictionaries"]["edict-ej"]["path"], t_copy)
        report["dictionaries"]["edict-ej"]["type_t_copy"] = t_copy
    if "edict-je" in report["dictionaries"]:
        words = os.path.join(out, "words_ja.txt")
        if not newer(words, [EDICT, os.path.abspath(__file__)]):
            n, seen = write_japanese_words(out, edict_headwords())
            with open(os.path.join(out, "words_ja.json"), "w") as f:
                json.dump({"words": n, "word_starts_in_text": seen}, f)
        with open(os.path.join(out, "words_ja.json")) as f:
            report["japanese_words"] = json.load(f)
    with open(os.path.join(out, "real.json"), "w") as f:
        json.dump(report, f, indent=1, sort_keys=True)
    for name, why in sorted(report["skipped"].items()):
        print("real_data.py: %s skipped: %s" % (name, why), file=sys.stderr)


if __name__ == "__main__":
    main()
