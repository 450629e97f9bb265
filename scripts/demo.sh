#!/usr/bin/env bash
# Sets everything up and runs both programs at their default sizes on a
# built-in sample sequence, in demo/ (made afresh), saying what it does at
# each step, and ends with where everything is and what to try next.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
step() { printf '\n== %s\n' "$*"; }

step "1/4 Installing the Debian packages of scripts/debian-packages.txt (quiet; a few minutes the first time)"
bash scripts/setup-debian.sh
step "2/4 Building into build/ (Release)"
bash scripts/build.sh
rm -rf demo && mkdir -p demo/weave demo/halve

step "3/4 fieldweaver: six 1440 x 270 fields into three 720 x 540 frames, in demo/weave"
(cd demo/weave && "$root/build/sample/make_sample_frames" 0 5 1440 270 && "$root/build/bin/fieldweaver" 0 4)
echo
ls -l demo/weave

step "4/4 framehalver: three 5120 x 2880 frames into 2560 x 1440 frames, in demo/halve"
(cd demo/halve && "$root/build/sample/make_sample_frames" -photo 0 2 5120 2880 && "$root/build/bin/framehalver" 0 2)
ls -l demo/halve

cat <<EOF

== Done
The programs:  $root/build/bin/fieldweaver and framehalver (their manual: man -l doc/man/framehalver.1)
The demo:      $root/demo/weave and $root/demo/halve, the GIFs and the TIFFs made from them
Next, in the directory of your own GIFs (here 640 x 480 frames im00001.gif to im00300.gif):
  $root/build/bin/framehalver 1 300 320 240
README.md's quick start shows how to work out the size, weave fields, split an animated GIF,
and use frames of other names.
EOF
