#!/usr/bin/env python3
"""Draws the images that the viewer's 3D view reads into a folder.

    make_viewer_data.py OUTPUT_FOLDER

Writes QOR3DLogo.png (the logo of the empty view), cursor.tga (the software cursor),
bbaxes.tif (the axis map of the perspective navigator) and xhair.tif (its crosshair). All of
them are drawn here from shapes with the helpers of make_ui_look.py.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ui_look import Canvas, disc, draw, ring, segment_shape, write_png  # noqa: E402

INK = (235, 238, 242, 255)
ACCENT = (74, 140, 220, 255)


def tga(canvas):
    """Uncompressed 32-bit true-colour TGA, rows from the top."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, canvas.width, canvas.height,
                         32, 0x28)
    body = bytearray()
    for r, g, b, a in canvas.pixels:
        body += bytes((b, g, r, a))
    return header + bytes(body)


def make_logo():
    """A cube outline in a ring, 128 x 128."""
    c = 64
    front = [(40, 52), (76, 52), (76, 88), (40, 88), (40, 52)]
    back = [(52, 40), (88, 40), (88, 76), (52, 76), (52, 40)]
    edges = [segment_shape([front[i], back[i]], 3, INK) for i in range(4)]
    return draw(Canvas(128, 128), ring(c, c, 58, 5, ACCENT), segment_shape(front, 3, INK),
                segment_shape(back, 3, INK), *edges)


def make_cursor():
    """An arrow, 16 x 16, its hot spot at the top left."""
    outline = [(1, 1), (1, 14), (5, 10), (8, 15), (10, 14), (7, 9), (12, 9), (1, 1)]
    return draw(Canvas(16, 16), segment_shape(outline, 1.5, INK))


def make_axis_map():
    """The weights of the axis map: red grows to the right, green to the top, 200 x 100."""
    canvas = Canvas(200, 100)
    for y in range(canvas.height):
        for x in range(canvas.width):
            canvas.pixels[y * canvas.width + x] = [round(255 * x / (canvas.width - 1)),
                                                   round(255 * (1 - y / (canvas.height - 1))),
                                                   0, 255]
    return canvas


def make_crosshair():
    """A small cross with a gap at the centre, 32 x 32."""
    c = 16
    return draw(Canvas(32, 32), segment_shape([(c, 4), (c, 12)], 2, INK),
                segment_shape([(c, 20), (c, 28)], 2, INK),
                segment_shape([(4, c), (12, c)], 2, INK),
                segment_shape([(20, c), (28, c)], 2, INK), disc(c, c, 1.5, INK))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    write_png(folder, "QOR3DLogo", make_logo())
    with open(os.path.join(folder, "cursor.tga"), "wb") as out:
        out.write(tga(make_cursor()))
    for name, canvas in (("bbaxes", make_axis_map()), ("xhair", make_crosshair())):
        with open(os.path.join(folder, name + ".tif"), "wb") as out:
            out.write(canvas.tiff())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
