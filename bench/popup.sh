#!/usr/bin/env bash
# The popup row of the benchmarks: DICSTART with the popup over five
# dictionaries, layout and first paint, on a private Xvfb with the FLTK
# backend (bench/popup_bench.cpp).  bench/run.sh calls it after making and
# indexing its data; it can also run on its own once run.sh has made them.
#
#   bash bench/popup.sh [DATA-DIR [OUT-DIR]]   (default build-bench/data, build-bench/results)
#
# Prints its table and whether the target (p99 <= 4 ms) was met; writes
# OUT-DIR/popup.json.  A missed target is reported, not failed, as run.sh
# does; a run that cannot measure fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DATA=${1:-$ROOT/build-bench/data}
OUT=${2:-$ROOT/build-bench/results}
BUILD=$ROOT/build-bench-popup
JOBS=${JOBS:-$(nproc)}

. "$ROOT/scripts/packages.sh"
ensure_packages popup.sh cmake g++ make pkg-config libfltk1.3-dev libfontconfig-dev xvfb openbox fonts-vlgothic

for f in e50 t50 p50 e20 e5; do
  if [ ! -f "$DATA/$f.NRI" ]; then
    echo "popup.sh: no $DATA/$f.NRI: run bash bench/run.sh first (it makes and indexes the data)" >&2
    exit 1
  fi
done
mkdir -p "$OUT"
# A build of its own: the FLTK backend, which the look-up benchmarks leave out.
if ! { cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DNRDIC_TESTS=OFF -DNRDIC_FLTK=ON \
         -DNRDIC_BENCH=ON && cmake --build "$BUILD" -j"$JOBS" --target nrdic_popup_bench; } >"$OUT/popup-build.log" 2>&1; then
  tail -20 "$OUT/popup-build.log" >&2
  echo "popup.sh: the build failed (all of it in $OUT/popup-build.log)" >&2
  exit 1
fi

echo
echo "Popup: DICSTART with the popup, 5 dictionaries (e50 t50 p50 e20 e5), running-text words,"
echo "look-up + layout + first paint until the X server has drawn it (Xvfb 1024x768, FLTK backend)"
sh "$ROOT/tests/desktop/run_desktop_tests.sh" "$OUT/popup-shots" \
  "$BUILD/bench/nrdic_popup_bench" "$DATA" "$OUT/popup.json"
python3 - "$OUT/popup.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
p99 = r["popup_shown"]["p99_ms"]
print("Targets")
print("  [%s] popup path p99 <= 4 ms (words it showed): %.3f ms" % ("met" if p99 <= 4.0 else "MISSED", p99))
PY
