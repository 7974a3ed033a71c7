#!/usr/bin/python3
"""The user's journey on the real window of an installed tamrik, with real clicks.

Runs inside a private D-Bus session (dbus-run-session) on its own Xvfb display, with
GNOME's settings store (dconf) in a throw-away home, against tools/devservice, a local
tunnel server standing for the service's (tests/support/tunnel_server.py: the real engine
serving VLESS over REALITY, whose address and keys the service's configurations carry) and
a local origin: free trial; connect (the button says "Интернет защищён", gsettings names the
engine's port, a request through it reaches the origin across the encrypted tunnel: the
tunnel server's access log shows it); the log screen shows the
engine's lines; disconnect (the user's own gsettings values back exactly, the saved file
gone); sign-out. Then the faults: the app killed with SIGKILL while connected and started
again (the engine adopted, still serving, and a disconnect restores), and the engine
killed while connected (the user's proxy back at once, the button "Выключено"), and a
configuration the engine refuses (the reason in Russian under the button, the engine's own
words on the log screen only).

Controls are found by their accessible names on the accessibility bus and clicked at
their place on the screen with xdotool. A screenshot of each step goes to --shots.
"""
import argparse
import http.server
import json
import os
import shutil
import select
import signal
import socket
import subprocess
import sys
import threading
import ssl
import time
import urllib.request

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

START_TRIAL = "Начать — 7 дней бесплатно"
CONNECT = "Включить защиту"
DISCONNECT = "Выключить защиту"
PROTECTED = "Интернет защищён"
OFF = "Выключено"
LOG_ROW = "Журнал подключения"
LOGOUT_ROW = "Выйти"
BACK = "Назад"
STARTED = time.monotonic()
ORIGIN_BODY = b"the origin behind the tunnel\n"
REFUSED = "Ядро не запустилось: ядро не приняло настройки подключения"

# The user's own proxy setting before the app ever ran: a proxy of their company,
# switched off, with their own exceptions.
USER_VALUES = [
    ("org.gnome.system.proxy", "mode", "'none'"),
    ("org.gnome.system.proxy.http", "host", "'proxy.corp.example'"),
    ("org.gnome.system.proxy.http", "port", "3128"),
    ("org.gnome.system.proxy", "ignore-hosts", "['localhost', '*.corp.example']"),
]


class Failure(Exception):
    pass


def log(text):
    print("journey: %6.1f %s" % (time.monotonic() - STARTED, text), flush=True)


def wait_for(what, check, timeout=30.0, every=0.1):
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(every)


def run(*args, env=None, check=True):
    r = subprocess.run(args, env=env, capture_output=True, text=True, timeout=60)
    if check and r.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Journey:
    def __init__(self, opts):
        self.opts = opts
        self.work = opts.work
        shutil.rmtree(self.work, ignore_errors=True)
        shutil.rmtree(opts.shots, ignore_errors=True)
        shutil.rmtree(opts.state, ignore_errors=True)
        os.makedirs(opts.shots)
        os.makedirs(opts.state)
        self.home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(self.home)
        os.makedirs(runtime, mode=0o700)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "GSETTINGS_BACKEND": "dconf",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "NO_AT_BRIDGE": "0",
        })
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy",
                     "NO_PROXY", "QT_ACCESSIBILITY"):
            self.env.pop(name, None)
        # The at-spi bus and dconf are started by the session bus, which is older than
        # this home: tell them where it is.
        os.environ.update({k: self.env[k] for k in (
            "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR")})
        run("dbus-update-activation-environment", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
            "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", env=self.env, check=False)
        self.procs = []
        self.app = None
        self.button = None
        self.step = 0

    # ---- the machine around the app ----

    def start_display(self):
        # A display number of this build's own range, so journeys of other build folders
        # and other suites' virtual displays stay out of its way.
        first = 300 + self.opts.port % 500
        for number in range(first, first + 40):
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            # Xvfb writes its display number to the pipe once it serves clients (a socket
            # file alone can be there before it does), and keeps its state when the last
            # client goes (no reset between the accessibility bus's visit and the app's).
            ready_read, ready_write = os.pipe()
            xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset", "-displayfd", str(ready_write)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    pass_fds=(ready_write,))
            os.close(ready_write)
            said = b""
            deadline = time.monotonic() + 10
            with os.fdopen(ready_read, "rb", buffering=0) as ready:
                while not said.endswith(b"\n") and time.monotonic() < deadline:
                    if not select.select([ready], [], [], max(0, deadline - time.monotonic()))[0]:
                        break
                    chunk = ready.read(64)
                    if not chunk:
                        break  # it ended: the display is taken
                    said += chunk
            if xvfb.poll() is None and said.strip() == b"%d" % number:
                self.procs.append(xvfb)
                break
            xvfb.kill()
            xvfb.wait()
        else:
            raise Failure("no free display for Xvfb")
        self.env["DISPLAY"] = ":%d" % number
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        run("dbus-update-activation-environment", "DISPLAY", env=self.env, check=False)
        log("display " + self.env["DISPLAY"])

    def start_keyring(self):
        # The sign-in goes to the Secret Service: an unlocked keyring of this home.
        keyring = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                                 input="journey\n", capture_output=True, text=True,
                                 env=self.env, timeout=30)
        for line in keyring.stdout.splitlines():
            if "=" in line:
                k, v = line.split("=", 1)
                self.env[k] = v

    def start_service(self):
        service = subprocess.Popen([self.opts.devservice, "--state", self.opts.state,
                                    "--port", str(self.opts.port)], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(service)

        def up():
            if not os.path.exists(os.path.join(self.opts.state, "ca.pem")):
                return False
            try:
                socket.create_connection(("127.0.0.1", self.opts.port), timeout=1).close()
                return True
            except OSError:
                return False
        wait_for("the development service", up, 60)

    def start_tunnel(self):
        # Before the first connect: the service issues configurations that reach it.
        self.tunnel_dir = os.path.join(self.work, "tunnel")
        shutil.rmtree(self.tunnel_dir, ignore_errors=True)
        server = subprocess.Popen(
            [sys.executable, self.opts.tunnel_server, "--xray",
             os.path.join(self.opts.product, "xray"), "--dir", self.tunnel_dir,
             "--service-state", self.opts.state], stdout=subprocess.PIPE, text=True)
        self.procs.append(server)
        line = server.stdout.readline()
        if not line.startswith("ready "):
            raise Failure("the tunnel server did not come up: %r" % line)
        log("tunnel server on 127.0.0.1:%s" % line.split()[1])

    def tunnel_lines(self):
        """The tunnel server's access-log lines for requests to the origin."""
        target = "accepted tcp:127.0.0.1:%d [tunnel-in >> out] email: user@tunnel" % (
            self.origin.server_address[1])
        try:
            with open(os.path.join(self.tunnel_dir, "access.log")) as f:
                return [line.rstrip("\n") for line in f if target in line]
        except FileNotFoundError:
            return []

    def through_tunnel(self, port):
        """A request through the engine's port that crossed the tunnel server."""
        before = len(self.tunnel_lines())
        body = self.through_proxy(port)
        wait_for("the tunnel server's log line of the request",
                 lambda: len(self.tunnel_lines()) > before, 10)
        log("tunnel server: " + self.tunnel_lines()[-1])
        return body

    def control_accounts(self, change):
        """POST /dev/<token> to every account of the service: puts them into a state."""
        with open(os.path.join(self.opts.state, "state.json")) as f:
            tokens = list(json.load(f)["accounts"])
        context = ssl.create_default_context(cafile=os.path.join(self.opts.state, "ca.pem"))
        for token in tokens:
            request = urllib.request.Request(
                "https://127.0.0.1:%d/dev/%s" % (self.opts.port, token),
                data=json.dumps(change).encode(), method="POST",
                headers={"Content-Type": "application/json"})
            with urllib.request.urlopen(request, context=context, timeout=10) as reply:
                reply.read()

    def start_origin(self):
        class Origin(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Length", str(len(ORIGIN_BODY)))
                self.end_headers()
                self.wfile.write(ORIGIN_BODY)

            def log_message(self, *args):
                pass
        self.origin = http.server.ThreadingHTTPServer(("127.0.0.1", free_port()), Origin)
        threading.Thread(target=self.origin.serve_forever, daemon=True).start()

    def gsettings(self, *args):
        return run("gsettings", *args, env=self.env)

    def proxy_setting(self):
        return self.gsettings("list-recursively", "org.gnome.system.proxy")

    def proxy_value(self, schema, key):
        return self.gsettings("get", schema, key).strip()

    def support(self, name):
        return os.path.join(self.home, ".local", "share", "Tamrik", "Tamrik", name)

    def through_proxy(self, port):
        opener = urllib.request.build_opener(
            urllib.request.ProxyHandler({"http": "http://127.0.0.1:%d" % port}))
        url = "http://127.0.0.1:%d/" % self.origin.server_address[1]
        with opener.open(url, timeout=10) as reply:
            return reply.read()

    # ---- the app and its window ----

    def start_app(self):
        out = open(os.path.join(self.work, "app-%d.log" % len(self.procs)), "w")
        self.app = subprocess.Popen([os.path.join(self.opts.product, "tamrik")], env=self.env,
                                    stdout=out, stderr=subprocess.STDOUT)
        self.procs.append(self.app)

    def app_node(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            a = desktop.get_child_at_index(i)
            try:
                if a is not None and a.get_name() == "tamrik" and a.get_process_id() == self.app.pid:
                    return a
            except gi.repository.GLib.Error:
                pass
        return None

    def nodes(self):
        found = []

        def walk(node, depth):
            if node is None or depth > 60:
                return
            try:
                found.append(node)
                for i in range(node.get_child_count()):
                    walk(node.get_child_at_index(i), depth + 1)
            except gi.repository.GLib.Error:
                pass
        walk(self.app_node(), 0)
        return found

    def find(self, name, timeout=30.0):
        log("find " + name)
        def look():
            # One that shows, else one out of the view that a scroll brings in.
            hidden = None
            for node in self.nodes():
                try:
                    if node.get_name() != name:
                        continue
                    x, y, w, h = self.extents(node)
                    if w <= 0 or h <= 0:
                        continue
                    if node.get_state_set().contains(Atspi.StateType.SHOWING):
                        return node
                    hidden = hidden or node
                except gi.repository.GLib.Error:
                    pass
            return hidden
        return wait_for('"%s" on the screen' % name, look, timeout)

    def extents(self, node):
        e = node.get_extents(Atspi.CoordType.SCREEN)
        return e.x, e.y, e.width, e.height

    def settled(self, node):
        """Its place once a scroll has come to rest (the list glides on a little)."""
        last = self.extents(node)
        for _ in range(40):
            time.sleep(0.1)
            now = self.extents(node)
            if now == last:
                return now
            last = now
        return last

    def window_rect(self):
        window = self.app_node().get_child_at_index(0)
        return self.extents(window)

    def click(self, name, timeout=30.0):
        log("click " + name)
        node = self.find(name, timeout)
        x, y, w, h = self.extents(node)
        wx, wy, ww, wh = self.window_rect()
        # What lies beyond the window's edge is scrolled into view first, until it is in
        # or the list moves no further.
        for _ in range(30):
            if wy <= y and y + h <= wy + wh:
                break
            run("xdotool", "mousemove", str(wx + ww // 2), str(wy + wh // 2),
                "click", "--repeat", "3", "--delay", "30", "4" if y < wy else "5", env=self.env)
            before = y
            x, y, w, h = self.settled(node)
            if y == before:
                break
        log("click at %d,%d" % (x + w // 2, y + h // 2))
        # (No --sync: it waits for a motion that never comes when the pointer is there.)
        run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1",
            env=self.env)

    def button_state(self):
        # The button is looked up once per screen; its state is then read from it alone.
        try:
            if self.button is not None and self.button.get_name() in (CONNECT, DISCONNECT):
                return self.button.get_description()
        except gi.repository.GLib.Error:
            pass
        self.button = None
        for node in self.nodes():
            try:
                if node.get_name() in (CONNECT, DISCONNECT):
                    self.button = node
                    return node.get_description()
            except gi.repository.GLib.Error:
                pass
        return None

    def wait_state(self, state, timeout=40.0):
        log("wait for " + state)
        wait_for('the button to say "%s"' % state, lambda: self.button_state() == state,
                 timeout, 0.2)

    def texts(self):
        out = []
        for node in self.nodes():
            try:
                if node.get_role_name() in ("text", "paragraph", "entry", "label"):
                    out.append(node.get_name() or "")
                    out.append(Atspi.Text.get_text(node, 0, -1) or "")
            except gi.repository.GLib.Error:
                pass
        return "\n".join(out)

    def shot(self, name):
        self.step += 1
        time.sleep(0.4)  # let the last frame reach the screen
        path = os.path.join(self.opts.shots, "%02d-%s.png" % (self.step, name))
        run("import", "-display", self.env["DISPLAY"], "-window", "root", "-crop",
            "%dx%d+%d+%d" % (lambda r: (r[2], r[3], r[0], r[1]))(self.window_rect()), path,
            env=self.env)
        log("screenshot " + path)

    def engine_pid(self):
        with open(self.support("core.pid")) as f:
            return int(f.read().strip())

    def engine_port(self):
        with open(self.support("config.json")) as f:
            return json.load(f)["inbounds"][-1]["port"]

    # ---- the journey ----

    def connect_and_check(self, press=True):
        if press:
            self.click(CONNECT)
        self.wait_state(PROTECTED)
        port = self.engine_port()
        setting = self.proxy_setting()
        for expected in ("org.gnome.system.proxy mode 'manual'",
                         "org.gnome.system.proxy.http host '127.0.0.1'",
                         "org.gnome.system.proxy.http port %d" % port,
                         "org.gnome.system.proxy.https port %d" % port):
            if expected not in setting:
                raise Failure("after connect gsettings lacks %r:\n%s" % (expected, setting))
        if self.through_tunnel(port) != ORIGIN_BODY:
            raise Failure("the request through the engine did not reach the origin")
        if not os.path.exists(self.support("proxy-prev.json")):
            raise Failure("no saved proxy-prev.json while connected")
        return port

    def check_restored(self, user, when):
        try:
            wait_for("the user's proxy setting back " + when,
                     lambda: self.proxy_setting() == user, 10)
            # Deleted right after the values are read back.
            wait_for("proxy-prev.json to go",
                     lambda: not os.path.exists(self.support("proxy-prev.json")), 5)
        except Failure as e:
            raise Failure("%s: gsettings now:\n%s" % (e, self.proxy_setting()))

    def journey(self):
        for schema, key, value in USER_VALUES:
            self.gsettings("set", schema, key, value)
        user = self.proxy_setting()

        self.start_app()
        self.find(START_TRIAL, 60)
        self.shot("welcome")
        # The trial connects at once.
        self.click(START_TRIAL)
        self.connect_and_check(press=False)
        self.shot("connected")

        self.click(LOG_ROW)
        wait_for("the engine's lines on the log screen", lambda: "Xray" in self.texts(), 15)
        self.shot("log")
        self.click(BACK)

        self.click(DISCONNECT)
        self.wait_state(OFF)
        self.check_restored(user, "after disconnect")
        self.shot("disconnected")

        self.click(LOGOUT_ROW)
        self.find(START_TRIAL, 30)
        self.shot("signed-out")

        # The app killed while connected: the engine lives on, the next start adopts it.
        self.click(START_TRIAL)
        port = self.connect_and_check(press=False)
        engine = self.engine_pid()
        self.app.send_signal(signal.SIGKILL)
        self.app.wait(10)
        time.sleep(1)
        if self.through_tunnel(port) != ORIGIN_BODY:
            raise Failure("the engine stopped serving once its app was killed")
        self.start_app()
        self.wait_state(PROTECTED, 60)
        self.shot("adopted")
        if self.engine_pid() != engine or self.through_tunnel(port) != ORIGIN_BODY:
            raise Failure("the adopted engine is not the one left running")
        self.click(DISCONNECT)
        self.wait_state(OFF)
        self.check_restored(user, "after the adopted engine's stop")
        wait_for("the adopted engine to end", lambda: not os.path.exists("/proc/%d" % engine), 10)
        self.shot("adopted-stopped")

        # The engine killed while connected: the proxy goes back at once.
        self.connect_and_check()
        os.kill(self.engine_pid(), signal.SIGKILL)
        self.check_restored(user, "after the engine was killed")
        self.wait_state(OFF, 10)
        self.shot("engine-killed")

        # A configuration the engine refuses: the connect ends at once with the reason in
        # Russian; the engine's own words are on the log screen, not in the user's text.
        self.control_accounts({"refused_config": True})
        self.click(CONNECT)
        wait_for("the refusal's reason under the button",
                 lambda: REFUSED in self.texts(), 20)
        if "tamrik-unknown" in self.texts():
            raise Failure("the engine's own words reached the home screen: %r" % self.texts())
        self.wait_state(OFF, 10)
        self.shot("refused")
        self.click(LOG_ROW)
        wait_for("the engine's refusal on the log screen",
                 lambda: "unknown config id: tamrik-unknown" in self.texts(), 15)
        self.shot("refused-log")
        self.click(BACK)
        self.control_accounts({"refused_config": False})

    def dump(self):
        """What the accessibility bus shows of the app, for the failure's log."""
        desktop = Atspi.get_desktop(0)
        log("applications: %s" % [desktop.get_child_at_index(i).get_name()
                                  for i in range(desktop.get_child_count())])
        for node in self.nodes():
            try:
                log("  %s %r %r %s" % (node.get_role_name(), node.get_name(),
                                       node.get_description(), self.extents(node)))
            except gi.repository.GLib.Error:
                pass

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        try:
            os.kill(self.engine_pid(), signal.SIGKILL)
        except (OSError, ValueError):
            pass
        try:
            os.remove(os.path.join(self.opts.state, "tunnel.json"))
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    for name in ("product", "devservice", "tunnel-server", "state", "shots", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--port", type=int, required=True)
    opts = parser.parse_args()
    # A call on an object that has just gone away must not stall the walk for long.
    Atspi.set_timeout(1000, 5000)
    journey = Journey(opts)
    try:
        journey.start_display()
        journey.start_keyring()
        journey.start_service()
        journey.start_origin()
        journey.start_tunnel()
        journey.journey()
    except Failure as e:
        log("FAILED: %s" % e)
        journey.dump()
        try:
            journey.shot("failure")
        except Exception:
            pass
        journey.close()
        log("screenshots in " + opts.shots)
        return 1
    journey.close()
    log("screenshots in " + opts.shots)
    return 0


if __name__ == "__main__":
    sys.exit(main())
