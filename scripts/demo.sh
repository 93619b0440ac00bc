#!/usr/bin/env bash
# Looks a few words of the sample sentence (data/sample.txt) up in the
# bundled sample dictionary and prints what a host would show, in UTF-8.
# Builds nrdic first if needed, and the sample's index when it is missing or
# out of date.  Installs the build tools with apt-get when run as root;
# otherwise stops with the command to run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
DIC=$ROOT/data/sample-e.dic
INDEX=$ROOT/data/sample-e.NRI
NRDIC=$BUILD/tools/nrdic

PACKAGES=(cmake g++ make zlib1g-dev libgtest-dev)
. "$ROOT/scripts/packages.sh"
ensure_packages demo.sh "${PACKAGES[@]}"

if [ ! -x "$NRDIC" ]; then
  echo "demo.sh: building nrdic in $BUILD" >&2
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target nrdic -j"$(nproc)" >/dev/null

build_index() {
  echo "demo.sh: building the sample's index $INDEX" >&2
  "$NRDIC" index "$DIC" -t E >/dev/null 2>&1 || "$NRDIC" index "$DIC" -t E
}
if [ ! -f "$INDEX" ] || [ "$INDEX" -ot "$DIC" ]; then
  build_index
fi
# The index also records where the dictionary was: a moved tree needs a new one.
"$NRDIC" lookup --no-config --raw -d "$DIC" a >/dev/null 2>&1 || [ $? = 1 ] || build_index

lookup() {
  local shown=$1
  shift
  printf '\n$ nrdic lookup %s\n' "$shown"
  "$NRDIC" lookup --no-config -d "$DIC" "$@" || true
}

echo "Sample text (data/sample.txt):"
sed 's/^/  /' "$ROOT/data/sample.txt"

lookup "--phrase took off" --phrase took off
lookup "Tokyo" Tokyo
lookup "o'clock." "o'clock."
lookup "We" We
lookup "where" where
lookup "went" went
lookup "stopped" stopped
lookup "playing" playing
lookup "added" added
lookup "knives" knives
lookup "forks" forks
lookup "boxes." boxes.
lookup "日本語の辞書で電話番号を調べた。" 日本語の辞書で電話番号を調べた。
lookup "電話番号を調べた。" 電話番号を調べた。
lookup "--fallback comput" --fallback comput
