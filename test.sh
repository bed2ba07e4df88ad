#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
# Paths below the checkout are hashed relative to it, so another clone of the
# project on this machine reuses the compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
JOBS=${JOBS:-$(nproc)}
# The tests run on an optimised build, as users build the program, with the
# standard library's bounds checks on. In CI (CI set) the project's own code
# builds with warnings as errors.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELLOMAR_ASSERTIONS=ON \
  -DTELLOMAR_TESTS=ON ${CI:+-DTELLOMAR_WERROR=ON} >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure --timeout 300
