#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and starts it with the given files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_TESTS=OFF > /dev/null
cmake --build build/release --target qor3d
exec build/release/apps/qor3d "$@"
