#!/usr/bin/python3
"""Records the same 1920 x 1080 screen with the sine-tone microphone twice,
side by side in one run: once through our capture control and once with
ffmpeg (x11grab + pulse, wmv2 500 kbit/s, wmav2 32 kHz stereo 48 kbit/s), and
prints what each delivered and cost.

    bench/Lensix/compare_with_ffmpeg.py [BUILD_DIR] [--seconds 20] [--fps 30]
                                        [--scene changing|lesson] [--window]
    bench/Lensix/compare_with_ffmpeg.py [BUILD_DIR] --suite [--seconds 20] [--before OTHER_BUILD_DIR]
                                        [--rounds N] [--threads]

Scenes (lensix-bench-scene): "changing" redraws the whole screen 30 times a
second; "lesson" is a still board on which one pen stroke is being written.
The screen is recorded as a region (lensix-record --region, x11grab of the
screen) or, with --window, as the scene's window (lensix-bench-record
--window, x11grab -window_id). --suite runs the lesson at 15 and 30 fps, the
lesson window at 15 fps and the changing screen at 30 fps, one after another.

With --before, a second build's recorder (BUILD_DIR, or a copy of its bin
folder) is run first in each row, so two builds and ffmpeg are compared in
one run. Each recorder gets the scene started afresh. With --rounds N the
recorders of a row take turns N times and the ratios compare each one's
median (identical recordings on this kind of virtual machine vary by a fifth
or more from run to run), with the spread of the round-by-round ratios. With
--threads each recording also prints its threads' CPU and voluntary context
switches (wake-ups) per second over the middle half of the recording, when
start and stop costs are out of the way: it shows what the encoder thread
alone costs next to ffmpeg's whole recording, and the row's summary adds the
ratio of all threads' CPU over that half (the steady cost of a long lesson;
a 20 s row also weighs the start and stop, where we pay a second process's
start, the muxing helper's).

All recorders run against a private Xvfb and PulseAudio daemon started here.
Figures: frames in the file (and how many the rate asks for), frames missing
between the first and the last frame's time (dropped), CPU seconds
(user + system, helpers included) per recorded second and per delivered
frame, peak resident memory of the recorder's process tree, the audio start
minus the video start, and how the last frame matches the screen: the scene
is held still for the last seconds of each recording, and the file's last
frame is compared with a lossless grab of the screen taken after it (PSNR of
the luma, and the pixels whose luma is off by more than 64, which is what a
frame that missed a change shows).
"""

import argparse
import io
import json
import math
import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def tree_pids(root):
    """A process and all its descendants."""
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
    return members


def tree_rss_kib(root):
    """Resident memory of a process and all its descendants, in KiB."""
    members = tree_pids(root)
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


def thread_times(root):
    """{(pid, tid): (name, CPU seconds, voluntary switches)} of a process's and its descendants' threads."""
    found = {}
    for pid in tree_pids(root):
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/stat") as f:
                    head, tail = f.read().rsplit(")", 1)
                fields = tail.split()
                with open(f"/proc/{pid}/task/{tid}/status") as f:
                    switches = next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt"))
            except (OSError, StopIteration):
                continue
            cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
            found[(pid, int(tid))] = (head.split("(", 1)[1], cpu, switches)
    return found


def print_threads(first, second, seconds):
    """Each thread's CPU and wake-ups per second between two thread_times snapshots; returns all of
    their CPU per second (threads that ended in between are not counted)."""
    total = 0.0
    for key, (name, cpu, switches) in sorted(second.items()):
        _, cpu0, switches0 = first.get(key, (name, 0.0, 0))
        total += cpu - cpu0
        print(f"    thread {key[1]:>7} {name:16} CPU s/s {(cpu - cpu0) / seconds:6.3f}   wake-ups/s "
              f"{(switches - switches0) / seconds:6.1f}")
    print(f"    all threads              CPU s/s {total / seconds:6.3f}")
    return total / seconds


def run_measured(cmd, env, threads_window=None):
    """Runs cmd to its end; returns (exit code, CPU seconds, peak KiB, wall seconds, steady CPU s/s). With
    threads_window (from, to) in seconds after the start, prints each thread's CPU and wake-ups over that
    span, and steady is their CPU per second there (NaN without)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak = [0]
    snapshots = []

    def watch():
        while proc.poll() is None:
            peak[0] = max(peak[0], tree_rss_kib(proc.pid))
            elapsed = time.monotonic() - start
            if threads_window and len(snapshots) < 2 and elapsed >= threads_window[len(snapshots)]:
                snapshots.append((elapsed, thread_times(proc.pid)))
            time.sleep(0.1)

    watcher = threading.Thread(target=watch)
    watcher.start()
    _, err = proc.communicate()
    watcher.join()
    steady = math.nan
    if len(snapshots) == 2:
        steady = print_threads(snapshots[0][1], snapshots[1][1], snapshots[1][0] - snapshots[0][0])
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if proc.returncode != 0:
        sys.stderr.write(err.decode(errors="replace")[-2000:])
    return proc.returncode, cpu, peak[0], time.monotonic() - start, steady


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


def missing_frames(path, fps):
    """Frames missing between the first and the last video frame's time (dropped or skipped)."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                          "-of", "csv=p=0", path], capture_output=True, text=True).stdout.split()
    times = sorted(float(t) for t in out if t not in ("", "N/A"))
    if len(times) < 2:
        return -1
    return int(round((times[-1] - times[0]) * fps)) + 1 - len(times)


def last_frame_luma(path):
    """The file's last video frame as a Pillow luma image (None when there is none)."""
    from PIL import Image
    png = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-sseof", "-1", "-i", path, "-map", "0:v:0",
                          "-update", "1", "-f", "image2", "-c:v", "png", "-"], capture_output=True).stdout
    if not png:
        return None
    return Image.open(io.BytesIO(png)).convert("L")


def screen_luma(display, geometry):
    """A lossless grab of (x, y, width, height) of the screen, as luma."""
    from PIL import Image
    x, y, w, h = geometry
    png = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                          f"{w}x{h}", "-i", f"{display}+{x},{y}", "-frames:v", "1", "-f", "image2", "-c:v", "png",
                          "-"], capture_output=True).stdout
    return Image.open(io.BytesIO(png)).convert("L") if png else None


def compare(frame, reference):
    """(PSNR in dB, pixels off by more than 64) of two luma images of one size."""
    from PIL import ImageChops
    if frame is None or reference is None or frame.size != reference.size:
        return float("nan"), -1
    hist = ImageChops.difference(frame, reference).histogram()
    pixels = frame.size[0] * frame.size[1]
    mse = sum(count * value * value for value, count in enumerate(hist)) / pixels
    psnr = float("inf") if mse == 0 else 10 * math.log10(255 * 255 / mse)
    return psnr, sum(hist[65:])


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


FFMPEG_CODECS = ["-c:v", "wmv2", "-b:v", "500k", "-threads", "1", "-c:a", "wmav2", "-b:a", "48k", "-ar", "32000",
                 "-ac", "2"]


def stop_servers(pulse_pid, xvfb, folder):
    """Ends the sound and X servers start_pulse and start_xvfb began, and removes the folder."""
    os.kill(pulse_pid, signal.SIGTERM)
    xvfb.terminate()
    xvfb.wait()
    shutil.rmtree(folder, ignore_errors=True)


def start_scene(bin_dir, env, scene):
    """Starts the scene; returns the process and its window id."""
    cmd = [os.path.join(bin_dir, "lensix-bench-scene")] + (["--lesson"] if scene == "lesson" else [])
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline().split()
    time.sleep(1.0)
    return proc, (line[1] if len(line) == 2 else "0")


def find_bin(build):
    """The folder of the programs: BUILD/bin, or BUILD itself when it holds them (a copied bin folder)."""
    inside = os.path.abspath(os.path.join(build, "bin"))
    return inside if os.path.isdir(inside) else os.path.abspath(build)


def run_config(bin_dir, folder, env, display, size, scene, fps, seconds, window, before_dir=None, rounds=1,
               threads=False):
    width, height = size
    wanted = int(round(seconds * fps))
    still = min(2.0, seconds / 4)
    kind = "window" if window else "screen"
    print(f"\n{width} x {height} {scene} {kind}, {fps} fps, {seconds:g} s (still for the last {still:g} s), "
          f"sine microphone")
    header = f"{'recorder':16} {'frames':>14} {'missing':>7} {'video s':>8} {'audio s':>8} {'CPU s':>7} " \
             f"{'CPU s/rec s':>11} {'CPU ms/frame':>12} {'peak MiB':>9} {'A-V start':>10} {'last frame':>18}"
    print(header)
    print("-" * len(header))
    tag = f"{scene}-{kind}-{fps}"
    recorders = []
    if before_dir:
        recorders.append(("lensix before", before_dir))
    recorders.append(("lensix", bin_dir))
    recorders.append(("ffmpeg x11grab", None))
    results = {}
    for name, programs in [r for _ in range(rounds) for r in recorders]:
        # Every recorder gets the scene from its start: the lesson's board fills up as it is written on.
        proc, window_id = start_scene(bin_dir, env, scene)
        path = os.path.join(folder, f"{name.replace(' ', '-')}-{tag}.wmv")
        if programs and window:
            cmd = [os.path.join(programs, "lensix-bench-record"), "--out", path, "--seconds", str(seconds), "--fps",
                   str(fps), "--window", window_id]
        elif programs:
            cmd = [os.path.join(programs, "lensix-record"), "--out", path, "--seconds", str(seconds), "--fps",
                   str(fps), "--region", f"0,0,{width},{height}"]
        else:
            grab = (["-window_id", str(int(window_id, 16)), "-i", display] if window else
                    ["-video_size", f"{width}x{height}", "-i", display + "+0,0"])
            cmd = ["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-thread_queue_size", "64", "-f", "x11grab",
                   "-draw_mouse", "0", "-framerate", str(fps)] + grab + \
                  ["-thread_queue_size", "64", "-f", "pulse", "-i", "default", "-g", str(2 * fps)] + FFMPEG_CODECS + \
                  ["-t", str(seconds), path]
        try:
            # Hold the scene still for the end of the recording, so the last frame has one right answer.
            freeze = threading.Timer(seconds - still, lambda: proc.send_signal(signal.SIGSTOP))
            freeze.start()
            if threads:
                print(f"  {name}, threads over the middle half:")
            code, cpu, peak, _, steady = run_measured(cmd, env,
                                                      (seconds / 4, 3 * seconds / 4) if threads else None)
            freeze.cancel()
            reference = screen_luma(display, (0, 0, width, height))
        finally:
            proc.send_signal(signal.SIGCONT)
            proc.terminate()
            proc.wait()
        streams = probe(path) if os.path.exists(path) else {}
        video = streams.get("video", {})
        frames = int(video.get("nb_read_frames", 0) or 0)
        video_s = frames / fps
        audio_s = audio_seconds(path) if "audio" in streams else 0.0
        offset = first_pts(path, "a") - first_pts(path, "v")
        per = cpu / video_s if video_s else float("nan")
        per_frame = 1000 * cpu / frames if frames else float("nan")
        psnr, off = compare(last_frame_luma(path), reference)
        status = "" if code == 0 else f"  (exit {code})"
        missing = missing_frames(path, fps)
        print(f"{name:16} {frames:>6} of {wanted:<5} {missing:>7} {video_s:>8.2f} {audio_s:>8.2f} {cpu:>7.2f} "
              f"{per:>11.3f} {per_frame:>12.2f} {peak / 1024:>9.1f} {offset:>+9.3f}s {psnr:>6.1f} dB {off:>6} px"
              f"{status}", flush=True)
        results.setdefault(name, []).append((per, per_frame, frames, steady))
    # With several rounds each figure is the median of its recorder's runs.
    median = {name: tuple(statistics.median(run[i] for run in runs) for i in range(4))
              for name, runs in results.items()}
    b = median.get("ffmpeg x11grab")
    for name in ("lensix before", "lensix"):
        a = median.get(name)
        if a and b and b[0] == b[0] and b[0] > 0:
            spread = ""
            if rounds > 1:
                ratios = sorted(x[0] / y[0] for x, y in zip(results[name], results["ffmpeg x11grab"]))
                spread = f" (round by round {ratios[0]:.2f}-{ratios[-1]:.2f})"
            # The middle half leaves out the start and the stop: what a long lesson costs a second.
            steady = f"; over the middle half {a[3] / b[3]:.2f}" if b[3] > 0 else ""
            print(f"{name} / ffmpeg{' (medians)' if rounds > 1 else ''}: CPU per recorded second "
                  f"{a[0] / b[0]:.2f}{spread}, per delivered frame {a[1] / b[1]:.2f}{steady}; frames {a[2]:g} / "
                  f"{b[2]:g} of {wanted}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--fps", type=int, default=30, choices=(5, 15, 25, 30))
    parser.add_argument("--scene", choices=("changing", "lesson"), default="changing")
    parser.add_argument("--window", action="store_true")
    parser.add_argument("--suite", action="store_true")
    parser.add_argument("--before", metavar="BUILD_DIR",
                        help="a second build (or a copy of its bin folder) recorded in the same run, before ours")
    parser.add_argument("--rounds", type=int, default=1,
                        help="record each row this many times, the recorders in turn, and compare medians")
    parser.add_argument("--threads", action="store_true",
                        help="also print each recorder thread's CPU and wake-ups per second over the middle half")
    args = parser.parse_args()
    bin_dir = find_bin(args.build)
    before_dir = find_bin(args.before) if args.before else None
    for programs in filter(None, (bin_dir, before_dir)):
        for tool in ("lensix-record", "lensix-bench-record", "lensix-bench-scene", "libLensix.so", "lensix-mux"):
            if not os.path.exists(os.path.join(programs, tool)):
                sys.exit(f"{tool} is missing in {programs}: build the Lensix, lensix-record, lensix-bench-record "
                         "and lensix-bench-scene targets")
    for tool in ("ffmpeg", "ffprobe", "Xvfb", "pulseaudio"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed (tools/install-deps.sh installs it)")

    size = (1920, 1080)
    folder = tempfile.mkdtemp(prefix="lensix-bench-")
    xvfb, display = start_xvfb(*size)
    pulse_pid, pulse_server = start_pulse(folder)
    env = dict(os.environ, DISPLAY=display, PULSE_SERVER=pulse_server, SLATIX_REGISTRY_DIR=folder,
               QT_QPA_PLATFORM="offscreen")
    if args.suite:
        configs = [("lesson", 15, False), ("lesson", 30, False), ("lesson", 15, True), ("changing", 30, False)]
    else:
        configs = [(args.scene, args.fps, args.window)]
    try:
        for scene, fps, window in configs:
            run_config(bin_dir, folder, env, display, size, scene, fps, args.seconds, window, before_dir,
                       max(1, args.rounds), args.threads)
    finally:
        stop_servers(pulse_pid, xvfb, folder)


if __name__ == "__main__":
    main()
