#!/usr/bin/env python3
"""Whether a recording is longer than the time its graph ran.

Runs `lensix-record` several times on a private Xvfb and PulseAudio daemon
(the schedule of its own test by default: 4 s with a 1 s pause at 1 s, a
320 x 240 region at 25 fps of a window redrawn every 50 ms), optionally beside
busy loops, and prints per run: the span the tool says it kept the recording
running, the graph's stream time when it was stopped (from the control's trace)
and the decoded length of the video (frames / rate) and of the audio.

    bench/Lensix/recorded_span.py build --runs 5 --busy 2
    bench/Lensix/recorded_span.py build --runs 5 --busy 2 --scene lesson --size 1920x1080 --fps 30 --seconds 8

--busy N runs N `while :; do :; done` shells beside each recording.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_with_ffmpeg import audio_seconds, find_bin, probe, start_pulse, start_xvfb, stop_servers  # noqa: E402


def video_seconds(path):
    video = probe(path).get("video", {})
    num, _, den = video.get("r_frame_rate", "0/1").partition("/")
    rate = float(num) / float(den or 1)
    frames = int(video.get("nb_read_frames", 0) or 0)
    return frames / rate if rate > 0 else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--busy", type=int, default=0)
    parser.add_argument("--seconds", type=float, default=4)
    parser.add_argument("--pause-at", default="1:1")
    parser.add_argument("--fps", type=int, default=25, choices=(5, 15, 25, 30))
    parser.add_argument("--size", default="320x240", help="the region recorded, from the screen's corner")
    parser.add_argument("--scene", choices=("changing", "lesson"), default="changing",
                        help="what the 1920 x 1080 screen shows (lensix-bench-scene)")
    args = parser.parse_args()
    bin_dir = find_bin(args.build)
    width, height = (int(v) for v in args.size.split("x"))

    folder = tempfile.mkdtemp(prefix="lensix-span-")
    xvfb, display = start_xvfb(1920, 1080)
    pulse_pid, pulse_server = start_pulse(folder)
    env = dict(os.environ, DISPLAY=display, PULSE_SERVER=pulse_server, SLATIX_REGISTRY_DIR=folder,
               QT_QPA_PLATFORM="offscreen", SLATIX_TRACE="1")
    scene = subprocess.Popen([os.path.join(bin_dir, "lensix-bench-scene")] +
                             (["--lesson"] if args.scene == "lesson" else []),
                             env=env, stdout=subprocess.DEVNULL)
    busy = []
    print(f"{'run':>3} {'span min':>9} {'span max':>9} {'stream t':>9} {'video':>7} {'audio':>7} "
          f"{'video-stream':>13}")
    worst = float("-inf")
    try:
        busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(args.busy)]
        for run in range(args.runs):
            out = os.path.join(folder, f"run{run}.wmv")
            cmd = [os.path.join(bin_dir, "lensix-record"), "--out", out, "--seconds", str(args.seconds), "--fps",
                   str(args.fps), "--region", f"0,0,{width},{height}"]
            if args.pause_at:
                cmd += ["--pause-at", args.pause_at]
            done = subprocess.run(cmd, env=env, capture_output=True, text=True)
            span = re.search(r"recorded between ([\d.]+) and ([\d.]+) s", done.stdout)
            stream = re.findall(r"Stop at stream time ([\d.]+) s", done.stderr)
            if done.returncode != 0 or not os.path.exists(out):
                print(f"{run:>3} failed ({done.returncode}): {done.stderr.strip()[-200:]}")
                continue
            low, high = (float(span.group(1)), float(span.group(2))) if span else (float("nan"),) * 2
            t = float(stream[0]) if stream else float("nan")
            video, audio = video_seconds(out), audio_seconds(out)
            worst = max(worst, video - t)
            print(f"{run:>3} {low:9.3f} {high:9.3f} {t:9.3f} {video:7.3f} {audio:7.3f} {video - t:+13.3f}")
            os.remove(out)
        print(f"longest video beyond the stream time at stop: {worst:+.3f} s (one frame: {1 / args.fps:.3f} s)")
    finally:
        for proc in busy:
            proc.kill()
            proc.wait()
        scene.terminate()
        scene.wait()
        stop_servers(pulse_pid, xvfb, folder)


if __name__ == "__main__":
    main()
