#!/usr/bin/env python3
"""CPU of HalvioPlayer playing the demo lecture's speech at 1.0x and at 2.0x, side by side.

Usage: speed_cpu.py BUILD_DIR [SECONDS] [ROUNDS] [SPEED...]

Plays BUILD_DIR/samples/demo/demo.KOB for SECONDS (default 30) of real time in a private home, with
playback/speed set in its settings, the sound going to SDL's disk driver (which keeps real time).
ROUNDS (default 3) rounds alternate the speeds (default 1.0 and 2.0); each speed also gets 1-second
runs, whose CPU is taken off to leave the playing. Reports the medians of user+sys CPU seconds,
the lecture time each run reached (from the trace's last position) and the ratio of the playing's
CPU at the fastest speed to that at 1.0. The target is a ratio of at most 2.0.

Use a Release build (build/rel) and a display (scripts/test-env.sh: halvio_start_display).
"""
import json
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from playback_cpu import playback_env, run_measured  # noqa: E402
from player_home import register  # noqa: E402


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    speeds = [float(s) for s in sys.argv[4:]] or [1.0, 2.0]
    if 1.0 not in speeds:
        speeds.insert(0, 1.0)
    player = os.path.join(build, "bin", "HalvioPlayer")
    lecture = os.path.join(build, "samples", "demo", "demo.KOB")
    for path in (player, lecture):
        if not os.path.exists(path):
            raise SystemExit("not built: " + path)
    if not os.environ.get("DISPLAY"):
        raise SystemExit("no display: source scripts/test-env.sh; halvio_start_display")

    with tempfile.TemporaryDirectory(prefix="halvio-speed-cpu-") as home:
        env = playback_env(home)
        register(player, env)
        trace = os.path.join(home, "trace.jsonl")
        run_env = dict(env, SDL_DISKAUDIOFILE=os.path.join(home, "capture.raw"))

        def play(speed, secs):
            with open(env["HALVIO_SETTINGS"], "w") as f:
                f.write("[playback]\nspeed=%s\nresume=never\n" % speed)
            if os.path.exists(trace):
                os.remove(trace)
            user, system, _, _ = run_measured(
                [player, "--trace", trace, "--exit-after-ms", str(secs * 1000), lecture], run_env, secs)
            reached = 0
            with open(trace, encoding="utf-8") as f:
                for line in f:
                    event = json.loads(line)
                    if event["event"] == "position":
                        reached = max(reached, event.get("ms", event.get("position", 0)))
            return user + system, reached

        full = {s: [] for s in speeds}
        short = {s: [] for s in speeds}
        for _ in range(rounds):
            for s in speeds:
                full[s].append(play(s, seconds))
                short[s].append(play(s, 1))

    playing = {}
    for s in speeds:
        total = statistics.median(r[0] for r in full[s])
        start = statistics.median(r[0] for r in short[s])
        playing[s] = total - start
        print("%.2fx  user+sys median %5.2f s (runs: %s); a 1 s run %4.2f s; so %d s of playing %5.2f s; "
              "lecture time reached %s ms" % (s, total, " ".join("%.2f" % r[0] for r in full[s]), start,
                                              seconds - 1, playing[s], " ".join(str(r[1]) for r in full[s])))
    fastest = max(speeds)
    ratio = playing[fastest] / playing[1.0] if playing[1.0] > 0 else float("inf")
    print("playing CPU at %.2fx / at 1.00x: %.2f (target <= 2.0): %s" %
          (fastest, ratio, "met" if ratio <= 2.0 else "MISSED"))
    return 0 if ratio <= 2.0 else 1


if __name__ == "__main__":
    sys.exit(main())
