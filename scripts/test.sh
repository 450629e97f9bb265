#!/usr/bin/env bash
# Sets everything up and runs every check:
#  0. the C and C++ sources against .clang-format (scripts/check-format.sh);
#  1. the whole test suite built with clang, AddressSanitizer and UBSan (but
#     the thousand-frame runs, labelled "long": their 5,500 sanitized helper
#     starts take 50 ms each; stage 4 runs them);
#  2. each libFuzzer target for 45 s over its committed corpus;
#  3. small runs of both programs and their helpers under valgrind;
#  4. the whole test suite in the Release build;
#  5. the Release build installed and packaged as a .deb: the same TIFFs as
#     from the build tree, and manual pages that render;
#  6. the Windows build, cross-compiled with MinGW-w64, its test suite under
#     Wine, and its TIFFs and output against the Linux build's.
# framefarm's tests run through its three engines: locally, under GNU
# parallel, and under Slurm, on a one-node cluster that this script brings
# up for stages 1 and 4 (scripts/slurm-test-cluster.sh) and takes down.
set -euo pipefail
cd "$(dirname "$0")/.."
# --deb-src: stage 6 cross-builds libraries from Debian's source packages.
bash scripts/setup-debian.sh --deb-src
jobs=$(nproc)

cluster=/var/tmp/frametools-slurm.$$
trap 'bash scripts/slurm-test-cluster.sh down "$cluster" >/dev/null 2>&1 || true' EXIT
conf=$(bash scripts/slurm-test-cluster.sh up "$cluster")
export "$conf"
export FRAMEFARM_ENGINES="local parallel slurm"  # each must work: none is skipped

echo "== 0. formatting"
bash scripts/check-format.sh

echo "== 1. sanitizer build and tests (clang, ASan + UBSan)"
CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFRAMETOOLS_SANITIZE=ON -DFRAMETOOLS_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j"$jobs" >/dev/null
log=$(mktemp)
if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest --test-dir build-sanitize -j"$jobs" -LE long --output-on-failure >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
tail -n 3 "$log"
rm -f "$log"

echo "== 2. fuzzing"
bash scripts/fuzz-briefly.sh 45

echo "== 3. valgrind"
bash scripts/valgrind-runs.sh

echo "== 4. Release build and tests"
bash scripts/build.sh >/dev/null
ctest --test-dir build -j"$jobs" --output-on-failure

echo "== 5. installed tree and Debian package"
bash scripts/check-install.sh build

echo "== 6. Windows build and its tests under Wine"
bash scripts/test-windows.sh
