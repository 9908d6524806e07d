#!/usr/bin/env python3
"""Time and size of `halvio export` on a 60-minute lecture of 100 pages.

Usage: export_time.py BUILD_DIR [MINUTES] [PAGES]

BUILD_DIR holds bin/halvio; measure a Release build:
  cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVIO_BUILD_TESTS=OFF
  cmake --build build/rel --target halvio
The lecture (MINUTES default 60, PAGES default 100, six rows a page: a title, shapes and text
boxes) is built by `halvio build` from a description and a speech track made here. Measured:
  --html: the whole run (target: under 10 s) and the folder's size, the AAC copy for browsers
          without Opus included, against the archive's plus one audio track, the Opus one
          (target: under 1.2 times);
  --video at 1280 x 720 to MP4: the whole run against the lecture's length (target: at least 20
          times faster than real time), and ffmpeg re-encoding the exported video with the same
          codec settings (H.264 veryfast, CRF 23, still-image tuning; AAC 64 kbit/s) side by side
          (target: within 1.3 times of it; ffmpeg also decodes, which favours us a little).
Exit status 1 when a target is missed.
"""
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave


def speech_wav(path, seconds):
    """A speech-like track: bursts of harmonics with pauses, 8 kHz 16-bit mono."""
    rate = 8000
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        second = bytearray()
        for i in range(rate):
            t = i / rate
            voiced = 0.5 + 0.5 * math.sin(2 * math.pi * 3 * t) > 0.3
            v = (math.sin(2 * math.pi * 140 * t) + 0.5 * math.sin(2 * math.pi * 280 * t) +
                 0.25 * math.sin(2 * math.pi * 1120 * t)) if voiced else 0.0
            second += struct.pack("<h", int(6000 * v))
        for s in range(seconds):
            w.writeframes(bytes(second))


def lecture_json(folder, minutes, pages):
    per_page = minutes * 60 / pages
    def clock(s):
        return "%02d:%02d:%02d.%d" % (s // 3600, s // 60 % 60, int(s) % 60, int(s * 10) % 10)
    page_list = []
    for p in range(pages):
        start = p * per_page
        rows = [
            {"time": clock(start), "kind": 1, "rect": [40, 20, 760, 80], "text": "%d쪽: 강의 제목" % (p + 1),
             "font": "굴림", "size": 28, "bold": True, "align": "center"},
            {"time": clock(start + 2), "kind": 5, "rect": [60, 100, 740, 540], "line_color": "#3060c0", "line_width": 2,
             "fill_color": -1},
            {"time": clock(start + 5), "kind": 1, "rect": [80, 120, 720, 200], "text": "첫째 내용입니다. " * 3,
             "font": "돋움", "size": 18},
            {"time": clock(start + 10), "kind": 3, "rect": [100, 240, 300, 440], "line_color": "#c04020",
             "line_width": 2, "fill_color": "#ffe0c0"},
            {"time": clock(start + 15), "kind": 1, "rect": [320, 240, 720, 440], "text": "둘째 내용\n셋째 내용\n넷째 내용",
             "font": "바탕", "size": 20},
            {"time": clock(start + 20), "kind": 2, "rect": [80, 480, 720, 480], "line_color": "#208020", "line_width": 3},
        ]
        page_list.append({"start": clock(start), "rows": rows})
    data = {
        "folder": "긴 강의", "lecture_file": "long.qlv", "version": "V1.15", "media_mode": 0,
        "page_size": [800, 600], "course": "시험", "subject": "긴 강의", "instructor": "시험",
        "speech": {"wav": "speech.wav"}, "files": [],
        "contents": [{"text": "%d장" % (i + 1), "page": i * 10 + 1, "children": []} for i in range(pages // 10)],
        "pages": page_list,
    }
    with open(os.path.join(folder, "lecture.json"), "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)


def size_of(path):
    if os.path.isfile(path):
        return os.path.getsize(path)
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(path) for f in files)


def timed(args):
    start = time.monotonic()
    run = subprocess.run(args, capture_output=True)
    elapsed = time.monotonic() - start
    if run.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(args), run.stderr.decode(errors="replace")))
    return elapsed


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    halvio = os.path.join(sys.argv[1], "bin", "halvio")
    minutes = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    pages = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    work = tempfile.mkdtemp(prefix="halvio-export-bench-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    os.environ.update(env)
    ok = True
    try:
        speech_wav(os.path.join(work, "speech.wav"), minutes * 60)
        lecture_json(work, minutes, pages)
        archive = os.path.join(work, "long.KOB")
        built = timed([halvio, "build", os.path.join(work, "lecture.json"), archive])
        print("lecture: %d min, %d pages, archive %.1f MB (built in %.1f s)" %
              (minutes, pages, size_of(archive) / 1e6, built))

        html = os.path.join(work, "html")
        seconds = timed([halvio, "export", archive, "--html", html, "--quiet"])
        opus = size_of(os.path.join(html, "speech.ogg"))
        aac = size_of(os.path.join(html, "speech.m4a"))
        total = size_of(html)
        ratio = total / float(size_of(archive) + opus)
        print("--html: %.2f s (target < 10 s); %.1f MB with the AAC copy of %.1f MB, %.2f x "
              "(archive + Opus track %.1f MB; target < 1.2)" % (seconds, total / 1e6, aac / 1e6, ratio, opus / 1e6))
        ok &= seconds < 10 and ratio < 1.2

        video = os.path.join(work, "lecture.mp4")
        seconds = timed([halvio, "export", archive, "--video", video, "--size", "1280x720", "--quiet"])
        speed = minutes * 60 / seconds
        print("--video 1280x720: %.1f s, %.1f x real time (target >= 20 x)" % (seconds, speed))
        ok &= speed >= 20
        ffmpeg = shutil.which("ffmpeg")
        if ffmpeg:
            again = os.path.join(work, "ffmpeg.mp4")
            reference = timed([ffmpeg, "-v", "error", "-y", "-i", video, "-map", "0:v", "-map", "0:a",
                               "-c:v", "libx264", "-preset", "veryfast", "-crf", "23", "-tune", "stillimage",
                               "-g", "100", "-c:a", "aac", "-b:a", "64k", again])
            print("ffmpeg, the same frames and sound: %.1f s; ours / ffmpeg = %.2f (target <= 1.3)" %
                  (reference, seconds / reference))
            ok &= seconds / reference <= 1.3
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
