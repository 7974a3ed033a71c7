"""Runs the installed Orca with its debug log written line by line (Orca buffers it), so a
test reads what it speaks as it speaks it. Orca looks for other Orcas of the same user with
`pgrep` and either ends them (--replace) or refuses to start; each test runs its own reader
on its own display and session bus, so this one sees no others, and tests that run side by
side never end each other's reader.

    orca_logged.py LOGFILE [orca options...]
"""
import builtins
import runpy
import subprocess
import sys

log_file = sys.argv[1]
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
sys.argv = ["orca"] + sys.argv[2:] + ["--debug-file", log_file]
runpy.run_path("/usr/bin/orca", run_name="__main__")
