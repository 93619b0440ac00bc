#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/.

The seeds are small fixtures: sound and hostile index files over the fuzz
index target's dictionary, dictionaries of every type with the awkward
lines (long lines, NUL bytes, lone lead bytes, 0x1A, odd type P files, mixed
line breaks), look-up inputs with words, Shift-JIS texts, configuration
files, and UTF-8 texts with a pointer position.  Run it again
after changing a target's input format; findings kept as regression cases
live beside the seeds under names starting with "finding-".
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

MARK = b"\x81\xa1"  # the square mark that starts an E or F entry line


def sj(text):
    return text.encode("cp932")


def write(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "seed-" + name), "wb") as f:
        f.write(data)


# --- fuzz_index_load ---------------------------------------------------------

def index_dictionary():
    """The dictionary that fuzz_index_load.cpp writes beside its index."""
    lines = [
        MARK + b"-- A --",
        MARK + b"apple : " + sj("りんご"),
        MARK + b"apple pie : pie",
        MARK + b"comput : x",
        MARK + b"compute : " + sj("計算する"),
        MARK + b"computer : " + sj("計算機"),
        MARK + b"computer science : cs",
        MARK + b"go : " + sj("行く"),
        MARK + b"take : " + sj("取る"),
        MARK + b"take off : " + sj("離陸する"),
        MARK + b"take; took : took",
        MARK + b"went : go" + sj("の過去"),
        b"* comment",
        MARK + sj("日本") + b" : nihon",
        MARK + sj("日本語") + b" : nihongo",
        MARK + b"z" * 1200 + b" : " + b"y" * 1100,
    ]
    return b"".join(l + b"\r\n" for l in lines)


def index_bytes(type_letter, blocks, header_size=1024, raw_time=None):
    h = bytearray(1024)
    h[0:16] = b"NR DicIndex    \x1a"
    h[16:18] = struct.pack("<H", header_size)
    h[18:22] = struct.pack("<I", 11264)
    h[22] = ord(type_letter)
    if raw_time is not None:
        h[23:27] = struct.pack("<I", raw_time)
        h[27] = 0xFF  # the target leaves time and path as they are
        h[59:59 + 9] = b"/no/such\0"
    out = bytes(h[:header_size]) if header_size <= 1024 else bytes(h) + bytes(header_size - 1024)
    for off, key, length in blocks:
        out += struct.pack("<I", off) + key[:6].ljust(6, b" ") + struct.pack("<H", length)
    return out


def index_seeds():
    d = index_dictionary()
    starts, pos = [], 0
    for line in d.split(b"\r\n")[:-1]:
        starts.append((pos, len(line) + 2, line))
        pos += len(line) + 2
    whole = [(0, b"-- A -", len(d))]
    per_line = [(o, (l[2:] if l.startswith(MARK) else l).split(b" ")[0], n) for o, n, l in starts]
    write("fuzz_index_load", "one-block", index_bytes("E", whole))
    write("fuzz_index_load", "block-per-line", index_bytes("E", per_line))
    for t in "FPST":
        write("fuzz_index_load", "type-" + t, index_bytes(t, per_line[:6]))
    write("fuzz_index_load", "header-only", index_bytes("E", []))
    write("fuzz_index_load", "past-the-end", index_bytes("E", [(len(d) - 10, b"zzz", 400), (len(d) + 5000, b"zzzz", 100)]))
    write("fuzz_index_load", "overlapping", index_bytes("E", [(0, b"apple", 300), (20, b"apple", 300), (10, b"b", 2000)]))
    write("fuzz_index_load", "length-0-and-65535", index_bytes("E", [(0, b"apple", 0), (0, b"comput", 65535), (5, b"go", 16385)]))
    write("fuzz_index_load", "keys-out-of-order", index_bytes("E", list(reversed(per_line))))
    write("fuzz_index_load", "nul-in-keys", index_bytes("E", [(o, b"a\0b\0\0\0", n) for o, _, n in per_line]))
    write("fuzz_index_load", "mid-line-offsets", index_bytes("E", [(o + 3, k, n) for o, k, n in per_line]))
    write("fuzz_index_load", "header-256", index_bytes("E", per_line[:3], header_size=256))
    write("fuzz_index_load", "header-4095", index_bytes("E", per_line[:3], header_size=4095))
    write("fuzz_index_load", "header-255", index_bytes("E", per_line[:3], header_size=255))
    write("fuzz_index_load", "partial-entry", index_bytes("E", per_line[:2]) + b"12345")
    write("fuzz_index_load", "raw-stale-time", index_bytes("E", whole, raw_time=0x12345678))
    write("fuzz_index_load", "magic-then-end", b"NR DicIndex    \x1a\x00")


# --- dictionaries for fuzz_build and fuzz_lookup -----------------------------

def dictionaries():
    e = [MARK + b"-- A --", MARK + b"apple : " + sj("りんご"), MARK + b"apple pie : pie",
         MARK + b"compute : x", MARK + b"computer : y", MARK + b"computer science : cs",
         MARK + b"go : " + sj("行く"), MARK + b"take : t", MARK + b"take {v} : t2",
         MARK + b"take (a bus) : t3", MARK + b"take off : t4", MARK + b"take; took : t5",
         MARK + b"taken : t6", MARK + b"went : go" + sj("の過去"), b"* comment",
         MARK + sj("日本") + b" : nihon", MARK + sj("日本 (にほん)") + b" : n2", MARK + sj("日本語") + b" : ng"]
    out = {}
    out["E-sample"] = ("E", b"".join(l + b"\r\n" for l in e), ["take\toff", "Went", "comput"])
    out["E-invalid-and-unsorted"] = ("E", b"apple: no mark\r\n\r\n" + MARK + b"b : 1\r\n" + MARK + b"a : 2\r\n"
                                     + MARK + b"a1 : 3\r\n" + MARK + b"B : 4\r\n", ["a", "b"])
    out["F-sample"] = ("F", b"".join(l + b"\n" for l in e[:8]) + MARK + b"Went : go\n", ["Went", "APPLE"])
    out["P-odd-lines"] = ("P", b"apple\r\n" + sj("りんご") + b"\r\nbanana\r\nbody\r\n  cherry\r\nc\r\norphan\r\n",
                          ["apple", "cherry"])
    out["S-sample"] = ("S", b"apple  \t" + sj("りんご") + b"\nabc\tdef ghi\nbanana b\n\ncherry c\n", ["apple", "banana"])
    out["T-sample"] = ("T", b"New York\t" + sj("ニューヨーク") + b"\r\nabc\tdef\r\n  old\tx\r\n" + sj("日本") +
                       b"\tn\r\n" + sj("日本語") + b"\tng\r\n" + sj("日本人") + b"\tnj\r\n",
                       ["New", sj("日本語").decode("latin-1")])
    out["E-mixed-breaks"] = ("E", MARK + b"a : 1\r\n" + MARK + b"b : 2\n" + MARK + b"c : 3\r" + MARK + b"d : 4\n\r"
                             + MARK + b"e : 5\r", ["c", "e"])
    out["T-long-lines"] = ("T", b"a\t" + b"x" * 5000 + b"\r\n" + b"b\t" + b"y" * 4084 + b"\r\nc\tz\r\n", ["a", "c"])
    out["E-4086-exact"] = ("E", MARK + b"a : " + b"x" * (4086 - 6) + b"\r\n" + MARK + b"b : y\r\n", ["a", "b"])
    out["E-nul-bytes"] = ("E", MARK + b"a : 1\0x\r\n" + MARK + b"b\0 : 2\r\n\0\0\r\n" + MARK + b"c : 3\r\n", ["a", "c"])
    lone = b"".join(MARK + b"w" + bytes([0x81]) * (i % 3) + b"k" * i + bytes([0x9f]) + b" : " + bytes([0xe0]) + b"\r\n"
                    for i in range(8))
    out["E-lone-lead-bytes"] = ("E", lone + MARK + b"z : \x81", ["w", "wk"])
    out["S-ctrl-z"] = ("S", b"a 1\x1a\n\x1ab 2\nc\x1a 3\n\x1a", ["a", "c\x1a"])
    out["E-5000-byte-headword"] = ("E", MARK + b"h" * 5000 + b" : body\r\n" + MARK + b"i : 2\r\n", ["h" * 100, "i"])
    many = b"".join(MARK + b"word%04d : body of word %d with some text\r\n" % (i, i) for i in range(320))
    out["E-several-blocks"] = ("E", many, ["word0150", "word0319", "word"])
    tmany = b"".join(b"key%04d\tvalue %d padding padding padding\r\n" % (i, i) for i in range(320))
    out["T-several-blocks"] = ("T", tmany, ["key0300", "KEY0001"])
    out["E-empty"] = ("E", b"", ["a"])
    return out


def build_and_lookup_seeds():
    for name, (t, d, words) in dictionaries().items():
        write("fuzz_build", name, bytes(["EFPST".index(t)]) + d)
        wl = "\n".join(words).encode("latin-1")
        write("fuzz_lookup", name, bytes(["EFPST".index(t), 40, 1]) + wl + b"\0" + d)


# --- fuzz_sjis ---------------------------------------------------------------

def sjis_seeds():
    cases = {
        "ascii": (3, b"abc", b"ABD"),
        "dakuten": (5, b"\x83\x61\x61", b"\x83\x41A"),
        "kana": (2, sj("ｱｲｳ"), b"\xa0"),
        "lone-lead-at-end": (300, b"ab\x81", b"AB"),
        "underscore": (2, b"a_", b"aa"),
        "long": (300, b"x" * 260 + b"a", b"X" * 260 + b"b"),
        "mixed": (10, sj("日本語") + b"Text", sj("日本語") + b"TEXT"),
        "suffix": (2, b"STOPPED", b"ed"),
        "full-stop": (1, b"a.", b"."),
    }
    for name, (n, a, b) in cases.items():
        write("fuzz_sjis", name, struct.pack("<H", n) + a + b"\0" + b)


# --- fuzz_popup --------------------------------------------------------------

def popup_input(width, text, seed=1, line_height=15, x=100, y=700, offset=16, screen_height=768):
    return (struct.pack("<HBB", width, seed, line_height) + struct.pack("<hhhh", x, y, offset, screen_height)
            + text)


def popup_seeds():
    separator = sj("　〓〓〓 1 〓〓〓") + b"\n"
    cut_body = MARK + b"long \x81\xa8 " + sj("長") * 499 + b"\x92" + b"\n"  # a body cut inside a character
    cases = {
        "result-text": popup_input(450, MARK + b"apple \x81\xa8 " + sj("りんご") + b"\n" + separator),
        "lone-lead-before-line-feed": popup_input(300, cut_body + separator),
        "lone-lead-at-end": popup_input(80, b"ab\x82"),
        "lone-leads-alone": popup_input(80, b"\x82\n\x82\n\xe0"),
        "long-word": popup_input(40, b"abcdefghijklmnopqrstuvwxyz" * 4 + b"\x82\nend"),
        "spaces": popup_input(30, b"   lead  spaces   and   gaps   \n  \n"),
        "wide-only": popup_input(50, sj("日本語の文字だけの行") * 5),
        "narrow": popup_input(0, sj("あ") + b"a b\n" + sj("い")),
        "top-of-screen": popup_input(450, b"one\ntwo\n", y=0, offset=20),
        "taller-than-screen": popup_input(450, b"line\n" * 80, y=300),
        "negative-point": popup_input(450, b"x", x=-50, y=-40, offset=-30),
    }
    for name, data in cases.items():
        write("fuzz_popup", name, data)


# --- fuzz_config -------------------------------------------------------------

def config_seeds():
    cases = {
        "everyday": b"# everyday dictionaries\ndict =\ndict = mine.txt\ninflection = none\nlimit = 5\n",
        "every-key": b"dict = /a.txt\ndict = ~/b.txt\nenabled = 1,3\ninflection = all\n"
                     b"phrase = yes\nfallback = off\nlimit = -32768\n",
        "typed-dicts": b"dict = a.txt, e\ndict = b,c.txt\ndict = c.txt ,S\ndict = d.txt, q\n",
        "six-dicts": b"".join(b"dict = d%d.txt\n" % i for i in range(6)),
        "limits": b"limit = 32767\nlimit = 32768\n",
        "slot-lists": b"enabled = 1, 2,+3\ninflection = 0\nenabled = 1,\n",
        "no-equals": b"\n   \n\tdict\n",
        "crlf-and-tabs": b"phrase\t=\ttrue\r\nfallback = 0\r\n",
        "unknown-key": b"colour = blue\n",
        "nul-byte": b"limit = 5\0 junk\n",
        "long-comment": b"#" + b"x" * 5000 + b"limit = 9\n",
        "no-final-line-feed": b"dict = last.txt",
    }
    for name, data in cases.items():
        write("fuzz_config", name, data)


# --- fuzz_word_at ------------------------------------------------------------

def word_at_seeds():
    def case(text, at):
        data = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text
        return struct.pack("<H", data.index(at.encode("utf-8", "surrogateescape") if isinstance(at, str) else at)) + data
    cases = {
        "english-full-stop": ("I eat a red apple.", "pple"),
        "apostrophes": ("rock'n'roll and 'tis dogs' don't", "roll"),
        "abbreviation": ("Mr. Smith etc.. and", "etc"),
        "japanese": ("りんごは赤い果物です。次", "赤"),
        "japanese-limit": ("字" * 20 + "です", "字"),
        "katakana-halfwidth": ("ｺﾝﾋﾟｭｰﾀ and コンピュータ", "ｺ"),
        "line-breaks": ("take\noff\r\tnow", "take"),
        "long-following": ("word " + "a" * 300, "word"),
        "overlong": (b"x \xc1\x81 y \xe0\x81\x81", b"\xc1"),
        "broken-japanese": (b"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa and \xed\xa0\x80", b"\xe6"),
        "punctuation": ("です。「本」", "。"),
    }
    for name, (text, at) in cases.items():
        write("fuzz_word_at", name, case(text, at))


# --- fuzz_message_path -------------------------------------------------------

def message_path_seeds():
    cases = {
        "kana-kanji": (0, "/tmp/辞書/ことば.NRI".encode("utf-8")),
        "ascii": (6, b"/d/words.NRI"),
        "shift-jis-bytes": (3, b"/d/" + sj("辞書") + b"/w.txt"),
        "no-encoding": (1, b"/d/\xff\xfe/w.txt"),
        "not-in-cp932": (5, "/d/사전📖/w.NRI".encode("utf-8")),
        "controls": (2, b"/d/a\x1b[2J\nb\x7f\xc2\x85/w.NRI"),
        "format-words": (7, b"/d/%s %d " + sj("を使用できません") + b"(x).txt"),
        "cut-off": (4, b"/d/\xe8\xbe"),
    }
    for name, (kind, path) in cases.items():
        write("fuzz_message_path", name, bytes([kind]) + path)


# --- fuzz_encoding -----------------------------------------------------------

def encoding_seeds():
    def texts(*ts):
        return b"".join(bytes([len(t)]) + t for t in ts)
    cases = {
        "sjis": texts(sj("日本語"), MARK + b"went : " + sj("行くの過去"), sj("ｱｲｳ") + b"\x81"),
        "utf8": texts("日本語".encode(), "→ ｱ ¥ ×".encode(), b"\xe0\x83\x97\xed\xa0\x80\xf0\x9f\x98\x80"),
        "mixed": texts(b"plain", b"\x80\xa0\xfd\xfe\xff", sj("語") + "語".encode(), b"\x81\x20\x81"),
    }
    for name, data in cases.items():
        write("fuzz_encoding", name, data)


if __name__ == "__main__":
    index_seeds()
    build_and_lookup_seeds()
    sjis_seeds()
    popup_seeds()
    config_seeds()
    word_at_seeds()
    message_path_seeds()
    encoding_seeds()
