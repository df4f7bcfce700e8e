// Rectangle: the integer rectangle of the window and control toolkit (frames, scroll areas,
// clipping, hit tests). It covers columns x to x + width - 1 and rows y to y + height - 1:
// the right and bottom edges are exclusive. Extents are stored as given; a zero or negative
// extent makes the rectangle empty for the operations that ask. Edge and area arithmetic is
// 32-bit and wraps on overflow, as the toolkit's coordinates always have.
#pragma once

#include <cstdint>
#include <type_traits>

namespace QOR {

class Rectangle {
public:
    constexpr Rectangle() : x(0), y(0), width(0), height(0) {}
    constexpr Rectangle(int32_t left, int32_t top, int32_t w, int32_t h)
        : x(left), y(top), width(w), height(h) {}

    // Clips this rectangle to o in place; true when the clipped rectangle is non-empty.
    // When the clipped width is not positive the height keeps its previous value.
    bool Intersect(const Rectangle& o);
    // Whether the two overlap in at least one cell (touching edges do not overlap).
    bool Intersects(const Rectangle& o) const;
    // Whether o lies inside this rectangle; edges may coincide.
    bool Contains(const Rectangle& o) const;
    bool ContainsPoint(int32_t px, int32_t py) const;
    // Grows this rectangle to the smallest one holding both. A rectangle with a width or
    // height of exactly zero is replaced by o; o's own extents are not tested.
    void Union(const Rectangle& o);
    bool SameSize(const Rectangle& o) const { return width == o.width && height == o.height; }

    bool operator==(const Rectangle& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Rectangle& o) const { return !(*this == o); }

    // width * height, wrapping.
    int32_t Area() const;
    // x < 0, y < 0, width <= 0 or height <= 0: a rectangle off the top or left of its
    // owner counts as empty too.
    bool IsEmpty() const { return x < 0 || y < 0 || width <= 0 || height <= 0; }
    // (x + width / 2, y + height / 2), divisions truncated toward zero.
    void Center(int32_t& cx, int32_t& cy) const;
    void Offset(int32_t hor, int32_t vert);
    // Moves each edge inward by hor and vert (negative values grow the rectangle).
    void Inset(int32_t hor, int32_t vert);
    bool IsSizeSmaller(const Rectangle& o) const { return width < o.width && height < o.height; }
    bool IsAreaSmaller(const Rectangle& o) const { return Area() < o.Area(); }

    int32_t x, y, width, height;
};

// Scripts hold a rectangle as a 16-byte block copied in and out.
static_assert(sizeof(Rectangle) == 16 && std::is_standard_layout_v<Rectangle> &&
              std::is_trivially_copyable_v<Rectangle>);

}  // namespace QOR
