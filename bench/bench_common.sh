# What the whole-run benchmark scripts share; sourced, with make_frames set
# to make_sample_frames.

# generate DIR ARGS...: a sequence of make_sample_frames ARGS in DIR, made
# once and kept between runs; .complete holds the arguments, so that other
# arguments (more frames, another size) make the sequence again.
generate() {
  local dir=$1; shift
  if [ "$(cat "$dir/.complete" 2>/dev/null)" != "$*" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    (cd "$dir" && "$make_frames" "$@" >/dev/null) && printf '%s\n' "$*" >"$dir/.complete"
  fi
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
