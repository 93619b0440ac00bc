#!/usr/bin/env python3
"""The regression check of `nrdic lookup --batch` itself, on the benchmark's
words and dictionaries:

    check_tool.py DATADIR NRDIC

- the UTF-8 answers (the tool's own converter, which remembers iconv's
  answer per character) against the Shift-JIS answers of --raw converted by
  iconv as whole texts, for the English words on every dictionary and
  for the Japanese words on edict-je (their --raw input converted by
  iconv as well);
- a dictionary named relatively from its directory (which the tool makes
  full once at start) against the same dictionary named absolutely: the
  same answers and messages, byte for byte (the JSON answers' "path" put
  back to the user's spelling).

Prints one JSON line and exits with 1 when anything differs.
"""

import ctypes
import errno
import json
import os
import subprocess
import sys


def run(cmd, data, cwd=None):
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    r = subprocess.run(cmd, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd, env=env,
                       check=False)
    return r.returncode, r.stdout, r.stderr


LIBC = ctypes.CDLL(None, use_errno=True)
LIBC.iconv_open.restype = ctypes.c_void_p
LIBC.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
LIBC.iconv.restype = ctypes.c_size_t
LIBC.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4


def iconv(data, frm, to):
    """data converted by the C library's iconv as one text; a byte that
    starts no character becomes '?', as the tool's own lossy conversion
    does."""
    cd = LIBC.iconv_open(to.encode(), frm.encode())
    src = ctypes.create_string_buffer(data, len(data))
    out = []
    at = 0
    while at < len(data):
        buf = ctypes.create_string_buffer(65536)
        inp, inleft = ctypes.c_char_p(ctypes.addressof(src) + at), ctypes.c_size_t(len(data) - at)
        outp, outleft = ctypes.c_char_p(ctypes.addressof(buf)), ctypes.c_size_t(65536)
        r = LIBC.iconv(ctypes.c_void_p(cd), ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp),
                       ctypes.byref(outleft))
        out.append(buf.raw[:65536 - outleft.value])
        at = len(data) - inleft.value
        if r == ctypes.c_size_t(-1).value and ctypes.get_errno() != errno.E2BIG:
            out.append(b"?")
            at += 1
    LIBC.iconv_close(ctypes.c_void_p(cd))
    return b"".join(out)


def main():
    data, nrdic = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(os.path.join(data, "words.txt"), "rb") as f:
        words = f.read()
    rows = [("e50", os.path.join(data, "e50.dic"), words)]
    for name in ("edict-ej", "freedict-ej", "edict-je"):
        path = os.path.join(data, "real", name + ".dic")
        if os.path.exists(path):
            rows.append((name, path, words))
    ja = os.path.join(data, "real", "words_ja.utf8")
    if os.path.exists(ja) and os.path.exists(os.path.join(data, "real", "edict-je.dic")):
        with open(ja, "rb") as f:
            rows.append(("edict-je, Japanese words", os.path.join(data, "real", "edict-je.dic"), f.read()))
    base = [nrdic, "lookup", "--batch", "--no-config"]
    differences = []
    for name, dic, lines in rows:
        plain = run(base + ["-d", dic], lines)
        raw = run(base + ["--raw", "-d", dic], iconv(lines, "UTF-8", "CP932"))
        if plain[0] != raw[0] or plain[1] != iconv(raw[1].replace(b"\0", b"\n"), "CP932", "UTF-8"):
            differences.append(name + ": UTF-8 answers against --raw through iconv")
        where, file = os.path.split(dic)
        for mode in ([], ["--raw"], ["--json"]):
            status, out, err = run(base + mode + ["-d", dic], lines)
            # JSON answers name the dictionary as the user spelt it.
            spelt = [json.dumps({"path": p}, separators=(",", ":"))[1:-1].encode() for p in (dic, file)]
            out = out.replace(spelt[0], spelt[1])
            absolute = status, out, err
            relative = run(base + mode + ["-d", file], lines, cwd=where)
            if absolute != relative:
                differences.append("%s %s: relative path against absolute" % (name, " ".join(mode)))
    print(json.dumps({"tool_rows": len(rows), "differences": differences}))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
