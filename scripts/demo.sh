#!/usr/bin/env bash
# Looks a few words of the sample sentence (data/sample.txt) up in the
# bundled sample dictionary and prints what a host would show, in UTF-8.
# Builds nrdic first if needed, and the sample's index when it is missing or
# out of date.  Installs the build tools with apt-get when run as root;
# otherwise stops with the command to run.
#
#   bash scripts/demo.sh        the bundled sample (no download)
#   bash scripts/demo.sh real   then a second step on Debian's real
#                               dictionaries: installs edict and
#                               dict-freedict-eng-jpn, imports them with
#                               nrdic import and looks up the words of a
#                               real sentence in both directions
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${BUILD:-$ROOT/build}
DIC=$ROOT/data/sample-e.dic
INDEX=$ROOT/data/sample-e.NRI
NRDIC=$BUILD/tools/nrdic

PACKAGES=(cmake g++ make zlib1g-dev liburing-dev libgtest-dev gettext)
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

if [ "${1:-}" != real ]; then
  printf '\nSecond step, on real dictionaries from Debian (edict, FreeDict):\n  bash scripts/demo.sh real\n'
  exit 0
fi

# The second step: real dictionaries, imported once into $BUILD/real.
ensure_packages demo.sh edict dict-freedict-eng-jpn
REAL=$BUILD/real
mkdir -p "$REAL"
import() {
  local out=$1 source=$2
  shift 2
  if [ ! -f "$out" ] || [ "$out" -ot "$source" ]; then
    printf '\n$ nrdic import %s -o %s\n' "$*" "$out"
    "$NRDIC" import "$@" -o "$out" || [ $? = 3 ]   # 3: some characters replaced or bodies cut
  fi
}
import "$REAL/edict-je.dic" /usr/share/edict/edict edict /usr/share/edict/edict
import "$REAL/edict-ej.dic" /usr/share/edict/edict edict --invert /usr/share/edict/edict
import "$REAL/freedict-ej.dic" /usr/share/dictd/freedict-eng-jpn.index dictd /usr/share/dictd/freedict-eng-jpn.index

real_lookup() {
  printf '\n$ nrdic lookup %s\n' "$1"
  shift
  "$NRDIC" lookup --no-config --limit 3 "$@" || true
}
SENTENCE="The committee postponed its decision until the next meeting."
echo
echo "English-Japanese (EDICT inverted, slot 1; FreeDict, slot 2): $SENTENCE"
for word in committee postponed its decision until next meeting.; do
  real_lookup "$word" -d "$REAL/edict-ej.dic" -t E -d "$REAL/freedict-ej.dic" -t E "$word"
done
TEXT="図書館で日本の歴史について調べた。"
echo
echo "Japanese-English (EDICT): $TEXT"
for rest in 図書館で日本の歴史について調べた。 日本の歴史について調べた。 歴史について調べた。 調べた。; do
  real_lookup "$rest" -d "$REAL/edict-je.dic" -t T "$rest"
done
