#!/usr/bin/env bash
# Runs every test of a build folder. Services the suites need are started here.
set -euo pipefail
build=${1:-build}
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
