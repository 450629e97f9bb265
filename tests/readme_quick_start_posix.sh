#!/usr/bin/env bash
# Runs the commands of README.md's quick start as they are written there,
# each block in a scratch directory of its own, on a small sequence made for
# it, with the build tree's programs first on PATH.
#   readme_quick_start_posix.sh README BIN_DIR MAKE_SAMPLE_FRAMES
# A block is the ```sh block that follows a line
#   <!-- quick-start: SETUP | expect COUNT WIDTHxHEIGHT -->
# where SETUP is one of
#   frames FIRST LAST WIDTH HEIGHT [DIR NAME_FORMAT]
#       GIFs of make_sample_frames; with DIR, moved there and named by the
#       printf format NAME_FORMAT of their number
#   animation FILE COUNT WIDTH HEIGHT
#       an animated GIF whose frames after the first are stored as what
#       changed (ImageMagick's -layers Optimize)
# Every command of the block must succeed, and the directory the block ends
# in must then hold COUNT TIFFs of WIDTH x HEIGHT, GIFs, and nothing else.
# Exits 77 (skipped) where ImageMagick, which the quick start uses, is
# missing.
set -euo pipefail
readme=$1
bin=$(cd "$2" && pwd)
make_frames=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
if ! convert -version 2>/dev/null | grep -q ImageMagick; then
  echo "readme_quick_start: ImageMagick is not installed (apt-get install imagemagick): skipped"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "readme_quick_start: $*" >&2; exit 1; }

# The setups; each step is checked, since set -e does not reach into a
# function called on the left of ||.
frames() {
  local first=$1 last=$2 width=$3 height=$4 dir=${5:-.} format=${6:-}
  mkdir -p "$dir" || return 1
  (cd "$dir" && "$make_frames" "$first" "$last" "$width" "$height") || return 1
  if [ -n "$format" ]; then
    for ((n = first; n <= last; n++)); do
      # shellcheck disable=SC2059  # the format comes from the README's marker
      mv "$dir/$(printf 'im%05d.gif' "$n")" "$dir/$(printf "$format" "$n")" || return 1
    done
  fi
}
animation() {
  local file=$1 count=$2 width=$3 height=$4
  mkdir parts || return 1
  (cd parts && "$make_frames" 0 $((count - 1)) "$width" "$height") || return 1
  convert -delay 8 -loop 0 parts/im*.gif -layers Optimize "$file" || return 1
  rm -r parts
}

# One file per block: its setup, its expectation, its commands.
awk -v out="$scratch" '
  /^<!-- quick-start: .* -->$/ {
    marker = $0
    sub(/^<!-- quick-start: /, "", marker)
    sub(/ -->$/, "", marker)
    n++
    split(marker, part, / \| expect /)
    print part[1] > (out "/" n ".setup")
    print part[2] > (out "/" n ".expect")
    print NR > (out "/" n ".line")
    pending = 1
    next
  }
  pending && /^```sh$/ { inside = 1; pending = 0; next }
  inside && /^```$/ { inside = 0; next }
  inside { print > (out "/" n ".sh") }
' "$readme"

blocks=0
for setup in "$scratch"/*.setup; do
  [ -e "$setup" ] || break
  n=$(basename "$setup" .setup)
  line=$(cat "$scratch/$n.line")
  [ -s "$scratch/$n.sh" ] || fail "README.md:$line: no \`\`\`sh block after the quick-start line"
  read -r count size <"$scratch/$n.expect"
  work="$scratch/run$n"
  mkdir "$work"
  (cd "$work" && eval "$(cat "$setup")") >/dev/null || fail "README.md:$line: the setup failed"
  # The block as written, then where it ended.
  if ! (cd "$work" && PATH="$bin:$PATH" bash -e -c "$(cat "$scratch/$n.sh")"$'\n'"pwd >'$scratch/$n.end'") \
    >"$scratch/$n.out" 2>&1; then
    cat "$scratch/$n.out" >&2
    fail "README.md:$line: a command of the block failed"
  fi
  end=$(cat "$scratch/$n.end")
  tiffs=$(cd "$end" && find . -maxdepth 1 -name '*.tif' | wc -l)
  [ "$tiffs" -eq "$count" ] || fail "README.md:$line: $tiffs TIFFs, expected $count"
  sizes=$(cd "$end" && identify -format '%wx%h\n' ./*.tif 2>/dev/null | sort -u)
  [ "$sizes" = "$size" ] || fail "README.md:$line: TIFFs of $sizes, expected $size"
  stray=$(cd "$end" && find . -maxdepth 1 -mindepth 1 ! -name '*.gif' ! -name '*.tif' | sort | tr '\n' ' ')
  [ -z "$stray" ] || fail "README.md:$line: left behind: $stray"
  echo "README.md:$line: $(grep -c . "$scratch/$n.sh") lines run, $count TIFFs of $size"
  blocks=$((blocks + 1))
done
[ "$blocks" -gt 0 ] || fail "no quick-start block in $readme"
for program in fieldweaver framehalver; do
  # grep reads the files itself: with pipefail, cat | grep -q fails whenever
  # grep has found the line before cat has written everything.
  grep -qh "^$program " "$scratch"/*.sh || fail "the quick start shows no $program command"
done
