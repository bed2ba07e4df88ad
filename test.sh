#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
. scripts/build-setup.sh
# In CI (CI set) the project's own code builds with warnings as errors.
configure_build test.sh 42 -DTELLOMAR_TESTS=ON ${CI:+-DTELLOMAR_WERROR=ON}
cmake --build "$BUILD_DIR" -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
# CTest counts half cores: a test takes two, one that mostly waits takes one
# (cmake/Tellomar.cmake), so the waiting ones run beside the others.
ctest --test-dir "$BUILD_DIR" -j "$((JOBS * 2))" --output-on-failure --timeout 300
