#!/usr/bin/env python3
"""Converts a type E dictionary into the StarDict format, for the sdcv peer.

    stardict.py DICT OUTDIR NAME

DICT is a Shift-JIS type E dictionary ("■headword : body" lines).  Writes
OUTDIR/NAME.ifo, NAME.idx and NAME.dict (UTF-8).  Entries whose headwords
differ only by a part of speech in braces ("word", "word {名}") become one
article under "word", one line per entry, so that both tools find the same
text for a word.

The files: .ifo is a "key=value" text; .dict holds the articles one after
another; .idx lists the words in StarDict's order (ASCII-case-insensitive,
then by byte), each as UTF-8 text, a NUL, and the article's offset and size
in .dict as 32-bit big-endian numbers.
"""

import os
import struct
import sys

MARK = b"\x81\xa1"


def articles(path):
    order = []
    text = {}
    with open(path, "rb") as f:
        for raw in f:
            line = raw.rstrip(b"\r\n")
            if not line.startswith(MARK) or b":" not in line:
                continue
            head, body = line[2:].split(b":", 1)
            head = head.strip().decode("cp932")
            body = body.strip().decode("cp932")
            word, brace, rest = head.partition(" {")
            shown = ("{" + rest + " " if brace else "") + body
            if word not in text:
                order.append(word)
                text[word] = []
            text[word].append(shown)
    return order, text


def stardict_key(word):
    b = word.encode("utf-8")
    return (bytes(c + 32 if 65 <= c <= 90 else c for c in b), b)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: stardict.py DICT OUTDIR NAME")
    src, out, name = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    order, text = articles(src)
    idx = bytearray()
    offset = 0
    with open(os.path.join(out, name + ".dict"), "wb") as d:
        for word in sorted(order, key=stardict_key):
            data = "\n".join(text[word]).encode("utf-8")
            d.write(data)
            idx += word.encode("utf-8") + b"\0" + struct.pack(">II", offset, len(data))
            offset += len(data)
    with open(os.path.join(out, name + ".idx"), "wb") as f:
        f.write(idx)
    with open(os.path.join(out, name + ".ifo"), "w", encoding="utf-8") as f:
        f.write("StarDict's dict ifo file\n")
        f.write("version=2.4.2\n")
        f.write("wordcount=%d\n" % len(order))
        f.write("idxfilesize=%d\n" % len(idx))
        f.write("bookname=%s\n" % name)
        f.write("sametypesequence=m\n")


if __name__ == "__main__":
    main()
