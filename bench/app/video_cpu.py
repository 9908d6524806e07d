#!/usr/bin/env python3
"""CPU of HalvioPlayer while a video lecture plays in its panel, against mpv playing the same
file, and the time from Play to the first video frame.

Usage: video_cpu.py BUILD_DIR [SECONDS] [ROUNDS] [STARTS]

Makes, in a temporary folder, a 640 x 480, 25 frames/s ASF clip (WMV2 video at 800 kbit/s, stereo
WMA at 64 kbit/s) lasting SECONDS + 10 s (default SECONDS 20) with ffmpeg: a test picture that
scrolls sideways, so that every block of every frame changes and decoding is real work. Around
it, `BUILD_DIR/bin/halvio build` makes a lecture of media mode 1 (the video is the lecture's clock)
with two pages of text rows.

Each of ROUNDS rounds (default 3) runs, one after the other and never two at once, in an order
that rotates between rounds:
  player   BUILD_DIR/bin/HalvioPlayer --trace T LECTURE.KOB in a private home (registered first),
           for SECONDS. The player has no option that sizes its panel: the video area has the size
           the panel gives it; the trace gives the clip's own size.
  mpv      mpv --no-config --geometry=640x480 on the same clip for SECONDS, with its default video
           output, in the same private environment and on the same display (DISPLAY).
  mpv-x11  the same with --vo=x11, mpv's cheapest output here (no GPU: its default output draws
           through software GL).
Sound: SDL_AUDIODRIVER=disk in the environment (as under scripts/test-env.sh) sends the player's
video sound to mpv's null output, which decodes it and keeps real time; the mpv runs get
--ao=null, its like. With PULSE_SERVER set, SDL_AUDIODRIVER is left out and both reach that
server (mpv with --ao=pulse).

CPU is user + system time of the whole process tree, read from /proc while it runs: the whole run,
and the last SECONDS - 5 s (the playing, without the start-up), given also as a share of one core
over the time actually between the two readings. For the player, its busiest threads in that
window are listed. Printed per round, then the medians and the ratios player / mpv of the playing
window; the target is at most 1.15 against mpv with its default output (the ratio against
mpv-x11 is printed beside it).

First frame: STARTS (default 9) more starts of the player, each for 4 s, and from each trace (one
JSON object a line, "t" in ms since start) the time from the first `play` event to the first
`videoFrame` event (written when the first picture of a newly opened video shows), and to the
`video` event (the clip opened). Median and max; the target is a median of at most 150 ms.

Use a build without sanitizers:
  cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVIO_BUILD_TESTS=OFF \\
        -DHALVIO_BUILD_BENCH=ON && cmake --build build-rel -j4 --target HalvioPlayer halvio
Needs a display (source scripts/test-env.sh && halvio_start_display), ffmpeg (scripts/packages.txt)
and mpv (scripts/bench-packages.txt).
Exit status 0 when every target is met.
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from player_home import private_env, register  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
WARMUP = 5.0
WIDTH, HEIGHT, FPS = 640, 480, 25
CPU_TARGET = 1.15
FIRST_FRAME_TARGET_MS = 150
FRAME_RUN_SECONDS = 4


def make_clip(path, seconds):
    """A WMV2 + WMA (stereo) ASF clip of `seconds` seconds whose picture scrolls sideways."""
    argv = ["ffmpeg", "-loglevel", "error", "-nostdin", "-y",
            "-f", "lavfi", "-i", "smptehdbars=size=%dx%d:rate=%d:duration=%d,scroll=horizontal=0.005" %
            (WIDTH, HEIGHT, FPS, seconds),
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=%d" % seconds,
            "-ac", "2", "-c:v", "wmv2", "-b:v", "800k", "-c:a", "wmav2", "-b:a", "64k", "-f", "asf", path]
    subprocess.run(argv, check=True)


def hms(seconds):
    return "%02d:%02d:%04.1f" % (seconds // 3600, seconds % 3600 // 60, seconds % 60)


def build_lecture(halvio, folder, seconds, env):
    """A media mode 1 lecture around clip.wmv in folder: two pages of text rows."""
    def text(at, y, words, size):
        return {"time": hms(at), "kind": 1, "rect": [40, y, 760, y + 60], "text": words, "font": "굴림",
                "size": size, "color": "#102060", "align": "center"}
    half = seconds / 2.0
    lecture = {
        "folder": "동영상 강의", "lecture_file": "video.qlv", "version": "V1.15",
        "media_mode": 1, "media_file": "clip.wmv", "media_location": "Local",
        "title": "동영상 강의", "subject": "재생 부하 측정", "files": ["clip.wmv"],
        "pages": [
            {"start": hms(0), "rows": [text(0.5, 40, "동영상 강의", 32), text(2.0, 140, "첫째 쪽", 20)]},
            {"start": hms(half), "rows": [text(half, 40, "둘째 쪽", 32),
                                          text(half + 1.0, 140, "화면이 넘어갔습니다", 20)]}]}
    source = os.path.join(folder, "lecture.json")
    with open(source, "w", encoding="utf-8") as f:
        json.dump(lecture, f, ensure_ascii=False)
    archive = os.path.join(folder, "video.KOB")
    subprocess.run([halvio, "build", source, archive], check=True, env=env, stdout=subprocess.DEVNULL)
    return archive


def process_table():
    """{pid: (ppid, comm, CPU seconds)} of every process now."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # comm may hold spaces: it is the part in the outermost parentheses.
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry)] = (int(fields[1]), comm, (int(fields[11]) + int(fields[12])) / TICK)
    return table


def tree_cpu(root, seen):
    """Records in seen[pid] = (comm, CPU s) each live process of root's tree."""
    table = process_table()
    members = {root}
    grew = True
    while grew:
        grew = False
        for pid, (ppid, _, _) in table.items():
            if ppid in members and pid not in members:
                members.add(pid)
                grew = True
    for pid in members:
        if pid in table:
            seen[pid] = (table[pid][1], table[pid][2])


def thread_cpu(pid):
    """{tid: (name, CPU s)} of pid's live threads."""
    out = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                out[tid] = (name, int(f.read().split()[0]) / 1e9)
        except (OSError, ValueError, IndexError):
            continue
    return out


def run_tree(argv, env, seconds):
    """Runs argv in a session of its own for SECONDS, then ends the session. Returns a dict:
    total (CPU s of the run), playing (CPU s from WARMUP to the end), window (s between the two
    readings), threads (CPU s by thread name of the root process in that window), log (its output)."""
    out = tempfile.TemporaryFile()
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    seen = {}
    at_warmup = None
    threads_at_warmup = {}
    threads_last = {}
    end = start
    while proc.poll() is None:
        tree_cpu(proc.pid, seen)
        threads_last.update(thread_cpu(proc.pid))
        now = time.monotonic()
        elapsed = now - start
        if at_warmup is None and elapsed >= WARMUP:
            at_warmup = (sum(cpu for _, cpu in seen.values()), now)
            threads_at_warmup = dict(threads_last)
        end = now
        if elapsed >= seconds:
            break
        time.sleep(0.1)
    total = sum(cpu for _, cpu in seen.values())
    ended_early = proc.poll() is not None
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    out.seek(0)
    log = out.read().decode(errors="replace")
    if ended_early:
        raise SystemExit("%s ended after %.1f s, before the %.0f s of the run (status %s):\n%s" %
                         (os.path.basename(argv[0]), end - start, seconds, proc.returncode, log[-2000:]))
    warm_cpu, warm_at = at_warmup if at_warmup else (0.0, start)
    threads = {}
    for tid, (name, cpu) in threads_last.items():
        threads[name] = threads.get(name, 0.0) + cpu - threads_at_warmup.get(tid, (name, 0.0))[1]
    return {"total": total, "playing": total - warm_cpu, "window": end - warm_at, "threads": threads, "log": log}


def read_trace(path):
    events = []
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.strip():
                    try:
                        events.append(json.loads(line))
                    except ValueError:
                        pass  # a line cut short by the end of the run
    except OSError:
        pass
    return events


def first_frame(events):
    """(ms from play to the first videoFrame or None, ms to the first video event or None, that
    event). Either may come before play (a clip opened and shown paused, then played): then the
    time is negative."""
    play = next((e["t"] for e in events if e.get("event") == "play"), None)
    frame = next((e for e in events if e.get("event") == "videoFrame"), None)
    video = next((e for e in events if e.get("event") == "video"), None)
    if play is None:
        return None, None, video
    return (frame["t"] - play if frame else None, video["t"] - play if video else None, video)


def share(run):
    """CPU of the playing window as a share of one core."""
    return run["playing"] / run["window"] if run["window"] > 0 else float("nan")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    starts = int(sys.argv[4]) if len(sys.argv) > 4 else 9
    if seconds <= WARMUP:
        raise SystemExit("SECONDS must be more than %.0f" % WARMUP)
    player = os.path.join(build, "bin", "HalvioPlayer")
    halvio = os.path.join(build, "bin", "halvio")
    for path in (player, halvio):
        if not os.path.exists(path):
            raise SystemExit("not built: " + path)
    mpv = shutil.which("mpv")
    if not mpv:
        raise SystemExit("mpv is not installed (scripts/bench-packages.txt)")
    if not shutil.which("ffmpeg"):
        raise SystemExit("ffmpeg is not installed (scripts/packages.txt)")
    if not os.environ.get("DISPLAY"):
        raise SystemExit("no display: source scripts/test-env.sh; halvio_start_display")

    audio_out = "pulse" if os.environ.get("PULSE_SERVER") else "null"
    runs = {"player": [], "mpv": [], "mpv-x11": []}
    frames = []
    with tempfile.TemporaryDirectory(prefix="halvio-video-cpu-") as home:
        env = private_env(home)
        if audio_out == "null":
            env["SDL_AUDIODRIVER"] = "disk"
            env["SDL_DISKAUDIOFILE"] = os.path.join(home, "sdl-audio.raw")
        else:
            env.pop("SDL_AUDIODRIVER", None)
        src = os.path.join(home, "src")
        os.makedirs(src)
        clip = os.path.join(src, "clip.wmv")
        make_clip(clip, seconds + 10)
        lecture = build_lecture(halvio, src, seconds, env)
        register(player, env)
        trace = os.path.join(home, "trace.jsonl")
        print("clip: %dx%d, %d frames/s, %d s, %.1f MB; mpv sound output: %s" %
              (WIDTH, HEIGHT, FPS, seconds + 10, os.path.getsize(clip) / 1e6, audio_out))

        def play_player(r, length=seconds, record=True):
            if os.path.exists(trace):
                os.remove(trace)
            run = run_tree([player, "--trace", trace, "--exit-after-ms", str((length + 5) * 1000), lecture],
                           env, length)
            events = read_trace(trace)
            to_frame, to_video, video = first_frame(events)
            frames.append((to_frame, to_video, video is not None))
            if not record:
                print("start %d  player: video %s, first frame %s" %
                      (r + 1, "opened %+d ms from play" % to_video if to_video is not None else "not opened",
                       "%d ms after play" % to_frame if to_frame is not None else "not in the trace"))
                return
            runs["player"].append(run)
            busiest = sorted(run["threads"].items(), key=lambda kv: -kv[1])[:5]
            print("round %d  player:  %5.2f s CPU, %5.2f s in the last %.1f s (%3.0f%% of a core)  video %s" %
                  (r + 1, run["total"], run["playing"], run["window"], 100 * share(run),
                   "%sx%s (%s ms)" % (video.get("width"), video.get("height"), video.get("duration"))
                   if video else "never opened"))
            print("          threads in the window: %s" % ", ".join("%s %.2f" % kv for kv in busiest))
            if video is None:
                interesting = [e for e in events if e.get("event") not in ("position",)][:12]
                print("          the trace has no video event; it begins: %s" % json.dumps(interesting,
                                                                                           ensure_ascii=False))

        def play_mpv(r, name, extra):
            run = run_tree([mpv, "--no-config", "--geometry=%dx%d" % (WIDTH, HEIGHT), "--ao=" + audio_out,
                            "--no-osc", "--really-quiet", "--length=%d" % (seconds + 5)] + extra + [clip],
                           env, seconds)
            runs[name].append(run)
            print("round %d  %-8s %5.2f s CPU, %5.2f s in the last %.1f s (%3.0f%% of a core)" %
                  (r + 1, name + ":", run["total"], run["playing"], run["window"], 100 * share(run)))

        players = [play_player, lambda r: play_mpv(r, "mpv", []), lambda r: play_mpv(r, "mpv-x11", ["--vo=x11"])]
        for r in range(rounds):
            for i in range(len(players)):
                players[(i + r) % len(players)](r)
        frames.clear()  # the first frames are measured by the starts below
        for i in range(starts):
            play_player(i, FRAME_RUN_SECONDS, record=False)

    print("median over %d rounds of %d s:" % (rounds, seconds))
    shares = {name: statistics.median(share(r) for r in rs) for name, rs in runs.items()}
    totals = {name: statistics.median(r["total"] for r in rs) for name, rs in runs.items()}
    print("  whole run:   player %5.2f s, mpv %5.2f s, mpv-x11 %5.2f s" %
          (totals["player"], totals["mpv"], totals["mpv-x11"]))
    ratio = shares["player"] / shares["mpv"] if shares["mpv"] else float("inf")
    ratio_x11 = shares["player"] / shares["mpv-x11"] if shares["mpv-x11"] else float("inf")
    print("  playing (last %.0f s): player %3.0f%% of a core, mpv %3.0f%%, mpv-x11 %3.0f%%" %
          (seconds - WARMUP, 100 * shares["player"], 100 * shares["mpv"], 100 * shares["mpv-x11"]))
    print("  ratio player / mpv %.2f (target <= %.2f): %s; player / mpv-x11 %.2f" %
          (ratio, CPU_TARGET, "met" if ratio <= CPU_TARGET else "MISSED", ratio_x11))
    cpu_met = ratio <= CPU_TARGET
    shown = [f for f, _, _ in frames if f is not None]
    to_video = [v for _, v, _ in frames if v is not None]
    if to_video:
        print("  video opened: median %+.0f ms, max %+.0f ms from play (%d of %d starts)" %
              (statistics.median(to_video), max(to_video), len(to_video), starts))
    frame_met = bool(shown) and len(shown) == starts and statistics.median(shown) <= FIRST_FRAME_TARGET_MS
    if shown:
        print("  first video frame: median %.0f ms, max %.0f ms after play (%d of %d starts; target: median "
              "<= %d ms): %s" % (statistics.median(shown), max(shown), len(shown), starts,
                                 FIRST_FRAME_TARGET_MS, "met" if frame_met else "MISSED"))
    else:
        print("  first video frame: NOT MEASURABLE: no videoFrame event in the player's traces")
    return 0 if cpu_met and frame_met else 1


if __name__ == "__main__":
    sys.exit(main())
