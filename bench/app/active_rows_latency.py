#!/usr/bin/env python3
"""How fast the active rows show: the quiz dialog, the Flash window's first frame and a web page,
measured from the firing of their rows, read from HalvioPlayer's own trace.

Usage: active_rows_latency.py BUILD_DIR [RUNS]

Builds a small lecture (a speech tone, an SWF movie made by `halvio swf make`, a web page and a
multiple-choice quiz, on one page at 1, 3 and 5 s) with BUILD_DIR/bin/halvio, then plays it RUNS
times (default 5) unattended (HALVIO_UI_SCRIPT=auto) in a private home, each run a fresh process.
From each trace it takes:
  quiz   the "shown" event of the quiz: ms from the row's firing to the dialog's show event;
  flash  the "shown" event of the movie: ms from the row's firing to Ruffle's first frame;
  web    the "web" event minus the "hold" event of the web row: ms to a placed, shown browser.
Targets: quiz under 100 ms, flash under 500 ms. Needs a display (scripts/test-env.sh:
halvio_start_display) and the SDL disk driver (SDL_AUDIODRIVER=disk).
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from player_home import private_env, register, tone_wav  # noqa: E402


def build_lecture(halvio, folder, env):
    tone_wav(os.path.join(folder, "speech.wav"), 7000)
    subprocess.run([halvio, "swf", "make", os.path.join(folder, "movie.swf"), "--rate", "12", "--frames", "12"],
                   check=True, env=env)
    with open(os.path.join(folder, "page.html"), "w", encoding="utf-8") as f:
        f.write("<html><body><h1>자료</h1></body></html>")
    quiz = {"kind": "choice", "choice_code": 2, "correct": [1, 0, 0], "question": "문제",
            "choices": ["가", "나", "다"], "explanation": "해설"}
    lecture = {
        "folder": "지연 측정", "speech": {"wav": "speech.wav"}, "files": ["movie.swf", "page.html"],
        "pages": [{"start": "00:00:00.0", "rows": [
            {"time": "00:00:01.0", "kind": 10, "rect": [0, 0, 400, 300], "file": "movie.swf"},
            {"time": "00:00:03.0", "kind": 13, "rect": [10, 10, 410, 310], "file": "page.html"},
            {"time": "00:00:05.0", "kind": 16, "quiz": quiz}]}]}
    with open(os.path.join(folder, "lecture.json"), "w", encoding="utf-8") as f:
        json.dump(lecture, f, ensure_ascii=False)
    archive = os.path.join(folder, "latency.KOB")
    subprocess.run([halvio, "build", os.path.join(folder, "lecture.json"), archive], check=True, env=env)
    return archive


def run_once(player, archive, env, home):
    trace = os.path.join(home, "trace.jsonl")
    if os.path.exists(trace):
        os.remove(trace)
    subprocess.run([player, "--trace", trace, "--exit-at-end", "--exit-after-ms", "60000", archive],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    events = [json.loads(line) for line in open(trace, encoding="utf-8") if line.strip()]
    shown = {e["kind"]: e["ms"] for e in events if e["event"] == "shown"}
    hold = {e["kind"]: e["t"] for e in events if e["event"] == "hold"}
    web = [e["t"] for e in events if e["event"] == "web"]
    if "quiz" not in shown or "flash" not in shown or not web or "web" not in hold:
        raise SystemExit("a row did not show: %s" % [e for e in events if e["event"] != "position"])
    return shown["quiz"], shown["flash"], web[0] - hold["web"]


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    player = os.path.join(build, "bin", "HalvioPlayer")
    halvio = os.path.join(build, "bin", "halvio")
    with tempfile.TemporaryDirectory(prefix="halvio-latency-") as home:
        os.makedirs(os.path.join(home, "src"))
        env = private_env(home)
        register(player, env)
        archive = build_lecture(halvio, os.path.join(home, "src"), env)
        results = [run_once(player, archive, env, home) for _ in range(runs)]
    for i, name, target in ((0, "quiz dialog", 100), (1, "flash first frame", 500), (2, "web page shown", None)):
        values = [r[i] for r in results]
        line = "%-18s median %5.0f ms  max %5.0f ms  (runs: %s)" % (
            name, statistics.median(values), max(values), " ".join(str(v) for v in values))
        if target is not None:
            line += "  target < %d ms: %s" % (target, "met" if max(values) < target else "MISSED")
        print(line)


if __name__ == "__main__":
    main()
