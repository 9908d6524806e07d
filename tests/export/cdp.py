"""A small client of the browser's DevTools protocol over --remote-debugging-pipe (stdlib only).

Starts Debian's chromium headless in a fresh profile, talks to it over the pipe (file descriptors
3 and 4, NUL-terminated JSON), and offers what the export tests need: navigate, evaluate, wait for
an expression, click, key presses and screenshots.
"""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time


def find_chromium():
    for name in (os.environ.get("HALVIO_CHROMIUM", ""), "chromium", "chromium-browser"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class Browser:
    def __init__(self, chromium, width=1280, height=900):
        self.profile = tempfile.mkdtemp(prefix="halvio-chromium-")
        args = [
            chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + self.profile, "--remote-debugging-pipe",
            "--autoplay-policy=no-user-gesture-required", "--mute-audio",
            "--window-size=%d,%d" % (width, height), "--hide-scrollbars", "--font-render-hinting=none",
            "--force-device-scale-factor=1",
        ]
        # The browser's own sandbox refuses to start as root; users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        os.set_inheritable(to_browser_r, True)
        os.set_inheritable(from_browser_w, True)

        def arrange_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(args + ["about:blank"], pass_fds=(), preexec_fn=arrange_fds,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        self.send("Page.enable")
        self.send("Runtime.enable")

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, **params):
        self._next_id += 1
        request = {"id": self._next_id, "method": method, "params": params}
        if session:
            request["sessionId"] = session
        data = json.dumps(request).encode() + b"\0"
        while data:
            data = data[os.write(self._to_browser, data):]
        while True:
            message = self._read_message()
            if message.get("id") == self._next_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def send(self, method, **params):
        return self.call(method, session=self.session, **params)

    def navigate(self, url):
        self.events = []
        self.send("Page.navigate", url=url)
        self.wait("document.readyState === 'complete' && !!window.halvio", timeout=30)

    def eval(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait(self, expression, timeout=30):
        """Waits for the page's own state: polls the expression until it is true."""
        end = time.monotonic() + timeout
        while True:
            value = self.eval(expression)
            if value:
                return value
            if time.monotonic() > end:
                raise TimeoutError("waited %s s for %s" % (timeout, expression))
            time.sleep(0.05)

    def click(self, selector):
        box = self.eval("(function(){var e=document.querySelector(%s); if(!e) return null;"
                        "var r=e.getBoundingClientRect(); return [r.x+r.width/2, r.y+r.height/2];})()"
                        % json.dumps(selector))
        if not box:
            raise RuntimeError("nothing matches " + selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)

    def key(self, key, code=None, key_code=0):
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", type=kind, key=key, code=code or key,
                      windowsVirtualKeyCode=key_code, text=" " if key == " " and kind == "keyDown" else "")

    def screenshot(self, selector):
        """PNG bytes of the element's box."""
        r = self.eval("(function(){var r=document.querySelector(%s).getBoundingClientRect();"
                      "return [r.x, r.y, r.width, r.height];})()" % json.dumps(selector))
        shot = self.send("Page.captureScreenshot", format="png",
                         clip={"x": r[0], "y": r[1], "width": r[2], "height": r[3], "scale": 1})
        return base64.b64decode(shot["data"])
