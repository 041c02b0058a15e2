#!/usr/bin/env bash
# Starts the product from a build folder. Without a display it says so and stops.
# The build's component libraries are registered first, so the program creates
# the whiteboard from this build.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display (DISPLAY is not set); start it from a desktop session," >&2
    echo "run: or under a virtual one: xvfb-run -a make run" >&2
    exit 1
fi
for lib in "$build"/bin/libSlatix.so "$build"/bin/libLensix.so; do
    if [ -f "$lib" ]; then
        "$build/bin/regsvr" -s "$lib" || echo "run: could not register $lib" >&2
    fi
done
exec "$build/bin/SlatixRecorder"
