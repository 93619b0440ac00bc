#!/usr/bin/env bash
# The soak run: one host process makes SOAK_CALLS (default 1000000) DICSTART
# calls over five dictionaries of real words, bounded by SOAK_SECONDS
# (default 900), while a second process replaces one of the dictionaries
# and rebuilds its index every SOAK_PERIOD_MS (default 1000).  Then a short
# run (LEAK_SECONDS, default 20) of an ASan build, whose LeakSanitizer must
# find no leak, and, when valgrind is installed, a few thousand calls under
# valgrind's leak check; between them CHURN_SECONDS (default 600) of the
# churn test.  Not part of the test command (it takes minutes);
# the test command runs a smoke of it (the soak_smoke test).
#
#   bash tests/soak/run.sh
#   SOAK_CALLS=200000 LEAK_SECONDS=10 CHURN_SECONDS=120 bash tests/soak/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}
CALLS=${SOAK_CALLS:-1000000}
SECONDS_MAX=${SOAK_SECONDS:-900}
PERIOD=${SOAK_PERIOD_MS:-1000}
LEAK=${LEAK_SECONDS:-20}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/nrdic-soak-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

echo "== soak: build (release)"
cmake -S "$ROOT" -B "$ROOT/build-soak" -DCMAKE_BUILD_TYPE=Release -DNRDIC_BENCH=OFF -DNRDIC_FLTK=OFF >/dev/null
cmake --build "$ROOT/build-soak" -j"$JOBS" --target nrdic_soak >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; exit 1; }
echo "== soak: $CALLS calls (at most ${SECONDS_MAX}s), dictionary 3 replaced every ${PERIOD} ms"
"$ROOT/build-soak/tests/nrdic_soak" --calls "$CALLS" --seconds "$SECONDS_MAX" --period-ms "$PERIOD" "$WORK/soak"

CHURN=${CHURN_SECONDS:-600}
echo "== soak: ${CHURN}s of the churn test (dictionary versions renamed over or rewritten in place, re-indexed)"
cmake --build "$ROOT/build-soak" -j"$JOBS" --target nrdic_tests >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; exit 1; }
NRDIC_CHURN_SECONDS="$CHURN" "$ROOT/build-soak/tests/nrdic_tests" --gtest_filter='Churn.Every*'

echo "== soak: ${LEAK}s under AddressSanitizer and LeakSanitizer"
cmake -S "$ROOT" -B "$ROOT/build-soak-asan" -DCMAKE_BUILD_TYPE=Debug -DNRDIC_SANITIZE=ON -DNRDIC_BENCH=OFF \
  -DNRDIC_FLTK=OFF >/dev/null
cmake --build "$ROOT/build-soak-asan" -j"$JOBS" --target nrdic_soak >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; exit 1; }
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$ROOT/build-soak-asan/tests/nrdic_soak" --calls 100000000 --seconds "$LEAK" --period-ms 250 "$WORK/leak"
echo "soak: LeakSanitizer found no leak"

if command -v valgrind >/dev/null; then
  echo "== soak: 3000 calls under valgrind"
  valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=9 -q \
    "$ROOT/build-soak/tests/nrdic_soak" --no-memory-check --calls 3000 --seconds 120 --period-ms 250 "$WORK/valgrind"
  echo "soak: valgrind found no error and no leak"
fi
