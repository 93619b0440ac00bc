#!/usr/bin/env bash
# Builds nrdic and runs every test: the plain build, the ASan+UBSan build,
# and the fuzz targets for a bounded time on top of their corpora.
# Installs what it needs with apt-get when run as root; otherwise stops with
# the command to run.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

# Debian packages the build and the tests need (the desktop tests and the
# fuzz targets included).
PACKAGES=(cmake g++ make pkg-config zlib1g-dev liburing-dev libgtest-dev libbenchmark-dev
          clang libclang-rt-14-dev
          libfltk1.3-dev libfontconfig-dev xvfb xdotool openbox fonts-vlgothic
          libxfixes-dev libxi-dev xterm xsel desktop-file-utils
          gettext nlohmann-json3-dev)

. "$ROOT/scripts/packages.sh"
ensure_packages test.sh "${PACKAGES[@]}"

PASSED=0
FAILED=0
run_suite() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS" >/dev/null
  local rc=0
  ctest --test-dir "$dir" -j"$JOBS" --output-on-failure | tee "$dir/ctest.out" || rc=$?
  local line total failed
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$dir/ctest.out" | tail -1 || true)
  failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  total=$(echo "$line" | sed -E 's/.* failed out of ([0-9]+).*/\1/')
  if [ -n "$line" ]; then
    PASSED=$((PASSED + total - failed))
    FAILED=$((FAILED + failed))
  fi
  [ "$rc" = 0 ] || { echo "test.sh: $PASSED passed, $((FAILED > 0 ? FAILED : 1)) failed"; exit 1; }
}

echo "== plain build"
run_suite "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== sanitizer build (ASan+UBSan)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_suite "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DNRDIC_SANITIZE=ON -DNRDIC_BENCH=OFF

if [ -x "$ROOT/tests/fuzz/run.sh" ]; then
  echo "== fuzz targets (bounded)"
  FUZZ_SECONDS=${FUZZ_SECONDS:-60} "$ROOT/tests/fuzz/run.sh"
fi

echo "== thread sanitizer build (parallel look-ups and builds, one state per thread)"
cmake -S "$ROOT" -B "$ROOT/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DNRDIC_TSAN=ON -DNRDIC_BENCH=OFF \
  -DNRDIC_FLTK=OFF >/dev/null
cmake --build "$ROOT/build-tsan" -j"$JOBS" --target nrdic_tests >/dev/null
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} \
  "$ROOT/build-tsan/tests/nrdic_tests" --gtest_filter='ParallelLookUps.*:ParallelBuilds.*'

echo "test.sh: all suites done"
echo "$PASSED passed, $FAILED failed"
