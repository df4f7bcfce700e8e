#!/usr/bin/env python3
"""Measures what a viewer showing a still model costs: the processor time of the viewer (all its
threads) and of its X server over a while, as a share of one core, read from /proc.

The viewer runs on a private X server (Xvfb, 1280x1024) with fresh data, cache and
configuration folders; the measure starts once the model has had time to show.

  idle_cpu.py --viewer build/bench/apps/qor3d [--settle 15] [--seconds 10] MODEL
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time


def cpu_seconds(pid):
    """User and system time of the process and all its threads, in seconds."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--settle", type=float, default=15.0)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("model")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="qor-idle-") as home:
        read_fd, write_fd = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as answer:
            display = ":" + answer.readline().strip()
        env = dict(os.environ, DISPLAY=display, HOME=home)
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                     "XDG_RUNTIME_DIR"):
            env[name] = os.path.join(home, name.lower())
            os.makedirs(env[name], mode=0o700)
        viewer = subprocess.Popen([args.viewer, args.model], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            time.sleep(args.settle)
            if viewer.poll() is not None:
                print(f"the viewer ended early ({viewer.returncode})", file=sys.stderr)
                return 1
            start = time.monotonic()
            ours, theirs = cpu_seconds(viewer.pid), cpu_seconds(server.pid)
            time.sleep(args.seconds)
            elapsed = time.monotonic() - start
            ours = cpu_seconds(viewer.pid) - ours
            theirs = cpu_seconds(server.pid) - theirs
            print(f"viewer {100 * ours / elapsed:.1f} % of one core, X server "
                  f"{100 * theirs / elapsed:.1f} %, over {elapsed:.1f} s")
        finally:
            viewer.send_signal(signal.SIGTERM)
            try:
                viewer.wait(timeout=10)
            except subprocess.TimeoutExpired:
                viewer.kill()
            server.terminate()
            server.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
