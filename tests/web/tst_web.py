#!/usr/bin/python3
"""The web side of mx840-log with real clients: curl, a WebSocket client,
promtool and headless Chromium over its DevTools protocol.

Usage: tst_web.py MX840_LOG MAKE_REPLAY
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import websocket  # Debian's python3-websocket

LOG, MAKE_REPLAY = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(predicate, seconds=20.0, step=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


class Run:
    """mx840-log started with --serve 0; the port it says it took."""

    def __init__(self, args, env=None, port=0):
        self.err_lines = []
        self.process = subprocess.Popen([LOG, "--serve", str(port), *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env={**os.environ, **(env or {})})
        self.out = []
        threading.Thread(target=self._read_out, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()
        said = wait_for(lambda: next((l for l in self.err_lines if "serving the reading at" in l), None))
        if not said:
            self.stop()
            raise SystemExit("mx840-log did not say where it serves: %r" % self.err_lines)
        self.port = int(re.search(r":(\d+)/", said).group(1))
        self.base = "http://127.0.0.1:%d" % self.port

    def _read_out(self):
        for line in self.process.stdout:
            self.out.append(line.decode().rstrip("\n"))

    def _read_err(self):
        for line in self.process.stderr:
            self.err_lines.append(line.decode().rstrip("\n"))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        return self.process.wait(timeout=30)


def curl(url, *extra):
    """Status and body of one request."""
    result = subprocess.run(["curl", "-s", "-m", "10", "-o", "-", "-w", "\n%{http_code}", *extra, url],
                            capture_output=True, timeout=20)
    body, _, status = result.stdout.rpartition(b"\n")
    return int(status or 0), body


def live_client(run, query="", **options):
    return websocket.create_connection("ws://127.0.0.1:%d/api/live%s" % (run.port, query), timeout=10, **options)


def requests_and_bounds(work):
    run = Run(["--simulate"])
    try:
        wait_for(lambda: json.loads(curl(run.base + "/api/reading")[1]).get("frames", 0) >= 3)
        status, body = curl(run.base + "/api/reading")
        reading = json.loads(body)
        check(status == 200 and reading["connected"] and reading["unit"] == "RPM"
              and reading["value"] == float(reading["reading"]), "/api/reading: the frame shown, connected")
        status, body = curl(run.base + "/api/rows?from=0&count=3")
        rows = json.loads(body)["rows"]
        check(status == 200 and [r["No"] for r in rows] == [1, 2, 3] and rows[0]["timestamp"],
              "/api/rows: the first rows as jsonl objects")
        status, body = curl(run.base + "/api/rows?from=99999999&count=5")
        check(status == 200 and json.loads(body)["rows"] == [], "/api/rows past the end: an empty list")
        status, body = curl(run.base + "/api/trend?columns=4")
        trend = json.loads(body)
        check(status == 200 and len(trend["columns"]) == 4 and trend["first"]["row"] == 0,
              "/api/trend: four columns from the first row")
        for bad in ["/api/rows?count=10001", "/api/rows?from=-1", "/api/rows?count=1e3", "/api/trend?columns=0",
                    "/api/trend?columns=4097", "/api/trend?columns=%00"]:
            check(curl(run.base + bad)[0] == 400, "bad number refused with 400: " + bad)
        for unknown in ["/nothing", "/api/../etc/passwd", "/..%2f..%2fetc/passwd", "/api/reading/../../x"]:
            check(curl(run.base + unknown, "--path-as-is")[0] == 404, "unknown path is 404: " + unknown)
        check(curl(run.base + "/api/reading", "-X", "POST", "-d", "x")[0] == 405, "POST refused with 405")
        # HEAD: the headers alone, so the next answer on the connection stands where it should.
        with socket.create_connection(("127.0.0.1", run.port)) as s:
            s.sendall(b"HEAD /api/stats HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                      b"GET /api/trend?columns=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            s.settimeout(10)
            received = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                received += chunk
        first, _, rest = received.partition(b"\r\n\r\n")
        second, _, body = rest.partition(b"\r\n\r\n")
        check(first.startswith(b"HTTP/1.1 200") and second.startswith(b"HTTP/1.1 200")
              and json.loads(body)["columns"] is not None, "HEAD answers headers alone; Connection: close closes")
        check(curl(run.base + "/api/reading", "-H", "X-Big: " + "a" * 100000)[0] in (0, 400, 431),
              "a 100 kB header is not answered as a request")
        check(curl(run.base + "/api/stats")[0] == 200, "still answering after a huge header")
        # A request body that never ends is cut off, and the run goes on.
        with socket.create_connection(("127.0.0.1", run.port)) as s:
            s.sendall(b"GET /api/reading HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000000\r\n\r\n")
            s.settimeout(10)
            try:
                for _ in range(100000000 // 65536):
                    s.sendall(b"x" * 65536)
                cut = False
            except OSError:
                cut = True
        check(cut, "a request of 100 MB is cut off")
        status, metrics = curl(run.base + "/metrics")
        path = os.path.join(work, "metrics.txt")
        with open(path, "wb") as f:
            f.write(metrics)
        promtool = subprocess.run(["promtool", "check", "metrics"], stdin=open(path, "rb"), capture_output=True)
        check(status == 200 and promtool.returncode == 0, "promtool accepts /metrics " + promtool.stderr.decode())
        check(b'mx840_reading{unit="RPM"}' in metrics and b"mx840_connected 1" in metrics,
              "/metrics: the reading by unit, connected")
        # One peer holds a share of the places; every peer together 64.
        def hold(peer, count):
            held = []
            for _ in range(count):
                s = socket.socket()
                s.bind((peer, 0))
                s.connect(("127.0.0.1", run.port))
                held.append(s)
            return held

        def refused_at_once(peer):
            with hold(peer, 1)[0] as s:
                s.settimeout(5)
                return s.recv(12) == b"HTTP/1.1 503"

        idle = hold("127.0.0.2", 16)
        check(wait_for(lambda: refused_at_once("127.0.0.2"), 5), "a peer past its 16 places gets 503")
        check(curl(run.base + "/api/reading")[0] == 200, "another peer is served meanwhile")
        started = time.monotonic()
        for s in idle:
            s.settimeout(15)
            try:
                s.recv(1)
            except OSError:
                pass
        check(time.monotonic() - started < 10, "connections that send no request are closed within seconds")
        held = hold("127.0.0.2", 16) + hold("127.0.0.3", 16) + hold("127.0.0.4", 16) + hold("127.0.0.5", 16)
        check(wait_for(lambda: refused_at_once("127.0.0.1"), 5), "the 65th client gets 503")
        for s in held + idle:
            s.close()
        check(wait_for(lambda: curl(run.base + "/api/reading")[0] == 200, 10), "served again once they left")
        # A slow client that never finishes its request is let go.
        with socket.create_connection(("127.0.0.1", run.port)) as s:
            s.sendall(b"GET /api/reading HTTP/1.1\r\n")
            s.settimeout(20)
            started = time.monotonic()
            try:
                closed = s.recv(100) == b""
            except OSError:
                closed = True
            check(closed and time.monotonic() - started < 10, "an unfinished request is closed after 5 s")
        check(run.process.poll() is None, "the run went on through all of it")
    finally:
        status = run.stop()
    check(status == 0, "the run ends with status 0 (%s)" % status)


def who_may_ask():
    """Another site's page may not read the feed, nor a name that only resolves here."""
    run = Run(["--simulate", "--serve-name", "meter.plant"])
    try:
        check(curl(run.base + "/api/rows?count=2", "-H", "Host: evil.example")[0] == 421,
              "a Host that is not this machine's is refused with 421")
        check(curl(run.base + "/api/reading", "-H", "Host: meter.plant:%d" % run.port)[0] == 200,
              "a name given with --serve-name is answered")
        try:
            live_client(run, origin="http://evil.example")
            refused = 0
        except websocket.WebSocketBadStatusException as e:
            refused = e.status_code
        check(refused == 403, "a live client opened by another site's page is refused with 403 (%s)" % refused)
        client = live_client(run, origin="http://127.0.0.1:%d" % run.port)
        check(json.loads(client.recv())["type"] == "hello", "the page's own origin is greeted")
        client.close()
    finally:
        run.stop()


def page_loads(work):
    """Loads of the page one after another and side by side, each opening the
    live feed and leaving it as a browser does: the program lives through
    them and serves as before."""
    run = Run(["--simulate"])

    def load(name, width, height):
        return subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--user-data-dir=" +
             os.path.join(work, "load-" + name), "--window-size=%d,%d" % (width, height),
             "--screenshot=" + os.path.join(work, name + ".png"), "--virtual-time-budget=4000", run.base + "/"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    try:
        for i in range(4):
            load("row%d" % i, 390, 844).wait(timeout=60)
        side_by_side = [load("side%d" % i, *size) for i, size in enumerate([(390, 844), (1920, 1080), (1280, 800)])]
        for browser in side_by_side:
            browser.wait(timeout=90)
        check(run.process.poll() is None, "the program lives through seven page loads")
        check(curl(run.base + "/api/reading")[0] == 200, "and answers after them")
        client = live_client(run)
        check(json.loads(client.recv())["type"] == "hello", "and greets a live client after them")
        client.close()
    finally:
        status = run.stop()
    check(status == 0, "the run ends with status 0 after the loads (%s)" % status)


def token():
    run = Run(["--simulate"], env={"MX840_SERVE_TOKEN": "s3cret-token"})
    try:
        check(curl(run.base + "/api/reading")[0] == 401, "no token: 401")
        check(curl(run.base + "/api/reading", "-H", "Authorization: Bearer wrong")[0] == 401, "wrong token: 401")
        check(curl(run.base + "/api/reading", "-H", "Authorization: Bearer s3cret-token")[0] == 200,
              "the token as a bearer: 200")
        check(curl(run.base + "/?token=s3cret-token")[0] == 200, "the page with ?token=: 200")
        check(curl(run.base + "/api/reading", "-H", "Authorization: bearer s3cret-token")[0] == 200,
              "the scheme in any case: 200")
        try:
            live_client(run, "?token=wrong")
            refused = 0
        except websocket.WebSocketBadStatusException as e:
            refused = e.status_code
        check(refused == 401, "a live client with a wrong token is refused with 401 (%s)" % refused)
        client = live_client(run, "?token=s3cret-token")
        check(json.loads(client.recv())["type"] == "hello", "a live client with the token is greeted")
        client.close()
    finally:
        run.stop()
    blank = subprocess.run([LOG, "--simulate", "--serve", "0"], capture_output=True, timeout=30,
                           env={**os.environ, "MX840_SERVE_TOKEN": "s3cret "})
    check(blank.returncode == 3 and b"blank" in blank.stderr,
          "a token ending in a blank is refused before the run starts (%d)" % blank.returncode)


def every_row_live(work):
    """A replay through a FIFO: a live client hears every row, in order, none twice,
    while a client that never reads is dropped; the rows printed are all there."""
    replay = os.path.join(work, "replay.txt")
    with open(replay, "wb") as f:
        subprocess.run([MAKE_REPLAY, "20000"], stdout=f, check=True)
    fifo = os.path.join(work, "replay.fifo")
    os.mkfifo(fifo)
    run = Run(["--replay", fifo, "--format", "jsonl"])
    heard, listening = [], threading.Event()
    client = live_client(run)

    def listen():
        listening.set()
        while True:
            try:
                message = json.loads(client.recv())
            except Exception:
                return
            if message["type"] == "row":
                heard.append(message["row"]["No"])

    threading.Thread(target=listen, daemon=True).start()
    listening.wait()
    stalled = socket.socket()
    stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    stalled.connect(("127.0.0.1", run.port))
    stalled.sendall(b"GET /api/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    time.sleep(0.5)
    with open(fifo, "wb") as writer:
        # Faster than a meter, as fast as the client that reads.
        with open(replay, "rb") as source:
            lines = source.read().splitlines(keepends=True)
        for start in range(0, len(lines), 1000):
            writer.write(b"".join(lines[start:start + 1000]))
            writer.flush()
            # The next chunk waits for the reading client to be within about
            # a chunk of the rows printed so far, however busy the machine.
            wait_for(lambda: len(heard) >= sum(line.startswith("{") for line in run.out) - 1000, 30)
        # The replay is written, the run still open: the stalled client was
        # dropped, by its unread bytes or at the latest by its second unanswered
        # ping, and the connection reset, not left to trickle out what the
        # system had taken for it.
        dropped = False
        stalled.settimeout(5)
        end = time.monotonic() + 75
        while not dropped and time.monotonic() < end:
            try:
                dropped = not stalled.recv(65536)
            except ConnectionResetError:
                dropped = True
            except socket.timeout:
                pass
        check(dropped and run.process.poll() is None, "a client that does not read is dropped, the run goes on")
    status = run.process.wait(timeout=60)
    printed = [json.loads(line)["No"] for line in run.out if line.startswith("{")]
    wait_for(lambda: len(heard) >= len(printed), 5)
    check(status == 0 and len(printed) > 1000, "the run printed its rows (%d, status %s)" % (len(printed), status))
    check(heard == printed, "the live client heard every row, in order, none twice (%d of %d)"
          % (len(heard), len(printed)))


class Chromium:
    """Headless Chromium driven over its DevTools protocol."""

    def __init__(self, work, width, height):
        self.process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--remote-debugging-port=0",
             "--user-data-dir=" + os.path.join(work, "chromium-%d" % width), "--window-size=%d,%d" % (width, height),
             "about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        line = wait_for(lambda: self._devtools_line(), 30, 0)
        if not line:
            raise SystemExit("Chromium did not start")
        target = json.loads(subprocess.run(["curl", "-s", line.replace("ws://", "http://").split("/devtools")[0]
                                            + "/json/list"], capture_output=True).stdout)
        page = next(t for t in target if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=20)
        self.next_id = 0

    def _devtools_line(self):
        line = self.process.stderr.readline().decode()
        return re.search(r"(ws://\S+)", line).group(1) if "DevTools listening" in line else None

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            answer = json.loads(self.socket.recv())
            if answer.get("id") == self.next_id:
                return answer.get("result", {})

    def evaluate(self, expression):
        return self.call("Runtime.evaluate", expression=expression, returnByValue=True)["result"].get("value")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=20)


def page_in_a_browser(work):
    run = Run(["--simulate", "--alarm-above", "2"])
    try:
        browser = Chromium(work, 390, 844)
        try:
            # A phone's screen (the window itself cannot be made that narrow).
            browser.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=3,
                         mobile=True)
            browser.call("Page.navigate", url=run.base + "/")
            shown = wait_for(lambda: (browser.evaluate("document.getElementById('reading').textContent") or "")
                             .endswith("RPM") or None, 20)
            check(bool(shown), "the page shows the reading as text")
            # The page's digits follow the frames: equal to what the API says, live.
            first = browser.evaluate("document.getElementById('digits').textContent")
            changed = wait_for(lambda: browser.evaluate("document.getElementById('digits').textContent") != first,
                               10)
            check(bool(changed), "the digits change as frames come")
            same = wait_for(lambda: json.loads(curl(run.base + "/api/reading")[1])["display"] ==
                            browser.evaluate("document.getElementById('digits').textContent"), 10, 0.02)
            check(bool(same), "the page's digits are the frame's")
            alarm = wait_for(lambda: "ALARM" in browser.evaluate("document.getElementById('alarm').textContent"), 30)
            check(bool(alarm) and browser.evaluate("document.getElementById('alarm').className") == "above",
                  "the alarm shows in words when the reading passes 2 RPM")
            check(wait_for(lambda: browser.evaluate("document.getElementById('span').textContent")
                           .endswith("rows"), 10), "the trend says its rows")
            wide = browser.evaluate("document.documentElement.scrollWidth")
            browser.call("Page.captureScreenshot")  # laid out and painted at that width
            check(wide is not None and wide <= 390, "no sideways scrolling at 390 px (%s)" % wide)
            run.stop()
            check(wait_for(lambda: "Not connected" in browser.evaluate(
                "document.getElementById('link').textContent"), 10), "the page says the program went")
            # The program back on the same port: the page finds it by itself.
            run = Run(["--simulate"], port=run.port)
            check(wait_for(lambda: browser.evaluate("document.getElementById('link').textContent")
                           == "Meter connected", 20), "the page reconnects when the program is back")
        finally:
            browser.close()
    finally:
        run.stop()


# The worst contrast on the page: each element with text of its own, its colour (faded by its
# own and its ancestors' opacity) over the backgrounds behind it, down to the first opaque one.
WORST_CONTRAST = r"""(() => {
  const parse = (s) => {
    const m = /rgba?\(([^)]*)\)/.exec(s);
    if (!m) return null;
    const p = m[1].split(/[\s,\/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const over = (top, under) => [0, 1, 2].map((i) => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
  const lum = (c) => c.slice(0, 3).map((v) => v / 255)
    .map((v) => v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)
    .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
  let worst = {ratio: 99, text: ""};
  for (const el of document.body.querySelectorAll("*")) {
    const text = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.data).join("").trim();
    const style = getComputedStyle(el);
    if (!text || !el.getClientRects().length || style.visibility !== "visible") continue;
    const layers = [];
    let alpha = 1;
    for (let e = el; e; e = e.parentElement) {
      const back = parse(getComputedStyle(e).backgroundColor);
      if (back && back[3] > 0) { layers.push(back); if (back[3] === 1) break; }
      alpha *= Number(getComputedStyle(e).opacity);
    }
    const back = layers.reduceRight((under, c) => over(c, under), [255, 255, 255, 1]);
    const color = parse(style.color) || [0, 0, 0, 0]; // a colour not understood counts as unseen
    const [a, b] = [lum(over([...color.slice(0, 3), color[3] * alpha], back)), lum(back)];
    const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    if (ratio < worst.ratio) worst = {ratio: Math.round(ratio * 100) / 100, text: text.slice(0, 40)};
  }
  return worst;
})()"""


def page_on_a_wall(work):
    """The page on a landscape screen across a room: the number a third of its height with no
    scrolling; every text readable in every state; the alarm with its start and extreme; the
    limits in the trend's range; a reading that stopped shown as old, its alarm as unknown."""
    browser = Chromium(work, 1920, 1080)
    run = Run(["--simulate"])

    def text(id):
        return browser.evaluate("document.getElementById('%s').textContent" % id) or ""

    def contrast(state):
        worst = browser.evaluate(WORST_CONTRAST)
        check(worst["ratio"] >= 4.5, "every text at 4.5:1 or more, %s (worst %s)" % (state, worst))

    try:
        browser.call("Emulation.setDeviceMetricsOverride", width=1920, height=1080, deviceScaleFactor=1, mobile=False)
        browser.call("Page.navigate", url=run.base + "/")
        check(wait_for(lambda: text("link") == "Meter connected", 20), "the page connects on a wall screen")
        contrast("without limits")
        for width, height, scale in [(1920, 1080, 1), (1920, 1080, 2), (1280, 800, 1)]:
            browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale,
                         mobile=False)
            browser.call("Page.captureScreenshot")  # laid out and painted at that size
            sizes = browser.evaluate("""(() => {
              const digits = document.getElementById("digits"), size = (id) =>
                parseFloat(getComputedStyle(document.getElementById(id)).fontSize);
              return {digits: digits.getBoundingClientRect().height, clipped: digits.scrollWidth > digits.clientWidth,
                      words: Math.min(size("alarm"), size("link")), page: document.documentElement.scrollHeight,
                      view: innerHeight};
            })()""")
            check(sizes["digits"] >= sizes["view"] / 3 and not sizes["clipped"] and sizes["page"] <= sizes["view"]
                  and sizes["words"] >= sizes["view"] / 30,
                  "%dx%d at %d: the number a third of the height, the alarm and link words large, no scrolling (%s)"
                  % (width * scale, height * scale, scale, sizes))
        browser.call("Emulation.setDeviceMetricsOverride", width=1920, height=1080, deviceScaleFactor=1, mobile=False)
        run.stop()
        run = Run(["--simulate", "--alarm-above", "50", "--alarm-below", "0.1"])
        browser.call("Page.navigate", url=run.base + "/")
        cue = wait_for(lambda: re.search(r"ALARM ▲ above 50 RPM since (\d\d:\d\d:\d\d), max ([\d.]+)", text("alarm")),
                       40)
        check(bool(cue) and float(cue.group(2)) > 50,
              "the alarm says since when and the highest reading since (%s)" % text("alarm"))
        view = wait_for(lambda: browser.evaluate("window.trendView && window.trendView.marks ? window.trendView : null"),
                        20) or {}
        check(view.get("min", 1) <= 0.1 and view.get("max", 0) > 50 and 0.1 in view.get("limits", [])
              and len(view.get("ticks", [])) >= 2
              and all(re.fullmatch(r"\d\d:\d\d:\d\d", t) for t in view.get("ticks", [])),
              "the trend spans its limits, marks the alarm and has a time axis (%s)" % view)
        contrast("during an alarm")
        live_colour = browser.evaluate("getComputedStyle(document.getElementById('digits')).color")
        run.stop()
        old = wait_for(lambda: browser.evaluate(
            "getComputedStyle(document.getElementById('digits')).color") != live_colour
            and "no reading since" in browser.evaluate("document.body.innerText"), 10)
        alarm = text("alarm")
        check(bool(old) and "ALARM" not in alarm and "unknown" in alarm,
              "a reading that stopped is dimmed, says since when, its alarm unknown (%s)" % alarm)
        contrast("once the reading stopped")
    finally:
        browser.close()
        run.stop()


def main():
    work = tempfile.mkdtemp()
    try:
        requests_and_bounds(work)
        token()
        who_may_ask()
        every_row_live(work)
        if shutil.which("chromium"):
            page_loads(work)
            page_in_a_browser(work)
            page_on_a_wall(work)
        else:
            check(False, "chromium is installed")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
