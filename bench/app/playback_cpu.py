#!/usr/bin/env python3
"""CPU of HalvioPlayer playing the demo lecture, against mpv playing the same speech.

Usage: playback_cpu.py BUILD_DIR [SECONDS] [ROUNDS]

Plays BUILD_DIR/samples/demo/demo.KOB in BUILD_DIR/bin/HalvioPlayer for SECONDS (default 30) with
--trace and --exit-after-ms in a private home (registry, settings, data, runtime and temporary
folders), after `HalvioPlayer --register`, and, one after the other, `mpv --no-video` for the same
time on the lecture's speech track decoded to WAV by `halvio qva decode`. Both send their sound
through SDL's disk driver (SDL_AUDIODRIVER=disk), which keeps real time, each into its own capture
file. ROUNDS (default 3) rounds alternate the two; the medians of user+sys CPU seconds and their
ratio player / mpv are reported, with the CPU of each thread (read from /proc while the process
runs), and 1-second runs of each tell the start-up apart from the playing.

Use a Release build (build/rel). Needs a display (scripts/test-env.sh: halvio_start_display) and
mpv (scripts/bench-packages.txt). The CPU of the processes a program starts (the web engine's page
processes and services) counts as its own. The target is a ratio of at most 1.05.
"""
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from player_home import private_env, register  # noqa: E402


def thread_cpu(pid, out):
    """Records in out[tid] = (name, CPU seconds) each live thread of pid; the first is "main"."""
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ns = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue
        out[tid] = ("main" if int(tid) == pid else name, ns / 1e9)


TARGET = 1.05
TICK = os.sysconf("SC_CLK_TCK")


def descendant_cpu(root, out):
    """Records in out[pid] = (name, CPU seconds) every live process below root (the web engine's
    zygotes, page processes and services), which the root's own usage does not count."""
    parents = {}
    stats = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                line = f.read()
        except OSError:
            continue
        rest = line[line.rindex(")") + 2:].split()
        parents[int(name)] = int(rest[1])
        stats[int(name)] = (line[line.index("(") + 1:line.rindex(")")], (int(rest[11]) + int(rest[12])) / TICK)
    for pid, (name, cpu) in stats.items():
        up = parents.get(pid, 0)
        for _ in range(8):
            if up == root:
                try:
                    with open("/proc/%d/cmdline" % pid, "rb") as f:
                        words = f.read().replace(b"\0", b" ").split()
                    kind = next((w.decode()[7:] for w in words if w.startswith(b"--type=")), name)
                except OSError:
                    kind = name
                out[pid] = (kind, cpu)
                break
            if up <= 1:
                break
            up = parents.get(up, 0)


def run_measured(argv, env, seconds):
    """Runs argv to its end (killing it SECONDS + 30 s after the start) and returns
    (user CPU s, sys CPU s, wall s, CPU s by thread name as last seen before each thread ended,
    CPU s of the processes it started, by their kind, as last seen)."""
    errors = tempfile.TemporaryFile()
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=errors)
    deadline = start + seconds + 30
    seen = {}
    children = {}
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid == proc.pid:
            break
        thread_cpu(proc.pid, seen)
        descendant_cpu(proc.pid, children)
        if time.monotonic() > deadline:
            proc.kill()
        time.sleep(0.1)
    threads = {}
    for name, cpu in seen.values():
        threads[name] = threads.get(name, 0.0) + cpu
    proc.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    errors.seek(0)
    err = errors.read().decode(errors="replace")
    if proc.returncode != 0:
        raise SystemExit("%s failed (%d):\n%s" % (argv[0], proc.returncode, err[-2000:]))
    kinds = {}
    for kind, cpu in children.values():
        kinds[kind] = kinds.get(kind, 0.0) + cpu
    return usage.ru_utime, usage.ru_stime, wall, threads, kinds


def playback_env(home):
    # The disk driver only, whatever the caller's environment: the captures are compared.
    return dict(private_env(home), HOME=home, SDL_AUDIODRIVER="disk")


def decoded_speech(halvio, lecture, work, env):
    """The lecture's QVA track, unpacked from the archive and decoded to WAV."""
    unpacked = os.path.join(work, "unpacked")
    os.makedirs(unpacked)
    subprocess.run([halvio, "kob", "unpack", lecture, unpacked], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    tracks = glob.glob(os.path.join(unpacked, "**", "*.qva"), recursive=True)
    if len(tracks) != 1:
        raise SystemExit("expected one QVA track in %s, found %s" % (lecture, tracks))
    wav = os.path.join(work, "speech.wav")
    subprocess.run([halvio, "qva", "decode", tracks[0], wav], env=env, check=True)
    return wav


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    player = os.path.join(build, "bin", "HalvioPlayer")
    halvio = os.path.join(build, "bin", "halvio")
    lecture = os.path.join(build, "samples", "demo", "demo.KOB")
    mpv = shutil.which("mpv")
    if not mpv:
        raise SystemExit("mpv is not installed (scripts/bench-packages.txt)")
    for path in (player, halvio, lecture):
        if not os.path.exists(path):
            raise SystemExit("not built: " + path)
    if not os.environ.get("DISPLAY"):
        raise SystemExit("no display: source scripts/test-env.sh; halvio_start_display")

    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3

    with tempfile.TemporaryDirectory(prefix="halvio-playback-cpu-") as home:
        env = playback_env(home)
        register(player, env)
        wav = decoded_speech(halvio, lecture, home, env)
        trace = os.path.join(home, "trace.jsonl")
        capture = os.path.join(home, "capture.raw")
        run_env = dict(env, SDL_DISKAUDIOFILE=capture)

        def play_player(secs):
            if os.path.exists(trace):
                os.remove(trace)
            cpu = run_measured([player, "--trace", trace, "--exit-after-ms", str(secs * 1000), lecture],
                               run_env, secs)
            with open(trace, encoding="utf-8") as f:
                positions = sum(1 for line in f if json.loads(line)["event"] == "position")
            return cpu + (os.path.getsize(capture) / 16000.0, positions)

        def play_mpv(secs):
            cpu = run_measured([mpv, "--no-video", "--no-config", "--really-quiet", "--ao=sdl",
                                "--length=%d" % secs, wav], run_env, secs)
            return cpu + (os.path.getsize(capture) / 16000.0, 0)

        results = {"HalvioPlayer": [], "mpv": []}
        short = {"HalvioPlayer": [], "mpv": []}
        for _ in range(rounds):
            results["HalvioPlayer"].append(play_player(seconds))
            results["mpv"].append(play_mpv(seconds))
            short["HalvioPlayer"].append(play_player(1))
            short["mpv"].append(play_mpv(1))

    medians = {}
    for name, runs in results.items():
        # The processes a program started count as its own.
        total = [r[0] + r[1] + sum(r[4].values()) for r in runs]
        medians[name] = statistics.median(total)
        mid = runs[total.index(sorted(total)[len(total) // 2])]
        print("%-13s user+sys median %5.2f s (runs: %s)  user %4.2f s  sys %4.2f s  wall %4.1f s  "
              "captured %4.1f s of sound" % (name, medians[name], " ".join("%.2f" % t for t in total),
                                              mid[0], mid[1], mid[2], mid[5]))
        print("%-13s   processes it started (median run): %s" %
              ("", ", ".join("%s %.3f s" % kv for kv in sorted(mid[4].items())) or "none"))
        # Unnamed threads carry the program's name: in the player that is the sound notification thread.
        print("%-13s   by thread (median run, as last seen within 0.1 s of each thread's end): %s" %
              ("", ", ".join("%s %.3f s" % (k, v) for k, v in sorted(mid[3].items(), key=lambda kv: -kv[1])
                             if v >= 0.001)))
    for name in results:
        one = statistics.median(r[0] + r[1] + sum(r[4].values()) for r in short[name])
        print("%-13s a 1 s run (median): %4.2f s; so the other %d s of playing: %4.2f s" %
              (name, one, seconds - 1, medians[name] - one))
    print("player position reports in the last run: %d" % results["HalvioPlayer"][-1][6])
    ratio = medians["HalvioPlayer"] / medians["mpv"] if medians["mpv"] > 0 else float("inf")
    print("ratio player / mpv: %.2f (target <= %.2f): %s" % (ratio, TARGET, "met" if ratio <= TARGET else "MISSED"))
    return 0 if ratio <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
