#!/usr/bin/env bash
# Per-frame wall time of two builds of the programs on the same frames,
# interleaved run by run (A B A B ...) so that a drift of the machine's
# speed falls on both alike: the median per frame of each, and the median of
# the ratios B/A pair by pair.
#
#   bench/compare_builds.sh BASELINE_BUILD [CANDIDATE_BUILD]   # default candidate: build/
#   RUNS=9 FRAMES=8 BENCH_DIR=/some/dir bench/compare_builds.sh /tmp/old/build
#
# Each build is a build tree (or an installed prefix) with bin/fieldweaver,
# bin/framehalver and libexec/frametools/. The frames are 5120 x 2880 GIFs
# halved to 2560 x 1440, and 1440 x 270 fields woven into 720 x 540 frames,
# of photograph-like content, made once in BENCH_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
baseline=${1:?usage: bench/compare_builds.sh BASELINE_BUILD [CANDIDATE_BUILD]}
candidate=${2:-$root/build}
runs=${RUNS:-7}
frames=${FRAMES:-8}
work="${BENCH_DIR:-/tmp/frametools-bench}/compare"
make_frames="$root/build/sample/make_sample_frames"
[ -x "$make_frames" ] || bash "$root/scripts/build.sh" >/dev/null
mkdir -p "$work"

# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
generate "$work/halve" -photo 0 $((frames - 1)) 5120 2880
generate "$work/weave" -photo 0 $((2 * frames - 1)) 1440 270

# seconds DIR COMMAND...: one run's wall time, after removing its outputs.
seconds() {
  local dir=$1; shift
  (cd "$dir" && rm -f ./*.tif && local start=$EPOCHREALTIME && "$@" >/dev/null 2>&1 &&
     awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }')
}


compare() {  # LABEL DIR PROGRAM ARGS...
  local label=$1 dir=$2 program=$3; shift 3
  local a b ta=() tb=() ratios=()
  seconds "$dir" "$baseline/bin/$program" "$@" >/dev/null  # warm-up, both
  seconds "$dir" "$candidate/bin/$program" "$@" >/dev/null
  for ((i = 0; i < runs; i++)); do
    a=$(seconds "$dir" "$baseline/bin/$program" "$@")
    b=$(seconds "$dir" "$candidate/bin/$program" "$@")
    ta+=("$a"); tb+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", b / a }')")
  done
  local ma mb mr
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  mr=$(printf '%s\n' "${ratios[@]}" | median)
  awk -v l="$label" -v a="$ma" -v b="$mb" -v r="$mr" -v n="$frames" -v lo="$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)" \
    -v hi="$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)" \
    'BEGIN { printf "%-34s %10.4f %10.4f %8.3f  (%.3f .. %.3f)\n", l, a / n, b / n, r, lo, hi }'
}

echo "baseline:  $baseline"
echo "candidate: $candidate"
echo "$runs interleaved runs of $frames output frames each"
printf '%-34s %10s %10s %8s\n' "job (seconds per output frame)" "baseline" "candidate" "ratio"
compare "framehalver 5120x2880 -> 2560x1440" "$work/halve" framehalver 0 $((frames - 1))
compare "fieldweaver 1440x270 -> 720x540" "$work/weave" fieldweaver 0 $((2 * frames - 2))
