#!/usr/bin/env bash
# Installs what the build, the tests, the benchmarks and the packaging need
# on Debian 12.
#   scripts/setup-debian.sh [--deb-src]
# --deb-src also adds deb-src entries to apt's sources, for the archives and
# suites apt already uses for binary packages, so that `apt-get source` finds
# the libraries the Windows build cross-compiles (scripts/build-windows.sh).
set -euo pipefail
deb_src=0
case "${1-}" in
  "") ;;
  --deb-src) deb_src=1 ;;
  *) echo "usage: $0 [--deb-src]" >&2; exit 2 ;;
esac
# The list is scripts/debian-packages.txt, which .ci/run installs too.
mapfile -t packages < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$(dirname "$0")/debian-packages.txt")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# deb822 files get deb-src in their Types, one-line lists get a deb-src twin
# of every deb line; entries already there are left as they are.
add_deb_src() {
  local f tmp line
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    tmp=$(mktemp)
    sed -E '/^Types:/{/[[:space:]]deb-src([[:space:]]|$)/!{/[[:space:]]deb([[:space:]]|$)/s/[[:space:]]*$/ deb-src/}}' "$f" >"$tmp"
    if ! cmp -s "$f" "$tmp"; then
      echo "setup-debian: adding deb-src to the Types of $f"
      $sudo cp "$tmp" "$f"
    fi
    rm -f "$tmp"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb([[:space:]].*)$/deb-src\1/p' "$f" | while IFS= read -r line; do
      if ! grep -qxF -- "$line" "$f"; then
        echo "setup-debian: adding to $f: $line"
        printf '%s\n' "$line" | $sudo tee -a "$f" >/dev/null
      fi
    done
  done
}
[ "$deb_src" -eq 0 ] || add_deb_src

$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
