#!/usr/bin/env python3
"""Converts a dictionary into the StarDict format, for the sdcv peer.

    stardict.py DICT OUTDIR NAME [TYPE]

DICT is a Shift-JIS dictionary of type E ("■headword : body" lines, the
default) or T ("headword TAB body").  Writes OUTDIR/NAME.ifo, NAME.idx and
NAME.dict (UTF-8).  Entries whose headwords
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


def split_entry(raw, dic_type):
    """(headword, body) of an entry line as bytes, or None."""
    line = raw.rstrip(b"\r\n")
    if dic_type == "T":
        if b"\t" not in line:
            return None
        head, body = line.split(b"\t", 1)
    else:
        if not line.startswith(MARK) or b":" not in line:
            return None
        head, body = line[2:].split(b":", 1)
    return head.strip(), body.strip()


def articles(path, dic_type="E"):
    order = []
    text = {}
    with open(path, "rb") as f:
        for raw in f:
            entry = split_entry(raw, dic_type)
            if entry is None:
                continue
            head = entry[0].decode("cp932", errors="replace")
            body = entry[1].decode("cp932", errors="replace")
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


def convert(src, dic_type, out, name):
    os.makedirs(out, exist_ok=True)
    order, text = articles(src, dic_type)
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


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit("usage: stardict.py DICT OUTDIR NAME [TYPE]")
    convert(sys.argv[1], sys.argv[4] if len(sys.argv) == 5 else "E", sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
