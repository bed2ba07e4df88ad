#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it logged in on the
# demo database (made and filled in build/demo at the first start, reused
# afterwards). Without a display the program runs under Xvfb: a screenshot of
# its window is saved and its path printed.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
. scripts/build-setup.sh
# The build test.sh makes, so the two share one build folder.
configure_build run.sh 30
cmake --build "$BUILD_DIR" -j "$JOBS" --target tellomar
WORK="$BUILD_DIR/demo"
mkdir -p "$WORK"
APP=("$BUILD_DIR/bin/tellomar" "WorkPath=$WORK" "Demo" "$@")

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "${APP[@]}"
fi

SHOT="$BUILD_DIR/screenshot.png"
echo "run.sh: no display; starting Tellomar under Xvfb"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
DISP=:$((90 + RANDOM % 100))
Xvfb "$DISP" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
trap 'kill $XVFB 2>/dev/null || true' EXIT
sleep 1
STARTED=$(date +%s)
DISPLAY=$DISP "${APP[@]}" &
PROG=$!
# The window is shown logged in once the demo is open (and filled, the first time).
for _ in $(seq 1 120); do
  sleep 1
  kill -0 $PROG 2>/dev/null || break
  LOG=$(find "$WORK/Log" -name '*.txt' -newermt "@$STARTED" 2>/dev/null | sort | tail -1)
  if [ -n "$LOG" ] && grep -qE 'Demo\.(Ready|Failed)' "$LOG"; then
    sleep 2
    break
  fi
done
if ! kill -0 $PROG 2>/dev/null; then
  echo "run.sh: the program ended early" >&2
  wait $PROG || true
  exit 1
fi
DISPLAY=$DISP import -window root "$SHOT"
kill $PROG 2>/dev/null || true
wait $PROG 2>/dev/null || true
echo "run.sh: screenshot of the main window saved to $SHOT"
echo "run.sh: run log in $WORK/Log"
