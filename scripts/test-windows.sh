#!/usr/bin/env bash
# The Windows build: cross-compiles everything (scripts/build-windows.sh),
# runs the whole test suite under Wine, then runs both programs of the
# Windows build and of the Linux build (build/) on the same frames and
# compares their TIFFs byte for byte, with the time per frame of each; and
# framefarm of the Windows build against its framehalver run alone.
#   scripts/test-windows.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
export WINEDEBUG=-all
log=$(mktemp)
bash scripts/build-windows.sh >"$log" 2>&1 || { tail -n 40 "$log"; exit 1; }
rm -f "$log"
bash scripts/build.sh >/dev/null
win="$root/build-windows/project"

# Under a terminal of its own: Wine gives a console, and so Ctrl-C, only to
# programs that have one (ctest's pipes are not).
echo "-- the test suite under Wine"
# One wineserver for the whole suite: one that a test's Wine process starts
# would keep that test's output pipe, so ctest would wait for it to exit.
wineserver -p 2>/dev/null || true  # already running: fine
# Wine's own services (services.exe, winedevice.exe, ...) start with the
# first program and keep its handles: start them here, not inside a test,
# or they keep that test's output pipe open and ctest waits for ever.
wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine, busy with two tests' processes, now and then fails to start one
# (CreateProcess's ERROR_INTERNAL_ERROR, or cmd's "Can't recognize" for a
# helper that is there): a test that fails is run once more, and its first
# failure stays in the log.
# framefarm.exe is tested through its local engine: GNU parallel and the
# Slurm cluster that test.sh brings up are this Linux machine's, not Wine's.
export FRAMEFARM_ENGINES=local
log=$(mktemp)
if ! script -qec "ctest --test-dir '$win' -j$jobs --repeat until-pass:2 --output-on-failure" /dev/null >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
grep -E 'tests passed|Total Test time' "$log"
rm -f "$log"

echo "-- the same frames through the Linux and the Windows build"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; wineserver -k 2>/dev/null || true' EXIT
# run DIR PROGRAM ARGS...: prints the wall time in seconds.
run() {
  local dir=$1; shift
  local start end
  start=$(date +%s.%N)
  (cd "$dir" && "$@" >stdout.txt 2>stderr.txt) || { cat "$dir/stderr.txt" >&2; return 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
status=0
# same_frames NAME A B GIF_ARGS...: make_sample_frames GIF_ARGS in
# $scratch/NAME/A, and the same GIFs in $scratch/NAME/B.
same_frames() {
  local name=$1 a=$2 b=$3; shift 3
  mkdir -p "$scratch/$name/$a" "$scratch/$name/$b"
  (cd "$scratch/$name/$a" && "$root/build/sample/make_sample_frames" "$@")
  cp "$scratch/$name/$a/"*.gif "$scratch/$name/$b/"
}
# same_tiffs NAME A B WHAT: every TIFF of $scratch/NAME/A is in B with the
# same bytes (else status 1 and a line naming it); tiffs_compared says
# how many there were.
same_tiffs() {
  local name=$1 a=$2 b=$3 what=$4 tiffs=0
  for tif in "$scratch/$name/$a/"*.tif; do
    tiffs=$((tiffs + 1))
    if ! cmp -s "$tif" "$scratch/$name/$b/$(basename "$tif")"; then
      echo "$name: $(basename "$tif") differs between $what"
      status=1
    fi
  done
  tiffs_compared=$tiffs
}
check() {  # NAME FRAMES GIF_ARGS... -- PROGRAM_ARGS...
  local name=$1 frames=$2; shift 2
  local gif_args=()
  while [ "$1" != "--" ]; do gif_args+=("$1"); shift; done
  shift
  same_frames "$name" linux windows "${gif_args[@]}"
  local program=$1; shift
  local tl tw
  tl=$(run "$scratch/$name/linux" "$root/build/bin/$program" "$@")
  tw=$(run "$scratch/$name/windows" wine "$win/bin/$program.exe" "$@")
  same_tiffs "$name" linux windows "the Linux and the Windows build"
  # The same progress text, with CR LF line ends on Windows.
  if ! cmp -s <(perl -pe 's/\n/\r\n/' "$scratch/$name/linux/stdout.txt") "$scratch/$name/windows/stdout.txt"; then
    echo "$name: standard output differs"
    status=1
  fi
  awk -v n="$name" -v t="$tiffs_compared" -v f="$frames" -v l="$tl" -v w="$tw" \
    'BEGIN { printf "%-40s %d TIFFs identical; per frame: Linux %.3f s, Wine %.3f s\n", n, t, l / f, w / f }'
}
check "fieldweaver 1440x270 fields" 4 -photo 0 7 1440 270 -- fieldweaver 0 6
check "framehalver 2560x1440 frames" 3 -photo 0 2 2560 1440 -- framehalver 0 2 1280 720

echo "-- the same frames through framefarm and the serial program, both under Wine"
# check_farm NAME FRAMES GIF_ARGS... -- PROGRAM ARGS...: the Windows program
# alone and framefarm running it in shards of two on two workers.
check_farm() {
  local name=$1 frames=$2; shift 2
  local gif_args=()
  while [ "$1" != "--" ]; do gif_args+=("$1"); shift; done
  shift
  same_frames "$name" serial farm "${gif_args[@]}"
  local ts tf listed
  ts=$(run "$scratch/$name/serial" wine "$win/bin/$1.exe" "${@:2}")
  tf=$(run "$scratch/$name/farm" wine "$win/bin/framefarm.exe" -j 2 --shard-size 2 "$@")
  same_tiffs "$name" serial farm "the serial run and framefarm"
  # The same names left (no state directory, no extra TIFF) and the same output.
  listed=$(cd "$scratch/$name/serial" && ls -A)
  if [ "$listed" != "$(cd "$scratch/$name/farm" && ls -A)" ]; then
    echo "$name: framefarm left other files than the serial run"
    status=1
  fi
  if ! cmp -s "$scratch/$name/serial/stdout.txt" "$scratch/$name/farm/stdout.txt"; then
    echo "$name: standard output differs"
    status=1
  fi
  awk -v n="$name" -v t="$tiffs_compared" -v f="$frames" -v s="$ts" -v w="$tf" \
    'BEGIN { printf "%-40s %d TIFFs identical; per frame: serial %.3f s, framefarm -j 2 %.3f s\n", n, t, s / f, w / f }'
}
check_farm "framefarm framehalver 1280x720 frames" 8 -photo 0 7 1280 720 -- framehalver 0 7 640 360
exit $status
