#!/usr/bin/python3
"""The app beside its window, on the real window of an installed tamrik.

Runs like the e2e journey (its Journey class: Xvfb, a private D-Bus session, dconf, a
keyring, the development service, real clicks), with a tray host and a notification
service of our own on the session bus (bus_stand_ins.py). With the tunnel up: the window's
close hides it (the run goes on, a notice says where it went), the tray item's tooltip and
menu follow the tunnel, a click on the item brings the window back; the engine killed
puts the user's proxy back at once and a notice names it; a second start brings the
hidden window forward and ends, one run left; the menu's switch writes and removes the
autostart entry; the menu's quit ends the run; a start for the tray stays hidden. Then,
with no tray host, the close minimises instead and says so, and Qt Widgets (which the
tray's plugin loads) stays unloaded. What the app put on the bus
is drawn to PNGs (the tray menu, the notices) beside the screenshots.
"""
import argparse
import base64
import ctypes
import json
import os
import signal
import subprocess
import sys
import time

import dbus

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import journey as e2e  # noqa: E402
from journey import Failure, log, wait_for, run  # noqa: E402

SNI = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"
OPEN = "Открыть Тамрик"
AUTOSTART = "Запускать при входе в систему"
QUIT = "Выход"
HIDDEN_TITLE = "Тамрик работает в фоне"
DROPPED_TITLE = "Защита отключилась"
MINIMIZED = "Окно свёрнуто, а не закрыто"


def close_window(display, window):
    """What a window manager sends for the caption's close button: WM_DELETE_WINDOW."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        raise Failure("cannot open the display")
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = window
    event.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


class CompanionJourney(e2e.Journey):
    def __init__(self, opts):
        super().__init__(opts)
        self.record = os.path.join(self.work, "bus.jsonl")
        self.env["QT_LOGGING_RULES"] = "tamrik.*.debug=true"
        self.bus = None
        self.stand_ins = None

    # ---- the session's tray host and notification service ----

    def start_stand_ins(self, tray=True):
        if self.stand_ins is not None:
            self.stand_ins.terminate()
            self.stand_ins.wait(5)
        if os.path.exists(self.record):
            os.remove(self.record)
        args = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                             "bus_stand_ins.py"), "--record", self.record]
        if not tray:
            args.append("--no-tray")
        self.stand_ins = subprocess.Popen(args, env=self.env)
        self.procs.append(self.stand_ins)
        wait_for("the tray host and the notification service",
                 lambda: any(r["kind"] == "ready" for r in self.records()), 15)
        self.bus = dbus.SessionBus()

    def records(self, kind=None):
        try:
            with open(self.record, encoding="utf-8") as f:
                rows = [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []
        return [r for r in rows if kind is None or r["kind"] == kind]

    def notices(self):
        return self.records("notice")

    def wait_notice(self, summary, timeout=15):
        log("wait for the notice " + summary)
        return wait_for('the notice "%s" on the bus' % summary,
                        lambda: next((n for n in self.notices() if n["summary"] == summary), None),
                        timeout)

    def item(self):
        items = self.records("item")
        if not items:
            return None
        return self.bus.get_object(items[-1]["service"], items[-1]["path"])

    def item_property(self, name):
        return dbus.Interface(self.item(), PROPS).Get(SNI, name)

    def tooltip(self):
        # (icon name, icon pixmaps, title, text)
        tip = self.item_property("ToolTip")
        return str(tip[2]) + (" " + str(tip[3]) if str(tip[3]) else "")

    def menu_object(self):
        items = self.records("item")
        return self.bus.get_object(items[-1]["service"], str(self.item_property("Menu")))

    def menu(self):
        """The menu as the app exports it: (id, label, enabled, toggle, checked, separator)."""
        _, layout = dbus.Interface(self.menu_object(), MENU).GetLayout(0, -1, [])
        out = []
        for child in layout[2]:
            cid, props = int(child[0]), child[1]
            out.append({
                "id": cid,
                "label": str(props.get("label", "")).replace("_", ""),
                "enabled": bool(props.get("enabled", True)),
                "visible": bool(props.get("visible", True)),
                "toggle": str(props.get("toggle-type", "")),
                "checked": int(props.get("toggle-state", 0)) == 1,
                "separator": str(props.get("type", "")) == "separator",
            })
        return [m for m in out if m["visible"]]

    def menu_item(self, label):
        for m in self.menu():
            if m["label"] == label:
                return m
        raise Failure("the tray menu has no %r: %s" % (label, self.menu()))

    def choose(self, label):
        log("tray menu: " + label)
        m = self.menu_item(label)
        if not m["enabled"]:
            raise Failure("the tray menu's %r is disabled" % label)
        dbus.Interface(self.menu_object(), MENU).Event(
            dbus.Int32(m["id"]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))

    def activate(self):
        log("tray item clicked")
        dbus.Interface(self.item(), SNI).Activate(dbus.Int32(0), dbus.Int32(0))

    # ---- the host window ----

    def host_window(self, pid=None):
        out = run("xdotool", "search", "--all", "--pid", str(pid or self.app.pid),
                  "--name", "^Тамрик$", env=self.env, check=False).split()
        return int(out[0]) if out else None

    def window_mapped(self):
        window = self.host_window()
        if window is None:
            return False
        info = run("xwininfo", "-id", str(window), env=self.env, check=False)
        return "Map State: IsViewable" in info

    def close_button(self):
        log("the window's close button")
        window = wait_for("the host window", self.host_window, 20)
        close_window(self.env["DISPLAY"], window)

    def tamrik_runs(self):
        product = os.path.realpath(os.path.join(self.opts.product, "tamrik"))
        count = 0
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    if os.path.realpath("/proc/%s/exe" % pid) == product:
                        count += 1
                except OSError:
                    pass
        return count

    def pictures(self, name):
        icon = self.item_property("IconPixmap")
        biggest = max(icon, key=lambda p: int(p[0]) * int(p[1])) if icon else None
        what = {
            "tooltip": self.tooltip(),
            "menu": self.menu(),
            "notices": self.notices(),
            "icon": {"width": int(biggest[0]), "height": int(biggest[1]),
                     "argb": base64.b64encode(bytes(biggest[2])).decode()} if biggest else {},
        }
        folder = os.path.join(self.opts.shots, name)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "bus.json"), "w", encoding="utf-8") as f:
            json.dump(what, f, ensure_ascii=False, indent=1)
        run(self.opts.pictures, os.path.join(folder, "bus.json"), folder, env=self.env)
        log("pictures in " + folder)

    # ---- the journey ----

    def journey(self):
        for schema, key, value in e2e.USER_VALUES:
            self.gsettings("set", schema, key, value)
        user = self.proxy_setting()
        self.start_stand_ins()

        self.start_app()
        self.find(e2e.START_TRIAL, 60)
        wait_for("the tray item", self.item, 20)
        self.shot("welcome")
        self.click(e2e.START_TRIAL)
        self.connect_and_check(press=False)
        wait_for("the tooltip to say protected",
                 lambda: e2e.PROTECTED in self.tooltip(), 10)
        labels = [m["label"] for m in self.menu() if not m["separator"]]
        if labels[:4] != [OPEN, e2e.DISCONNECT, AUTOSTART, QUIT] or \
                not labels[-1].startswith("Тамрик, сборка 47 · ядро "):
            raise Failure("the tray menu reads %s" % labels)
        if self.menu_item(labels[-1])["enabled"] or self.menu_item(AUTOSTART)["checked"]:
            raise Failure("the version line is a choice, or the start with the system is on")
        self.shot("connected")
        self.pictures("connected")

        # Closed while connected: hidden, still running, and it says where it went.
        self.close_button()
        wait_for("the window to hide", lambda: not self.window_mapped(), 10)
        time.sleep(1)
        if self.app.poll() is not None:
            raise Failure("the app ended on close while connected")
        if self.wait_notice(HIDDEN_TITLE)["body"].find("области уведомлений") < 0:
            raise Failure("the hide notice does not name the notification area")

        # The tray item brings it back; a second close hides it without a second notice.
        self.activate()
        wait_for("the window back", self.window_mapped, 10)
        self.close_button()
        wait_for("the window to hide again", lambda: not self.window_mapped(), 10)

        # The engine ends by itself while hidden: the proxy back at once, a notice says so.
        killed = time.monotonic()
        os.kill(self.engine_pid(), signal.SIGKILL)
        self.check_restored(user, "after the engine was killed while hidden")
        log("the user's proxy was back %.2f s after the engine was killed" %
            (time.monotonic() - killed))
        notice = self.wait_notice(DROPPED_TITLE)
        if "Настройки прокси возвращены" not in notice["body"]:
            raise Failure("the notice gives no reason: %r" % notice)
        wait_for("the tooltip to say off", lambda: e2e.OFF in self.tooltip(), 10)
        if self.menu_item(e2e.CONNECT)["label"] != e2e.CONNECT:
            raise Failure("the menu does not offer to connect")

        # A second start brings the hidden window forward and ends; one run stays.
        second = subprocess.run([os.path.join(self.opts.product, "tamrik")], env=self.env,
                                capture_output=True, timeout=30)
        if second.returncode != 0:
            raise Failure("the second start ended with %d: %s" % (second.returncode, second.stderr))
        wait_for("the first window forward", self.window_mapped, 10)
        if self.tamrik_runs() != 1:
            raise Failure("%d runs of tamrik" % self.tamrik_runs())
        self.shot("brought-forward")

        # The menu's switch writes the autostart entry and removes it.
        entry = os.path.join(self.home, ".config", "autostart", "tamrik.desktop")
        self.choose(AUTOSTART)
        wait_for("the autostart entry", lambda: os.path.exists(entry), 10)
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        exe = '"%s" --tray' % os.path.realpath(os.path.join(self.opts.product, "tamrik"))
        if "\nExec=%s\n" % exe not in text or "\nName=Тамрик\n" not in text:
            raise Failure("the autostart entry reads:\n" + text)
        wait_for("the switch on", lambda: self.menu_item(AUTOSTART)["checked"], 10)
        self.pictures("autostart-on")
        self.choose(AUTOSTART)
        wait_for("the autostart entry gone", lambda: not os.path.exists(entry), 10)

        # Quit from the tray ends the run as a close does.
        self.choose(QUIT)
        self.app.wait(60)
        if self.app.returncode != 0:
            raise Failure("quit from the tray ended with %d" % self.app.returncode)

        # A start for the tray: no window until the item is clicked.
        self.app = subprocess.Popen([os.path.join(self.opts.product, "tamrik"), "--tray"],
                                    env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.procs.append(self.app)
        before = len(self.records("item"))
        wait_for("the tray item of the hidden start", lambda: len(self.records("item")) > before, 30)
        time.sleep(2)
        if self.window_mapped():
            raise Failure("the start for the tray showed its window")
        self.activate()
        wait_for("the window on a click", self.window_mapped, 10)
        self.choose(QUIT)
        self.app.wait(60)

        # No tray host on this desktop: the close while connected minimises instead, and
        # says so; the notices still go out.
        self.start_stand_ins(tray=False)
        self.start_app()
        self.click(e2e.CONNECT, 60)
        self.wait_state(e2e.PROTECTED)
        self.close_button()
        if MINIMIZED not in self.wait_notice(HIDDEN_TITLE)["body"]:
            raise Failure("no word of the minimised window: %s" % self.notices())
        # Without a tray the tray's view is not made, nor Qt Widgets loaded for its plugin.
        with open("/proc/%d/maps" % self.app.pid, encoding="utf-8") as f:
            if "libQt6Widgets" in f.read():
                raise Failure("Qt Widgets loaded for a tray on a desktop without one")
        time.sleep(1)
        if self.app.poll() is not None:
            raise Failure("the app ended on close while connected, without a tray")
        self.shot("no-tray")
        self.click(e2e.DISCONNECT)
        self.wait_state(e2e.OFF)
        self.check_restored(user, "after the disconnect without a tray")
        self.close_button()
        self.app.wait(60)
        with open(self.record, encoding="utf-8") as f:
            log("bus: " + f.read())


def main():
    parser = argparse.ArgumentParser()
    for name in ("product", "devservice", "tunnel-server", "state", "shots", "work", "pictures"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--port", type=int, required=True)
    opts = parser.parse_args()
    e2e.Atspi.set_timeout(1000, 5000)
    journey = CompanionJourney(opts)
    try:
        journey.start_display()
        journey.start_keyring()
        journey.start_service()
        journey.start_origin()
        journey.start_tunnel()
        journey.journey()
    except (Failure, subprocess.TimeoutExpired, dbus.DBusException) as e:
        log("FAILED: %s" % e)
        journey.dump()
        try:
            journey.shot("failure")
        except Exception:
            pass
        return 1
    finally:
        # Whatever ends the journey, nothing it started outlives it.
        journey.close()
        log("screenshots in " + opts.shots)
    return 0


if __name__ == "__main__":
    sys.exit(main())
