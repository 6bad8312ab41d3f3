#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, twice:
# an optimised build, then one with AddressSanitizer and UBSan; then the
# threaded playback tests once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs="$(nproc)"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

# The desktop program on a virtual display: the main window with a module
# open, written to build/screenshot.png and checked.
xvfb-run -a -s "-screen 0 1600x1000x24" build/release/tests/app_screenshot build/screenshot.png \
  src/resources/demosongs/2026_Harbour_Lights.zk2

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DBRISKO_SANITIZE=ON -DBRISKO_BENCHMARKS=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

# ThreadSanitizer over the threaded tests of real-time playback.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DBRISKO_TSAN=ON -DBRISKO_BENCHMARKS=OFF \
      -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
cmake --build build/tsan -j"$jobs" --target tests_audio
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j"$jobs" -R 'WaveOut'
