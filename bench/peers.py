#!/usr/bin/env python3
"""Times nrdic against its peers on the same words and data.

    peers.py DATADIR NRDIC OUT.json

Batch tools (one process for the whole word list), each timed with the
whole list and with its first word alone, so that the start-up and the
index load can be told apart from the cost per word:
  nrdic   `nrdic lookup --batch --raw -d e50.dic` (inflection on)
  sdcv    `sdcv -n` on the same dictionary in the StarDict format
Whole process per word (the first PROCESS_WORDS words):
  nrdic lookup WORD, look (binary search in the sorted type T text),
  grep -F (a scan of the type E text), and /bin/true for the cost of
  starting a process at all.
Each figure is the median of REPEATS runs.
"""

import json
import os
import statistics
import subprocess
import sys
import time

REPEATS = 3
PROCESS_WORDS = 200


def run(cmd, stdin_bytes=None, env=None):
    t0 = time.perf_counter()
    subprocess.run(cmd, input=stdin_bytes, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=env, check=False)
    return time.perf_counter() - t0


def timed(fn):
    fn()  # warm the page cache and the tools' caches
    return statistics.median(fn() for _ in range(REPEATS))


def batch(name, whole, first, n):
    t_all = timed(whole)
    t_one = timed(first)
    return {
        "tool": name,
        "words": n,
        "total_s": t_all,
        "first_word_s": t_one,
        "per_word_us": t_all / n * 1e6,
        "marginal_us": (t_all - t_one) / (n - 1) * 1e6 if n > 1 else 0.0,
    }


def per_process(name, make_cmd, words, env=None):
    def once():
        t = 0.0
        for w in words:
            t += run(make_cmd(w), env=env)
        return t
    t = timed(once)
    return {"tool": name, "words": len(words), "total_s": t, "per_word_us": t / len(words) * 1e6}


def main():
    data, nrdic, out = sys.argv[1:4]
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8",
               HOME=os.path.join(data, "peer-home"), XDG_CACHE_HOME=os.path.join(data, "peer-cache"),
               XDG_CONFIG_HOME=os.path.join(data, "peer-config"))
    for d in ("peer-home", "peer-cache", "peer-config"):
        os.makedirs(os.path.join(data, d), exist_ok=True)
    cenv = dict(env, LC_ALL="C", LANG="C")
    e50 = os.path.join(data, "e50.dic")
    t50 = os.path.join(data, "t50.dic")
    sd = os.path.join(data, "stardict", "dic")
    with open(os.path.join(data, "words.txt"), "rb") as f:
        lines = f.read().splitlines(keepends=True)
    words = [l.split(b"\t")[0].rstrip(b"\r\n") for l in lines]
    words_utf8 = [w.decode("ascii") for w in words]
    n = len(lines)
    results = []

    nr = [nrdic, "lookup", "--batch", "--raw", "-d", e50]
    results.append(batch("nrdic lookup --batch", lambda: run(nr, b"".join(lines), env),
                         lambda: run(nr, lines[0], env), n))
    sdcv = ["sdcv", "-n", "-x", "-0", "-1", "-2", sd]
    results.append(batch("sdcv -n", lambda: run(sdcv + words_utf8, env=env),
                         lambda: run(sdcv + words_utf8[:1], env=env), n))
    sdcv_e = sdcv + ["-e"]
    results.append(batch("sdcv -n -e (exact only)", lambda: run(sdcv_e + words_utf8, env=env),
                         lambda: run(sdcv_e + words_utf8[:1], env=env), n))

    few = words[:PROCESS_WORDS]
    results.append(per_process("process: /bin/true", lambda w: ["/bin/true"], few, env))
    results.append(per_process("process: nrdic lookup WORD",
                               lambda w: [nrdic, "lookup", "--raw", "-d", e50, w], few, env))
    results.append(per_process("process: look -f (type T text)",
                               lambda w: ["look", "-f", "-t", "\t", w + b"\t", t50], few, cenv))
    results.append(per_process("process: grep -F (type E text)",
                               lambda w: ["grep", "-F", "-e", b"\x81\xa1" + w + b" ", e50], few, cenv))
    with open(out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
