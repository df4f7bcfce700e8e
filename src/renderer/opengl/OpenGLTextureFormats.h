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

}  // namespace QOR
