#!/usr/bin/env bash
# Saves PNG screenshots of the shell's look (the period dialog, an integer
# query, the calendar and a button of each shared painter) and, when
# test_forms is built, of the tariff, condition, formula and discount dialogs,
# the delete dialog, the import wizard and the column filter pop-up, a
# generated record window, the references and image panels and the viewer
# and of grids on the rooms and the cash box, and, when test_matrix is built, of an order matrix, under Xvfb at scale 1 and
# 2, and prints their paths. Needs a built test_shell (build/).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${1:-$ROOT/build/screenshots}"
TEST="$(find "$ROOT/build" -name test_shell -type f -perm -u+x | head -1)"
[[ -x "$TEST" ]] || { echo "screenshots: build test_shell first" >&2; exit 1; }
FORMS="$(find "$ROOT/build" -name test_forms -type f -perm -u+x | head -1)"
MATRIX="$(find "$ROOT/build" -name test_matrix -type f -perm -u+x | head -1)"
mkdir -p "$OUT"
for scale in 1 2; do
    for run in "$TEST Screenshots.*" "$FORMS FormsScreenshots*:GridScreenshots.*" "$MATRIX MatrixScreenshot.*"; do
        read -r program filter <<<"$run"
        [[ -x "$program" ]] || continue
        QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale TELLOMAR_SCREENSHOT_DIR="$OUT" \
            xvfb-run -a -s "-screen 0 1600x1200x24" \
            "$program" --gtest_filter="$filter" | grep '^screenshot:'
    done
done
