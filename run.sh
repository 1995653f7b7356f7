#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it on the sample data.
# Extra arguments are passed to the game (for example -gl or -lang=en).
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARK_TESTS=OFF -DLARK_BENCH=OFF
cmake --build build --target medvale
# The game reads game.ini from the folder it starts in.
cd build/bin
exec ./medvale "$@"
