#!/usr/bin/env bash
# Checks that the C++ files changed on this branch (against the merge base with main,
# plus uncommitted changes) are formatted as the tree's .clang-format says. On main itself
# (a clone of it, as CI makes) or without a main to compare with, every tracked C++ file
# is checked, so the check always has something to fail on.
# Exit 0 when all are formatted, 1 naming the files that are not.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
base=""
for ref in main origin/main; do
  if git rev-parse --verify -q "$ref" >/dev/null; then
    base=$(git merge-base HEAD "$ref" 2>/dev/null || true)
    [ -n "$base" ] && break
  fi
done
if [ -n "$base" ] && [ "$base" != "$(git rev-parse HEAD)" ]; then
  files=$( (git diff --name-only --diff-filter=ACMR "$base"; git diff --name-only --diff-filter=ACMR) | sort -u)
else
  files=$(git ls-files)
fi
files=$(echo "$files" | grep -E '\.(h|cpp)$' || true)
bad=()
for f in $files; do
  [ -f "$f" ] || continue
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted (run clang-format -i): %s\n' "${bad[@]}"
  exit 1
fi
echo "format checked: $(echo "$files" | grep -c . || true) files"
