// RectanglePacker: the process-wide hook through which the texture-coordinate atlases of
// Triangles pack their rectangles. It is empty until start-up installs the toolkit's packer
// (PackRectangles); while it is empty the atlas passes stop before packing.
//
// A packer receives the rectangles in order (x and y their minimum corner, then width and
// height), the sheet width and height (in and out) and a strategy (0, 1 or 2; any other
// makes it answer false and change nothing). It takes the sizes as whole numbers, places
// every rectangle without overlap at non-negative whole-number positions, writes each
// placed position and size back, and answers true.
#pragma once

#include <cstdint>
#include <deque>

namespace QOR {

struct PackingRectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

using RectanglePackerFunction = bool (*)(std::deque<PackingRectangle>& rectangles, int32_t& width,
                                         int32_t& height, int32_t strategy);

// Null until installed.
extern RectanglePackerFunction RectanglePacker;

}  // namespace QOR
