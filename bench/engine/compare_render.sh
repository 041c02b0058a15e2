#!/usr/bin/env bash
# Side by side in one run: `slatix-board render` of one crowded page by two builds,
# for example today's main and this tree:
#
#   bench/engine/compare_render.sh /work/main-bench-build build [COUNT] [RUNS]
#
# The page (COUNT mixed shapes, 10 000 by default) is made by this tree's
# slatix-bench-board. Each build renders it RUNS times (5 by default), taking
# turns; the figures are the median and the fastest CPU time (user + system, every
# thread) and wall time of the whole command: start, reading the file, drawing,
# writing the PNG. The two PNGs are compared pixel by pixel with Pillow.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 BASE_BUILD NEW_BUILD [COUNT] [RUNS]" >&2
    exit 2
fi
base=$1
new=$2
count=${3:-10000}
runs=${4:-5}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$new/bin/slatix-bench-board" "$count" "$work/board.ep" 2>/dev/null
echo "page: $count shapes, $(stat -c %s "$work/board.ep") bytes"

for _ in $(seq "$runs"); do
    for side in base new; do
        dir=$base
        [ "$side" = new ] && dir=$new
        /usr/bin/time -f "%U %S %e" -o "$work/time" "$dir/bin/slatix-board" render "$work/board.ep" \
            -o "$work/$side.png" 2>/dev/null
        awk '{ printf "%.3f\n", $1 + $2 }' "$work/time" >> "$work/$side.cpu"
        awk '{ printf "%.3f\n", $3 }' "$work/time" >> "$work/$side.wall"
    done
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The fastest run of each: on a shared machine the one least disturbed by the others.
least() { sort -n "$1" | head -1; }
ratio() { awk -v b="$1" -v n="$2" 'BEGIN { printf "%.2f", n / b }'; }
for what in cpu wall; do
    label=CPU
    [ "$what" = wall ] && label=wall
    b=$(median "$work/base.$what")
    n=$(median "$work/new.$what")
    echo "render $label, median of $runs: base ${b} s, new ${n} s, new/base $(ratio "$b" "$n")"
    b=$(least "$work/base.$what")
    n=$(least "$work/new.$what")
    echo "render $label, fastest of $runs: base ${b} s, new ${n} s, new/base $(ratio "$b" "$n")"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "PNG bytes: base $(stat -c %s "$work/base.png"), new $(stat -c %s "$work/new.png")"

/usr/bin/python3 - "$work/base.png" "$work/new.png" <<'PY'
import sys
from PIL import Image, ImageChops
a = Image.open(sys.argv[1]).convert("RGBA")
b = Image.open(sys.argv[2]).convert("RGBA")
if a.size != b.size:
    print(f"pixels: sizes differ {a.size} {b.size}")
    sys.exit(1)
diff = ImageChops.difference(a, b)
changed = sum(1 for p in diff.getdata() if p != (0, 0, 0, 0))
largest = max(max(p) for p in diff.getdata())
print(f"pixels: {changed} of {a.size[0] * a.size[1]} differ (largest channel difference {largest})")
PY
