#!/usr/bin/env bash
# Copies the program's built-in icons (src/resources/icons/<set>/<icon>.svg and
# icons.qrc) from the Breeze icon theme, following the table in
# src/controls/images/umProgramIconTable.cpp. Only the drawings the table names are
# copied. Needs the Debian package breeze-icon-theme; the build itself needs
# only Qt SVG.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="$ROOT/src/resources/icons"
TABLE="$ROOT/src/controls/images/umProgramIconTable.cpp"
THEME=/usr/share/icons/breeze

# The theme's size folders each set prefers, best first: the small list takes
# the 16-pixel drawings, the large ones the full-colour 48- and 64-pixel
# drawings, the second large drawing the flat 32- and 22-pixel ones.
declare -A PREFER=(
    [16]="16 22 32 48 64"
    [32]="32 48 64 22 16"
    [40]="48 64 32 22 16"
    [40new]="32 22 48 64 16"
)

find_icon() { # set name -> file
    local size cat
    for size in ${PREFER[$1]}; do
        for cat in actions applets apps categories devices emblems emotes mimetypes places preferences status; do
            if [[ -f "$THEME/$cat/$size/$2.svg" ]]; then
                echo "$THEME/$cat/$size/$2.svg"
                return
            fi
        done
    done
    echo "make-icons: no Breeze icon $2" >&2
    exit 1
}

rm -rf "$OUT/16" "$OUT/32" "$OUT/40" "$OUT/40new"
declare -A FILES=()
while read -r set name; do
    sets=("$set")
    [[ "$set" == 40 ]] && sets+=(40new)
    for s in "${sets[@]}"; do
        [[ -n "${FILES[$s/$name]:-}" ]] && continue
        mkdir -p "$OUT/$s"
        cp -L "$(find_icon "$s" "$name")" "$OUT/$s/$name.svg"
        FILES[$s/$name]=1
    done
done < <(sed -nE 's/^ *\{pis(16|32|40), *[0-9]+, *"([^"]+)".*/\1 \2/p' "$TABLE")

cp /usr/share/doc/breeze-icon-theme/copyright "$OUT/COPYRIGHT"

{
    echo '<!DOCTYPE RCC><RCC version="1.0">'
    echo '<qresource prefix="/icons">'
    printf '%s\n' "${!FILES[@]}" | sort | while read -r f; do
        printf '  <file>%s.svg</file>\n' "$f"
    done
    echo '</qresource>'
    echo '</RCC>'
} >"$OUT/icons.qrc"
