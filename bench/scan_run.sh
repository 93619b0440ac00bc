#!/usr/bin/env bash
# Measures nrdic-scan: the time from a selection change to its popup being
# mapped over 200 selections with five real dictionaries, its CPU use over
# 60 idle seconds and its resident memory.
#
#   bash bench/scan_run.sh
#
# Imports the dictionaries from the Debian packages dict-freedict-eng-jpn
# and edict with `nrdic import` (bench/scan_data.py) into
# build-scan-bench/data, and runs bench/scan_latency.cpp on a private Xvfb
# with openbox.  Installs the packages it needs when run as root; otherwise
# stops with the command.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-scan-bench
JOBS=${JOBS:-6}

PACKAGES=(cmake g++ make pkg-config python3 libbenchmark-dev libfltk1.3-dev libfontconfig-dev
          libxfixes-dev libxi-dev xvfb xdotool openbox fonts-vlgothic dict-freedict-eng-jpn edict)
. "$ROOT/scripts/packages.sh"
ensure_packages scan_run.sh "${PACKAGES[@]}"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DNRDIC_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target nrdic nrdic-scan scan_latency >/dev/null
if [ ! -s "$BUILD/data/selections.txt" ] || [ "$ROOT/bench/scan_data.py" -nt "$BUILD/data/selections.txt" ]; then
  python3 "$ROOT/bench/scan_data.py" "$BUILD/tools/nrdic" "$ROOT/data/sample-e.dic" "$BUILD/data"
fi
sh "$ROOT/tests/desktop/run_desktop_tests.sh" "$BUILD/shots" \
  "$BUILD/bench/scan_latency" "$BUILD/tools/nrdic-scan/nrdic-scan" "$BUILD/data"
