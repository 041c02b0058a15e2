#!/usr/bin/env bash
# Starts the product from a build folder. Without a display it says so and stops.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no display (DISPLAY is not set); start it from a desktop session," >&2
    echo "run: or under a virtual one: xvfb-run -a make run" >&2
    exit 1
fi
exec "$build/bin/SlatixRecorder"
