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
PACKAGES=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev
          clang libclang-rt-14-dev
          libfltk1.3-dev xvfb xdotool openbox fonts-vlgothic x11-apps imagemagick)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "test.sh: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "test.sh: missing packages; run:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

run_suite() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS" >/dev/null
  ctest --test-dir "$dir" -j"$JOBS" --output-on-failure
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
