/*
 * Orders colours by their raw bytes and reduces components above 1, either one by one or by a
 * common factor.
 */
#include "math/ColorRGB.h"

#include <cstring>
#include <initializer_list>

namespace QOR {

int ColorRGB::CompareBytes(const ColorRGB& o) const {
    return std::memcmp(this, &o, sizeof(ColorRGB));
}

void ColorRGB::Clamp() {
    for (float* c : {&r, &g, &b}) {
        if (*c > 1.0f) {
            *c = 1.0f;
        } else if (*c < 0.0f) {
            *c = 0.0f;
        }
    }
}

void ColorRGB::ScaleByMax() {
    float m = r;
    if (g > m) {
        m = g;
    }
    if (b > m) {
        m = b;
    }
    // (2, 1, 0.5) becomes (1, 0.5, 0.25); negative components stay negative.
    if (m > 1.0f) {
        const float f = 1.0f / m;
        r *= f;
        g *= f;
        b *= f;
    }
}

}  // namespace QOR
