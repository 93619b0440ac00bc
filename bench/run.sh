#!/usr/bin/env bash
# Runs every benchmark comparison in one run and prints the table.
#
#   bash bench/run.sh            everything (a few minutes)
#   bash bench/run.sh --check    only steps 1 to 4: the regression check
#
# 1. builds a Release build in build-bench;
# 2. makes the synthetic data in build-bench/data (bench/make_data.py, fixed
#    seeds; made again only when the generator changed) and its StarDict
#    copy, and indexes it with `nrdic index`;
# 3. makes the real dictionaries in build-bench/data/real from Debian's
#    edict and dict-freedict-eng-jpn with `nrdic import` (bench/real_data.py;
#    rows whose package or importer is missing are skipped with a message);
# 4. compares the optimised and the plain path on every word, synthetic and
#    real (answers byte for byte, files and blocks read, messages), and the
#    batch tool's UTF-8 answers and relative paths (bench/check_tool.py),
#    and fails when anything differs;
# 5. measures the build's peak memory per size, runs nrdic_bench (builds and
#    look-ups, each beside its floor) and the peers (sdcv, look, grep -F);
# 6. prints the table and which targets were met (build-bench/results/);
# 7. adds the popup row (bench/popup.sh: the popup path under Xvfb).
#
# Installs the Debian packages it needs when run as root; otherwise stops
# with the command to run (the real dictionaries' packages: says which are
# missing and goes on without them).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-bench
DATA=$BUILD/data
OUT=$BUILD/results
JOBS=${JOBS:-$(nproc)}
ONLY_CHECK=0
case "${1:-}" in
  --check) ONLY_CHECK=1 ;;
  "") ;;
  *) echo "usage: bash bench/run.sh [--check]" >&2; exit 2 ;;
esac

# lld: the tool is linked with the one-shot look-up's functions together
# (tools/CMakeLists.txt), as a packager with lld would build it.
PACKAGES=(cmake g++ make python3 zlib1g-dev liburing-dev libbenchmark-dev wamerican sdcv bsdextrautils grep lld)
# The real dictionaries and the Japanese running text.
REAL_PACKAGES=(edict dict-freedict-eng-jpn manpages-ja)
. "$ROOT/scripts/packages.sh"
ensure_packages run.sh "${PACKAGES[@]}"
missing=()
for p in "${REAL_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
  echo "run.sh: installing ${missing[*]}" >&2
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
     { apt-get update -qq >/dev/null 2>&1 &&
       DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1; }; then
    missing=()
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "run.sh: not installed: ${missing[*]} (sudo apt-get install -y ${missing[*]});" \
       "the rows that need them are skipped" >&2
fi

echo "run.sh: Release build in $BUILD"
mkdir -p "$OUT"
if ! { cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DNRDIC_TESTS=OFF -DNRDIC_FLTK=OFF \
         -DNRDIC_BENCH=ON && cmake --build "$BUILD" -j"$JOBS" --target nrdic nrdic_bench; } >"$OUT/build.log" 2>&1; then
  tail -20 "$OUT/build.log" >&2
  echo "run.sh: the build failed (all of it in $OUT/build.log)" >&2
  exit 1
fi
NRDIC=$BUILD/tools/nrdic
BENCH=$BUILD/bench/nrdic_bench

mkdir -p "$DATA" "$OUT"
if [ ! -f "$DATA/manifest.json" ] || [ "$ROOT/bench/make_data.py" -nt "$DATA/manifest.json" ]; then
  echo "run.sh: making the data in $DATA"
  rm -f "$DATA"/*.NRI
  python3 "$ROOT/bench/make_data.py" "$DATA"
fi
if [ ! -f "$DATA/stardict/dic/bench50.ifo" ] || [ "$DATA/e50.dic" -nt "$DATA/stardict/dic/bench50.ifo" ]; then
  rm -rf "$DATA/stardict"
  python3 "$ROOT/bench/stardict.py" "$DATA/e50.dic" "$DATA/stardict/dic" bench50
fi

echo "run.sh: indexing"
for item in e50:E t50:T p50:P e20:E e5:E e1:E; do
  name=${item%%:*}
  (cd "$DATA" && "$NRDIC" index "$name.dic" -t "${item##*:}" >"$OUT/index-$name.log" 2>&1) || {
    echo "run.sh: indexing $name.dic failed:" >&2
    tail -3 "$OUT/index-$name.log" >&2
    exit 1
  }
done

echo "run.sh: real dictionaries (nrdic import; made again when the importer or the package changed)"
python3 "$ROOT/bench/real_data.py" "$DATA" "$NRDIC"

echo "run.sh: comparing the optimised and the plain path"
check_status=0
"$BENCH" --check "$DATA" >"$OUT/check.json" || check_status=$?
# The tool's own path: its conversions and its relative paths.
python3 "$ROOT/bench/check_tool.py" "$DATA" "$NRDIC" >"$OUT/check_tool.json" || check_status=1
if [ "$ONLY_CHECK" = 1 ]; then
  cat "$OUT/check.json" "$OUT/check_tool.json"
  [ "$check_status" = 0 ] && echo "run.sh: the check passed" || echo "run.sh: the check FAILED" >&2
  exit "$check_status"
fi

echo "run.sh: peak memory of builds"
{
  echo "{"
  first=1
  for name in e1 e5 e20 e50 real/edict-ej real/edict-je; do
    [ -f "$DATA/$name.dic" ] || continue
    type=E
    [ "$name" = real/edict-je ] && type=T
    m=$("$BENCH" --build-memory "$DATA/$name.dic" $type "$OUT/memory.NRI")
    rm -f "$OUT/memory.NRI"
    bytes=$(stat -c %s "$DATA/$name.dic")
    [ $first = 1 ] || echo ","
    first=0
    echo "\"$name.dic\": ${m%\}}, \"bytes\": $bytes}"
  done
  echo "}"
} >"$OUT/memory.json"

echo "run.sh: benchmarks (a few minutes)"
"$BENCH" --data "$DATA" --benchmark_out="$OUT/bench.json" --benchmark_out_format=json \
  >"$OUT/bench.txt" 2>&1

echo "run.sh: peers"
python3 "$ROOT/bench/peers.py" "$DATA" "$NRDIC" "$BENCH" "$OUT/peers.json"

python3 "$ROOT/bench/report.py" "$OUT" "$DATA" | tee "$OUT/table.txt"
status=${PIPESTATUS[0]}
# The popup row: a build of its own with the FLTK backend, under Xvfb.
bash "$ROOT/bench/popup.sh" "$DATA" "$OUT" | tee -a "$OUT/table.txt" ||
  echo "run.sh: the popup row could not be measured (bench/popup.sh above)" >&2
[ "$check_status" = 0 ] || status=1
exit "$status"
