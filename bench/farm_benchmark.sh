#!/usr/bin/env bash
# framefarm against the serial run and against the machine's own bound, in
# one run, interleaved: each round times the serial program over the whole
# range, framefarm -j JOBS over it, and the bound: JOBS serial runs over
# equal parts of the range in as many directories, started at once (no
# warm-up frames, no commit; what the machine can do at best). Prints the
# median wall time of each and framefarm's ratio to the bound, round by
# round. Then the fixed costs: a run and a shard of framefarm on frames so
# small that their own work does not count.
#
#   bench/farm_benchmark.sh                 # ROUNDS=5, JOBS=2, work files in /tmp/frametools-bench/farm
#   HALVE_FRAMES=24 WEAVE_PAIRS=96 ROUNDS=7 bench/farm_benchmark.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
[ -x "$build/bin/framefarm" ] || bash "$root/scripts/build.sh" >/dev/null
rounds=${ROUNDS:-5}
jobs=${JOBS:-2}
halve_frames=${HALVE_FRAMES:-24}
weave_pairs=${WEAVE_PAIRS:-96}
work="${BENCH_DIR:-/tmp/frametools-bench}/farm"
make_frames="$build/sample/make_sample_frames"
mkdir -p "$work"

# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"

clean() { rm -f "$1"/*.tif; }

# DIR COMMAND...: the wall time of one run, in seconds.
timed() {
  local dir=$1; shift
  clean "$dir"
  local start=$EPOCHREALTIME
  (cd "$dir" && "$@" >/dev/null 2>&1) || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

# The bound: JOBS serial runs over equal parts, each in a directory of its
# own holding (links to) its part's GIFs, all started at once.
bound() {  # PROGRAM FIRST COUNT STEP W H DIR
  local program=$1 first=$2 count=$3 step=$4 w=$5 h=$6 dir=$7
  local per=$(((count + jobs - 1) / jobs)) pids=() start
  for ((j = 0; j < jobs; j++)); do clean "$dir/part$j"; done
  start=$EPOCHREALTIME
  for ((j = 0; j < jobs; j++)); do
    local a=$((first + j * per * step)) b=$((first + ((j + 1) * per - 1) * step))
    [ $((j + 1)) -eq "$jobs" ] && b=$((first + (count - 1) * step))
    (cd "$dir/part$j" && "$build/bin/$program" "$a" "$b" "$w" "$h" >/dev/null 2>&1) &
    pids+=($!)
  done
  wait "${pids[@]}" || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

prepare_parts() {  # DIR: part directories with hard links to the GIFs
  local dir=$1
  for ((j = 0; j < jobs; j++)); do
    rm -rf "$dir/part$j"; mkdir -p "$dir/part$j"
    ln "$dir"/*.gif "$dir/part$j/"
  done
}

compare() {  # LABEL PROGRAM FIRST COUNT STEP W H DIR
  local label=$1 program=$2 first=$3 count=$4 step=$5 w=$6 h=$7 dir=$8
  local last=$((first + (count - 1) * step))
  local serial=() farm=() limit=() ratios=()
  prepare_parts "$dir"
  timed "$dir" "$build/bin/$program" "$first" "$last" "$w" "$h" >/dev/null  # warm the page cache
  # The three in another order each round: what a run leaves behind (its
  # TIFFs still being written back) slows the next one, whichever it is.
  for ((r = 0; r < rounds; r++)); do
    for ((i = 0; i < 3; i++)); do
      case $(((r + i) % 3)) in
        0) serial+=("$(timed "$dir" "$build/bin/$program" "$first" "$last" "$w" "$h")") ;;
        1) farm+=("$(timed "$dir" "$build/bin/framefarm" -j "$jobs" --no-progress "$program" "$first" "$last" "$w" "$h")") ;;
        2) limit+=("$(bound "$program" "$first" "$count" "$step" "$w" "$h" "$dir")") ;;
      esac
    done
    ratios+=("$(awk -v f="${farm[-1]}" -v b="${limit[-1]}" 'BEGIN { printf "%.4f", f / b }')")
  done
  local s f b q
  s=$(printf '%s\n' "${serial[@]}" | median)
  f=$(printf '%s\n' "${farm[@]}" | median)
  b=$(printf '%s\n' "${limit[@]}" | median)
  q=$(printf '%s\n' "${ratios[@]}" | median)
  awk -v l="$label" -v s="$s" -v f="$f" -v b="$b" -v q="$q" -v n="$count" \
    -v lo="$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)" -v hi="$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)" \
    'BEGIN { printf "%-30s %8.2f s %8.2f s %8.2f s   %.3f (%.3f..%.3f)   %.1f ms/frame serial\n", l, s, f, b, q, lo, hi, 1000 * s / n }'
}

echo "generating frames in $work (once) ..."
generate "$work/halve" -photo 0 $((halve_frames - 1)) 5120 2880
generate "$work/weave" -photo 0 $((2 * weave_pairs - 1)) 1440 270
generate "$work/tiny" -flat 0 799 8 4

echo "$rounds rounds, interleaved; $jobs jobs"
printf '%-30s %10s %10s %10s   %s\n' "job" "serial" "framefarm" "bound" "framefarm / bound"
compare "framehalver 5120x2880 x$halve_frames" framehalver 0 "$halve_frames" 1 2560 1440 "$work/halve"
compare "fieldweaver 1440x270 x$weave_pairs" fieldweaver 0 "$weave_pairs" 2 720 270 "$work/weave"

# Fixed costs, on 8 x 4 frames: framefarm's per run (two shards against the
# bound of two parts) and per shard (the slope from 2 to 100 shards).
echo "-- fixed costs on 8x4 frames (median of $rounds)"
tiny=$work/tiny
prepare_parts "$tiny"
two=() many=() limit=()
for ((r = 0; r < rounds; r++)); do
  two+=("$(timed "$tiny" "$build/bin/framefarm" -j 2 --shard-size 400 --no-progress framehalver 0 799 4 2)")
  many+=("$(timed "$tiny" "$build/bin/framefarm" -j 2 --shard-size 8 --no-progress framehalver 0 799 4 2)")
  limit+=("$(jobs=2 bound framehalver 0 800 1 4 2 "$tiny")")
done
t2=$(printf '%s\n' "${two[@]}" | median)
t100=$(printf '%s\n' "${many[@]}" | median)
tb=$(printf '%s\n' "${limit[@]}" | median)
awk -v t2="$t2" -v t100="$t100" -v tb="$tb" 'BEGIN {
  printf "framefarm, 800 frames in 2 shards  %.3f s; the bound %.3f s: %.0f ms a run\n", t2, tb, 1000 * (t2 - tb)
  printf "framefarm, 800 frames in 100 shards %.3f s: %.1f ms a shard\n", t100, 1000 * (t100 - t2) / 98 * 2
}'
