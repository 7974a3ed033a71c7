"""Runs the installed Orca with its debug log written line by line (Orca buffers it), so a
test reads what it speaks as it speaks it.

    orca_logged.py LOGFILE [orca options...]
"""
import builtins
import runpy
import sys

log_file = sys.argv[1]
real_open = builtins.open


def open_line_buffered(file, mode="r", *args, **kwargs):
    if file == log_file and "w" in mode:
        kwargs["buffering"] = 1
    return real_open(file, mode, *args, **kwargs)


builtins.open = open_line_buffered
sys.argv = ["orca"] + sys.argv[2:] + ["--debug-file", log_file]
runpy.run_path("/usr/bin/orca", run_name="__main__")
