#!/usr/bin/env bash
# Saves PNG screenshots of the program's windows under Xvfb at scale 1 and 2
# and prints their paths. Every built test program runs its picture cases:
# the screenshot tests (names containing "Screenshot", which also assert what
# must hold) and the cases that only make pictures (suites named "…Pictures"
# or a case named "Pictures", which CTest leaves out), all writing into
# TELLOMAR_SCREENSHOT_DIR (default: build/screenshots). A new window gets its
# picture by a case of such a name; this script needs no change for it.
set -euo pipefail

case "${1:-}" in
-h | --help)
    echo "usage: scripts/screenshots.sh [output folder]   (default: build/screenshots)"
    exit 0
    ;;
-*)
    echo "screenshots: unknown option $1 (see --help)" >&2
    exit 2
    ;;
esac
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${1:-$ROOT/build/screenshots}"
mapfile -t PROGRAMS < <(find "$ROOT/build" -name 'test_*' -type f -perm -u+x | sort)
[[ ${#PROGRAMS[@]} -gt 0 ]] || { echo "screenshots: build the tests first" >&2; exit 1; }
mkdir -p "$OUT"
for scale in 1 2; do
    for program in "${PROGRAMS[@]}"; do
        QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale TELLOMAR_SCREENSHOT_DIR="$OUT" \
            xvfb-run -a -s "-screen 0 1600x1200x24" \
            "$program" --gtest_filter='*Screenshot*:*Pictures.*:*.Pictures' | grep '^screenshot:' || true
    done
done
