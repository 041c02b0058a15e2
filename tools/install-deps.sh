#!/usr/bin/env bash
# Installs every Debian package the product, its tests and benchmarks need.
# Idempotent: packages already present are skipped without touching apt.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config git
    # test and benchmark frameworks
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # Qt 6 (UI, rendering, printing, SVG tool-bar faces)
    qt6-base-dev qt6-base-dev-tools libgl-dev
    # pure libraries and servers
    zlib1g-dev libasio-dev
    # room daemons sharing rooms: Redis and its C client
    redis-server libhiredis-dev
    # fuzzing of the parsers; formatting and static checks (version 14 formats the tree)
    clang libclang-rt-14-dev clang-format clang-tidy
    # capture engine: FFmpeg encoders and muxer, X11 screen grabs, PulseAudio, V4L2 cameras
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
    libxcb1-dev libxcb-shm0-dev libxcb-damage0-dev libxcb-xfixes0-dev libpulse-dev libv4l-dev
    # capture engine tests: ffprobe/ffmpeg to check recordings, a sound server to record from
    ffmpeg pulseaudio
    # headless display, fonts and independent output checkers
    xvfb xauth fonts-noto-cjk python3 python3-pil imagemagick
    # SVG tool-bar faces: the real package behind the virtual libqt6svg6-dev
    qt6-svg-dev
    # documents as pages: LibreOffice converts Office files to PDF, poppler renders PDF pages
    libreoffice-impress-nogui libreoffice-writer-nogui libreoffice-calc-nogui libpoppler-qt6-dev poppler-utils
    # web pages
    qt6-webengine-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "install-deps: run as root (or with sudo) to install them" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
