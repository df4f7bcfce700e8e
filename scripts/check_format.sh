#!/usr/bin/env bash
# Fails when a C++ source of the tree does not match .clang-format (Debian's clang-format 14).
# Fix with: bash scripts/check_format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard -- 'src/*' 'tests/*' 'bench/*' 'fuzz/*' 'apps/*' \
  | grep -E '\.(cpp|h|inc|c)$' || true)
((${#files[@]})) || exit 0
if [ "${1:-}" = "--fix" ]; then
  exec clang-format -i "${files[@]}"
fi
exec clang-format --dry-run -Werror "${files[@]}"
