#!/usr/bin/env python3
"""Times nrdic against its peers on the same words and data.

    peers.py DATADIR NRDIC NRDIC_BENCH OUT.json

Batch tools (one process for the whole word list), each timed with the
whole list and with its first word alone, so that the start-up and the
index load can be told apart from the cost per word:
  nrdic   `nrdic lookup --batch -d DICT` (inflection on; UTF-8 in and out as
          a user runs it, and with --raw: Shift-JIS bytes, no conversion)
  sdcv    `sdcv -n` on the same entries in the StarDict format, the words
          as arguments (it reads none from stdin with -n); -e is its exact
          mode, without -e it also tries its variant search
Whole process per word (`nrdic_bench --spawn`, the tools taking turns):
  `nrdic lookup WORD` (its configuration file naming DICT), look (binary search in the type T copy of
  the entries), grep -F (a scan of the type E text), and /bin/true for the
  cost of starting a process at all.
Each batch figure is the median of REPEATS runs; each process figure the
median and the 99th percentile of all runs.  The synthetic rows use
e50.dic, the real ones the dictionaries of real/real.json (real_data.py).
"""

import json
import os
import statistics
import subprocess
import sys
import time

REPEATS = 3
PROCESS_WORDS = 200
PROCESS_ROUNDS = 3
GREP_WORDS = 40
# look and grep get the Shift-JIS bytes in the C locale; nrdic runs in the
# user's UTF-8 one.
C_LOCALE = ["LC_ALL=C", "LANG=C"]


def run(cmd, stdin_bytes=None, env=None, keep=False):
    t0 = time.perf_counter()
    r = subprocess.run(cmd, input=stdin_bytes, stdout=subprocess.PIPE if keep else subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env, check=False)
    t = time.perf_counter() - t0
    return (t, r.stdout) if keep else t


def timed(fn):
    fn()  # warm the page cache and the tools' caches
    return statistics.median(fn() for _ in range(REPEATS))


def batch(group, name, whole, first, n, found=None):
    t_all = timed(whole)
    t_one = timed(first)
    row = {
        "group": group,
        "tool": name,
        "words": n,
        "total_s": t_all,
        "first_word_s": t_one,
        "per_word_us": t_all / n * 1e6,
        "marginal_us": (t_all - t_one) / (n - 1) * 1e6 if n > 1 else 0.0,
    }
    if found is not None:
        row["found"] = found
    return row


def nrdic_batch(group, name, nrdic, dicts, lines, env, raw):
    cmd = [nrdic, "lookup", "--batch", "--no-config"] + (["--raw"] if raw else [])
    for d in dicts:
        cmd += ["-d", d]
    data = b"".join(lines)
    _, out = run(cmd, data, env, keep=True)
    answers = out.split(b"\0" if raw else b"\n\n")
    found = sum(1 for a in answers[:len(lines)] if a.strip())
    return batch(group, name, lambda: run(cmd, data, env), lambda: run(cmd, lines[0], env), len(lines), found)


def sdcv_batch(group, name, stardict_dir, words, env, exact):
    cmd = ["sdcv", "-n", "-x", "-0", "-1", "-2", stardict_dir] + (["-e"] if exact else [])
    _, out = run(cmd + words, env=env, keep=True)
    nothing = out.count(b"Nothing similar to ")
    return batch(group, name, lambda: run(cmd + words, env=env), lambda: run(cmd + words[:1], env=env),
                 len(words), len(words) - nothing)


def spawn(bench, words_file, rounds, commands, env):
    """Per-process times of the commands, taking turns word by word."""
    cmd = [bench, "--spawn", words_file, str(rounds)]
    for c in commands:
        cmd += ["--"] + c
    r = subprocess.run(cmd, stdout=subprocess.PIPE, env=env, check=True)
    return json.loads(r.stdout)


def process_rows(group, bench, names_cmds, words_file, rounds, env):
    rows = []
    for (name, _), t in zip(names_cmds, spawn(bench, words_file, rounds, [c for _, c in names_cmds], env)):
        t.update({"group": group, "tool": "process: " + name})
        rows.append(t)
    return rows


def with_config(env, data, group, dict_path):
    """env with a configuration file that names dict_path, so that the
    one-shot look-up is run as a user runs it: `nrdic lookup WORD`."""
    home = os.path.join(data, "peer-config-" + group)
    os.makedirs(os.path.join(home, "nrdic"), exist_ok=True)
    with open(os.path.join(home, "nrdic", "nrdic.conf"), "w") as f:
        f.write("dict = %s\n" % dict_path)
    return dict(env, XDG_CONFIG_HOME=home)


def read_lines(path):
    with open(path, "rb") as f:
        return f.read().splitlines(keepends=True)


def first_words_file(data, lines, n, name):
    path = os.path.join(data, name)
    with open(path, "wb") as f:
        f.write(b"".join(lines[:n]))
    return path


def main():
    data, nrdic, bench, out = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8",
               HOME=os.path.join(data, "peer-home"), XDG_CACHE_HOME=os.path.join(data, "peer-cache"),
               XDG_CONFIG_HOME=os.path.join(data, "peer-config"))
    for d in ("peer-home", "peer-cache", "peer-config"):
        os.makedirs(os.path.join(data, d), exist_ok=True)
    lines = read_lines(os.path.join(data, "words.txt"))
    words = [l.split(b"\t")[0].rstrip(b"\r\n") for l in lines]
    words_utf8 = [w.decode("ascii") for w in words]
    few = first_words_file(data, lines, PROCESS_WORDS, "words-process.txt")
    fewer = first_words_file(data, lines, GREP_WORDS, "words-grep.txt")
    results = []

    # Synthetic: e50.dic and its copies.
    e50 = os.path.join(data, "e50.dic")
    t50 = os.path.join(data, "t50.dic")
    sd = os.path.join(data, "stardict", "dic")
    results.append(nrdic_batch("synthetic", "nrdic lookup --batch", nrdic, [e50], lines, env, False))
    results.append(nrdic_batch("synthetic", "nrdic lookup --batch --raw", nrdic, [e50], lines, env, True))
    results.append(sdcv_batch("synthetic", "sdcv -n", sd, words_utf8, env, False))
    results.append(sdcv_batch("synthetic", "sdcv -n -e (exact)", sd, words_utf8, env, True))
    results += process_rows("synthetic", bench, [
        ("/bin/true", ["/bin/true"]),
        ("nrdic lookup WORD", [nrdic, "lookup", "{}"]),
        ("look -f WORD (type T copy)", C_LOCALE + ["look", "-f", "-t", "\t", "{}\t", t50]),
    ], few, PROCESS_ROUNDS, with_config(env, data, "synthetic", e50))
    results += process_rows("synthetic", bench, [
        ("grep -F (type E text)", C_LOCALE + ["grep", "-F", "-e", b"\x81\xa1{} ", e50]),
    ], fewer, 1, env)

    real = {}
    try:
        with open(os.path.join(data, "real", "real.json")) as f:
            real = json.load(f).get("dictionaries", {})
    except (OSError, ValueError):
        pass
    ej = real.get("edict-ej")
    if ej:
        d = ej["path"]
        results.append(nrdic_batch("edict-ej", "nrdic lookup --batch", nrdic, [d], lines, env, False))
        results.append(nrdic_batch("edict-ej", "nrdic lookup --batch --raw", nrdic, [d], lines, env, True))
        results.append(sdcv_batch("edict-ej", "sdcv -n -e (exact)", ej["stardict"], words_utf8, env, True))
        five = [real[n]["path"] for n in ("edict-ej", "freedict-ej", "edict-je") if n in real]
        five += [os.path.join(data, n) for n in ("e50.dic", "t50.dic", "p50.dic")][:5 - len(five)]
        results.append(nrdic_batch("5dicts", "nrdic lookup --batch, 5 dictionaries", nrdic, five, lines, env,
                                   False))
        results += process_rows("edict-ej", bench, [
            ("/bin/true", ["/bin/true"]),
            ("nrdic lookup WORD", [nrdic, "lookup", "{}"]),
            ("look -f WORD (type T copy)", C_LOCALE + ["look", "-f", "-t", "\t", "{}\t", ej["type_t_copy"]]),
        ], few, PROCESS_ROUNDS, with_config(env, data, "edict-ej", d))
        results += process_rows("edict-ej", bench, [
            ("grep -F (type E text)", C_LOCALE + ["grep", "-F", "-e", b"\x81\xa1{} ", d]),
        ], fewer, 1, env)
    fe = real.get("freedict-ej")
    if fe:
        results.append(nrdic_batch("freedict-ej", "nrdic lookup --batch", nrdic, [fe["path"]], lines, env, False))
        results.append(sdcv_batch("freedict-ej", "sdcv -n -e (exact)", fe["stardict"], words_utf8, env, True))
    je = real.get("edict-je")
    ja_file = os.path.join(data, "real", "words_ja.utf8")
    if je and os.path.exists(ja_file):
        ja_lines = read_lines(ja_file)
        ja_words = [l.rstrip(b"\r\n").decode("utf-8") for l in ja_lines]
        results.append(nrdic_batch("edict-je", "nrdic lookup --batch", nrdic, [je["path"]], ja_lines, env, False))
        results.append(sdcv_batch("edict-je", "sdcv -n -e (exact)", je["stardict"], ja_words, env, True))
    with open(out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
