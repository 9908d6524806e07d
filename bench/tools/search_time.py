#!/usr/bin/env python3
"""`halvio search` against `halvio inspect` on the demo lecture, each as a whole process, from
starting it to its end: the search reads the same archive and pages and builds the index on top,
and must stay within 1.3 times the inspection.

Usage: search_time.py BUILD_DIR [RUNS] [QUERY]

BUILD_DIR holds bin/halvio and the demo lecture (samples/demo/demo.KOB); measure a Release build:
  cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVIO_BUILD_TESTS=OFF
  cmake --build build/rel --target halvio demo_lecture
The two commands run in turn, RUNS times each (default 20; QUERY default ㅌㅇㄱ), after one
warm-up run of each. Exit status 1 when a run fails or the ratio of the medians reaches 1.3.
"""
import os
import statistics
import subprocess
import sys
import time

TARGET_RATIO = 1.3


def timed(cmd, env):
    start = time.monotonic()
    run = subprocess.run(cmd, env=env, capture_output=True)
    ms = (time.monotonic() - start) * 1000
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed ({run.returncode}): {run.stderr.decode(errors='replace')}")
    return ms, run.stdout


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    query = sys.argv[3] if len(sys.argv) > 3 else "ㅌㅇㄱ"
    halvio = os.path.join(build, "bin", "halvio")
    archive = os.path.join(build, "samples", "demo", "demo.KOB")
    for path in (halvio, archive):
        if not os.path.exists(path):
            print(f"missing {path}: build the halvio and demo_lecture targets", file=sys.stderr)
            return 2
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["QT_QPA_PLATFORM"] = "offscreen"
    search = [halvio, "search", archive, query]
    inspect = [halvio, "inspect", archive]
    try:
        timed(search, env)
        _, out = timed(inspect, env)
        times = {"search": [], "inspect": []}
        hits = 0
        for _ in range(runs):
            ms, found = timed(search, env)
            times["search"].append(ms)
            hits = found.count(b"\n")
            times["inspect"].append(timed(inspect, env)[0])
    except RuntimeError as e:
        print(e, file=sys.stderr)
        return 1
    s, i = statistics.median(times["search"]), statistics.median(times["inspect"])
    print(f"halvio search {os.path.basename(archive)} {query}: {hits} hits, median {s:.1f} ms "
          f"(best {min(times['search']):.1f})")
    print(f"halvio inspect {os.path.basename(archive)}: median {i:.1f} ms (best {min(times['inspect']):.1f})")
    ratio = s / i
    ok = ratio < TARGET_RATIO
    print(f"ratio {ratio:.2f}; target under {TARGET_RATIO}: {'met' if ok else 'MISSED'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
