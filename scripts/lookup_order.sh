#!/usr/bin/env bash
# Writes tools/nrdic/lookup.order: the functions of the nrdic executable
# that a one-shot `nrdic lookup WORD` runs, one symbol name a line.  The
# tool's link places them together at the start of its code (where the
# linker can: tools/CMakeLists.txt), so that a look-up maps its code in
# with a few page faults instead of one for every part of the executable
# its functions are spread over.
#
#   bash scripts/lookup_order.sh [BUILD_DIR [DICT...]]     (needs valgrind)
#
# BUILD_DIR defaults to build-rel.  The look-ups run on the sample dictionary
# and on each DICT (type E, indexed), by default the real dictionaries of
# bench/run.sh where it has made them: a large index takes ways a small one
# does not (keys out of order, many blocks).
#
# Run it again after larger changes to the look-up path and commit the
# list: names it no longer has are passed over by the linker, and a
# function missing from it is only placed with the rest of the code.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-rel}
shift || true
DICTS=("$@")
if [ ${#DICTS[@]} -eq 0 ]; then
  for d in build-bench/data/real/edict-ej.dic build-bench/data/real/freedict-ej.dic; do
    [ -f "$d" ] && DICTS+=("$(realpath "$d")")
  done
fi
NRDIC=$(realpath "$BUILD/tools/nrdic")
OUT=tools/nrdic/lookup.order
for tool in valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "lookup_order.sh: $tool is not installed" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp data/sample-e.dic "$tmp/"
"$NRDIC" index "$tmp/sample-e.dic" -t E >/dev/null 2>&1
mkdir -p "$tmp/config/nrdic"
echo "dict = $tmp/sample-e.dic" >"$tmp/config/nrdic/nrdic.conf"

# A word found, one found through an inflection, one not found, a Japanese
# word; as users run it (the dictionary from the configuration file) and
# with the dictionary given.
n=0
profile() {
  n=$((n + 1))
  XDG_CONFIG_HOME="$tmp/config" LC_ALL=C.UTF-8 valgrind --tool=callgrind --demangle=no \
    --callgrind-out-file="$tmp/run.$n" "$NRDIC" lookup "$@" >/dev/null 2>&1 || true
  callgrind_annotate --inclusive=no --threshold=100 "$tmp/run.$n" |
    sed -n "s|^.*???:\([^ ]*\) \[$NRDIC\]\$|\1|p"
}
{
  echo _start # the process's entry, which callgrind names by its address
  for word in able arrived zzzz りんご; do
    profile "$word"
    profile --no-config -d "$tmp/sample-e.dic" "$word"
    for d in "${DICTS[@]}"; do profile --no-config -d "$d" "$word"; done
  done
} | grep -v '^0x' | LC_ALL=C sort -u >"$OUT"
echo "lookup_order.sh: $(wc -l <"$OUT") functions in $OUT"
