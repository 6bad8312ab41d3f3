#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with the demo song.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISKO_TESTS=OFF
cmake --build build/release -j"$(nproc)" --target brisko brisko-tracker
demo="$(ls src/resources/demosongs/*.zk2 | head -n 1)"
# Without a display there is no window to open: describe the song instead.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/release/src/brisko info "$demo"
fi
# The program copies its demo songs into the documents folder before it opens
# files, so the copy opens (a demo song: saving asks for a new name).
exec build/release/src/app/brisko-tracker "${HOME}/Documents/BriskoTracker/Demosongs/$(basename "$demo")"
