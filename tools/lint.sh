#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the top) over every source of the project that
# the build compiles, headers through the HeaderFilterRegex, and lists each
# finding once with a count per check. Fails on any finding unless --report.
#   tools/lint.sh [build folder] [--report]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
report=0
for arg in "$@"; do
    case $arg in
        --report) report=1 ;;
        *) build=$arg ;;
    esac
done

if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint: $build/compile_commands.json is missing (configure and build first)" >&2
    exit 2
fi
run_tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [ -z "$run_tidy" ]; then
    echo "lint: run-clang-tidy not found (tools/install-deps.sh installs clang-tidy)" >&2
    exit 2
fi

# Our sources only: not what the build generates (moc, resources) into its folder.
root=$(pwd)
build_abs=$(cd "$build" && pwd)
mapfile -t sources < <(python3 - "$build/compile_commands.json" "$root" "$build_abs" <<'PY'
import json, os, sys
entries, root, build = json.load(open(sys.argv[1])), sys.argv[2] + "/", sys.argv[3] + "/"
files = {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}
print("\n".join(sorted(f for f in files if f.startswith(root) and not f.startswith(build))))
PY
)

log=$build/lint.log
started=$(date +%s)
# run-clang-tidy takes regular expressions: anchor each path.
status=0
"$run_tidy" -p "$build" -j "${JOBS:-$(nproc)}" -quiet "${sources[@]/#/^}" >"$log" 2>&1 || status=$?
elapsed=$(($(date +%s) - started))

# A finding in a header is reported once per source including it: keep one.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^/.*:[0-9]+:[0-9]+: (warning|error): ' | sort -u || true)
count=$(printf '%s' "$findings" | grep -c . || true)
echo "lint: ${#sources[@]} sources in ${elapsed}s, $count finding(s)"
if [ "$count" -gt 0 ]; then
    printf '%s\n' "$findings" | sed "s|^$root/||"
    echo "lint: findings per check:"
    printf '%s\n' "$findings" | grep -oE '\[[a-z0-9.-]+(,-warnings-as-errors)?\]$' | sed 's/,-warnings-as-errors//' |
        sort | uniq -c | sort -rn
fi
if [ "$report" -eq 0 ] && { [ "$count" -gt 0 ] || [ "$status" -ne 0 ]; }; then
    [ "$count" -eq 0 ] && echo "lint: clang-tidy failed; see $log" >&2
    exit 1
fi
