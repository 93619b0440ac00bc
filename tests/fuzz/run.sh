#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan+UBSan) in build-fuzz and runs
# each for FUZZ_SECONDS (default 60) on a copy of its saved corpus.  Fails on
# any finding; the crashing input is left in build-fuzz/findings/<target>/.
#
#   FUZZ_SECONDS=600 tests/fuzz/run.sh            # a longer run of every target
#   FUZZ_TARGETS="fuzz_lookup" tests/fuzz/run.sh  # only some targets
#   FUZZ_JOBS=4 tests/fuzz/run.sh                 # 4 worker processes per target (-fork)
#
# New corpus entries found during the run stay in build-fuzz/corpus/<target>;
# to keep the interesting ones, merge them into the saved corpus:
#   build-fuzz/tests/fuzz/fuzz_lookup -merge=1 tests/fuzz/corpus/fuzz_lookup build-fuzz/corpus/fuzz_lookup
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
JOBS=${FUZZ_JOBS:-1}

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNRDIC_FUZZ=ON \
  -DNRDIC_TESTS=OFF -DNRDIC_BENCH=OFF -DNRDIC_FLTK=OFF >/dev/null
TARGETS=${FUZZ_TARGETS:-$(sed -n 's/^set(NRDIC_FUZZ_TARGETS \(.*\))$/\1/p' "$ROOT/tests/fuzz/targets.cmake")}
if [ -z "$TARGETS" ]; then
  echo "run.sh: no fuzz targets read from tests/fuzz/targets.cmake (its set(NRDIC_FUZZ_TARGETS ...) must be one line)" >&2
  exit 1
fi
# shellcheck disable=SC2086
cmake --build "$BUILD" -j"$(nproc)" --target $TARGETS >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The targets write their files into a directory of their own under TMPDIR.
export TMPDIR=${TMPDIR:-/tmp}

status=0
for t in $TARGETS; do
  corpus=$BUILD/corpus/$t
  findings=$BUILD/findings/$t
  mkdir -p "$corpus" "$findings"
  cp -n "$ROOT/tests/fuzz/corpus/$t"/* "$corpus"/ 2>/dev/null || true
  dict=()
  [ -f "$ROOT/tests/fuzz/$t.dict" ] && dict=(-dict="$ROOT/tests/fuzz/$t.dict")
  echo "== $t: ${SECONDS_EACH}s on $(ls "$corpus" | wc -l) inputs"
  log=$BUILD/findings/$t.log
  maxlen=65536
  [ "$t" = fuzz_sjis ] && maxlen=4096
  # Fork mode ignores out-of-memory and timeout findings unless told not
  # to; they are findings like any crash.
  fork=()
  [ "$JOBS" -gt 1 ] && fork=(-fork="$JOBS" -ignore_ooms=0 -ignore_timeouts=0 -ignore_crashes=0)
  before=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'oom-*' -o -name 'timeout-*' \
           -o -name 'leak-*' \) | wc -l)
  rc=0
  "$BUILD/tests/fuzz/$t" "${dict[@]}" "${fork[@]}" -max_total_time="$SECONDS_EACH" -max_len="$maxlen" \
       -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
       >"$log" 2>&1 || rc=$?
  after=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'oom-*' -o -name 'timeout-*' \
          -o -name 'leak-*' \) | wc -l)
  if [ "$rc" = 0 ] && [ "$after" = "$before" ]; then
    # Executions, coverage (cov: edges, ft: features) and corpus size.
    grep -E 'DONE|stat::number_of_executed_units|^#[0-9]+: cov:' "$log" | tail -2 || true
  else
    echo "$t: FINDING ($((after - before)) new inputs in $findings; log: $log)" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit $status
