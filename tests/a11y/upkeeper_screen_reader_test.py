#!/usr/bin/python3
"""What a screen reader finds in the updater, read through the real accessibility bus.

Starts a display and a D-Bus session of its own, a listener on the accessibility bus, an update
server of the test's own (it holds its answer until the test lets it go, and sends a signed package
slowly), then upkeeper. Reads every control and box as a screen reader meets
them, and goes through by keys alone: the About box from the context menu and back, then the
download stopped with the focused button. A second run reads the box that says there is nothing to
update.
"""

import argparse
import base64
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y_bus  # noqa: E402
from a11y_bus import check, find, find_app, has_state, key, role, walk, wait_for  # noqa: E402

PACKAGE_BYTES = 1 << 20
PIECE_BYTES = 1 << 10
# A name or description given to a control a reader stops at.
CONTROLS = ("push button", "check box", "radio button", "progress bar", "menu item", "combo box", "text",
            "slider", "spin button")


class UpdateServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, package_folder):
        super().__init__(("127.0.0.1", 0), UpdateHandler)
        self.folder = package_folder
        self.answer = threading.Event()  # set: the answer goes out
        self.finish = threading.Event()  # set: the slow package ends
        self.latest = 20  # the release the answer names
        self.prefix = "http://127.0.0.1:%d/pkg/" % self.server_address[1]


class UpdateHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, body, length=None):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        server = self.server
        if self.path.startswith("/qlv/servlet/Qlv?"):
            server.answer.wait(300)
            self.send_body(("V=3;R=23;Z=%d;P=%s;" % (server.latest, server.prefix)).encode())
        elif self.path in ("/pkg/update.dat.manifest", "/pkg/update.dat.manifest.sig"):
            with open(os.path.join(server.folder, os.path.basename(self.path)), "rb") as f:
                self.send_body(f.read())
        elif self.path == "/pkg/update.dat":
            # A slow line: a piece every 50 ms, until the updater hangs up or the test ends.
            with open(os.path.join(server.folder, "update.dat"), "rb") as f:
                try:
                    self.send_body(f.read(PIECE_BYTES), PACKAGE_BYTES)
                    while not server.finish.wait(0.05):
                        self.wfile.write(f.read(PIECE_BYTES))
                        self.wfile.flush()
                except OSError:
                    pass
        else:
            self.send_error(404)


def signed_package(folder, sign_update):
    """A package of release 20 with its manifest signed by a new key; the key's public half."""
    os.makedirs(folder)
    with open(os.path.join(folder, "update.dat"), "wb") as f:
        f.write(os.urandom(PACKAGE_BYTES))
    key_file = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", key_file], check=True,
                   capture_output=True, timeout=60)
    public = subprocess.run(["openssl", "pkey", "-in", key_file, "-pubout", "-outform", "DER"], check=True,
                            capture_output=True, timeout=60).stdout[-32:]
    subprocess.run([sign_update, key_file, os.path.join(folder, "update.dat"), "20", "2"], check=True,
                   capture_output=True, timeout=60)
    return base64.b64encode(public).decode()


def check_window(window, unnamed_labels=0):
    """Every name and description is Korean; every control has a name; only the given number of
    shown labels (texts still to come) is empty."""
    empty = 0
    for acc, _ in walk(window):
        r = role(acc)
        if r in CONTROLS:
            check(bool(acc.name), "a %s without a name in %r" % (r, window.name))
        # A part hidden (the message box's place for an icon it does not have) is not met.
        if r in ("label", "image", "icon") and not acc.name and has_state(acc, pyatspi.STATE_SHOWING):
            empty += 1
        for text in (acc.name or "", acc.description or ""):
            check(not a11y_bus.english(text), "English text %r (%s) in %r" % (text, r, window.name))
    check(empty == unnamed_labels, "%d unnamed labels in %r, %d expected" % (empty, window.name, unnamed_labels))


def focused(root):
    return find(root, lambda a: role(a) in CONTROLS and has_state(a, pyatspi.STATE_FOCUSED))


def trace_events(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--upkeeper", required=True)
    parser.add_argument("--sign-update", required=True)
    parser.add_argument("--lang", default="C")
    parser.add_argument("--inner", action="store_true")
    args = parser.parse_args()
    if not args.inner:
        return a11y_bus.in_own_session(os.path.abspath(__file__), sys.argv[1:])

    work = tempfile.mkdtemp(prefix="halvio-a11y-upkeeper-")
    server = UpdateServer(work + "/served")
    public_key = signed_package(server.folder, args.sign_update)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # The updater finds its program folder from its own file, and keeps the package there.
    program = work + "/program"
    os.makedirs(program)
    shutil.copy2(args.upkeeper, program + "/upkeeper")
    with open(work + "/registry.ini", "w") as f:
        f.write("[HalvioPlayer.Document\\Version]\nType=REG_DWORD\nDefault=19\n")
    # The answer is held, and the package comes slowly: no time-out or rate may end the run on its own.
    with open(work + "/settings.ini", "w") as f:
        f.write("[update]\nhost=127.0.0.1\nport=%d\npublicKey=%s\nanswerTimeoutMs=600000\nminBytesPerSec=0\n"
                % (server.server_address[1], public_key))
    env = dict(os.environ)
    env.update({
        "HOME": work, "XDG_CONFIG_HOME": work + "/config", "XDG_DATA_HOME": work + "/data",
        "HALVIO_REGISTRY": work + "/registry.ini", "HALVIO_SETTINGS": work + "/settings.ini",
        "QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "LANG": args.lang, "LC_ALL": args.lang,
    })
    env.pop("HALVIO_UI_SCRIPT", None)
    env.pop("HALVIO_UPKEEPER_TRACE", None)

    events = a11y_bus.Events(("object:state-changed:focused", "object:state-changed:showing", "object:property-change:accessible-name",
                              "window:activate", "window:deactivate"))
    trace = work + "/trace.jsonl"
    updater = subprocess.Popen([program + "/upkeeper", "--trace", trace], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = wait_for("upkeeper on the bus", lambda: find_app("upkeeper"), 60)
        if app is None:
            return 1
        dialog = wait_for("the dialog", lambda: find(app, lambda a: role(a) == "dialog" and a.name == "자동 업데이트"),
                          30)
        if dialog is None:
            return 1
        window = a11y_bus.x_window(updater.pid, "자동 업데이트")
        a11y_bus.give_focus(window)
        wait_for("the dialog active", lambda: has_state(dialog, pyatspi.STATE_ACTIVE), 30)

        # Waiting for the answer: the lines, the bar named by its label, the button, and the
        # percentage still empty.
        button = wait_for("the button focused", lambda: focused(dialog), 30)
        check(button is not None and role(button) == "push button" and button.name == "업데이트 시작",
              "the focused control: %r" % (button.name if button else None))
        # In the order of the layout, top down, as a reader goes through the dialog.
        order = [(role(a), a.name) for a, depth in walk(dialog) if depth == 1]
        check(order == [("label", "업데이트 파일을 다운로드 중입니다."), ("label", "잠시만 기다려 주세요..."),
                        ("label", "진행률 :"), ("progress bar", "진행률"), ("label", ""),
                        ("push button", "업데이트 시작")], "the dialog's parts %r" % order)
        bar = find(dialog, lambda a: role(a) == "progress bar")
        check(bar is not None and bar.name == "진행률", "the progress bar's name %r" % (bar.name if bar else None))
        check_window(dialog, unnamed_labels=1)

        # The About box by keys: the menu key opens the context menu, Down reaches its item, Enter
        # opens the box, Enter closes it.
        since = events.mark()
        key("Menu")
        events.wait("the context menu shown",
                    lambda k, d, r, n: k.endswith("showing") and d == 1 and r == "popup menu", 30, since)
        since = events.mark()
        key("Down")
        item = events.wait("the About item focused",
                           lambda k, d, r, n: k.endswith("focused") and d == 1 and r == "menu item", 30, since)
        if item is not None:
            check(item[3] == "자동 업데이트 정보(A)...", "the context menu's item %r" % item[3])
        since = events.mark()
        key("Return")
        events.wait("the About box active",
                    lambda k, d, r, n: k == "window:activate" and n == "자동업데이트 버전 정보", 30, since)
        about = find(app, lambda a: role(a) == "dialog" and a.name == "자동업데이트 버전 정보")
        check(about is not None, "the About box on the bus")
        if about is not None:
            texts = [a.name for a, _ in walk(about) if role(a) == "label"]
            check("자동 업데이트 버전 1.1" in texts, "the About box's text %r" % texts)
            ok = wait_for("the About box's button focused", lambda: focused(about), 30)
            check(ok is not None and ok.name == "확인", "the About box's button %r" % (ok.name if ok else None))
            check_window(about)
        since = events.mark()
        key("Return")
        wait_for("the About box closed", lambda: find(app, lambda a: a.name == "자동업데이트 버전 정보") is None, 30)
        if not has_state(dialog, pyatspi.STATE_ACTIVE):
            a11y_bus.give_focus(window)
        wait_for("the dialog active again", lambda: has_state(dialog, pyatspi.STATE_ACTIVE), 30)
        wait_for("the button focused again", lambda: focused(dialog) is not None
                 and focused(dialog).name == "업데이트 시작", 30)

        # The answer lets the download start: the button becomes the stop button, the bar and the
        # percentage show how far it got.
        since = events.mark()
        server.answer.set()
        events.wait("the stop button", lambda k, d, r, n: r == "push button" and n == "중지", 60, since)
        wait_for("the first bytes on the bar", lambda: 0 < bar.queryValue().currentValue < 100, 60)
        wait_for("the percentage", lambda: find(dialog, lambda a: role(a) == "label"
                                                and re.fullmatch(r"\d+\.\d%", a.name)), 60)
        check_window(dialog)

        # Space on the focused stop button ends the download, and the updater with it.
        stop = focused(dialog)
        check(stop is not None and stop.name == "중지", "the stop button focused")
        key("space")
        try:
            updater.wait(60)
        except subprocess.TimeoutExpired:
            check(False, "the updater ended after the stop")
        events_in_trace = [e.get("event") for e in trace_events(trace)]
        check(events_in_trace == ["request", "answer", "manifest", "download", "close"],
              "the trace %r" % events_in_trace)
        downloads = [e for e in trace_events(trace) if e.get("event") == "download"]
        check(downloads and downloads[0].get("result") == "cancelled", "the download %r" % downloads)
        check(os.listdir(program) == ["upkeeper"], "left in the program folder: %r" % os.listdir(program))

        # Once more, with nothing newer to fetch: the message box that says so is read as an alert,
        # in Korean, with its button; pressing it as a reader does ends the updater.
        server.latest = 19
        os.remove(trace)
        updater = subprocess.Popen([program + "/upkeeper", "--trace", trace], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        alert = wait_for("the message box", lambda: find(find_app("upkeeper"), lambda a: role(a) == "alert"), 60)
        if alert is not None:
            check_window(alert)
            texts = [a.name for a, _ in walk(alert) if role(a) == "label"]
            check("더이상 업데이트할 항목이 없습니다." in texts, "the message %r" % texts)
            button = find(alert, lambda a: role(a) == "push button")
            check(button is not None and button.name == "확인", "the message box's button")
            if button is not None:
                button.queryAction().doAction(0)
        try:
            updater.wait(60)
        except subprocess.TimeoutExpired:
            check(False, "the updater ended after its message")
        events_in_trace = [e.get("event") for e in trace_events(trace)]
        check(events_in_trace == ["request", "answer", "message", "close"], "the second trace %r" % events_in_trace)
    finally:
        server.finish.set()
        server.answer.set()
        if updater.poll() is None:
            updater.terminate()
            updater.wait(10)
        events.stop()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    if a11y_bus.failures:
        with events.changed:
            print("heard:", events.heard[-40:])
        print("%d check(s) failed" % len(a11y_bus.failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
