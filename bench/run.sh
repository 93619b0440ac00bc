#!/usr/bin/env bash
# Runs every benchmark comparison in one run and prints the table.
#
#   bash bench/run.sh
#
# 1. makes the data in build-bench/data (bench/make_data.py, fixed seeds;
#    made again only when the generator changed) and its StarDict copy;
# 2. builds a Release build in build-bench and indexes every dictionary
#    with `nrdic index`;
# 3. compares the optimised and the plain path on every word (answers byte
#    for byte, files opened) and fails when anything differs;
# 4. measures the build's peak memory per size, runs nrdic_bench (builds and
#    look-ups, each beside its floor) and the peers (sdcv, look, grep -F);
# 5. prints the table and which targets were met (build-bench/results/).
#
# Installs the Debian packages it needs when run as root; otherwise stops
# with the command to run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-bench
DATA=$BUILD/data
OUT=$BUILD/results
JOBS=${JOBS:-$(nproc)}

PACKAGES=(cmake g++ make python3 libbenchmark-dev wamerican sdcv bsdextrautils grep)
. "$ROOT/scripts/packages.sh"
ensure_packages run.sh "${PACKAGES[@]}"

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

echo "run.sh: comparing the optimised and the plain path"
check_status=0
"$BENCH" --check "$DATA" >"$OUT/check.json" || check_status=$?

echo "run.sh: peak memory of builds"
{
  echo "{"
  first=1
  for name in e1 e5 e20 e50; do
    m=$("$BENCH" --build-memory "$DATA/$name.dic" E "$OUT/memory-$name.NRI")
    rm -f "$OUT/memory-$name.NRI"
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
python3 "$ROOT/bench/peers.py" "$DATA" "$NRDIC" "$OUT/peers.json"

python3 "$ROOT/bench/report.py" "$OUT" | tee "$OUT/table.txt"
status=${PIPESTATUS[0]}
[ "$check_status" = 0 ] || status=1
exit "$status"
