#!/usr/bin/env bash
# Checks that the project's C and C++ sources follow .clang-format, as
# Debian 12's clang-format (14) applies it: lists the files that do not and
# fails. Build trees, demo/ and the fuzz corpora are not looked at.
#   scripts/check-format.sh
# To format a file: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(find . \( -path './build*' -o -path ./.git -o -path ./demo -o -name corpus -o -name regressions \) \
  -prune -o -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' \) -print0 | LC_ALL=C sort -z)
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("${file#./}")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  printf 'check-format: not formatted as .clang-format says (clang-format -i FILE): %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
