#!/usr/bin/env python3
"""Prints the table of one benchmark run and checks the targets.

    report.py OUTDIR [DATADIR]

Reads OUTDIR/bench.json (nrdic_bench, Google Benchmark's JSON), peers.json
(peers.py), memory.json (the build's peak memory per size), check.json
(the optimised and the plain path compared) and DATADIR/real/real.json (the
real dictionaries made, and why any was not).  Exit status 1 when an answer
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


ERRORS = {}


def bench_map(doc):
    """The benchmarks by name; those that stopped with an error go to
    ERRORS with their message instead."""
    out = {}
    for b in (doc or {}).get("benchmarks", []):
        name = b.get("run_name", b["name"]).split("/iterations:")[0]
        if b.get("error_occurred"):
            ERRORS[name] = b.get("error_message", "error")
        else:
            out[name] = b
    return out


def row(cells, widths):
    return "  ".join(str(c).rjust(w) if i else str(c).ljust(w) for i, (c, w) in enumerate(zip(cells, widths)))


def table(title, head, rows):
    if not rows:
        return
    widths = [max(len(str(r[i])) for r in [head] + rows) for i in range(len(head))]
    print()
    print(title)
    print(row(head, widths))
    print(row(["-" * w for w in widths], widths))
    for r in rows:
        print(row(r, widths))


def peer(peers, group, tool):
    return next((p for p in peers if p.get("group") == group and p["tool"] == tool), None)


def f1(x):
    return "%.1f" % x


class Targets:
    def __init__(self):
        self.rows = []

    def add(self, what, figure, beside, ratio, goal, ok):
        self.rows.append([what, figure, beside, ratio, goal, "met" if ok else "MISSED"])

    def skip(self, what, why):
        self.rows.append([what, "-", why, "-", "-", "skipped"])


def real_targets(b, peers, real, t):
    """The rows of the real dictionaries, each target beside its floor and
    its peer."""
    dicts = real.get("dictionaries", {})
    skipped = real.get("skipped", {})

    def why(name, bench=None):
        if bench in ERRORS:
            return "%s: %s" % (bench, ERRORS[bench])
        return skipped.get(name, "no real dictionaries (bench/real_data.py did not run)")

    ej = dicts.get("edict-ej")
    lk = b.get("real/lookup/edict-ej")
    nb = peer(peers, "edict-ej", "nrdic lookup --batch")
    sd = peer(peers, "edict-ej", "sdcv -n -e (exact)")
    if ej and lk and nb:
        t.add("look-up, edict-ej (%.0f MB, %d entries), --batch, us/word" % (ej["bytes"] / 1e6, ej["entries"]),
              "%.1f" % nb["marginal_us"],
              "in-process p50 %.1f p99 %.1f; floor p50 %.1f, bare %.1f" % (
                  lk["p50_us"], lk["p99_us"], lk["floor_p50_us"], lk["bare_p50_us"]),
              "%.2f x floor" % (lk["p50_us"] / lk["floor_p50_us"] if lk["floor_p50_us"] else 0),
              "<= 10 us", nb["marginal_us"] <= 10)
    else:
        t.skip("look-up, edict-ej, --batch", why("edict-ej", "real/lookup/edict-ej"))
    if nb and sd:
        ratio = nb["marginal_us"] / sd["marginal_us"] if sd["marginal_us"] > 0 else 0
        t.add("look-up, edict-ej, against sdcv exact mode", "%.1f us" % nb["marginal_us"],
              "sdcv -n -e %.1f us/word (found %d, nrdic %d)" % (sd["marginal_us"], sd.get("found", 0),
                                                                nb.get("found", 0)),
              "%.2f" % ratio, "<= 0.5", ratio <= 0.5)
    else:
        t.skip("look-up, edict-ej, against sdcv exact mode", why("edict-ej"))

    je = dicts.get("edict-je")
    lk = b.get("real/lookup/edict-je")
    nb = peer(peers, "edict-je", "nrdic lookup --batch")
    sd = peer(peers, "edict-je", "sdcv -n -e (exact)")
    if je and lk and nb:
        t.add("Japanese words, edict-je (%.0f MB), --batch, us/word" % (je["bytes"] / 1e6),
              "%.1f" % nb["marginal_us"],
              "in-process p50 %.1f p99 %.1f; floor p50 %.1f; sdcv -e %s" % (
                  lk["p50_us"], lk["p99_us"], lk["floor_p50_us"], "%.1f" % sd["marginal_us"] if sd else "-"),
              "%.2f x floor" % (lk["p50_us"] / lk["floor_p50_us"] if lk["floor_p50_us"] else 0),
              "<= 30 us", nb["marginal_us"] <= 30)
    else:
        t.skip("Japanese words, edict-je, --batch", why("edict-je", "real/lookup/edict-je"))

    one = peer(peers, "edict-ej", "nrdic lookup --batch")
    five = peer(peers, "5dicts", "nrdic lookup --batch, 5 dictionaries")
    l1, l5 = b.get("real/lookup/edict-ej"), b.get("real/lookup/5dicts")
    if one and five and l1 and l5:
        ratio = five["marginal_us"] / one["marginal_us"] if one["marginal_us"] > 0 else 0
        t.add("five dictionaries against one, --batch", "%.1f us" % five["marginal_us"],
              "one %.1f us; in-process p50 %.1f vs %.1f (%.2fx), p99 %.1f" % (
                  one["marginal_us"], l5["p50_us"], l1["p50_us"], l5["p50_us"] / l1["p50_us"], l5["p99_us"]),
              "%.2f" % ratio, "<= 5", ratio <= 5)
    else:
        t.skip("five dictionaries against one", why("edict-ej", "real/lookup/5dicts"))

    bd = b.get("real/build/edict-ej")
    if bd:
        t.add("builder, edict-ej", "%.0f MB/s" % bd["build_MBps"],
              "floor (read + memchr) %.0f MB/s" % bd["floor_MBps"], "%.3f" % bd["ratio"], ">= 0.5",
              bd["ratio"] >= 0.5)
    else:
        t.skip("builder, edict-ej", why("edict-ej", "real/build/edict-ej"))

    nr = peer(peers, "edict-ej", "process: nrdic lookup WORD")
    lo = peer(peers, "edict-ej", "process: look -f WORD (type T copy)")
    tr = peer(peers, "edict-ej", "process: /bin/true")
    if nr and lo:
        ratio = nr["p50_us"] / lo["p50_us"] if lo["p50_us"] > 0 else 0
        t.add("one-shot `nrdic lookup WORD`, edict-ej", "p50 %.0f p99 %.0f us" % (nr["p50_us"], nr["p99_us"]),
              "look -f p50 %.0f p99 %.0f; /bin/true p50 %.0f" % (lo["p50_us"], lo["p99_us"],
                                                                 tr["p50_us"] if tr else 0),
              "%.2f" % ratio, "<= 1.3", ratio <= 1.3)
    else:
        t.skip("one-shot nrdic lookup WORD", why("edict-ej"))


def lookup_rows(b, names):
    rows = []
    for name, label in names:
        x = b.get(name)
        if x:
            rows.append([label, f1(x["p50_us"]), f1(x["p99_us"]), f1(x["floor_p50_us"]), f1(x["floor_p99_us"]),
                         f1(x.get("bare_p50_us", 0)), "%.2f" % x["ratio_p50"], "%.2f" % x["blocks_per_word"],
                         "%.2f" % x["reads_per_word"], "%.2f" % x.get("opens_per_word", 0), "%.2f" % x.get("stats_per_word", 0),
                         "%.0f%%" % (100 * x["found_share"])])
    return rows


LOOKUP_HEAD = ["words", "p50 us", "p99 us", "floor p50", "floor p99", "bare p50", "p50/floor", "blocks/word",
               "reads/word", "opens/word", "stats/word", "found"]
LOOKUP_NOTE = ("  floor: the look-up's own file work done bare (its opens with a stat each, its stats, one read "
               "of each distinct block);\n  bare: one stat per dictionary and one read of each distinct block;\n"
               "  opens and stats as a look-up that stamps its files makes them (a host's own file functions): "
               "the timed look-ups\n  use the library's own, whose files are watched, and then read one watch's "
               "queue per dictionary instead of the stats")


def build_rows(b, names):
    rows = []
    for name, label in names:
        x = b.get(name)
        if x:
            rows.append([label, f1(x["MB"]), f1(x["build_ms"]), "%.0f" % x["build_MBps"], "%.0f" % x["floor_MBps"],
                         "%.3f" % x["ratio"]])
    return rows


BUILD_HEAD = ["dictionary", "MB", "build ms", "build MB/s", "floor MB/s", "build/floor"]


def peer_rows(peers, group):
    rows = []
    for p in peers:
        if p.get("group", "synthetic") != group:
            continue
        if "p50_us" in p:
            rows.append([p["tool"], p["runs"], "", "%.0f" % p["p50_us"], "%.0f" % p["p99_us"], "", ""])
        else:
            rows.append([p["tool"], p["words"], "%.2f" % p["total_s"], "%.1f" % p["per_word_us"], "",
                         "%.1f" % p["marginal_us"], p.get("found", "")])
    return rows


PEER_HEAD = ["tool", "words/runs", "total s", "us/word (p50)", "p99 us", "us/word after the first", "found"]


def main():
    out = sys.argv[1]
    data = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(out), "data")
    doc = load(os.path.join(out, "bench.json")) or {}
    b = bench_map(doc)
    ctx = doc.get("context", {})
    peers = load(os.path.join(out, "peers.json"), [])
    memory = load(os.path.join(out, "memory.json"), {})
    check = load(os.path.join(out, "check.json"), {})
    real = load(os.path.join(data, "real", "real.json"), {})

    print("nrdic benchmarks: %s cores (nproc), %s; one run, medians unless said"
          % (os.cpu_count(), ctx.get("date", "")))
    for name, why in sorted(real.get("skipped", {}).items()):
        print("  skipped: real dictionary %s: %s" % (name, why))

    t = Targets()
    real_targets(b, peers, real, t)
    table("Targets on the real dictionaries (per word: one --batch call with all words against one with the "
          "first word alone)", ["target", "figure", "beside it", "ratio", "goal", ""], t.rows)

    dicts = real.get("dictionaries", {})
    if dicts:
        rows = [[n, d["type"], f1(d["bytes"] / 1e6), d["entries"]] for n, d in sorted(dicts.items())]
        ja = real.get("japanese_words", {})
        table("Real dictionaries (nrdic import of Debian's edict and dict-freedict-eng-jpn)",
              ["dictionary", "type", "MB", "entries"], rows)
        if ja:
            print("  Japanese running-text words: %d, evenly picked from %d word starts in the Japanese manual "
                  "pages" % (ja.get("words", 0), ja.get("word_starts_in_text", 0)))
        table("Real look-ups: DICSTART per word, inflection on, cache warm, against the floors",
              LOOKUP_HEAD, lookup_rows(b, [("real/lookup/edict-ej", "English text, edict-ej"),
                                           ("real/lookup/freedict-ej", "English text, freedict-ej"),
                                           ("real/lookup/edict-je", "Japanese text, edict-je"),
                                           ("real/lookup/5dicts", "English text, 5 dictionaries")]))
        print(LOOKUP_NOTE)
        table("Real builds: buildDicIndex against the floor (read + memchr for line ends)", BUILD_HEAD,
              build_rows(b, [("real/build/" + n, n) for n in ("edict-ej", "freedict-ej", "edict-je")]))
        for group in ("edict-ej", "5dicts", "freedict-ej", "edict-je"):
            table("Peers on %s" % group, PEER_HEAD, peer_rows(peers, group))

    synth = []
    table("Synthetic build: buildDicIndex against the floor (read + memchr for line ends), same file",
          BUILD_HEAD, build_rows(b, [("growth/build/e50.dic", "e50.dic"), ("build/t50.dic", "t50.dic"),
                                     ("build/p50.dic", "p50.dic")]))
    e = b.get("growth/build/e50.dic")
    if e:
        synth.append(["build throughput >= 1/3 of the floor (e50)", "%.3f" % e["ratio"], e["ratio"] >= 1 / 3.0])

    rows = []
    worst = 0
    for name in sorted(memory, key=lambda n: memory[n].get("bytes", 0)):
        m = memory[name]
        delta = m["peak_kib"] - m["baseline_kib"]
        worst = max(worst, delta)
        rows.append([name, f1(m.get("bytes", 0) / 1e6), m["baseline_kib"], m["peak_kib"], delta])
    table("Build: peak memory (VmHWM) of one build in a fresh process",
          ["dictionary", "MB", "baseline KiB", "peak KiB", "above baseline KiB"], rows)
    if memory:
        synth.append(["build peak memory <= 1 MiB above baseline", "%d KiB" % worst, worst <= 1024])

    table("Synthetic look-ups: DICSTART per word, inflection on, cache warm, against the floors", LOOKUP_HEAD,
          lookup_rows(b, [("lookup/text/1dict", "text, 1 dictionary (e50)"),
                          ("lookup/text/5dicts", "text, 5 dictionaries"),
                          ("lookup/japanese/1dict", "Japanese, 1 dictionary (e50)"),
                          ("lookup/text/t50.dic", "text, type T (t50)"),
                          ("lookup/text/p50.dic", "text, type P (p50)")]))
    one = b.get("lookup/text/1dict")
    if one:
        synth.append(["look-up p50 within 2x the floor, 1 dictionary", "%.2f" % one["ratio_p50"],
                      one["ratio_p50"] <= 2.0])
    table("Synthetic peers on the same words and data (batch: one process for all words; process: one per word)",
          PEER_HEAD, peer_rows(peers, "synthetic"))
    nr = peer(peers, "synthetic", "nrdic lookup --batch")
    sd = peer(peers, "synthetic", "sdcv -n -e (exact)")
    if nr and sd:
        synth.append(["nrdic --batch per word against sdcv -n -e (e50)",
                      "%.1f vs %.1f us" % (nr["marginal_us"], sd["marginal_us"]),
                      nr["marginal_us"] < sd["marginal_us"]])

    rows = []
    for d in ("e1.dic", "e5.dic", "e20.dic", "e50.dic"):
        lk = b.get("growth/lookup/" + d)
        bd = b.get("growth/build/" + d)
        if lk or bd:
            mb = bd["MB"] if bd else 0
            rows.append([d, f1(mb), f1(lk["p50_us"]) if lk else "", f1(lk["p99_us"]) if lk else "",
                         f1(lk["blocks_per_word"]) if lk else "", f1(bd["build_ms"]) if bd else "",
                         "%.2f" % (bd["build_ms"] / mb) if bd and mb else ""])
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
    print("Regression check (optimised against plain path, synthetic and real): %s answers compared, %s differ"
          " (%s did less file work on the optimised path)"
          % (check.get("compared", "?"), check.get("differences", "?"), check.get("less_file_work", "?")))
    print()
    print("Targets of the synthetic data")
    for what, value, ok in synth:
        print("  [%s] %s: %s" % ("met" if ok else "MISSED", what, value))
    print()
    print("Targets on the real dictionaries: %d met, %d missed, %d skipped"
          % tuple(sum(1 for r in t.rows if r[-1] == k) for k in ("met", "MISSED", "skipped")))
    if check.get("differences", 1) != 0:
        print("FAILED: an answer differs between the optimised and the plain path")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
