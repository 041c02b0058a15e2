#!/usr/bin/env bash
# Lists every tracked .h/.cpp that clang-format would change and fails if there
# is one. With --fix, formats them in place instead.
#   tools/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-}
if [ -z "$clang_format" ]; then
    # The tree is formatted by version 14; another version may disagree on it.
    for candidate in clang-format-14 clang-format; do
        if command -v "$candidate" >/dev/null; then
            clang_format=$candidate
            break
        fi
    done
fi
if [ -z "$clang_format" ]; then
    echo "check-format: clang-format not found (tools/install-deps.sh installs it)" >&2
    exit 2
fi

mapfile -d '' files < <(git ls-files -z -- '*.h' '*.cpp')
if [ "${1:-}" = "--fix" ]; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$clang_format" -i
    exit 0
fi

# One clang-format per batch of files; each file it would change is named in
# its "code should be clang-formatted" diagnostics.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 100 "$clang_format" --dry-run -Werror --ferror-limit=1 2>&1 >/dev/null |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#unformatted[@]} -ne 0 ]; then
    echo "check-format: ${#unformatted[@]} file(s) need clang-format (run make format):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
