#!/usr/bin/env python3
"""Prints the table of one benchmark run and checks the targets.

    report.py OUTDIR

Reads OUTDIR/bench.json (nrdic_bench, Google Benchmark's JSON), peers.json
(peers.py), memory.json (the build's peak memory per size) and check.json
(the optimised and the plain path compared).  Exit status 1 when an answer
differed between the two paths; missed speed targets are reported, not
failed, since the figures of a loaded machine are noisy.
"""

import json
import os
import sys


def load(path, default=None):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return default


def bench_map(doc):
    out = {}
    for b in (doc or {}).get("benchmarks", []):
        name = b.get("run_name", b["name"]).split("/iterations:")[0]
        out[name] = b
    return out


def row(cells, widths):
    return "  ".join(str(c).rjust(w) if i else str(c).ljust(w) for i, (c, w) in enumerate(zip(cells, widths)))


def table(title, head, rows):
    widths = [max(len(str(r[i])) for r in [head] + rows) for i in range(len(head))]
    print()
    print(title)
    print(row(head, widths))
    print(row(["-" * w for w in widths], widths))
    for r in rows:
        print(row(r, widths))


def main():
    out = sys.argv[1]
    b = bench_map(load(os.path.join(out, "bench.json")))
    ctx = (load(os.path.join(out, "bench.json")) or {}).get("context", {})
    peers = load(os.path.join(out, "peers.json"), [])
    memory = load(os.path.join(out, "memory.json"), {})
    check = load(os.path.join(out, "check.json"), {})
    targets = []

    print("nrdic benchmarks: %s cores (nproc), %s; one run, medians unless said"
          % (os.cpu_count(), ctx.get("date", "")))

    rows = []
    for name in ("growth/build/e50.dic", "build/t50.dic", "build/p50.dic"):
        x = b.get(name)
        if x:
            rows.append([name.split("/")[-1], "%.1f" % x["MB"], "%.1f" % x["build_ms"], "%.0f" % x["build_MBps"],
                         "%.0f" % x["floor_MBps"], "%.3f" % x["ratio"]])
    table("Build: buildDicIndex against the floor (read + memchr for line ends), same file, same process",
          ["dictionary", "MB", "build ms", "build MB/s", "floor MB/s", "build/floor"], rows)
    e = b.get("growth/build/e50.dic")
    if e:
        targets.append(("build throughput >= 1/3 of the floor (e50)", "%.3f" % e["ratio"], e["ratio"] >= 1 / 3.0))

    rows = []
    worst = 0
    for name in sorted(memory, key=lambda n: memory[n].get("bytes", 0)):
        m = memory[name]
        delta = m["peak_kib"] - m["baseline_kib"]
        worst = max(worst, delta)
        rows.append([name, "%.1f" % (m.get("bytes", 0) / 1e6), m["baseline_kib"], m["peak_kib"], delta])
    table("Build: peak memory (VmHWM) of one build in a fresh process",
          ["dictionary", "MB", "baseline KiB", "peak KiB", "above baseline KiB"], rows)
    if memory:
        targets.append(("build peak memory <= 1 MiB above baseline", "%d KiB" % worst, worst <= 1024))

    rows = []
    for name, label in (("lookup/text/1dict", "text, 1 dictionary (e50)"),
                        ("lookup/text/5dicts", "text, 5 dictionaries"),
                        ("lookup/japanese/1dict", "Japanese, 1 dictionary (e50)"),
                        ("lookup/text/t50.dic", "text, type T (t50)"),
                        ("lookup/text/p50.dic", "text, type P (p50)")):
        x = b.get(name)
        if x:
            rows.append([label, "%.1f" % x["p50_us"], "%.1f" % x["p99_us"], "%.1f" % x["floor_p50_us"],
                         "%.1f" % x["floor_p99_us"], "%.2f" % x["ratio_p50"],
                         "%.2f" % x["blocks_per_word"], "%.2f" % x["reads_per_word"],
                         "%.0f%%" % (100 * x["found_share"])])
    table("Look-up: DICSTART per word, inflection on, cache warm, against the floor (the file work it cannot avoid)",
          ["words", "p50 us", "p99 us", "floor p50", "floor p99", "p50/floor", "blocks/word", "reads/word",
           "found"], rows)
    one = b.get("lookup/text/1dict")
    if one:
        targets.append(("look-up p50 within 2x the floor, 1 dictionary", "%.2f" % one["ratio_p50"],
                        one["ratio_p50"] <= 2.0))

    rows = []
    for p in peers:
        rows.append([p["tool"], p["words"], "%.2f" % p["total_s"], "%.1f" % p["per_word_us"],
                     "%.1f" % p["marginal_us"] if "marginal_us" in p else ""])
    table("Peers on the same words and data (batch: one process for all words; process: one per word)",
          ["tool", "words", "total s", "us/word", "us/word after the first"], rows)
    nr = next((p for p in peers if p["tool"].startswith("nrdic lookup --batch")), None)
    sd = next((p for p in peers if p["tool"] == "sdcv -n"), None)
    if nr and sd:
        targets.append(("nrdic --batch faster per word than sdcv -n",
                        "%.1f vs %.1f us" % (nr["per_word_us"], sd["per_word_us"]),
                        nr["per_word_us"] < sd["per_word_us"]))

    rows = []
    for d in ("e1.dic", "e5.dic", "e20.dic", "e50.dic"):
        lk = b.get("growth/lookup/" + d)
        bd = b.get("growth/build/" + d)
        if lk or bd:
            mb = bd["MB"] if bd else 0
            rows.append([d, "%.1f" % mb,
                         "%.1f" % lk["p50_us"] if lk else "", "%.1f" % lk["p99_us"] if lk else "",
                         "%.1f" % lk["blocks_per_word"] if lk else "",
                         "%.1f" % bd["build_ms"] if bd else "", "%.2f" % (bd["build_ms"] / mb) if bd and mb else ""])
    table("Growth: one type E dictionary of each size",
          ["dictionary", "MB", "look-up p50 us", "p99 us", "blocks/word", "build ms", "build ms/MB"], rows)
    pts = [(b["growth/build/" + d]["MB"], b["growth/build/" + d]["build_ms"])
           for d in ("e1.dic", "e5.dic", "e20.dic", "e50.dic") if "growth/build/" + d in b]
    if len(pts) >= 2:
        steps = ["%.0f-%.0f MB: %.2f" % (x0, x1, (y1 - y0) / (x1 - x0))
                 for (x0, y0), (x1, y1) in zip(pts, pts[1:]) if x1 > x0]
        print("  build ms per added MB, between sizes: " + ", ".join(steps))
    lo, hi = b.get("growth/lookup/e1.dic"), b.get("growth/lookup/e50.dic")
    if lo and hi:
        print("  look-up p50 at 50 MB / at 1 MB: %.2f" % (hi["p50_us"] / lo["p50_us"]))

    print()
    print("Regression check (optimised against plain path): %s answers compared, %s differ"
          % (check.get("compared", "?"), check.get("differences", "?")))
    print()
    print("Targets")
    for what, value, ok in targets:
        print("  [%s] %s: %s" % ("met" if ok else "MISSED", what, value))
    if check.get("differences", 1) != 0:
        print("FAILED: an answer differs between the optimised and the plain path")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
