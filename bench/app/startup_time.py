#!/usr/bin/env python3
"""Start-up time of HalvioPlayer: from starting the process to its main window's first show event.

Usage: startup_time.py BUILD_DIR [RUNS]

Each run starts bin/HalvioPlayer with --trace and --exit-after-ms 0 in a private home (registry,
settings, data, runtime and temporary folders), after `HalvioPlayer --register`. It reports the
trace's own times of the "show" and "painted" events (ms since main() began) and the wall time from
the spawn until the "show" line appeared (this includes loading the shared libraries). Needs a
display (scripts/test-env.sh: halvio_start_display). The target is under 1000 ms.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from player_home import private_env, register  # noqa: E402


def run_once(player, env, home):
    trace = os.path.join(home, "trace.jsonl")
    if os.path.exists(trace):
        os.remove(trace)
    start = time.monotonic()
    proc = subprocess.Popen([player, "--trace", trace, "--exit-after-ms", "0"], env=env)
    wall_show = None
    while proc.poll() is None or wall_show is None:
        if wall_show is None and os.path.exists(trace):
            with open(trace, encoding="utf-8") as f:
                if '"event":"show"' in f.read():
                    wall_show = (time.monotonic() - start) * 1000
        if proc.poll() is not None and wall_show is None:
            break
        time.sleep(0.002)
    proc.wait(timeout=30)
    events = {}
    with open(trace, encoding="utf-8") as f:
        for line in f:
            e = json.loads(line)
            events.setdefault(e["event"], e["t"])
    if "show" not in events:
        raise SystemExit("no show event in the trace: %s" % events)
    return events["show"], events.get("painted", float("nan")), wall_show


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    player = os.path.join(sys.argv[1], "bin", "HalvioPlayer")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    with tempfile.TemporaryDirectory(prefix="halvio-startup-") as home:
        env = private_env(home, unattended=False)
        register(player, env)
        run_once(player, env, home)  # warm the file cache
        results = [run_once(player, env, home) for _ in range(runs)]
    for name, i in (("trace show", 0), ("trace painted", 1), ("spawn to show line", 2)):
        values = [r[i] for r in results]
        print("%-20s median %6.1f ms   max %6.1f ms" % (name, statistics.median(values), max(values)))
    worst = max(r[2] for r in results)
    print("target < 1000 ms from process start to shown window: %s" % ("met" if worst < 1000 else "MISSED"))
    return 0 if worst < 1000 else 1


if __name__ == "__main__":
    sys.exit(main())
