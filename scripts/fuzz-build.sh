#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ as libFuzzer programs with clang
# (TELLOMAR_FUZZ) into build-fuzz: only the target tellomar_fuzz_targets,
# the fuzz programs and the libraries they link. By default a Debug build
# with the address and undefined-behaviour sanitizers, to fuzz with: run a
# program of build-fuzz/fuzz/ on a copy of its seeds (docs/testing.md,
# "Fuzz targets"; FUZZ_BUILD_TYPE=RelWithDebInfo fuzzes faster).
# In CI (CI set) it is a compile check that this configuration keeps
# building, into build-fuzz-check: no optimisation, no debug information, no
# sanitizers, warnings as errors, and only the fuzz programs that link no
# widget library (target tellomar_fuzz_check_targets) with what they link.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
JOBS=${JOBS:-$(nproc)}
if [ -n "${CI:-}" ]; then
  BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz-check}
  OPTIONS=(-DCMAKE_BUILD_TYPE=None -DTELLOMAR_FUZZ_SANITIZE=OFF -DTELLOMAR_WERROR=ON)
  TARGET=tellomar_fuzz_check_targets
else
  BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
  OPTIONS=(-DCMAKE_BUILD_TYPE="${FUZZ_BUILD_TYPE:-Debug}" -DTELLOMAR_FUZZ_SANITIZE=ON)
  TARGET=tellomar_fuzz_targets
fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DTELLOMAR_FUZZ=ON -DTELLOMAR_TESTS=OFF \
  "${OPTIONS[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target "$TARGET"
