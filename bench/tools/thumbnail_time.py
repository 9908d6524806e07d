#!/usr/bin/env python3
"""Time of a lecture archive's thumbnail, as a file manager asks for it: one whole run of
`halvio render ARCHIVE --thumbnail SIZE -o OUT.png`, from starting the process to its end.

Usage: thumbnail_time.py BUILD_DIR [RUNS] [SIZE]

BUILD_DIR holds bin/halvio and the demo lecture (samples/demo/demo.KOB); measure a Release build:
  cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVIO_BUILD_TESTS=OFF
  cmake --build build/rel --target halvio demo_lecture
Each of RUNS runs (default 20; SIZE default 256) has no display and no runtime folder, as a
thumbnailer started by a desktop service may have neither, and a temporary folder of its own,
which must be empty afterwards. The first run, which loads the libraries from disk, is reported
apart. Exit status 1 when a run fails or the median reaches the 300 ms target.
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

TARGET_MS = 300


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 256
    halvio = os.path.join(build, "bin", "halvio")
    archive = os.path.join(build, "samples", "demo", "demo.KOB")
    for path in (halvio, archive):
        if not os.path.exists(path):
            print(f"missing {path}: build the halvio and demo_lecture targets", file=sys.stderr)
            return 2

    work = tempfile.mkdtemp(prefix="thumbnail-bench-")
    try:
        tmp = os.path.join(work, "tmp")
        os.mkdir(tmp)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR")}
        env["TMPDIR"] = tmp
        out = os.path.join(work, "thumb.png")
        times = []
        for _ in range(runs + 1):
            if os.path.exists(out):
                os.remove(out)
            start = time.monotonic()
            run = subprocess.run([halvio, "render", archive, "--thumbnail", str(size), "-o", out],
                                 env=env, capture_output=True)
            times.append((time.monotonic() - start) * 1000)
            if run.returncode != 0 or run.stderr:
                print(f"halvio failed ({run.returncode}): {run.stderr.decode(errors='replace')}",
                      file=sys.stderr)
                return 1
            if os.listdir(tmp):
                print(f"left in the temporary folder: {os.listdir(tmp)}", file=sys.stderr)
                return 1
        width, height = png_size(out)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    first, rest = times[0], sorted(times[1:])
    median = statistics.median(rest)
    p90 = rest[min(len(rest) - 1, int(len(rest) * 0.9))]
    print(f"thumbnail of {os.path.basename(archive)} at {size}: {width} x {height} pixels")
    print(f"first run {first:.1f} ms; then {runs} runs: median {median:.1f} ms, "
          f"90th percentile {p90:.1f} ms, best {rest[0]:.1f} ms, worst {rest[-1]:.1f} ms")
    ok = median < TARGET_MS
    print(f"target: median under {TARGET_MS} ms: {'met' if ok else 'MISSED'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
