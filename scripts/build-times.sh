#!/usr/bin/env bash
# Prints where a build's time went, from the build folder's .ninja_log: the
# slowest translation units (a unity batch with the files it joins), then the
# compile time of each folder and the sum. Times are each step's wall time of
# its last build: compare builds made on an equally busy machine with the
# same number of jobs (a cold build: rm -rf the folder first, CCACHE_DISABLE=1).
# Usage: scripts/build-times.sh [build folder (default build)] [how many (default 25)]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
COUNT=${2:-25}
LOG="$BUILD/.ninja_log"
[ -f "$LOG" ] || { echo "build-times: no $LOG; build first" >&2; exit 1; }
SOURCE=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)

# The last entry of each output (the log keeps older builds' lines too).
steps=$(awk -F'\t' 'NR > 1 { ms[$4] = $2 - $1 } END { for (o in ms) printf "%.1f\t%s\n", ms[o] / 1000, o }' "$LOG")

echo "Slowest translation units (seconds):"
printf '%s\n' "$steps" | grep -E '\.o$' | sort -t$'\t' -k1,1 -rn | awk -v n="$COUNT" 'NR <= n' |
  while IFS=$'\t' read -r seconds object; do
    printf '%7s  %s\n' "$seconds" "$object"
    # A unity batch: the files it joins, relative to the checkout.
    if [[ $object =~ /Unity/(unity_[0-9]+_cxx)\.cxx\.o$ ]]; then
      unity="$BUILD/${object%.o}"
      [ -f "$unity" ] && sed -n 's|^#include "\(.*\)"$|\1|p' "$unity" | sed "s|^${SOURCE:-$PWD}/||" |
        awk '{ if (length(line) + length($0) > 90) { print "           " line; line = "" }
               line = line (line == "" ? "" : " ") $0 }
             END { if (line != "") print "           " line }'
    fi
  done

echo
echo "Compile time by folder (seconds):"
printf '%s\n' "$steps" | awk -F'\t' '$2 ~ /\.o$/ {
    folder = $2; sub(/\/CMakeFiles\/.*/, "", folder); sum[folder] += $1 }
  END { for (f in sum) printf "%8.1f  %s\n", sum[f], f }' | sort -rn
printf '%s\n' "$steps" | awk -F'\t' '{ all += $1; if ($2 ~ /\.o$/) cc += $1 }
  END { printf "%8.1f  all compiles; %.1f all steps (moc, links, copies too)\n", cc, all }'
