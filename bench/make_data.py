#!/usr/bin/env python3
"""Makes the benchmark data, reproducibly (fixed seeds, nothing downloaded).

    make_data.py OUTDIR

Writes into OUTDIR:
  e50.dic t50.dic p50.dic   one dictionary of about 50 MB in types E, T, P
  e20.dic e5.dic e1.dic     type E subsets of about 20, 5 and 1 MB
  words.txt                 English words of running text, one a line, then
                            TAB and the text that follows the word
  words_ja.txt              Japanese words (Shift-JIS), one a line
  words.utf8 words_ja.utf8  the same words in UTF-8 (for the StarDict peer)
  stardict/                 e50 converted to the StarDict format (see
                            stardict.py)
  manifest.json             sizes, counts and the files' roles

Headwords come from the word list /usr/share/dict/american-english (ASCII
words only) plus generated Japanese headwords; bodies are generated and mix
ASCII and Japanese text.  The running text is the plain-text licences under
/usr/share/common-licenses, tokenised as a text viewer hands a word over:
capitals, a trailing full stop and apostrophes are kept.
"""

import json
import os
import random
import re
import sys
import zlib

WORDLIST = "/usr/share/dict/american-english"
LICENSES = "/usr/share/common-licenses"
SEED = 20260
FULL_MB = 50
SUBSET_MB = (20, 5, 1)
LOOKUP_WORDS = 5000
JAPANESE_WORDS = 600

POS = ["名", "動", "形", "副", "他動", "自動", "前", "接"]
# Past tenses whose entries name their base word with the marker "の過去".
IRREGULAR = {
    "went": "go", "took": "take", "saw": "see", "gave": "give", "made": "make",
    "came": "come", "knew": "know", "thought": "think", "told": "tell",
    "found": "find", "became": "become", "left": "leave", "felt": "feel",
    "brought": "bring", "began": "begin", "kept": "keep", "held": "hold",
    "wrote": "write", "stood": "stand", "heard": "hear", "meant": "mean",
    "met": "meet", "ran": "run", "paid": "pay", "sat": "sit", "spoke": "speak",
    "lay": "lie", "led": "lead", "grew": "grow", "lost": "lose", "fell": "fall",
    "sent": "send", "built": "build", "understood": "understand",
    "drew": "draw", "broke": "break", "spent": "spend", "rose": "rise",
    "drove": "drive", "bought": "buy", "wore": "wear", "chose": "choose",
    "sought": "seek", "threw": "throw", "caught": "catch", "dealt": "deal",
    "won": "win", "forgot": "forget", "sold": "sell", "fought": "fight",
}

KANJI = ("日本語辞書文字言葉意味使用利用著作権許可条件配布変更複製作品保護契約"
         "責任保証損害目的方法情報記録計算機械電子通信世界国家社会会社人間自由"
         "公開権利義務規定適用範囲対象表示部分全体原本写本翻訳改良派生結合独立"
         "書面通知期間終了解除効力法律裁判管轄地域時間場所物品商品価格費用料金"
         "読書学習研究開発製造販売購入提供受領送信受信保存削除追加修正確認検査")
HIRAGANA = [chr(c) for c in range(0x3041, 0x3094)]
KATAKANA = [chr(c) for c in range(0x30A1, 0x30F5)]
JA_SUFFIX = ["する", "的な", "性", "化", "者", "中", "上", "語", "たち", "され"]
ASCII_WORD = re.compile(r"^[A-Za-z][A-Za-z']*$")
TOKEN = re.compile(r"[A-Za-z]+(?:'[A-Za-z]*)*\.?")


def stable_fraction(text):
    """A number in [0, 1) fixed by the text: picks the subsets."""
    return (zlib.crc32(text.encode("utf-8")) & 0xFFFFFF) / float(1 << 24)


def fold(text):
    """The folded order of types E, S and T: ASCII letters upper-cased,
    double-byte characters (whose second byte may be a letter) untouched."""
    b = text.encode("cp932")
    out = bytearray()
    i = 0
    while i < len(b):
        c = b[i]
        if (0x81 <= c <= 0x9F or 0xE0 <= c <= 0xFC) and i + 1 < len(b):
            out += b[i:i + 2]
            i += 2
            continue
        out.append(c - 32 if 0x61 <= c <= 0x7A else c)
        i += 1
    return bytes(out)


def ja_word(rng, lo=2, hi=4):
    n = rng.randint(lo, hi)
    kind = rng.random()
    if kind < 0.6:
        return "".join(rng.choice(KANJI) for _ in range(n))
    if kind < 0.8:
        return "".join(rng.choice(KATAKANA) for _ in range(n + 1))
    return rng.choice(KANJI) + "".join(rng.choice(HIRAGANA) for _ in range(n))


def make_body(rng, length, english, base=None):
    parts = []
    if base is not None:
        parts.append(base + "の過去")
    size = 0
    while size < length:
        r = rng.random()
        if r < 0.45:
            piece = ja_word(rng)
        elif r < 0.75:
            piece = rng.choice(english)
        elif r < 0.85:
            piece = "【" + rng.choice(POS) + "】"
        else:
            piece = rng.choice(["、", "。", "; ", ", ", " ", "（例）", " - "])
        parts.append(piece)
        size += len(piece.encode("cp932"))
    return " ".join(parts)


def read_words():
    words = []
    with open(WORDLIST, encoding="utf-8", errors="replace") as f:
        for line in f:
            w = line.rstrip("\n")
            if ASCII_WORD.match(w):
                words.append(w)
    return words


def make_entries(rng, words):
    """(headword, body) pairs of the full dictionary, in no order yet.
    Each word has 1 to 3 entries, told apart by a part of speech in braces."""
    entries = []
    for w in words:
        n = rng.choice([1, 1, 1, 2, 2, 3])
        if "'" in w:
            n = 1
        kinds = [None] + rng.sample(POS, n - 1) if n > 1 else [None]
        for k in kinds:
            head = w if k is None else w + " {" + k + "}"
            entries.append([head, w])
    # Japanese headwords, some of which begin longer ones.
    ja = set()
    while len(ja) < 15000:
        ja.add(ja_word(rng, 1, 4))
    for base in sorted(ja)[::7]:
        ja.add(base + rng.choice(JA_SUFFIX))
    for j in sorted(ja):
        entries.append([j, j])
    return entries, sorted(ja)


def fill_bodies(rng, entries, target_bytes, english):
    heads = sum(len(h.encode("cp932")) + 8 for h, _ in entries)
    mean = max(20, (target_bytes - heads) // len(entries))
    for e in entries:
        base = IRREGULAR.get(e[1]) if e[0] == e[1] else None
        e.append(make_body(rng, rng.randint(mean // 2, mean * 3 // 2), english, base))


def write_dict(path, dic_type, entries):
    if dic_type == "P":
        ordered = sorted(entries, key=lambda e: e[0].encode("cp932"))
    else:
        ordered = sorted(entries, key=lambda e: (fold(e[0]), e[0].encode("cp932")))
    with open(path, "wb") as f:
        for head, _, body in ordered:
            h = head.encode("cp932")
            b = body.encode("cp932")
            if dic_type == "E":
                f.write(b"\x81\xa1" + h + b" : " + b + b"\r\n")
            elif dic_type == "T":
                f.write(h + b"\t" + b + b"\r\n")
            else:
                f.write(h + b"\r\n" + b + b"\r\n")
    return os.path.getsize(path)


def running_text():
    """(word, following text) in reading order over the licence texts."""
    tokens = []
    for name in sorted(os.listdir(LICENSES)):
        path = os.path.join(LICENSES, name)
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                for m in TOKEN.finditer(line):
                    following = line[m.end():].strip()[:60]
                    if following.isascii():
                        tokens.append((m.group(0), following))
    return tokens


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_data.py OUTDIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(SEED)
    words = read_words()
    entries, ja_heads = make_entries(rng, words)
    english = words[::97]
    # Bodies come out about 15 % longer than asked (the spaces between the
    # pieces and the last piece): ask for less so the file is about FULL_MB.
    fill_bodies(rng, entries, FULL_MB * 1000 * 1000 * 87 // 100, english)

    manifest = {"dictionaries": {}, "seed": SEED}
    for t in "ETP":
        name = t.lower() + "%d.dic" % FULL_MB
        size = write_dict(os.path.join(out, name), t, entries)
        manifest["dictionaries"][name] = {"type": t, "mb": FULL_MB, "bytes": size,
                                          "entries": len(entries)}
    for mb in SUBSET_MB:
        keep = mb / float(FULL_MB)
        subset = [e for e in entries if stable_fraction(e[1]) < keep]
        name = "e%d.dic" % mb
        size = write_dict(os.path.join(out, name), "E", subset)
        manifest["dictionaries"][name] = {"type": "E", "mb": mb, "bytes": size,
                                          "entries": len(subset)}

    tokens = running_text()
    step = max(1, len(tokens) // LOOKUP_WORDS)
    picked = tokens[::step][:LOOKUP_WORDS]
    with open(os.path.join(out, "words.txt"), "wb") as f:
        for w, follow in picked:
            f.write(w.encode("ascii") + b"\t" + follow.encode("ascii") + b"\n")
    with open(os.path.join(out, "words.utf8"), "w", encoding="utf-8") as f:
        for w, _ in picked:
            f.write(w + "\n")

    # Japanese words: headwords as they are, longer words that begin with a
    # headword (found through the shorter headword), and words not in it.
    jrng = random.Random(SEED + 1)
    ja = []
    while len(ja) < JAPANESE_WORDS:
        r = jrng.random()
        if r < 0.4:
            ja.append(jrng.choice(ja_heads))
        elif r < 0.8:
            ja.append(jrng.choice(ja_heads) + jrng.choice(JA_SUFFIX))
        else:
            ja.append(ja_word(jrng, 2, 5))
    with open(os.path.join(out, "words_ja.txt"), "wb") as f:
        for w in ja:
            f.write(w.encode("cp932") + b"\n")
    with open(os.path.join(out, "words_ja.utf8"), "w", encoding="utf-8") as f:
        for w in ja:
            f.write(w + "\n")

    manifest["words"] = len(picked)
    manifest["tokens_in_text"] = len(tokens)
    manifest["japanese_words"] = len(ja)
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
