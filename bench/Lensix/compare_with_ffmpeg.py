#!/usr/bin/env python3
"""Records the same changing 1920 x 1080 screen with the sine-tone microphone
twice, side by side in one run: once through our capture control
(lensix-record) and once with ffmpeg (x11grab + pulse, wmv2 500 kbit/s,
wmav2 32 kHz stereo 48 kbit/s), and prints what each delivered and cost.

    bench/Lensix/compare_with_ffmpeg.py [BUILD_DIR] [--seconds 20] [--fps 30]

Both recorders run against a private Xvfb and PulseAudio daemon started here.
Figures: frames in the file (and how many the rate asks for), CPU seconds
(user + system, helpers included) per recorded second, peak resident memory
of the recorder's process tree, and the audio start minus the video start.
"""

import argparse
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time


def tree_rss_kib(root):
    """Resident memory of a process and all its descendants, in KiB."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except OSError:
            continue
    members, frontier = {root}, [root]
    while frontier:
        pid = frontier.pop()
        for child, parent in parents.items():
            if parent == pid and child not in members:
                members.add(child)
                frontier.append(child)
    total = 0
    for pid in members:
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def run_measured(cmd, env):
    """Runs cmd to its end; returns (exit code, CPU seconds, peak KiB, wall seconds)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak = [0]

    def watch():
        while proc.poll() is None:
            peak[0] = max(peak[0], tree_rss_kib(proc.pid))
            time.sleep(0.1)

    watcher = threading.Thread(target=watch)
    watcher.start()
    _, err = proc.communicate()
    watcher.join()
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if proc.returncode != 0:
        sys.stderr.write(err.decode(errors="replace")[-2000:])
    return proc.returncode, cpu, peak[0], time.monotonic() - start


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                          "stream=codec_type,codec_name,nb_read_frames,start_time,r_frame_rate,width,height,"
                          "sample_rate,channels", "-of", "json", path],
                         capture_output=True, text=True).stdout
    streams = {s["codec_type"]: s for s in json.loads(out or "{}").get("streams", [])}
    return streams


def audio_seconds(path):
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar",
                          "8000", "-f", "s16le", "-"], capture_output=True).stdout
    return len(raw) / 16000.0


def first_pts(path, kind):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", kind + ":0", "-show_entries",
                          "packet=pts_time", "-read_intervals", "%+#1", "-of", "csv=p=0", path],
                         capture_output=True, text=True).stdout.split()
    return float(out[0]) if out else float("nan")


def start_xvfb(width, height):
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24", "-nolisten",
                             "tcp", "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()


def start_pulse(folder):
    socket = os.path.join(folder, "native")
    script = os.path.join(folder, "daemon.pa")
    with open(script, "w") as f:
        f.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
                "load-module module-null-sink sink_name=nullsink\n"
                "load-module module-sine-source rate=48000 frequency=440\n"
                "set-default-source sine_input\n")
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, PULSE_RUNTIME_PATH=folder, PULSE_STATE_PATH=folder, XDG_RUNTIME_DIR=folder)
    subprocess.run(["pulseaudio", "--daemonize=yes", "--exit-idle-time=-1", "-n", "-F", script,
                    f"--log-target=file:{folder}/daemon.log"], env=env, check=True)
    with open(os.path.join(folder, "pid")) as f:
        return int(f.read()), "unix:" + socket


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--fps", type=int, default=30)
    args = parser.parse_args()
    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))
    for tool in ("lensix-record", "lensix-bench-scene", "libLensix.so", "lensix-mux"):
        if not os.path.exists(os.path.join(bin_dir, tool)):
            sys.exit(f"{tool} is missing in {bin_dir}: build the Lensix, lensix-record and lensix-bench-scene targets")
    for tool in ("ffmpeg", "ffprobe", "Xvfb", "pulseaudio"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (tools/install-deps.sh installs it)")

    width, height = 1920, 1080
    folder = tempfile.mkdtemp(prefix="lensix-bench-")
    xvfb, display = start_xvfb(width, height)
    pulse_pid, pulse_server = start_pulse(folder)
    env = dict(os.environ, DISPLAY=display, PULSE_SERVER=pulse_server, SLATIX_REGISTRY_DIR=folder,
               QT_QPA_PLATFORM="offscreen")
    scene = subprocess.Popen([os.path.join(bin_dir, "lensix-bench-scene")], env=env)
    time.sleep(1.0)
    try:
        ours = os.path.join(folder, "ours.wmv")
        theirs = os.path.join(folder, "ffmpeg.wmv")
        duration = {30: 333333, 25: 400000, 15: 666666, 5: 2000000}[args.fps]
        runs = [
            ("lensix-record", ours,
             [os.path.join(bin_dir, "lensix-record"), "--out", ours, "--seconds", str(args.seconds), "--fps",
              str(args.fps)]),
            ("ffmpeg x11grab", theirs,
             ["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-thread_queue_size", "64", "-f", "x11grab",
              "-draw_mouse", "0", "-framerate", str(args.fps), "-video_size", f"{width}x{height}", "-i",
              display + "+0,0", "-thread_queue_size", "64", "-f", "pulse", "-i", "default", "-c:v", "wmv2",
              "-b:v", "500k", "-g", str(2 * args.fps), "-threads", "1", "-c:a", "wmav2", "-b:a", "48k", "-ar",
              "32000", "-ac", "2", "-t", str(args.seconds), theirs]),
        ]
        print(f"{width} x {height} changing screen, {args.fps} fps ({duration} x 100 ns), "
              f"{args.seconds:g} s, sine microphone\n")
        header = f"{'recorder':16} {'frames':>14} {'video s':>8} {'audio s':>8} {'CPU s':>7} " \
                 f"{'CPU s/rec s':>11} {'peak MiB':>9} {'A-V start':>10}"
        print(header)
        print("-" * len(header))
        wanted = int(round(args.seconds * args.fps))
        for name, path, cmd in runs:
            code, cpu, peak, wall = run_measured(cmd, env)
            streams = probe(path) if os.path.exists(path) else {}
            video = streams.get("video", {})
            frames = int(video.get("nb_read_frames", 0) or 0)
            video_s = frames / args.fps
            audio_s = audio_seconds(path) if "audio" in streams else 0.0
            offset = first_pts(path, "a") - first_pts(path, "v")
            per = cpu / video_s if video_s else float("nan")
            status = "" if code == 0 else f"  (exit {code})"
            print(f"{name:16} {frames:>6} of {wanted:<5} {video_s:>8.2f} {audio_s:>8.2f} {cpu:>7.2f} {per:>11.3f} "
                  f"{peak / 1024:>9.1f} {offset:>+9.3f}s{status}")
    finally:
        scene.terminate()
        scene.wait()
        os.kill(pulse_pid, signal.SIGTERM)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
