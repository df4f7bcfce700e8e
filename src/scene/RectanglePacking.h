// RectanglePacking: the seam through which the scene's mesh passes pack texture-coordinate
// charts onto one sheet. The toolkit's rectangle packer fills the hook at start-up; while it
// is null the passes skip packing.
#pragma once

#include <cstdint>
#include <deque>

namespace QOR {

// A chart's rectangle: the caller gives width and height; the packer writes the position
// (and the sizes truncated to whole numbers).
struct PackingRectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// (rectangles, out sheet width, out sheet height, strategy) -> packed. Strategies: 0 packs
// by guillotine cuts, 1 by a split tree, 2 by corner points.
using RectanglePackingFunction = bool (*)(std::deque<PackingRectangle>& rectangles, int32_t& width,
                                          int32_t& height, int32_t strategy);

inline RectanglePackingFunction RectanglePackingHook = nullptr;

}  // namespace QOR
