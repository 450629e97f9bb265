#!/usr/bin/env bash
# framefarm's engines side by side, interleaved round by round, on frames so
# small (8 x 4) that their own work hardly counts: what a run costs through
# each engine, in 2 shards and in 32, and from the difference what a shard
# costs. The engines that answer here are timed: local always, parallel
# where GNU parallel is installed, slurm where a cluster answers (SLURM_CONF;
# scripts/slurm-test-cluster.sh brings one up). Then one Slurm job of one
# task of "true", sbatch to its end, for the scheduler's own share.
#
#   bench/engine_benchmark.sh            # ROUNDS=5, 64 frames
#   ROUNDS=7 FRAMES=128 bench/engine_benchmark.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
[ -x "$build/bin/framefarm" ] || bash "$root/scripts/build.sh" >/dev/null
rounds=${ROUNDS:-5}
frames=${FRAMES:-64}
work="${BENCH_DIR:-/tmp/frametools-bench}/engines"
make_frames="$build/sample/make_sample_frames"
# shellcheck source=bench/bench_common.sh
source "$root/bench/bench_common.sh"
generate "$work/tiny" -flat 0 $((frames - 1)) 8 4

engines=(local)
parallel --will-cite --version >/dev/null 2>&1 && engines+=(parallel)
sinfo -h >/dev/null 2>&1 && engines+=(slurm)

run() {  # ENGINE SHARD_SIZE: the wall time of one run
  local start=$EPOCHREALTIME
  (cd "$work/tiny" && rm -f ./*.tif &&
     "$build/bin/framefarm" --engine "$1" -j 2 --shard-size "$2" --no-progress framehalver 0 $((frames - 1)) 4 2 \
       >/dev/null 2>&1) || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

declare -A two many
for ((r = 0; r < rounds; r++)); do
  for e in "${engines[@]}"; do
    two[$e]+="$(run "$e" $((frames / 2))) "
    many[$e]+="$(run "$e" $((frames / 32))) "
  done
done
echo "$rounds rounds, interleaved; $frames frames of 8 x 4, 2 jobs (medians)"
printf '%-10s %14s %14s %16s\n' engine "2 shards" "32 shards" "a shard (2 jobs)"
local2=$(printf '%s\n' ${two[local]} | median)
for e in "${engines[@]}"; do
  t2=$(printf '%s\n' ${two[$e]} | median)
  t32=$(printf '%s\n' ${many[$e]} | median)
  awk -v e="$e" -v a="$t2" -v b="$t32" -v l="$local2" 'BEGIN {
    printf "%-10s %12.3f s %12.3f s %13.1f ms   (a run: %+.0f ms against local)\n", e, a, b, 1000 * (b - a) / 30 * 2, 1000 * (a - l) }'
done

if [[ " ${engines[*]} " == *" slurm "* ]]; then
  times=()
  for ((r = 0; r < rounds; r++)); do
    start=$EPOCHREALTIME
    id=$(sbatch --parsable --output=/dev/null --wrap true)
    while squeue -h -j "$id" 2>/dev/null | grep -q .; do sleep 0.05; done
    times+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }')")
  done
  echo "one Slurm job of one task of true, sbatch to its end: $(printf '%s\n' "${times[@]}" | median) s"
fi
