// The OpenGL forms of the image formats: internal format, pixel format and pixel type, one
// row per image format, used by uploads, read-back and pixel drawing alike.
#pragma once

#include <GL/gl.h>

namespace QOR {

struct TextureFormat {
    GLenum Internal;
    GLenum Format;
    GLenum Type;
};

// The row of an image format (the first row for a format outside the table).
const TextureFormat& TextureFormatOf(int format);
// Depth, 16-bit and 32-bit float formats (float pixels in memory).
bool IsFloatFormat(int format);
// The unpack alignment for rows of `width` pixels: 4 only when every row is a multiple of 4
// bytes long, else 1, so that GL never reads row padding past the pixels (a 2 x 2 grey
// image has rows of 2 bytes).
int UnpackAlignment(int bytesPerPixel, int width);

}  // namespace QOR
