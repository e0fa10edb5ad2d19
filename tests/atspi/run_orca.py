#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Orca as Debian installs it, for a test: its debug log written a line at a time (Orca opens it
block-buffered, and the test reads what it has said while it runs), and without the launcher's
one-Orca-per-user check, which is for a desktop: tests running at once each have an Orca of
their own, on their own display and buses.

    run_orca.py ORCA-ARGUMENTS...    the same arguments as /usr/bin/orca, --debug-file among them
"""
import builtins
import sys

LOG = sys.argv[sys.argv.index("--debug-file") + 1]
_open = builtins.open


def _open_log_by_line(file, mode="r", buffering=-1, *args, **kwargs):
    if file == LOG and "w" in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)


if __name__ == "__main__":
    # This folder is on the path first, and the launcher imports the package named orca.
    sys.path.pop(0)
    import runpy

    builtins.open = _open_log_by_line
    sys.argv[0] = "/usr/bin/orca"
    main = runpy.run_path("/usr/bin/orca", run_name="orca_launcher")["main"]
    main.__globals__["otherOrcas"] = lambda: []
    sys.exit(main())
