#!/usr/bin/env python3
"""Draws the program's default interface look into a folder.

    make_ui_look.py OUTPUT_FOLDER STYLE_NAME

Writes OUTPUT_FOLDER/STYLE_NAME/<image>.png for every image that the default styles read
(nine-cell sets cut from one drawn panel, three-cell tracks, single images), and the
interface icons as OUTPUT_FOLDER/<icon>.tif. Everything is drawn here from shapes and
colours; the colours that the styles read at run time are in the shipped UIColors.lua.
Only the standard library is used (PNG through zlib, TIFF uncompressed).
"""

import math
import os
import struct
import sys
import zlib

# ---- Images --------------------------------------------------------------------------------


class Canvas:
    """RGBA pixels, rows from the top, each channel 0..255."""

    def __init__(self, width, height, color=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.pixels = [list(color) for _ in range(width * height)]

    def blend(self, x, y, color, coverage=1.0):
        if not (0 <= x < self.width and 0 <= y < self.height) or coverage <= 0:
            return
        r, g, b, a = color
        a = a * min(coverage, 1.0) / 255.0
        p = self.pixels[y * self.width + x]
        out_a = a + p[3] / 255.0 * (1 - a)
        if out_a <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = round((c * a + p[i] * p[3] / 255.0 * (1 - a)) / out_a)
        p[3] = round(out_a * 255)

    def crop(self, x, y, width, height):
        part = Canvas(width, height)
        for row in range(height):
            for col in range(width):
                part.pixels[row * width + col] = list(self.pixels[(y + row) * self.width + x + col])
        return part

    def shape(self, inside, samples=4):
        """Fills by a coverage function inside(px, py) -> colour or None, supersampled."""
        for y in range(self.height):
            for x in range(self.width):
                hits = {}
                for sy in range(samples):
                    for sx in range(samples):
                        color = inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
                        if color is not None:
                            hits[color] = hits.get(color, 0) + 1
                for color, count in hits.items():
                    self.blend(x, y, color, count / (samples * samples))

    def png(self):
        raw = b"".join(
            b"\0" + bytes(c for p in self.pixels[y * self.width:(y + 1) * self.width] for c in p)
            for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

    def tiff(self):
        """A baseline RGBA TIFF, one uncompressed strip, little-endian."""
        data = bytes(c for p in self.pixels for c in p)
        entries = [
            (256, 3, 1, self.width), (257, 3, 1, self.height), (258, 3, 4, None),
            (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 1, None), (277, 3, 1, 4),
            (278, 3, 1, self.height), (279, 4, 1, len(data)), (284, 3, 1, 1), (338, 3, 1, 2),
        ]
        ifd_offset = 8
        ifd_size = 2 + 12 * len(entries) + 4
        bits_offset = ifd_offset + ifd_size
        strip_offset = bits_offset + 8
        out = b"II*\0" + struct.pack("<I", ifd_offset) + struct.pack("<H", len(entries))
        for tag, kind, count, value in entries:
            if tag == 258:
                out += struct.pack("<HHII", tag, kind, count, bits_offset)
            elif tag == 273:
                out += struct.pack("<HHII", tag, kind, count, strip_offset)
            elif kind == 3:
                out += struct.pack("<HHIHH", tag, kind, count, value, 0)
            else:
                out += struct.pack("<HHII", tag, kind, count, value)
        out += struct.pack("<I", 0) + struct.pack("<4H", 8, 8, 8, 8)
        return out + data


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(4))


def rounded_box(width, height, radius, border, fill_top, fill_bottom, edge, inset=0.0):
    """A rounded rectangle with a border and a vertical gradient fill."""
    canvas = Canvas(width, height)

    def distance(px, py):
        # Signed distance to the rounded rectangle (negative inside).
        cx = min(max(px, inset + radius), width - inset - radius)
        cy = min(max(py, inset + radius), height - inset - radius)
        return math.hypot(px - cx, py - cy) - radius

    def inside(px, py):
        d = distance(px, py)
        if d > 0:
            return None
        if d > -border:
            return edge
        return mix(fill_top, fill_bottom, min(max(py / height, 0.0), 1.0))

    canvas.shape(inside)
    return canvas


NINE = ["nw", "n", "ne", "w", "center", "e", "sw", "s", "se"]


def nine_cells(canvas, corner, right=None):
    """The nine cells of a drawn panel: corners of corner pixels (the right column right
    pixels wide), the edges and the centre what lies between."""
    w, h = canvas.width, canvas.height
    right = right or corner
    xs = [(0, corner), (corner, w - corner - right), (w - right, right)]
    ys = [(0, corner), (corner, h - 2 * corner), (h - corner, corner)]
    cells = {}
    for row, (y, ch) in enumerate(ys):
        for col, (x, cw) in enumerate(xs):
            cells[NINE[row * 3 + col]] = canvas.crop(x, y, cw, ch)
    return cells


# ---- The look ------------------------------------------------------------------------------

CLEAR = (0, 0, 0, 0)
EDGE = (84, 90, 100, 255)
EDGE_HOVER = (60, 118, 196, 255)
EDGE_DISABLED = (150, 154, 160, 255)
FACE_TOP, FACE_BOTTOM = (246, 247, 249, 255), (214, 218, 224, 255)
HOVER_TOP, HOVER_BOTTOM = (250, 252, 255, 255), (210, 226, 246, 255)
DOWN_TOP, DOWN_BOTTOM = (176, 184, 196, 255), (204, 210, 218, 255)
DISABLED_FACE = (226, 228, 231, 255)
FIELD = (255, 255, 255, 255)
PANEL = (40, 44, 52, 150)
ACCENT = (58, 120, 200, 255)
DARK = (52, 56, 64, 255)

PANEL_STATES = {
    "default": (FACE_TOP, FACE_BOTTOM, EDGE),
    "hover": (HOVER_TOP, HOVER_BOTTOM, EDGE_HOVER),
    "down": (DOWN_TOP, DOWN_BOTTOM, EDGE),
    "disabled": (DISABLED_FACE, DISABLED_FACE, EDGE_DISABLED),
}


def write_nine(folder, name, panel, corner, right=None):
    for suffix, cell in nine_cells(panel, corner, right).items():
        write_png(folder, f"{name}_{suffix}", cell)


def write_three(folder, name, canvas, horizontal, corner=5):
    """The three cells of a track 12 pixels long: w, center, e across, or n, center, s down."""
    w, h = canvas.width, canvas.height
    if horizontal:
        parts = {"w": (0, 0, corner, h), "center": (corner, 0, w - 2 * corner, h),
                 "e": (w - corner, 0, corner, h)}
    else:
        parts = {"n": (0, 0, w, corner), "center": (0, corner, w, h - 2 * corner),
                 "s": (0, h - corner, w, corner)}
    for suffix, box in parts.items():
        write_png(folder, f"{name}_{suffix}", canvas.crop(*box))


def write_png(folder, name, canvas):
    with open(os.path.join(folder, name + ".png"), "wb") as out:
        out.write(canvas.png())


def triangle(size, direction, color, scale=0.32):
    """A filled triangle pointing up, down, left or right, centred."""
    c = size / 2.0
    r = size * scale
    angle = {"up": -90, "down": 90, "left": 180, "right": 0}[direction]
    points = [(c + r * math.cos(math.radians(angle + k * 120)),
               c + r * math.sin(math.radians(angle + k * 120))) for k in range(3)]
    canvas = Canvas(size, size)

    def inside(px, py):
        sign = None
        for i in range(3):
            (x1, y1), (x2, y2) = points[i], points[(i + 1) % 3]
            s = (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1) >= 0
            if sign is None:
                sign = s
            elif s != sign:
                return None
        return color

    canvas.shape(inside)
    return canvas


def segment_shape(points, width, color):
    """A polyline of the given stroke width."""

    def inside(px, py):
        for (x1, y1), (x2, y2) in zip(points, points[1:]):
            dx, dy = x2 - x1, y2 - y1
            t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy or 1)))
            if math.hypot(px - x1 - t * dx, py - y1 - t * dy) <= width / 2:
                return color
        return None

    return inside


def draw(canvas, *insides):
    def any_inside(px, py):
        for inside in insides:
            color = inside(px, py)
            if color is not None:
                return color
        return None

    canvas.shape(any_inside)
    return canvas


def ring(cx, cy, radius, width, color, start=0.0, end=360.0):
    def inside(px, py):
        d = math.hypot(px - cx, py - cy)
        if abs(d - radius) > width / 2:
            return None
        a = math.degrees(math.atan2(py - cy, px - cx)) % 360
        return color if start <= a <= end else None

    return inside


def disc(cx, cy, radius, color):
    return lambda px, py: color if math.hypot(px - cx, py - cy) <= radius else None


def rect(x, y, w, h, color):
    return lambda px, py: color if x <= px < x + w and y <= py < y + h else None


def make_style(folder):
    os.makedirs(folder, exist_ok=True)
    # Buttons, popup menus and text boxes: nine-cell panels of 12 x 12 with corners of 5.
    for state, (top, bottom, edge) in PANEL_STATES.items():
        write_nine(folder, f"button_{state}", rounded_box(12, 12, 4, 1, top, bottom, edge), 5)
    for state in ("default", "hover", "disabled"):
        top, bottom, edge = PANEL_STATES[state]
        panel = rounded_box(24, 12, 3, 1, top, bottom, edge)
        # The right column of cells, 14 pixels wide, is set off by a line that stretches with
        # the control's height.
        draw(panel, rect(11, 3, 1, 6, edge))
        write_nine(folder, f"popupmenu_{state}", panel, 5, 14)
    write_nine(folder, "textbox_default", rounded_box(12, 12, 2, 1, FIELD, FIELD, EDGE), 5)
    write_nine(folder, "textbox_disabled",
               rounded_box(12, 12, 2, 1, DISABLED_FACE, DISABLED_FACE, EDGE_DISABLED), 5)
    write_nine(folder, "viewalpha_default", rounded_box(12, 12, 4, 1, PANEL, PANEL, (20, 22, 26, 180)),
               5)

    # Scroll bars: tracks and thumbs of three cells, arrows of one image.
    track = (226, 229, 233, 255)
    track_hover = (214, 219, 226, 255)
    for state, color in (("default", track), ("hover", track_hover)):
        h = rounded_box(12, 12, 5, 1, color, color, (200, 204, 210, 255))
        write_three(folder, f"scroll_hplace_{state}", h, True)
        write_three(folder, f"scroll_vplace_{state}", h, False)
    thumbs = {"default": (150, 156, 166, 255), "hover": (112, 130, 160, 255),
              "down": ACCENT}
    for state, color in thumbs.items():
        t = rounded_box(12, 12, 4, 0.0001, color, color, color, inset=2)
        write_three(folder, f"hbar_{state}", t, True)
        write_three(folder, f"vbar_{state}", t, False)
    arrow_colors = {"default": DARK, "hover": EDGE_HOVER, "down": ACCENT}
    for prefix, direction in (("l", "left"), ("r", "right"), ("u", "up"), ("d", "down")):
        for state, color in arrow_colors.items():
            write_png(folder, f"{prefix}arrow_{state}", triangle(12, direction, color))

    # Tree nodes: triangles for open and closed, boxed plus and minus.
    for suffix, color in (("", DARK), ("_disabled", EDGE_DISABLED)):
        write_png(folder, f"treenode_open{suffix}", triangle(12, "down", color))
        write_png(folder, f"treenode_closed{suffix}", triangle(12, "right", color))
        for name, vertical in (("expand", True), ("minimize", False)):
            icon = rounded_box(12, 12, 1.5, 1, FIELD, FIELD, color, inset=1.5)
            shapes = [rect(3.5, 5.5, 5, 1, color)]
            if vertical:
                shapes.append(rect(5.5, 3.5, 1, 5, color))
            write_png(folder, f"treenode_{name}{suffix}", draw(icon, *shapes))

    # Check boxes and the play check box: 14 x 14 boxes, marked when checked.
    def check_box(state, checked, mark):
        top, bottom, edge = PANEL_STATES[state]
        box = rounded_box(14, 14, 2.5, 1, FIELD if state != "disabled" else DISABLED_FACE,
                          FIELD if state != "disabled" else DISABLED_FACE, edge, inset=0.5)
        if checked:
            draw(box, mark(ACCENT if state != "disabled" else EDGE_DISABLED))
        return box

    def tick(color):
        return segment_shape([(3.5, 7.2), (6.0, 9.8), (10.6, 4.2)], 1.8, color)

    def play(color):
        t = triangle(14, "right", color, 0.28)
        return lambda px, py: tuple(t.pixels[int(py) * 14 + int(px)][:3]) + (255,) \
            if t.pixels[int(py) * 14 + int(px)][3] > 127 else None

    for prefix, mark in (("checkbox", tick), ("play", play)):
        for name, state, checked in (("default", "default", False), ("hover", "hover", False),
                                     ("down", "down", True), ("check_hover", "hover", True),
                                     ("check_disabled", "disabled", True),
                                     ("disabled", "disabled", False)):
            write_png(folder, f"{prefix}_{name}", check_box(state, checked, mark))

    # Tabs (upper six cells) and the tab view's frame (lower six cells).
    for state, (top, bottom, edge) in PANEL_STATES.items():
        if state == "disabled":
            continue
        tab = rounded_box(12, 17, 4, 1, top, bottom, edge)
        cells = nine_cells(tab.crop(0, 0, 12, 12), 5)
        for suffix in ("nw", "n", "ne", "w", "center", "e"):
            write_png(folder, f"tab_{state}_{suffix}", cells[suffix])
    frame = rounded_box(12, 17, 4, 1, FACE_BOTTOM, FACE_BOTTOM, EDGE)
    cells = nine_cells(frame.crop(0, 5, 12, 12), 5)
    for suffix in ("w", "center", "e", "sw", "s", "se"):
        write_png(folder, f"tabview_default_{suffix}", cells[suffix])

    # Sliders: a thin track of three cells and a knob.
    for state, color in (("default", (150, 156, 166, 255)), ("hover", (112, 130, 160, 255)),
                         ("disabled", (200, 204, 210, 255))):
        write_three(folder, f"slider_{state}", rounded_box(12, 4, 2, 0.0001, color, color, color),
                    True)
    for state in ("default", "hover", "down", "disabled"):
        top, bottom, edge = PANEL_STATES[state]
        write_png(folder, f"slider_bar_{state}_ne", rounded_box(12, 20, 5, 1, top, bottom, edge))

    # The compass of the 3D view: ruler, pointer, place and marker.
    ruler = Canvas(16, 12)
    draw(ruler, rect(0, 10, 16, 1, DARK), rect(7.5, 3, 1, 7, DARK))
    write_png(folder, "compass_ruler_n", ruler)
    write_png(folder, "compass_pointer", triangle(12, "down", ACCENT, 0.4))
    write_png(folder, "compass_place_center", draw(Canvas(16, 16), disc(8, 8, 7, (40, 44, 52, 120))))
    write_png(folder, "compass_marker_center", draw(Canvas(8, 8), disc(4, 4, 3, (230, 80, 60, 255))))

    # The reset button: a circular arrow.
    for state, (top, bottom, edge) in PANEL_STATES.items():
        color = ACCENT if state in ("hover", "down") else (DARK if state == "default" else
                                                           EDGE_DISABLED)
        button = rounded_box(16, 16, 7.5, 1, top, bottom, edge)
        arrow_head = triangle(6, "up", color, 0.4)
        draw(button, ring(8, 8, 4, 1.6, color, 40, 330),
             lambda px, py: color if 10 <= px < 14 and 2 <= py < 6 and
             arrow_head.pixels[int(py - 2) * 6 + int(px - 10)][3] > 127 else None)
        write_png(folder, f"reset_button_{state}", button)


def make_icons(folder):
    """The interface icons of the 3D view's bars and navigator, 24 x 24."""
    size, c = 24, 12
    ink = (235, 238, 242, 255)
    icons = {
        # Four arrows out of the centre.
        "NavigationTranslate": [
            segment_shape([(c, 3), (c, 21)], 2, ink), segment_shape([(3, c), (21, c)], 2, ink),
            segment_shape([(c - 3, 6), (c, 3), (c + 3, 6)], 2, ink),
            segment_shape([(c - 3, 18), (c, 21), (c + 3, 18)], 2, ink),
            segment_shape([(6, c - 3), (3, c), (6, c + 3)], 2, ink),
            segment_shape([(18, c - 3), (21, c), (18, c + 3)], 2, ink)],
        # A circular arrow.
        "NavigationRotate": [ring(c, c, 7.5, 2, ink, 60, 360),
                             segment_shape([(c + 7.5, 6), (c + 7.5 - 0.2, 11), (c + 3, 8.5)],
                                           2, ink)],
        # A magnifying glass.
        "Zoom": [ring(10, 10, 6, 2, ink), segment_shape([(14.5, 14.5), (20, 20)], 3, ink)],
        # An eye.
        "View": [ring(c, c + 7, 10, 1.8, ink, 220, 320), ring(c, c - 7, 10, 1.8, ink, 40, 140),
                 disc(c, c, 3, ink)],
        # A square with an arrow out of its corner.
        "NavigationScale": [segment_shape([(4, 10), (4, 20), (14, 20), (14, 10), (4, 10)], 2, ink),
                            segment_shape([(10, 14), (20, 4)], 2, ink),
                            segment_shape([(14, 4), (20, 4), (20, 10)], 2, ink)],
        # A tilted horizon.
        "Bank": [segment_shape([(3, 16), (21, 8)], 2, ink), disc(c, c, 2.5, ink),
                 ring(c, c, 9, 1.5, ink, 200, 340)],
        # A frame around a dot, and a cross in a frame.
        "ZoomSelected": [segment_shape([(3, 8), (3, 3), (8, 3)], 2, ink),
                         segment_shape([(16, 3), (21, 3), (21, 8)], 2, ink),
                         segment_shape([(3, 16), (3, 21), (8, 21)], 2, ink),
                         segment_shape([(16, 21), (21, 21), (21, 16)], 2, ink), disc(c, c, 4, ink)],
        "ZoomCenter": [segment_shape([(3, 8), (3, 3), (8, 3)], 2, ink),
                       segment_shape([(16, 3), (21, 3), (21, 8)], 2, ink),
                       segment_shape([(3, 16), (3, 21), (8, 21)], 2, ink),
                       segment_shape([(16, 21), (21, 21), (21, 16)], 2, ink),
                       segment_shape([(c, 7), (c, 17)], 2, ink),
                       segment_shape([(7, c), (17, c)], 2, ink)],
        # The navigation modes of the 3D view's mode bar: an arrow pointer (icons), a figure
        # walking (first person), a board (blackboard) and a head and shoulders (user).
        "ICON": [segment_shape([(7, 3), (7, 19), (11, 15), (14, 21), (16, 20), (13, 14),
                                (18, 14), (7, 3)], 1.8, ink)],
        "FPS": [disc(13, 4.5, 2.5, ink), segment_shape([(13, 8), (11, 15)], 2.2, ink),
                segment_shape([(11, 15), (7, 21)], 2, ink),
                segment_shape([(11, 15), (15, 18), (15, 22)], 2, ink),
                segment_shape([(7, 12), (12, 9), (17, 12)], 2, ink)],
        "BLACKBOARD": [segment_shape([(3, 4), (21, 4), (21, 16), (3, 16), (3, 4)], 2, ink),
                       segment_shape([(8, 16), (6, 22)], 2, ink),
                       segment_shape([(16, 16), (18, 22)], 2, ink),
                       segment_shape([(6, 12), (10, 8), (13, 11), (18, 7)], 1.5, ink)],
        "USER": [disc(c, 8, 4, ink), ring(c, 22, 8, 2.2, ink, 180, 360)],
    }
    for name, shapes in icons.items():
        with open(os.path.join(folder, name + ".tif"), "wb") as out:
            out.write(draw(Canvas(size, size), *shapes).tiff())


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    folder, style = argv[1], argv[2]
    make_style(os.path.join(folder, style))
    make_icons(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
