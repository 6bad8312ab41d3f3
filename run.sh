#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with the demo song.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISKO_TESTS=OFF
cmake --build build/release -j"$(nproc)" --target brisko
demo="$(ls src/resources/demosongs/*.zk2 | head -n 1)"
exec build/release/src/brisko info "$demo"
