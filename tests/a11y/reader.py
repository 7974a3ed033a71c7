"""A screen reader beside the app: Orca, started on the journey's private display and
D-Bus session, with its speech written to its debug file, and the keyboard of a user who
cannot see the screen (xdotool keys only, no clicks).

`Reader.heard()` gives every utterance Orca has spoken so far, in order; `Reader.hear(text)`
waits until an utterance since the last mark holds the text. `focused()` is the control
the accessibility bus reports as focused.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import journey  # noqa: E402
from journey import Atspi, Failure, log, run, wait_for  # noqa: E402,F401

# One utterance a line, its voice settings after it.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)?(?:\{|$)", re.M)


class Reader(journey.Journey):
    def __init__(self, opts):
        super().__init__(opts)
        # A screen reader is what turns the app's accessibility on, as on a user's desktop.
        self.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        self.speech_file = os.path.join(self.work, "orca-debug.out")
        self.mark_at = 0
        self.orca = None
        # How late the reader takes a notification's appearance from its queue: later than
        # a connect that is up at once takes from "Подключаемся…" to "Интернет защищён".
        self.late_ms = 2500

    def start_reader(self):
        prefs = os.path.join(self.work, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        self.orca = subprocess.Popen(
            # No speech server or braille display here: what it would speak is in its log.
            ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                              "orca_logged.py"), self.speech_file,
             "--late", str(self.late_ms), "--replace", "-u", prefs, "--disable", "speech,braille,main-window"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.orca)
        wait_for("the screen reader to start", lambda: "ATSPI registry initialized" in self._read(),
                 60, 0.3)

    def _read(self):
        try:
            with open(self.speech_file, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def heard(self):
        return [m.group(1) for m in SPOKEN.finditer(self._read())]

    def mark(self):
        """What is heard from now on counts for the next hear()."""
        self.mark_at = len(self.heard())

    def since(self):
        return self.heard()[self.mark_at:]

    def hear(self, text, timeout=20.0):
        log("hear " + text)
        try:
            wait_for('the reader to say "%s"' % text,
                     lambda: any(text in line for line in self.since()), timeout, 0.2)
        except Failure:
            raise Failure('the reader did not say "%s"; it said: %r' % (text, self.since()))

    def key(self, *keys):
        log("key " + " ".join(keys))
        run("xdotool", "key", "--delay", "60", *keys, env=self.env)
        time.sleep(0.25)

    def type_text(self, text):
        run("xdotool", "type", "--delay", "40", text, env=self.env)

    def focused(self):
        """The name and role of the control the bus reports as focused (the innermost:
        the screens around it hold the focus too)."""
        found = None
        for node in self.nodes():
            try:
                if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                    found = node.get_name(), node.get_role_name()
            except Exception:
                pass
        return found

    def expect_focus(self, name, timeout=10.0):
        log("focus on " + name)
        try:
            wait_for('the focus on "%s"' % name,
                     lambda: (self.focused() or ("",))[0] == name, timeout, 0.2)
        except Failure:
            raise Failure('the focus is on %r, not on "%s"' % (self.focused(), name))

    def focus_window(self):
        # No window manager: the pointer over the window gives it the keyboard.
        x, y, w, h = self.window_rect()
        run("xdotool", "mousemove", str(x + w // 2), str(y + 2), env=self.env)
        time.sleep(0.3)
