#!/usr/bin/env python3
"""CPU of a Flash window playing an SWF, against headless Chromium playing it with the same player.

Usage: flash_cpu.py BUILD_DIR SWF [SECONDS] [ROUNDS] [--player]

Runs BUILD_DIR/bin/flash_bench on SWF for SECONDS (default 20): one Flash window, 400 x 300, the
SWF player compiled into the web engine's page as the application does it. Then, one after the
other, headless Chromium (Debian's `chromium`, scripts/bench-packages.txt) on the same host page
and the same SWF player files (BUILD_DIR/ruffle-npm), served on 127.0.0.1 by Python's http.server,
in a 400 x 300 window for the same SECONDS. ROUNDS (default 3) rounds alternate the two.

CPU is user + system time of the whole process tree (the program and every process it starts: the
web engine's page, GPU and utility processes), read from /proc while the tree runs: each process
as last seen. Besides the whole run, the CPU of the last SECONDS - 5 seconds tells the playing
apart from the start-up (the same window of time for both). The medians and the ratios
Flash window / Chromium are printed.

With --player, each round also runs the whole HalvioPlayer on a lecture whose only row, at 0.5 s,
is a Flash row with the same SWF (a 400 x 300 window): the player's CPU while an SWF plays, its main
window included. The SWF must last longer than SECONDS (frame count / frame rate), or the lecture
goes on without it; `halvio swf make OUT --rate 24 --frames 720 --loop` lasts 30 s.

FLASH_CPU_CHROMIUM_FLAGS adds flags to Chromium's: "--disable-3d-apis" takes WebGL away from it,
as the web engine here has none with its GPU off, so that both draw the movie with the same
renderer (the SWF player's canvas renderer).

Use a build without sanitizers (build/rel). Needs a display (scripts/test-env.sh:
halvio_start_display); the web engine's flags (QTWEBENGINE_CHROMIUM_FLAGS) are taken from the
environment, as scripts/test-env.sh sets them.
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
from player_home import private_env, register, tone_wav  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WARMUP = 5.0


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
        ppid = int(fields[1])
        cpu = (int(fields[11]) + int(fields[12])) / TICK  # utime + stime
        table[int(entry)] = (ppid, comm, cpu)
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


def run_tree(argv, env, seconds, watch_for=None):
    """Runs argv in a session of its own for SECONDS (then ends the session) and returns
    (total CPU s, CPU s of the last SECONDS - WARMUP s, CPU s by process name, first-frame s or
    None): the first-frame time is when a line holding watch_for appears on stderr or stdout."""
    out = tempfile.TemporaryFile()
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    seen = {}
    at_warmup = None
    first_frame = None
    while True:
        if proc.poll() is not None:
            break
        tree_cpu(proc.pid, seen)
        elapsed = time.monotonic() - start
        if at_warmup is None and elapsed >= WARMUP:
            at_warmup = sum(cpu for _, cpu in seen.values())
        if watch_for and first_frame is None:
            out.seek(0)
            if watch_for.encode() in out.read():
                first_frame = elapsed
            out.seek(0, os.SEEK_END)
        if elapsed >= seconds:
            break
        time.sleep(0.2)
    tree_cpu(proc.pid, seen)
    total = sum(cpu for _, cpu in seen.values())
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    by_name = {}
    for name, cpu in seen.values():
        by_name[name] = by_name.get(name, 0.0) + cpu
    out.seek(0)
    log = out.read().decode(errors="replace")
    return total, total - (at_warmup or 0.0), by_name, first_frame, log


def serve(folder):
    """Starts http.server on 127.0.0.1 for folder; returns (process, port)."""
    script = (
        "import http.server, sys\n"
        "class H(http.server.SimpleHTTPRequestHandler):\n"
        "    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,\n"
        "                          **{'.wasm': 'application/wasm', '.js': 'text/javascript',\n"
        "                             '.swf': 'application/x-shockwave-flash'})\n"
        "    def log_message(self, *a): pass\n"
        "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), lambda *a: H(*a, directory=sys.argv[1]))\n"
        "print(s.server_address[1], flush=True)\n"
        "s.serve_forever()\n")
    proc = subprocess.Popen([sys.executable, "-c", script, folder], stdout=subprocess.PIPE, text=True)
    port = int(proc.stdout.readline())
    return proc, port


def player_lecture(build, swf, home):
    """A lecture with one Flash row playing swf, built by halvio; returns (archive, environment)."""
    src = os.path.join(home, "src")
    os.makedirs(src)
    shutil.copy(swf, os.path.join(src, "movie.swf"))
    tone_wav(os.path.join(src, "speech.wav"), 3000)
    lecture = {"folder": "flash-cpu", "speech": {"wav": "speech.wav"}, "files": ["movie.swf"],
               "pages": [{"start": "00:00:00.0", "rows": [
                   {"time": "00:00:00.5", "kind": 10, "rect": [0, 0, 400, 300], "file": "movie.swf"}]}]}
    with open(os.path.join(src, "lecture.json"), "w", encoding="utf-8") as f:
        json.dump(lecture, f)
    env = private_env(home)
    archive = os.path.join(home, "flash-cpu.KOB")
    subprocess.run([os.path.join(build, "bin", "halvio"), "build", os.path.join(src, "lecture.json"), archive],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    register(os.path.join(build, "bin", "HalvioPlayer"), env)
    return archive, env


def main():
    args = [a for a in sys.argv[1:] if a != "--player"]
    with_player = len(args) != len(sys.argv) - 1
    if len(args) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(args[0])
    swf = os.path.abspath(args[1])
    seconds = float(args[2]) if len(args) > 2 else 20.0
    rounds = int(args[3]) if len(args) > 3 else 3
    bench = os.path.join(build, "bin", "flash_bench")
    ruffle = os.path.join(build, "ruffle-npm", "node_modules", "@ruffle-rs", "ruffle")
    chromium = shutil.which("chromium")
    for path, what in ((bench, "flash_bench"), (os.path.join(ruffle, "ruffle.js"), "the SWF player")):
        if not os.path.exists(path):
            print("missing %s: %s" % (what, path))
            return 1
    if not chromium:
        print("chromium is not installed (scripts/bench-packages.txt)")
        return 1

    site = tempfile.mkdtemp(prefix="flash-cpu-")
    for name in ("host.html", "host.js"):
        shutil.copy(os.path.join(SOURCE, "player", "display", "ruffle", name), site)
    os.symlink(ruffle, os.path.join(site, "ruffle"))
    shutil.copy(swf, os.path.join(site, "movie.swf"))
    server, port = serve(site)

    env = dict(os.environ, HALVIO_RUFFLE_DIR=ruffle)
    ours, theirs, players = [], [], []
    home = tempfile.mkdtemp(prefix="flash-cpu-player-")
    if with_player:
        archive, player_env = player_lecture(build, swf, home)
    try:
        for r in range(rounds):
            if with_player:
                trace = os.path.join(home, "trace.jsonl")
                argv = [os.path.join(build, "bin", "HalvioPlayer"), "--trace", trace, "--exit-after-ms",
                        str(int(seconds + 5) * 1000), archive]
                total, playing, names, _, _ = run_tree(argv, player_env, seconds)
                shown = [json.loads(line) for line in open(trace, encoding="utf-8") if '"shown"' in line]
                players.append((total, playing))
                print("round %d  player:       %.2f s CPU (%.2f s in the last %.0f s)  first frame %s  %s" %
                      (r + 1, total, playing, seconds - WARMUP,
                       "%d ms after the row fired" % shown[0]["ms"] if shown else "never shown",
                       ", ".join("%s %.2f" % kv for kv in sorted(names.items(), key=lambda kv: -kv[1])[:4])))
            total, playing, names, _, log = run_tree([bench, swf, "--seconds", str(int(seconds) + 5)], env, seconds)
            first = [line for line in log.splitlines() if "first_frame_ms=" in line]
            ours.append((total, playing))
            print("round %d  Flash window: %.2f s CPU (%.2f s in the last %.0f s)  %s  %s" %
                  (r + 1, total, playing, seconds - WARMUP, first[0] if first else "no first frame",
                   ", ".join("%s %.2f" % kv for kv in sorted(names.items(), key=lambda kv: -kv[1])[:4])))

            profile = tempfile.mkdtemp(prefix="flash-cpu-chromium-")
            argv = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + profile, "--window-size=400,300",
                    "--autoplay-policy=no-user-gesture-required", "--enable-logging=stderr", "--v=0"]
            if os.geteuid() == 0:
                argv.append("--no-sandbox")
            argv += os.environ.get("FLASH_CPU_CHROMIUM_FLAGS", "").split()
            argv.append("http://127.0.0.1:%d/host.html#play=movie.swf" % port)
            total, playing, names, shown, log = run_tree(argv, dict(os.environ), seconds,
                                                        watch_for='"event":"shown"')
            shutil.rmtree(profile, ignore_errors=True)
            if shown is None:
                print("round %d  Chromium never showed the movie; its log ends:\n%s" % (r + 1, log[-2000:]))
            theirs.append((total, playing))
            print("round %d  Chromium:     %.2f s CPU (%.2f s in the last %.0f s)  shown after %s  %s" %
                  (r + 1, total, playing, seconds - WARMUP, "%.1f s" % shown if shown else "?",
                   ", ".join("%s %.2f" % kv for kv in sorted(names.items(), key=lambda kv: -kv[1])[:4])))
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(site, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)

    ours_total = statistics.median(t for t, _ in ours)
    theirs_total = statistics.median(t for t, _ in theirs)
    ours_playing = statistics.median(p for _, p in ours)
    theirs_playing = statistics.median(p for _, p in theirs)
    print("median over %d rounds of %.0f s:" % (rounds, seconds))
    print("  whole run:   Flash window %.2f s, Chromium %.2f s, ratio %.2f" %
          (ours_total, theirs_total, ours_total / theirs_total if theirs_total else float("nan")))
    print("  playing (last %.0f s): Flash window %.2f s, Chromium %.2f s, ratio %.2f" %
          (seconds - WARMUP, ours_playing, theirs_playing,
           ours_playing / theirs_playing if theirs_playing else float("nan")))
    if players:
        player_total = statistics.median(t for t, _ in players)
        player_playing = statistics.median(p for _, p in players)
        print("  player:      whole run %.2f s, playing %.2f s; against Chromium %.2f and %.2f" %
              (player_total, player_playing, player_total / theirs_total if theirs_total else float("nan"),
               player_playing / theirs_playing if theirs_playing else float("nan")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
