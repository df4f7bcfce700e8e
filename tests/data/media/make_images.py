#!/usr/bin/python3
"""Writes the image files that the image import tests read (needs python3-pil).

Every picture is 7 x 5 pixels (odd sizes, so that packed rows are tested) with channel
values given by the formulas below, which the tests repeat; the cube crosses are 96 x 128
and 96 x 120 with one colour per 32 x 32 cell. Run it from any folder:
    /usr/bin/python3 tests/data/media/make_images.py
"""
import os
from PIL import Image

W, H = 7, 5
HERE = os.path.dirname(os.path.abspath(__file__))


def red(x, y):
    return (x * 37 + y * 11) & 255


def green(x, y):
    return (x * 5 + y * 71) & 255


def blue(x, y):
    return (x * 13 + y * 29 + 7) & 255


def alpha(x, y):
    return (x * 50 + y * 30 + 5) & 255


def grey(x, y):
    return (x * 31 + y * 47 + 3) & 255


def make(mode, pixel):
    image = Image.new(mode, (W, H))
    image.putdata([pixel(x, y) for y in range(H) for x in range(W)])
    return image


def rgb():
    return make("RGB", lambda x, y: (red(x, y), green(x, y), blue(x, y)))


def rgba():
    return make("RGBA", lambda x, y: (red(x, y), green(x, y), blue(x, y), alpha(x, y)))


def grey_image():
    return make("L", grey)


def grey_alpha():
    return make("LA", lambda x, y: (grey(x, y), alpha(x, y)))


def grey16():
    # High byte grey(x, y), low byte anything: the import keeps the high byte.
    return make("I;16", lambda x, y: grey(x, y) * 256 + (x * 7 + y) % 256)


def palette_with_transparency():
    # Entry i is (i * 9, 255 - i * 9, i * 5); pixel index (x + y * W) % 20; index 3 clear.
    image = Image.new("P", (W, H))
    palette = []
    for i in range(20):
        palette += [i * 9, 255 - i * 9, i * 5]
    image.putpalette(palette)
    image.putdata([(x + y * W) % 20 for y in range(H) for x in range(W)])
    image.info["transparency"] = 3
    return image


def cross(width, height):
    # Cell (column, row) = (x // 32, y // 32) is coloured (column * 80, row * 60, 200 + column
    # + row * 3) with alpha 100 + column * 10 + row.
    return Image.frombytes("RGBA", (width, height), bytes(
        v for y in range(height) for x in range(width)
        for v in ((x // 32) * 80, (y // 32) * 60, 200 + x // 32 + (y // 32) * 3,
                  100 + (x // 32) * 10 + y // 32)))


def save(image, name, **options):
    image.save(os.path.join(HERE, name), **options)


def main():
    save(rgb(), "rgb.png")
    save(rgba(), "rgba.png")
    save(grey_image(), "grey.png")
    save(grey_alpha(), "grey_alpha.png")
    save(grey16(), "grey16.png")
    save(palette_with_transparency(), "palette_trns.png", transparency=3)
    save(rgb(), "rgb.jpg", quality=95, subsampling=0)
    save(grey_image(), "grey.jpg", quality=95)
    save(rgb(), "rgb.tif")
    save(rgba(), "rgba.tif")
    save(grey_image(), "grey.tif")
    save(rgb(), "rgb.gif")
    save(palette_with_transparency(), "palette_trns.gif", transparency=3)
    save(rgb(), "rgb.tga")
    save(rgba(), "rgba.tga")
    save(grey_image(), "grey.tga")
    save(rgb(), "rgb.bmp")
    save(rgb(), "rgb.sgi")
    save(rgba(), "rgba.sgi")
    save(grey_image(), "grey.sgi")
    save(rgb(), "rgb.jp2")
    save(rgba(), "rgba.jp2")
    save(grey_image(), "grey.jp2")
    save(cross(96, 128), "cross.png")
    save(cross(96, 120), "not_cross.png")


if __name__ == "__main__":
    main()
