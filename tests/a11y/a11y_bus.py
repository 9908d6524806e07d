"""What the screen-reader tests share: a display and a D-Bus session of the test's own, the tree as
pyatspi reads it, the check for English texts, and a listener process for the bus's events."""

import os
import re
import subprocess
import sys
import threading
import time

import pyatspi

HANGUL = re.compile("[\uac00-\ud7a3]")
LATIN_WORD = re.compile("[A-Za-z]{2,}")
# Names of keys, units and formats that stay Latin in a Korean interface.
ALLOWED = re.compile(r"\b(Ctrl|Shift|Alt|Space|Enter|PgUp|PgDn|Home|End|Tab|Esc|F\d+|HTML|RGB|KOB|OK|O|X)\b")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def walk(acc, depth=0):
    if acc is None:
        return
    yield acc, depth
    if depth > 40:
        return
    for i in range(acc.childCount):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def role(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return "?"


def english(text):
    bare = ALLOWED.sub("", re.sub(r"\(&?.\)|&", "", text))
    return bool(LATIN_WORD.search(bare)) and not HANGUL.search(bare)


def wait_for(what, predicate, timeout):
    """Polls the tree until predicate holds; a failed check after timeout seconds."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            value = predicate()
        except Exception:
            value = None
        if value:
            return value
        time.sleep(0.1)
    check(False, "timed out waiting for " + what)
    return None


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def find(root, predicate):
    for acc, _ in walk(root):
        try:
            if predicate(acc):
                return acc
        except Exception:
            pass
    return None


def has_state(acc, state):
    try:
        return acc.getState().contains(state)
    except Exception:
        return False


LISTENER = r"""
import sys, pyatspi
def on_event(event):
    try:
        line = "%s\t%s\t%s\t%s" % (event.type, event.detail1, event.source.getRoleName(), event.source.name)
    except Exception:
        return
    print(line.replace("\n", " "), flush=True)
for kind in sys.argv[1:]:
    pyatspi.Registry.registerEventListener(on_event, kind)
print("ready", flush=True)
pyatspi.Registry.start()
"""


class Events:
    """The bus's events as a screen reader hears them, from a listener process of their own (pyatspi
    is not safe to use from two threads of one process). Each is (type, detail1, role, name)."""

    def __init__(self, kinds=("object:property-change:accessible-name",)):
        self.changed = threading.Condition()
        self.heard = []
        self.process = subprocess.Popen([sys.executable, "-c", LISTENER] + list(kinds), stdout=subprocess.PIPE,
                                        text=True, stderr=subprocess.DEVNULL)
        self.ready = threading.Event()
        threading.Thread(target=self.read, daemon=True).start()
        check(self.ready.wait(60), "the listener on the accessibility bus")

    def read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            if line == "ready":
                self.ready.set()
                continue
            kind, detail, role_name, name = (line.split("\t", 3) + ["", "", ""])[:4]
            with self.changed:
                self.heard.append((kind, int(detail or 0), role_name, name))
                self.changed.notify_all()

    def mark(self):
        """A place in what was heard, for wait() to look after."""
        with self.changed:
            return len(self.heard)

    def wait(self, what, predicate, timeout, since=0):
        """The first event after since for which predicate(kind, detail1, role, name) holds."""
        end = time.monotonic() + timeout
        with self.changed:
            while True:
                for event in self.heard[since:]:
                    if predicate(*event):
                        return event
                since = len(self.heard)
                left = end - time.monotonic()
                if left <= 0:
                    check(False, "not heard: " + what)
                    return None
                self.changed.wait(left)

    def names(self, role_name):
        with self.changed:
            return [n for k, _, r, n in self.heard if r == role_name and k.endswith("accessible-name")]

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def in_own_session(script, argv):
    """Runs script again with --inner inside a display and a D-Bus session of its own: keys go to
    the window with the input focus, which no other test may take."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        print("could not start Xvfb")
        return 1
    env = dict(os.environ, DISPLAY=":" + number)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    try:
        return subprocess.run(["dbus-run-session", "--", sys.executable, script, "--inner"] + argv,
                              env=env, timeout=400).returncode
    finally:
        xvfb.terminate()
        xvfb.wait(10)


def x_window(pid, name):
    """The X window of a process whose title contains name, once it is mapped."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid), "--name", name],
                           capture_output=True, text=True, timeout=60).stdout.split()
    check(bool(found), "the window %r on the display" % name)
    return found[0] if found else None


def give_focus(window):
    """What a window manager does for a new window, and for the window under a closed dialog."""
    if window:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=20, check=False)


def key(*names):
    """Keys pressed and released one after another, through the X server's test extension."""
    subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(names), timeout=20, check=True)
