#!/usr/bin/python3
"""Orca as Debian installs it, with its debug log written a line at a time: Orca opens the log
block-buffered, and the test reads what it has said while it runs.

    run_orca.py ORCA-ARGUMENTS...    the same arguments as /usr/bin/orca, --debug-file among them
"""
import builtins
import runpy
import sys

LOG = sys.argv[sys.argv.index("--debug-file") + 1]
_open = builtins.open


def _open_log_by_line(file, mode="r", buffering=-1, *args, **kwargs):
    if file == LOG and "w" in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)


builtins.open = _open_log_by_line
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
