/*
 * Implements the clipping, overlap, containment and union of integer rectangles by comparing
 * edges. Far edges are derived as position plus extent through the wrapping helpers, then turned
 * back into extents by subtraction.
 */
#include "math/Rectangle.h"

#include <algorithm>

namespace QOR {

namespace {

// Two's-complement wrapping arithmetic without signed overflow.
int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

bool Rectangle::Intersect(const Rectangle& o) {
    const int32_t left = std::max(x, o.x);
    const int32_t top = std::max(y, o.y);
    // Spans starting at 0 and 6, both 10 wide, give left 6, right 10 and width 4. Position and
    // width are overwritten even when the result is false.
    const int32_t right = std::min(Add(x, width), Add(o.x, o.width));
    const int32_t bottom = std::min(Add(y, height), Add(o.y, o.height));
    x = left;
    y = top;
    width = Sub(right, left);
    if (width <= 0) {
        return false;
    }
    height = Sub(bottom, top);
    return height > 0;
}

bool Rectangle::Intersects(const Rectangle& o) const {
    // The strict comparison keeps touching spans apart: 0 to 10 and 10 to 20 give 10 < 10.
    return std::max(x, o.x) < std::min(Add(x, width), Add(o.x, o.width)) &&
           std::max(y, o.y) < std::min(Add(y, height), Add(o.y, o.height));
}

bool Rectangle::Contains(const Rectangle& o) const {
    return o.x >= x && o.y >= y && Add(x, width) >= Add(o.x, o.width) &&
           Add(y, height) >= Add(o.y, o.height);
}

bool Rectangle::ContainsPoint(int32_t px, int32_t py) const {
    return px >= x && py >= y && px < Add(x, width) && py < Add(y, height);
}

void Rectangle::Union(const Rectangle& o) {
    // Without this test an empty rectangle at (0, 0) would stretch the union to the origin.
    if (width == 0 || height == 0) {
        *this = o;
        return;
    }
    const int32_t left = std::min(x, o.x);
    const int32_t top = std::min(y, o.y);
    const int32_t right = std::max(Add(x, width), Add(o.x, o.width));
    const int32_t bottom = std::max(Add(y, height), Add(o.y, o.height));
    *this = Rectangle(left, top, Sub(right, left), Sub(bottom, top));
}

int32_t Rectangle::Area() const { return Mul(width, height); }

void Rectangle::Center(int32_t& cx, int32_t& cy) const {
    cx = Add(x, width / 2);
    cy = Add(y, height / 2);
}

void Rectangle::Offset(int32_t hor, int32_t vert) {
    x = Add(x, hor);
    y = Add(y, vert);
}

void Rectangle::Inset(int32_t hor, int32_t vert) {
    x = Add(x, hor);
    y = Add(y, vert);
    // The near edge has already moved by hor, so the extent loses it twice: width 10 inset by 3
    // becomes 4. Nothing is clamped; inset by 6 gives -2, which IsEmpty reports as empty.
    width = Sub(width, Mul(2, hor));
    height = Sub(height, Mul(2, vert));
}

}  // namespace QOR
