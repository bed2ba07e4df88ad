#!/usr/bin/env bash
# Makes the shipped print templates from their flat ODF sources: every
# "<Name>.<ext>.fodt" or "<Name>.<ext>.fods" in src/resources/templates/
# becomes "<Name>.<ext>" beside it (".doc", ".xls", ".docx", ".xlsx", ".odt"
# or ".ods"), converted by LibreOffice (soffice --convert-to) with a private
# profile. The outputs are committed; the build copies them beside the
# program. Run it after changing a source; with file names, only those.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DIR="$ROOT/src/resources/templates"
command -v soffice >/dev/null || { echo "make-templates: soffice is missing" >&2; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

if [[ $# -gt 0 ]]; then
    SOURCES=("$@")
else
    shopt -s nullglob
    SOURCES=("$DIR"/*.fodt "$DIR"/*.fods)
fi
for source in "${SOURCES[@]}"; do
    flat="$(basename "$source")"          # Order.doc.fodt
    target="${flat%.*}"                   # Order.doc
    ext="${target##*.}"                   # doc
    name="${target%.*}"                   # Order
    [[ "$name" != "$target" ]] || { echo "make-templates: $flat has no target extension" >&2; exit 1; }
    rm -rf "$WORK/in" "$WORK/out"
    mkdir -p "$WORK/in" "$WORK/out"
    cp "$source" "$WORK/in/$name.${flat##*.}"
    soffice -env:UserInstallation="file://$WORK/profile" --headless --norestore \
        --convert-to "$ext" --outdir "$WORK/out" "$WORK/in/$name.${flat##*.}" >/dev/null
    [[ -s "$WORK/out/$name.$ext" ]] || { echo "make-templates: $flat was not converted" >&2; exit 1; }
    mv "$WORK/out/$name.$ext" "$DIR/$target"
    echo "$DIR/$target"
done
