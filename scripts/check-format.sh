#!/usr/bin/env bash
# Fails when any C or C++ source under version control differs from what
# clang-format (the repository's .clang-format) would write.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
git ls-files -z -- '*.c' '*.cc' '*.h' | xargs -0 "$format" --dry-run -Werror
echo "clang-format: every source is formatted"
