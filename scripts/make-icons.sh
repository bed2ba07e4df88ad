#!/usr/bin/env bash
# Builds the program's built-in icons (src/resources/icons/<size>/NNN.png and
# icons.qrc) from the Tango icon theme, following src/resources/icons/icons.map.
# Needs the Debian packages tango-icon-theme and imagemagick. The 40-pixel icons
# are the 32-pixel drawings centred with a 4-pixel margin.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="$ROOT/src/resources/icons"
THEME=/usr/share/icons/Tango
declare -A COUNT=([16]=217 [32]=2 [40]=101)

# Spare pool for the indices the map leaves open: every distinct 16-pixel icon.
mapfile -t POOL < <(cd "$THEME/16x16" && find . -type f -name '*.png' -not -path './animations/*' | sed 's|^\./||;s/\.png$//' | sort)

source_of() { # size name -> file
    case "$1" in
    16) echo "$THEME/16x16/$2.png" ;;
    *) echo "$THEME/32x32/$2.png" ;;
    esac
}

for size in 16 32 40; do
    rm -rf "${OUT:?}/$size"
    mkdir -p "$OUT/$size"
    declare -A NAME=()
    while read -r s i name _; do
        [[ -z "$s" || "$s" == \#* || "$s" != "$size" ]] && continue
        NAME[$i]="$name"
    done <"$OUT/icons.map"
    spare=0
    for ((i = 0; i < COUNT[$size]; i++)); do
        name="${NAME[$i]:-}"
        if [[ -z "$name" ]]; then
            name="${POOL[$((spare % ${#POOL[@]}))]}"
            spare=$((spare + 1))
        fi
        src="$(source_of "$size" "$name")"
        [[ -f "$src" ]] || { echo "make-icons: no icon $src" >&2; exit 1; }
        dst="$OUT/$size/$(printf '%03d' "$i").png"
        if [[ "$size" == 40 ]]; then
            convert "$src" -background none -gravity center -extent 40x40 -strip "PNG32:$dst"
        else
            convert "$src" -strip "PNG32:$dst"
        fi
    done
    unset NAME
done

{
    echo '<!DOCTYPE RCC><RCC version="1.0">'
    echo '<qresource prefix="/icons">'
    for size in 16 32 40; do
        for ((i = 0; i < COUNT[$size]; i++)); do
            printf '  <file>%s/%03d.png</file>\n' "$size" "$i"
        done
    done
    echo '</qresource>'
    echo '</RCC>'
} >"$OUT/icons.qrc"
