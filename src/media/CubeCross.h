// CubeCross: cube images to and from vertical crosses, the way cube maps travel in image
// files. A cross is 3 faces wide and 4 high, rows counted from the start of the buffer:
//
//   face 0 (+X) at cell (2, 2), face 1 (-X) at (0, 2) and face 5 (-Z) at (1, 2), each turned
//   by 180 degrees (rows and pixels in reverse order); face 2 (+Y) at (1, 3), face 3 (-Y) at
//   (1, 1) and face 4 (+Z) at (1, 0) as they are.
//
// Pixels change their inner order on the way: in a cross of 8-bit pixels the bytes of each
// pixel are reversed against the cube, except that on import a pixel with alpha keeps its
// order; float pixels keep theirs, except that on import the four floats of a pixel with
// alpha are reversed.
#pragma once

#include <cstdint>

namespace QOR {

// True when a width x height image is a vertical cross of square faces whose side (a quarter
// of the height) is a power of two.
bool IsVerticalCross(int width, int height);

// The cube format a cross of the given format turns into (IT_QUANTITY when it has none).
int32_t CubeFormatOfCross(int32_t format);

// A new[] buffer of the six faces (side x side each) from a cross of the given format.
unsigned char* CrossToCube(int32_t format, const unsigned char* cross, int side);

// A new[] buffer of a 3 side x 4 side cross from the six faces of a cube of the given format
// (an 8-bit or a 3-float cube); cells without a face are zero.
unsigned char* CubeToCross(int32_t cubeFormat, const unsigned char* faces, int side);

}  // namespace QOR
