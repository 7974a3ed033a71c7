"""Runs the installed Orca with its debug log written line by line (Orca buffers it), so a
test reads what it speaks as it speaks it. Orca looks for other Orcas of the same user with
`pgrep` and either ends them (--replace) or refuses to start; each test runs its own reader
on its own display and session bus, so this one sees no others, and tests that run side by
side never end each other's reader.

A notification's appearance reaches it late when asked (`--late MS`), as a busy reader
takes its events from its queue, and it reads the notification's name only then: what the
app says must still be there by then.

    orca_logged.py LOGFILE [--late MS] [orca options...]
"""
import builtins
import runpy
import subprocess
import sys

log_file = sys.argv[1]
options = sys.argv[2:]
late_ms = 0
if options[:1] == ["--late"]:
    late_ms = int(options[1])
    options = options[2:]
real_open = builtins.open


def open_line_buffered(file, mode="r", *args, **kwargs):
    if file == log_file and "w" in mode:
        kwargs["buffering"] = 1
    return real_open(file, mode, *args, **kwargs)


builtins.open = open_line_buffered

real_popen = subprocess.Popen


def popen_alone(args, *rest, **kwargs):
    if isinstance(args, str) and args.startswith("pgrep ") and args.endswith(" -x orca"):
        args = "true"
    return real_popen(args, *rest, **kwargs)


subprocess.Popen = popen_alone

if late_ms:
    import pyatspi
    from gi.repository import GLib
    from orca import event_manager

    real_enqueue = event_manager.EventManager._enqueue

    def enqueue_notifications_late(self, event):
        try:
            shown = event.type.startswith("object:state-changed:showing") and event.detail1 \
                and event.source.getRole() == pyatspi.ROLE_NOTIFICATION
        except Exception:
            shown = False
        if not shown:
            return real_enqueue(self, event)

        def now():
            real_enqueue(self, event)
            return False
        GLib.timeout_add(late_ms, now)

    event_manager.EventManager._enqueue = enqueue_notifications_late

sys.argv = ["orca"] + options + ["--debug-file", log_file]
runpy.run_path("/usr/bin/orca", run_name="__main__")
