#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test:
#   1. installs the Debian packages (scripts/setup.sh, idempotent) and checks that the
#      sources match .clang-format (scripts/check_format.sh);
#   2. builds the layers, tests, fuzz targets and benchmarks with clang, AddressSanitizer and
#      UndefinedBehaviorSanitizer (build/test; the benchmarks are built to keep them compiling,
#      not run: figures come from the Release build that the README describes);
#   3. builds the timer tests, the FBX worker-thread tests and the desktop drop thread's tests
#      alone with ThreadSanitizer
#      (build/tsan) and runs them;
#   4. runs ctest: the test executables of every layer, and each fuzz target for a
#      short while on its seed corpus. Tests that need a display run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

bash scripts/setup.sh

# Unformatted code fails before anything is built.
bash scripts/check_format.sh

JOBS="$(nproc)"
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1 CCACHE_COMPILERCHECK=content
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DQOR_TESTS=ON -DQOR_FUZZ=ON -DQOR_BENCH=ON -DQOR_SANITIZE=ON -DQOR_WERROR=ON \
  > build-test-configure.log \
  || { cat build-test-configure.log; exit 1; }
cmake --build build/test -j "$JOBS"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DQOR_TESTS=ON -DQOR_TSAN=ON -DQOR_WERROR=ON > build-tsan-configure.log \
  || { cat build-tsan-configure.log; exit 1; }
cmake --build build/tsan -j "$JOBS" --target qor_test_timers qor_test_fbx_threads \
  qor_test_desktop_drop_threads
rm -f build-test-configure.log build-tsan-configure.log
# The desktop drop thread's test needs a display.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
  (cd build/tsan && xvfb-run -a ctest -L tsan --output-on-failure)
else
  (cd build/tsan && ctest -L tsan --output-on-failure)
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build/test
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
  exec xvfb-run -a ctest -j "$JOBS" --output-on-failure
else
  exec ctest -j "$JOBS" --output-on-failure
fi
