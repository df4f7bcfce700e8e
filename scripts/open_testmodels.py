#!/usr/bin/env python3
"""Opens model files in the viewer, one viewer at a time, and checks what a user would see.

Each file gets a fresh viewer with its own data, cache and configuration folders under a
temporary folder, on one private X server (Xvfb, whose screen is read from its frame buffer
file). For each file the viewer must, within the time limit, either show the scene or say why
it cannot (a message in its log), and it must not crash:

  shown    the scene is shown and has foreground pixels inside the view;
  blank    the scene is shown, holds nothing visible, and the viewer said so;
  message  the viewer said why it shows nothing and went back to its welcome screen.

Anything else fails: a crash, no scene and no message in time, a scene without pixels that
the viewer did not mention, a message that leaves the progress screen up, or a file written
under the model's folder. Prints one line per file and the counts per folder.

  open_testmodels.py --viewer build/test/apps/qor3d [--models DIR] [--folders F ...]
                     [--files REL ...] [--timeout 60] [--shots DIR]
"""

import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

DEFAULT_MODELS = "/usr/share/assimp/models"
DEFAULT_FOLDERS = ["FBX", "Collada", "3DS", "OBJ", "DXF", "LWO", "LWS", "glTF2", "BLEND", "invalid"]
# Files that only make sense with others (textures, material libraries, buffers) are not models.
NOT_MODELS = {
    ".png", ".jpg", ".jpeg", ".bmp", ".tga", ".dds", ".gif", ".tif", ".tiff", ".hdr", ".mtl",
    ".bin", ".txt", ".md", ".xml", ".pdf", ".html", ".htm", ".psd", ".exr", ".ktx", ".ktx2",
    ".zip", ".sh", ".py", ".rtf", ".xcf", ".svg", ".json", ".mat", ".hmp_", ".tga_",
}
SCREEN = (1280, 1024)
TITLE = "QORViewer"
# What the viewer writes to its log when it tells the user something (a message box).
MESSAGE_LINE = re.compile(r"^(?:Time = [0-9.]+ )?(QORViewer|QOR 3D): (.*)$")
NO_GEOMETRY = "No valid geometries were found"


def list_models(root, folders, files):
    chosen = []
    for rel in files:
        chosen.append(os.path.join(root, rel))
    for folder in folders:
        for base, dirs, names in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(names):
                extension = os.path.splitext(name)[1].lower()
                if extension in NOT_MODELS:
                    continue
                chosen.append(os.path.join(base, name))
    seen = set()
    unique = []
    for path in chosen:
        if path not in seen:
            seen.add(path)
            unique.append(path)
    return unique


def folder_state(folder):
    state = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            try:
                info = os.stat(path)
            except OSError:
                continue
            state[path] = (info.st_size, info.st_mtime_ns)
    return state


# ---- The X server and its frame buffer -------------------------------------------------------


class Screen:
    def __init__(self, folder):
        self.fbdir = os.path.join(folder, "fb")
        os.makedirs(self.fbdir)
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN,
             "-fbdir", self.fbdir, "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()

    def grab(self):
        """The screen as (width, height, rgb bytes)."""
        with open(os.path.join(self.fbdir, "Xvfb_screen0"), "rb") as f:
            data = f.read()
        fields = struct.unpack(">25I", data[:100])
        header_size, width, height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        colours = fields[19]
        start = header_size + colours * 12
        if bits_per_pixel != 32:
            raise RuntimeError("unexpected frame buffer depth %d" % bits_per_pixel)
        rgb = bytearray(width * height * 3)
        for y in range(height):
            row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * 4]
            if byte_order == 0:  # B G R X
                rgb[y * width * 3 + 0:(y + 1) * width * 3:3] = row[2::4]
                rgb[y * width * 3 + 1:(y + 1) * width * 3:3] = row[1::4]
                rgb[y * width * 3 + 2:(y + 1) * width * 3:3] = row[0::4]
            else:  # X R G B
                rgb[y * width * 3 + 0:(y + 1) * width * 3:3] = row[1::4]
                rgb[y * width * 3 + 1:(y + 1) * width * 3:3] = row[2::4]
                rgb[y * width * 3 + 2:(y + 1) * width * 3:3] = row[3::4]
        return width, height, bytes(rgb)

    def windows(self):
        """The named top-level windows as (title, x, y, width, height)."""
        try:
            text = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True,
                                  text=True, env=dict(os.environ, DISPLAY=self.display),
                                  timeout=10).stdout
        except subprocess.TimeoutExpired:
            return []
        found = []
        for line in text.splitlines():
            match = re.match(r'\s*0x[0-9a-f]+ "(.*)": .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+'
                             r'\+(-?\d+)\+(-?\d+)', line)
            if match:
                title = match.group(1)
                w, h = int(match.group(2)), int(match.group(3))
                x, y = int(match.group(6)), int(match.group(7))
                found.append((title, x, y, w, h))
        return found


def crop(image, rect):
    width, height, rgb = image
    x, y, w, h = rect
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(width, x + w), min(height, y + h)
    rows = [rgb[(r * width + x0) * 3:(r * width + x1) * 3] for r in range(y0, y1)]
    return x1 - x0, y1 - y0, b"".join(rows)


def write_png(path, image):
    width, height, rgb = image
    raw = b"".join(b"\x00" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def view_rect(window):
    """The part of the viewer's window that its 3D view covers, below the menu bar and the
    view's own bar and above the status line at its bottom, inside the window's edges."""
    _, x, y, w, h = window
    return (x + 8, y + 64, w - 16, h - 104)


def foreground(image):
    """The share of pixels that differ from the most common colour (the view's background)
    and from the grid lines' greys, so that an empty view with its grids counts as empty."""
    width, height, rgb = image
    if width <= 0 or height <= 0:
        return 0.0
    counts = {}
    for i in range(0, len(rgb), 3 * 7):
        key = rgb[i:i + 3]
        counts[key] = counts.get(key, 0) + 1
    background = max(counts, key=counts.get)
    br, bg, bb = background
    different = 0
    samples = 0
    for i in range(0, len(rgb), 3 * 3):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        samples += 1
        if abs(r - br) + abs(g - bg) + abs(b - bb) <= 24:
            continue
        # The grids are drawn in greys a little apart from the background.
        if abs(r - g) <= 6 and abs(g - b) <= 6 and abs(r - br) + abs(g - bg) + abs(b - bb) <= 90:
            continue
        different += 1
    return different / max(1, samples)


def difference(a, b):
    """The share of pixels of two images of one size that differ clearly."""
    if a[0] != b[0] or a[1] != b[1]:
        return 1.0
    rgb_a, rgb_b = a[2], b[2]
    different = 0
    samples = 0
    for i in range(0, len(rgb_a), 3 * 3):
        samples += 1
        if (abs(rgb_a[i] - rgb_b[i]) + abs(rgb_a[i + 1] - rgb_b[i + 1]) +
                abs(rgb_a[i + 2] - rgb_b[i + 2])) > 48:
            different += 1
    return different / max(1, samples)


# ---- One viewer ------------------------------------------------------------------------------


class Viewer:
    def __init__(self, program, screen, path, work):
        self.work = work
        home = os.path.join(work, "home")
        for name in ("data", "cache", "config", "home", "runtime"):
            os.makedirs(os.path.join(work, name), mode=0o700, exist_ok=True)
        env = dict(os.environ)
        env.update({
            "DISPLAY": screen.display,
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(work, "data"),
            "XDG_CACHE_HOME": os.path.join(work, "cache"),
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            # The one-instance lock of each viewer is its own.
            "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
            # Message boxes go to the log instead of waiting for a click.
            "QOR_NONINTERACTIVE": "1",
        })
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        arguments = [program] + ([path] if path else [])
        self.output = open(os.path.join(work, "output.txt"), "wb")
        self.process = subprocess.Popen(arguments, cwd=work, env=env, stdout=self.output,
                                        stderr=subprocess.STDOUT)

    def log(self):
        texts = []
        for base, _, names in os.walk(self.work):
            if os.path.basename(base) == "fb":
                continue
            for name in names:
                if name.endswith("Log.txt"):
                    try:
                        with open(os.path.join(base, name), "r", errors="replace") as f:
                            texts.append(f.read())
                    except OSError:
                        pass
        return "\n".join(texts)

    def messages(self):
        """What the viewer told the user, each message with its further lines."""
        found = []
        inside = False
        for line in self.log().splitlines():
            match = MESSAGE_LINE.match(line)
            if match:
                found.append(match.group(2))
                inside = True
            elif inside and not line.startswith("Time = "):
                found[-1] += "\n" + line
            else:
                inside = False
        return found

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()


def viewer_window(screen):
    for window in screen.windows():
        if window[0] == TITLE or window[0].startswith(TITLE + ": "):
            return window
    return None


def settle(screen, window, limit=3.0):
    """The view once two grabs a moment apart agree (the view has drawn its frames)."""
    rect = view_rect(window)
    last = crop(screen.grab(), rect)
    end = time.monotonic() + limit
    while time.monotonic() < end:
        time.sleep(0.3)
        now = crop(screen.grab(), rect)
        if difference(last, now) < 0.002:
            return now
        last = now
    return last


def wait_for_paint(viewer, screen, limit=240.0):
    """None once the viewer's window shows its first frame, else a failure (outcome, detail)."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if viewer.process.poll() is not None:
            return "crash", "exit code %d before the window painted" % viewer.process.returncode
        window = viewer_window(screen)
        if window:
            _, _, rgb = crop(screen.grab(), view_rect(window))
            if any(rgb[i] for i in range(0, len(rgb), 97)):
                return None
        time.sleep(0.25)
    return "hang", "the window did not paint in %d s" % limit


def welcome_reference(program, screen, scratch):
    work = tempfile.mkdtemp(dir=scratch)
    viewer = Viewer(program, screen, None, work)
    try:
        if wait_for_paint(viewer, screen) is not None:
            raise RuntimeError("the viewer did not paint its window")
        time.sleep(1.0)
        window = viewer_window(screen)
        return window, settle(screen, window)
    finally:
        viewer.close()


def check(program, screen, path, timeout, scratch, welcome, shots):
    """(outcome, detail): outcome is shown, blank, message or a failure word."""
    folder = os.path.dirname(path)
    before = folder_state(folder)
    work = tempfile.mkdtemp(dir=scratch)
    viewer = Viewer(program, screen, path, work)
    outcome, detail = None, ""
    image = None
    try:
        # The wait for the file starts once the window has painted (a start on a loaded
        # machine takes its own time).
        painted = wait_for_paint(viewer, screen)
        if painted is not None:
            outcome, detail = painted
        end = time.monotonic() + timeout
        while outcome is None:
            code = viewer.process.poll()
            if code is not None:
                outcome, detail = "crash", "exit code %d" % code
                break
            window = viewer_window(screen)
            said = viewer.messages()
            if window and window[0].startswith(TITLE + ": "):
                # A scene was handed to the view: wait for its frames to show something, or
                # for the viewer to say that there is nothing to show.
                share = 0.0
                drawn_by = time.monotonic() + max(timeout / 2, 10)
                while time.monotonic() < drawn_by:
                    window = viewer_window(screen) or window
                    image = settle(screen, window)
                    said = viewer.messages()
                    share = foreground(image)
                    if share >= 0.001 or any(NO_GEOMETRY in text for text in said):
                        break
                    if viewer.process.poll() is not None:
                        break
                if any(NO_GEOMETRY in text for text in said):
                    outcome, detail = "blank", said[-1].replace("\n", " ")[:100]
                elif share >= 0.001:
                    outcome, detail = "shown", "foreground %.2f%%" % (share * 100)
                else:
                    outcome, detail = "silent-blank", "foreground %.3f%%" % (share * 100)
                break
            if window and said:
                time.sleep(0.5)
                window = viewer_window(screen) or window
                if window[0].startswith(TITLE + ": "):
                    continue  # a warning on the way to a scene
                image = settle(screen, window)
                change = difference(image, welcome)
                if change < 0.01:
                    outcome, detail = "message", said[-1].replace("\n", " ")[:120]
                else:
                    outcome = "stuck"
                    detail = "view differs from the welcome screen by %.1f%% after: %s" % (
                        change * 100, said[-1].replace("\n", " ")[:80])
                break
            if time.monotonic() > end:
                outcome = "hang"
                detail = "no scene and no message in %d s" % timeout
                window = viewer_window(screen)
                if window:
                    image = crop(screen.grab(), view_rect(window))
                break
            time.sleep(0.25)
    finally:
        viewer.close()
    if viewer.process.returncode not in (0, -signal.SIGTERM, None) and outcome != "crash":
        # An exit after SIGTERM with a sanitizer report or a signal is a crash as well.
        text = open(os.path.join(work, "output.txt"), errors="replace").read()
        if "ERROR: AddressSanitizer" in text or "runtime error:" in text:
            outcome, detail = "crash", "sanitizer report in %s" % work
    after = folder_state(folder)
    written = sorted(set(after) - set(before)) + sorted(
        p for p in before if p in after and after[p] != before[p])
    if written:
        outcome, detail = "wrote", "wrote %s" % ", ".join(written[:3])
    if shots and image is not None:
        name = re.sub(r"[^A-Za-z0-9._-]", "_", os.path.relpath(path, os.path.dirname(folder)))
        write_png(os.path.join(shots, name + ".png"), image)
    if outcome in ("shown", "blank", "message"):
        shutil.rmtree(work, ignore_errors=True)
    else:
        detail += " (folders kept in %s)" % work
    return outcome, detail


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--models", default=DEFAULT_MODELS)
    parser.add_argument("--folders", nargs="*", default=None)
    parser.add_argument("--files", nargs="*", default=[])
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--shots", default=None)
    arguments = parser.parse_args()
    folders = arguments.folders
    if folders is None:
        folders = [] if arguments.files else DEFAULT_FOLDERS
    models = list_models(arguments.models, folders, arguments.files)
    if not models:
        print("no model files found under %s" % arguments.models)
        return 1
    if arguments.shots:
        os.makedirs(arguments.shots, exist_ok=True)
    program = os.path.abspath(arguments.viewer)
    scratch = tempfile.mkdtemp(prefix="qor-models-")
    screen = Screen(scratch)
    started = time.monotonic()
    counts = {}
    failures = []
    try:
        _, welcome = welcome_reference(program, screen, scratch)
        if arguments.shots:
            write_png(os.path.join(arguments.shots, "welcome.png"), welcome)
        for path in models:
            rel = os.path.relpath(path, arguments.models)
            first = time.monotonic()
            outcome, detail = check(program, screen, path, arguments.timeout, scratch, welcome,
                                    arguments.shots)
            group = rel.split(os.sep)[0]
            counts.setdefault(group, {})
            counts[group][outcome] = counts[group].get(outcome, 0) + 1
            print("%-8s %5.1fs %s: %s" % (outcome, time.monotonic() - first, rel, detail),
                  flush=True)
            if outcome not in ("shown", "blank", "message"):
                failures.append(rel)
    finally:
        screen.close()
    print("\nfolder      shown  message  blank  failed")
    for group in sorted(counts):
        c = counts[group]
        failed = sum(v for k, v in c.items() if k not in ("shown", "blank", "message"))
        print("%-10s %6d %8d %6d %7d" % (group, c.get("shown", 0), c.get("message", 0),
                                        c.get("blank", 0), failed))
    print("%d files in %.0f s, %d failed" % (len(models), time.monotonic() - started,
                                            len(failures)))
    if not failures:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
