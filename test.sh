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
status=0
ctest --test-dir "$BUILD_DIR" -j "$((JOBS * 2))" --output-on-failure --timeout 300 || status=$?
if [ "$status" -ne 0 ]; then
  # What the failed tests said, again at the very end, where a reader of only
  # the last lines of a long run finds it: each assertion's place and words,
  # then the cases that failed (a test that ended without a verdict names the
  # case it was in).
  log="$BUILD_DIR/Testing/Temporary/LastTest.log"
  if [ -f "$log" ]; then
    echo "test.sh: what the failed tests said"
    grep -E -A3 ': Failure$' "$log" | grep -v -E '^--$' | head -n 40 || true
    awk '/^\[ RUN      \]/ { run = $4 } /^\[       OK \]|^\[  FAILED  \]/ { run = "" }
         /^\[  FAILED  \] [A-Za-z_]/ && !seen[$4]++ { print "failed: " $4 }
         /^<end of output>/ { if (run != "") print "ended in: " run; run = "" }' "$log" | head -n 12
  fi
fi
exit "$status"
