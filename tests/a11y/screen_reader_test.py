#!/usr/bin/python3
"""What a screen reader finds in the player, read through the real accessibility bus.

Starts a display and a D-Bus session of its own (keys go to the window with the input focus, which
no other test may take), the accessibility bus in it, then the player on a lecture, and reads the
player's tree with pyatspi as a screen reader does. Drives one
journey by keys alone: the page turns by PgDn (announced), the lecture plays from the quiz page,
the quiz is found, answered and confirmed by keys.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y_bus  # noqa: E402
from a11y_bus import check, english, failures, find, find_app, role, wait_for, walk  # noqa: E402

def check_korean(window, files_listed=False):
    """Every name and description in the window is Korean, but names of fonts and, where the
    window lists files, of files."""
    for acc, _ in walk(window):
        r = role(acc)
        if r == "list item" and acc.parent is not None and acc.parent.parent is not None \
                and acc.parent.parent.description == "글꼴":
            continue
        if files_listed and r in ("list item", "table cell", "tree item", "text", "combo box"):
            continue
        for text in (acc.name or "", acc.description or ""):
            check(not english(text), "English text %r (%s) in %r" % (text, r, window.name))


# X key codes of the keys the journey uses (the server's default keyboard map).
KEYCODES = {"Control_L": 37, "Shift_L": 50, "Next": 117, "Prior": 112, "Return": 36, "space": 65,
            "Tab": 23, "Home": 110, "Escape": 9, "m": 58, "s": 39}


def type_text(text):
    """Latin text as typed, one character at a time."""
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)
    time.sleep(0.3)


def press(key, *modifiers):
    """One key, with modifiers held, through the accessibility registry's synthesiser (XTest)."""
    for m in modifiers:
        pyatspi.Registry.generateKeyboardEvent(KEYCODES[m], None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(KEYCODES[key], None, pyatspi.KEY_PRESSRELEASE)
    for m in reversed(modifiers):
        pyatspi.Registry.generateKeyboardEvent(KEYCODES[m], None, pyatspi.KEY_RELEASE)
    time.sleep(0.15)


LISTENER = r"""
import sys, pyatspi
def on_event(event):
    try:
        line = "%s\t%s" % (event.source.getRoleName(), event.source.name)
    except Exception:
        return
    print(line.replace("\n", " "), flush=True)
pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name")
print("ready", flush=True)
pyatspi.Registry.start()
"""


class Events:
    """Name changes as a screen reader hears them, from a listener process of their own (pyatspi
    is not safe to use from two threads of one process)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.names = []
        self.process = subprocess.Popen([sys.executable, "-c", LISTENER], stdout=subprocess.PIPE, text=True,
                                        stderr=subprocess.DEVNULL)
        self.ready = threading.Event()
        threading.Thread(target=self.read, daemon=True).start()
        self.ready.wait(20)

    def read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            if line == "ready":
                self.ready.set()
                continue
            role_name, _, name = line.partition("\t")
            with self.lock:
                self.names.append((role_name, name))

    def announced(self, text):
        with self.lock:
            return any(r == "notification" and n == text for r, n in self.names)

    def stop(self):
        self.process.terminate()


def trace_events(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--player", required=True)
    parser.add_argument("--lecture", required=True)
    parser.add_argument("--lang", default="C")
    parser.add_argument("--inner", action="store_true")
    args = parser.parse_args()
    if not args.inner:
        return a11y_bus.in_own_session(os.path.abspath(__file__), sys.argv[1:])

    work = tempfile.mkdtemp(prefix="halvio-a11y-")
    env = dict(os.environ)
    env.update({
        "HOME": work, "XDG_CONFIG_HOME": work + "/config", "XDG_DATA_HOME": work + "/data",
        "HALVIO_REGISTRY": work + "/registry.ini", "HALVIO_SETTINGS": work + "/settings.ini",
        "QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "LANG": args.lang, "LC_ALL": args.lang,
    })
    env.pop("HALVIO_UI_SCRIPT", None)
    # The player's one-instance lock lives in the runtime folder: each run has its own.
    env["XDG_RUNTIME_DIR"] = work + "/runtime"
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The accessibility bus is up once its launcher tells its address.
    wait_for("the accessibility bus", lambda: subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
         "--method", "org.a11y.Bus.GetAddress"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        timeout=20).returncode == 0, 30)
    events = Events()
    trace = work + "/trace.jsonl"
    player = subprocess.Popen([args.player, "--trace", trace, args.lecture], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = wait_for("the player on the bus", lambda: find_app("HalvioPlayer"), 60)
        if app is None:
            return 1
        frame = wait_for("the main window", lambda: find(app, lambda a: role(a) == "frame" and "Halvio" in a.name), 30)
        if frame is None:
            return 1
        view = wait_for("the page view with its objects",
                        lambda: find(frame, lambda a: role(a) == "document frame" and a.name == "강의 화면"
                                     and a.childCount > 0 and role(a.getChildAtIndex(0)) == "label"), 60)
        if view is None:
            return 1

        # Every control says what it is, in Korean, without its mnemonic or keys.
        # (The page bar's blank spacer is neither named nor ever enabled.)
        buttons = [a for a, _ in walk(frame) if role(a) in ("push button", "check box", "toggle button")
                   and role(a.parent) == "tool bar"
                   and (a.name or a.getState().contains(pyatspi.STATE_SENSITIVE))]
        check(len(buttons) >= 10, "tool bar buttons found: %d" % len(buttons))
        for b in buttons:
            check(b.name != "" and "\t" not in b.name and "(" not in b.name,
                  "tool bar button name %r in %r" % (b.name, b.parent.name))
        slider = find(frame, lambda a: role(a) == "slider")
        check(slider is not None and slider.name == "재생 위치", "slider name")
        check(slider is not None and re.match(r"\d\d:\d\d:\d\d / \d\d:\d\d:\d\d", slider.description or ""),
              "slider position text %r" % (slider.description if slider else None))
        tabs = find(frame, lambda a: role(a) == "page tab list" and a.name == "쪽 선택")
        check(tabs is not None and tabs.childCount == 7 and tabs.getChildAtIndex(0).name == "1쪽", "page tabs")
        check(find(frame, lambda a: role(a) == "text" and a.name == "메모장") is not None, "memo editor")

        # The page view: a document of the page's objects, named by their text.
        texts = [view.getChildAtIndex(i).name for i in range(view.childCount)]
        check("태양계 여행" in texts, "page 1 text boxes as children: %r" % texts)
        check(view.description.startswith("1쪽"), "page view description %r" % view.description)

        # No English anywhere in the window, but names of fonts (the face list) and files.
        check_korean(frame)

        # A page turn is announced. Keys reach the window with the input focus, which a window
        # manager gives a new window; there is none here, so the test gives it.
        window = subprocess.run(["xdotool", "search", "--sync", "--pid", str(player.pid), "--name", " - Halvio"],
                                capture_output=True, text=True, timeout=20).stdout.split()
        check(bool(window), "the main window on the display")

        def focus_window():
            # What a window manager does for a new window, and for the window under a closed dialog.
            if window:
                subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], timeout=20, check=False)

        focus_window()
        wait_for("the main window active", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE), 10)
        press("Next")
        wait_for("the announcement of page 2", lambda: events.announced("2쪽"), 10)

        # On to the quiz by keys alone, as a reader's user hears it: PgDn turns the page, Ctrl+Space
        # goes on from a movie or a web page that holds the lecture.
        holds = ("플래시 동영상이 끝나면 강의가 이어집니다.",
                 "웹 페이지를 다 보았으면 Ctrl+Space를 눌러 강의를 계속 진행하십시오.")
        end = time.monotonic() + 90
        while time.monotonic() < end and not events.announced("퀴즈에 답하면 강의가 이어집니다."):
            with events.lock:
                heard = [n for r, n in events.names if r == "notification"]
            if heard and heard[-1] in holds:
                press("space", "Control_L")
            elif not events.announced("7쪽"):
                press("Next")
            time.sleep(0.5)
        dialog = wait_for("the quiz dialog", lambda: find(app, lambda a: role(a) == "dialog"
                                                           and "가장 큰 행성" in (a.description or "")), 60)
        if dialog is not None:
            choices = [a.name for a, _ in walk(dialog) if role(a) == "check box"
                       and a.getState().contains(pyatspi.STATE_SHOWING)]
            check(choices == ["1번: 수성", "2번: 금성", "3번: 지구", "4번: 목성", "5번: 토성"],
                  "quiz choices %r" % choices)
            check(events.announced("퀴즈에 답하면 강의가 이어집니다."), "the hold announced")
            check_korean(dialog)
            # Answer by keys: Tab to the fourth choice, Space checks it, Enter confirms.
            focused = lambda: find(dialog, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))
            for _ in range(12):
                f = focused()
                if f is not None and f.name == "4번: 목성":
                    break
                press("Tab")
            press("space")
            press("Return")
            wait_for("the quiz answered in the trace",
                     lambda: any(e.get("event") == "quiz" and e.get("correct") for e in trace_events(trace)), 20)
            # The verdict comes in a message box, which a reader speaks as an alert; Enter closes it.
            verdict = wait_for("the verdict box", lambda: find(app, lambda a: role(a) == "alert"), 20)
            if verdict is not None:
                check_korean(verdict)
                press("Return")
                wait_for("the verdict box gone", lambda: find(app, lambda a: role(a) == "alert") is None, 20)
                focus_window()
                wait_for("the main window active again", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE), 10)

        # The memo: Ctrl+M shows it with the caret in it, the text is typed, Ctrl+Shift+S saves
        # through the file dialog, whose name box has the focus.
        press("m", "Control_L")
        editor = find(frame, lambda a: role(a) == "text" and a.name == "메모장")
        wait_for("the memo focused", lambda: editor.getState().contains(pyatspi.STATE_FOCUSED), 10)
        type_text("keys only")
        press("s", "Control_L", "Shift_L")
        saving = wait_for("the save dialog", lambda: find(app, lambda a: role(a) == "dialog"
                                                          and a.getState().contains(pyatspi.STATE_ACTIVE)), 20)
        memo_path = work + "/note.rtf"
        if saving is not None:
            time.sleep(0.3)
            check_korean(saving, files_listed=True)
            type_text(memo_path)
            press("Return")
        wait_for("the memo saved", lambda: os.path.exists(memo_path) and b"keys only" in open(memo_path, "rb").read(), 20)
        check(any(e.get("event") == "memo" and e.get("action") == "save" for e in trace_events(trace)),
              "the save in the trace")
    finally:
        player.terminate()
        try:
            player.wait(10)
        except subprocess.TimeoutExpired:
            player.kill()
        events.stop()
        bus.terminate()
    if failures:
        with events.lock:
            print("heard:", [n for r, n in events.names if r == "notification"])
        print("trace:", [(e.get("t"), e.get("event"), e.get("page"), e.get("by")) for e in trace_events(trace) if e.get("event") != "position"][:80])
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
