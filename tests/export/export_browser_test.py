#!/usr/bin/env python3
"""The exported demo lecture in a real browser: Debian's chromium, headless, driven over its
DevTools pipe. The export is served by a local HTTP server started here, and opened as a file.

Checked from the page's own event log: the lecture plays on its speech track (on its AAC copy
where the browser plays no Opus), rows fall due at their times (never before, and at the first
report after), the page turns, seeking moves the page and the clock, the keys work, the quiz holds the lecture until it is answered with the player's
messages, the SWF movie plays in the SWF player (over HTTP) and lets the lecture go when done,
speed changes keep the pitch, and the place is kept for the next visit. Screenshots of the page
compare with `halvio render` of the same moment.

The video demo lecture (media mode 1), whose Windows Media recording the export makes into WebM,
plays on that recording as its clock.

usage: export_browser_test.py HALVIO ARCHIVE WORK_FOLDER [VIDEO_ARCHIVE]
"""

import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import threading
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

HALVIO, ARCHIVE, WORK, VIDEO_ARCHIVE = (sys.argv[1:5] + [None] * 4)[:4]


def read_png(data):
    """(width, height, rows of (r, g, b) bytes) of an 8-bit non-interlaced RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, color, _, _, interlace = header
    assert depth == 8 and color in (2, 6) and interlace == 0, "unsupported PNG %r" % (header,)
    channels = 3 if color == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        if channels == 4:
            rows.append(bytes(v for i, v in enumerate(line) if i % 4 != 3))
        else:
            rows.append(bytes(line))
    return width, height, rows


def differing_share(a, b, tolerance=24):
    """The share of pixels whose channels differ by more than tolerance."""
    wa, ha, ra = a
    wb, hb, rb = b
    assert (wa, ha) == (wb, hb), "sizes differ: %dx%d and %dx%d" % (wa, ha, wb, hb)
    off = 0
    for la, lb in zip(ra, rb):
        for x in range(0, wa * 3, 3):
            if max(abs(la[x] - lb[x]), abs(la[x + 1] - lb[x + 1]), abs(la[x + 2] - lb[x + 2])) > tolerance:
                off += 1
    return off / float(wa * ha)


def parse_time(text):
    h, m, rest = text.split(":")
    s, t = rest.split(".")
    return ((int(h) * 60 + int(m)) * 60 + int(s)) * 1000 + int(t) * 100


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # The browser drops a media request it no longer needs; that is no fault of the export.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


class ExportedLectureInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.chromium = cdp.find_chromium()
        if not cls.chromium:
            raise unittest.SkipTest("chromium is not installed")
        cls.out = os.path.join(WORK, "demo-html")
        shutil.rmtree(cls.out, ignore_errors=True)
        run = subprocess.run([HALVIO, "export", ARCHIVE, "--html", cls.out, "--quiet"], capture_output=True)
        assert run.returncode == 0, run.stderr.decode()
        cls.server = Server(
            ("127.0.0.1", 0), functools.partial(Quiet, directory=cls.out))
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()
        cls.http = "http://127.0.0.1:%d/index.html" % cls.server.server_address[1]
        cls.file = "file://" + os.path.join(cls.out, "index.html")

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        self.browser = cdp.Browser(self.chromium)

    def tearDown(self):
        # What the page did, for a failure's report.
        failed = any(error for _, error in (self._outcome.result.errors + self._outcome.result.failures)
                     if error and _.id() == self.id())
        if failed:
            try:
                events = [e for e in self.log() if e["event"] != "shown"]
                print("\nthe page's log:\n" + "\n".join(json.dumps(e, ensure_ascii=False) for e in events[-40:]))
            except Exception as error:  # the browser may be gone
                print("no log: %s" % error)
        self.browser.close()

    # ---- helpers --------------------------------------------------------------------------------
    def log(self):
        return self.browser.eval("halvio.log")

    def state(self):
        return self.browser.eval("halvio.state()")

    def compare_with_render(self, page, args, name):
        shot = self.browser.screenshot("#page")
        png = os.path.join(WORK, name + "-render.png")
        run = subprocess.run([HALVIO, "render", ARCHIVE, "--page", str(page)] + args + ["-o", png],
                             capture_output=True)
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        with open(os.path.join(WORK, name + "-browser.png"), "wb") as f:
            f.write(shot)
        with open(png, "rb") as f:
            expected = read_png(f.read())
        share = differing_share(read_png(shot), expected)
        self.assertLess(share, 0.01, "%s: %.2f %% of the pixels differ from halvio render" % (name, share * 100))

    def check_rows_at_their_times(self, entries):
        """Rows fall due at the first report at or after their time, and never before."""
        starts = {}
        for p, page in enumerate(self.lecture()["pages"]):
            starts[p + 1] = page["start"]
        checked = 0
        for e in entries:
            if e["event"] != "shown" or e.get("from") is None:
                continue
            due = parse_time(e["time"])
            self.assertLessEqual(due, e["position"], e)
            # The page's first rows wait for the report after the turn, as in the player.
            if e["time"] > starts[e["page"]]:
                self.assertLess(e["from"], due, e)
            checked += 1
        return checked

    def lecture(self):
        return self.browser.eval("JSON.parse(document.getElementById('lecture').textContent)")

    def wait_event(self, condition, timeout=30):
        return self.browser.wait("halvio.log.find(e => %s)" % condition, timeout)

    # ---- the cases ------------------------------------------------------------------------------
    def check_playing_paging_and_seeking(self, url, name):
        b = self.browser
        b.navigate(url + "?fresh")
        ready = self.wait_event("e.event === 'ready'")
        self.assertEqual(ready["pages"], 7)
        self.assertGreater(b.wait("halvio.state().length > 0 && halvio.state().length"), 80000)
        # Stopped, the page shows every row, as the player's view does.
        self.compare_with_render(1, ["--all"], name + "-stopped")

        b.eval("halvio.play()")
        self.wait_event("e.event === 'shown' && e.row === 4 && e.from !== null")
        b.eval("halvio.pause()")
        paused = self.state()
        self.assertTrue(paused["paused"])
        self.assertGreaterEqual(paused["position"], 4000)
        self.assertGreater(self.check_rows_at_their_times(self.log()), 3)
        # The speech is the clock: the track has moved as far as the page says.
        track = b.eval("document.getElementById('speech').currentTime * 1000")
        self.assertLess(abs(track - paused["position"]), 250)
        clock = b.eval("halvio.clockText(%d)" % paused["position"])
        self.compare_with_render(1, ["--time", clock], name + "-paused")

        # The page turns when the next page's start comes.
        b.eval("halvio.seek(14000)")
        self.assertEqual(self.state()["page"], 1)
        b.eval("halvio.play()")
        turn = self.wait_event("e.event === 'page' && e.by === 'engine'")
        self.assertEqual(turn["page"], 2)
        self.assertGreaterEqual(turn["position"], 15000)
        self.wait_event("e.event === 'shown' && e.page === 2 && e.row === 2")
        b.eval("halvio.stop()")

        # Seeking while stopped picks the position's page; the contents and tabs follow.
        b.eval("halvio.seek(46500)")
        self.assertEqual(self.state()["page"], 4)
        self.assertEqual(b.eval("document.querySelector('#contents a.current').dataset.page"), "4")
        self.assertEqual(b.eval("document.querySelector('#tabs [aria-selected=true]').textContent"), "4")
        # The keys: Home back to the page's start, arrows five seconds, PageDown the next page.
        b.eval("document.getElementById('stage').focus()")
        b.key("ArrowRight", key_code=39)
        self.assertEqual(self.state()["position"], 51500)
        b.key("Home", key_code=36)
        self.assertEqual(self.state()["position"], 45000)
        b.key("PageDown", key_code=34)
        self.assertEqual(self.state()["page"], 5)
        # A contents entry seeks to its page's start.
        b.eval("document.querySelector('#contents a[data-page=\"2\"]').click()")
        self.assertEqual(self.state()["position"], 15000)
        self.assertEqual(self.state()["page"], 2)
        # Space plays and pauses.
        b.key(" ", code="Space", key_code=32)
        b.wait("halvio.state().playing && !halvio.state().paused")
        b.key(" ", code="Space", key_code=32)
        self.assertTrue(self.state()["paused"])

        # Speed keeps the pitch.
        b.eval("halvio.setSpeed(2)")
        medium = b.eval("(function(a){return [a.playbackRate, a.preservesPitch];})(document.getElementById('speech'))")
        self.assertEqual(medium, [2, True])
        b.eval("halvio.setSpeed(5)")
        self.assertEqual(self.state()["speed"], 2)

        # The place is kept for the next visit.
        position = self.state()["position"]
        b.wait("localStorage.length > 0 && Number(localStorage.getItem(localStorage.key(0))) === %d" % position)
        b.navigate(url)
        resumed = self.wait_event("e.event === 'resume'")
        self.assertEqual(resumed["to"], position)
        self.assertEqual(self.state()["page"], 2)

    def check_quiz_holds_until_answered(self):
        b = self.browser
        b.eval("halvio.seek(77500); halvio.play()")
        b.wait("halvio.state().hold === 'quiz'")
        held = self.state()["position"]
        self.assertEqual(held, 78000)
        self.assertEqual(b.eval("document.querySelector('.quiz header span').textContent"), "과학 탐구")
        # Neither the clock nor Escape nor the close box lets it go.
        time.sleep(1.0)
        self.assertEqual(self.state()["position"], held)
        self.assertTrue(b.eval("document.getElementById('speech').paused"))
        b.key("Escape", key_code=27)
        b.click(".quiz .close")
        note = self.wait_event("e.event === 'message'")
        self.assertEqual((note["caption"], note["text"]), ("알림", "문제를 풀어야 합니다."))
        b.click(".message .ok")
        # One correct choice: the boxes act as radio buttons. A wrong answer keeps the dialog.
        b.click('.quiz input[value="1"]')
        b.click('.quiz input[value="2"]')
        self.assertEqual(b.eval("[...document.querySelectorAll('.quiz input:checked')].map(e => e.value)"), ["2"])
        b.click(".quiz .check")
        wrong = self.wait_event("e.event === 'message' && e.caption === '오답'")
        self.assertEqual(wrong["text"], "틀렸습니다")
        b.click(".message .ok")
        self.assertEqual(self.state()["hold"], "quiz")
        b.click('.quiz input[value="4"]')
        b.click(".quiz .check")
        right = self.wait_event("e.event === 'message' && e.caption === '해설'")
        self.assertIn("목성", right["text"])
        b.click(".message .ok")
        self.wait_event("e.event === 'release' && e.kind === 'quiz'")
        self.assertFalse(b.eval("!!document.querySelector('.quiz')"))
        b.wait("halvio.state().position > %d" % held)

    def test_over_http(self):
        self.check_playing_paging_and_seeking(self.http, "http")
        b = self.browser
        b.eval("halvio.stop(); halvio.seek(61000); halvio.play()")
        self.wait_event("e.event === 'hold' && e.kind === 'flash'")
        metadata = self.wait_event("e.event === 'flash' && e.state === 'metadata'", 60)
        self.assertEqual((metadata["frames"], metadata["frameRate"]), (36, 12))
        self.wait_event("e.event === 'flash' && e.state === 'shown'")
        held = self.state()["position"]
        self.assertEqual(self.state()["hold"], "flash")
        self.assertTrue(b.eval("!!document.querySelector('.flash ruffle-player')"))
        # The movie lets the lecture go once it has played its three seconds.
        release = self.wait_event("e.event === 'release' && e.kind === 'flash'", 30)
        self.assertEqual(release["by"], "movie")
        self.assertEqual(release["position"], held)
        b.wait("halvio.state().position > %d" % held)
        # The web row shows its page in a sandboxed frame of the export's own files.
        b.eval("halvio.stop(); halvio.seek(69500); halvio.play()")
        b.wait("halvio.state().hold === 'web'")
        frame = b.eval("(function(f){return f && [f.getAttribute('sandbox'), f.getAttribute('src')];})"
                       "(document.querySelector('#page iframe'))")
        self.assertEqual(frame, ["allow-scripts", "files/planets.html"])
        b.eval("halvio.play()")
        self.wait_event("e.event === 'release' && e.kind === 'web'")
        b.eval("halvio.stop()")
        self.check_quiz_holds_until_answered()

    def test_a_browser_without_opus_plays_the_aac_copy(self):
        b = self.browser
        # A browser that plays no Opus, as some do: the page takes the AAC track as its clock.
        b.send("Page.addScriptToEvaluateOnNewDocument", source=(
            "(function(){var p=HTMLMediaElement.prototype,c=p.canPlayType;"
            "p.canPlayType=function(t){return /opus/i.test(t)?'':c.call(this,t);};})();"))
        b.navigate(self.http + "?fresh")
        ready = self.wait_event("e.event === 'ready'")
        self.assertEqual(ready["clock"], "speech.m4a")
        b.wait("document.getElementById('speech').readyState >= 1")
        # The copy lasts as the Opus track does, within a frame of AAC.
        length = b.eval("document.getElementById('speech').duration * 1000")
        self.assertAlmostEqual(length, self.lecture()["clock"]["lengthMs"], delta=130)
        b.eval("halvio.play()")
        self.wait_event("e.event === 'shown' && e.row === 4 && e.from !== null")
        b.eval("halvio.pause()")
        track = b.eval("document.getElementById('speech').currentTime * 1000")
        self.assertLess(abs(track - self.state()["position"]), 250)
        self.assertGreater(self.check_rows_at_their_times(self.log()), 3)

    def test_a_recording_as_the_clock(self):
        if not VIDEO_ARCHIVE:
            self.skipTest("no video lecture given")
        out = os.path.join(WORK, "video-html")
        shutil.rmtree(out, ignore_errors=True)
        run = subprocess.run([HALVIO, "export", VIDEO_ARCHIVE, "--html", out, "--quiet"], capture_output=True)
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        b = self.browser
        b.navigate("file://" + os.path.join(out, "index.html") + "?fresh")
        self.assertEqual(b.eval("document.getElementById('media').tagName"), "VIDEO")
        b.wait("document.getElementById('media').readyState >= 1")
        self.assertEqual(b.eval("document.getElementById('media').videoWidth"), 640)
        self.assertAlmostEqual(self.state()["length"], 40000, delta=100)
        b.eval("halvio.play()")
        shown = self.wait_event("e.event === 'shown' && e.time === '00:00:03.5' && e.from !== null")
        self.assertGreaterEqual(shown["position"], 3500)
        self.assertGreater(b.eval("document.getElementById('media').currentTime"), 3.4)
        self.assertGreater(self.check_rows_at_their_times(self.log()), 3)

    def test_opened_as_a_file(self):
        self.check_playing_paging_and_seeking(self.file, "file")
        b = self.browser
        # The SWF player cannot run from a file: its window says so and closing it goes on.
        b.eval("halvio.stop(); halvio.seek(61000); halvio.play()")
        self.wait_event("e.event === 'flash' && e.state === 'unplayable'")
        b.click(".flash .close")
        self.wait_event("e.event === 'release' && e.kind === 'flash'")
        b.eval("halvio.stop()")
        self.check_quiz_holds_until_answered()


if __name__ == "__main__":
    if not (HALVIO and ARCHIVE and WORK):
        sys.exit(__doc__)
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)
