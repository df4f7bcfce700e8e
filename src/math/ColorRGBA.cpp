#include "math/ColorRGBA.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "math/ColorRGB.h"

namespace QOR {

namespace {

// The float nearest to 1/255 (0.003921569).
constexpr float BYTE_TO_UNIT = 1.0f / 255.0f;

// Low eight bits of the component times 255 truncated toward zero. A product that no
// 64-bit integer holds (or a NaN) gives 0, which is also what the hardware conversion of
// the original 32-bit code delivers for such values.
uint8_t ComponentByte(float component) {
    const float scaled = std::trunc(component * 255.0f);
    if (!(scaled > -9.2e18f && scaled < 9.2e18f)) {
        return 0;
    }
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled)) & 0xFFu);
}

}  // namespace

int ColorRGBA::CompareBytes(const ColorRGBA& o) const {
    return std::memcmp(this, &o, sizeof(ColorRGBA));
}

void ColorRGBA::Clamp() {
    for (float* c : {&r, &g, &b, &a}) {
        if (*c > 1.0f) {
            *c = 1.0f;
        } else if (*c < 0.0f) {
            *c = 0.0f;
        }
    }
}

void ColorRGBA::ScaleByMax() {
    ColorRGB rgb(r, g, b);
    rgb.ScaleByMax();
    r = rgb.r;
    g = rgb.g;
    b = rgb.b;
    if (a > 1.0f) {
        a = 1.0f;
    } else if (a < 0.0f) {
        a = 0.0f;
    }
}

ColorRGBA& ColorRGBA::FromBytes(const uint8_t* bytes, bool withAlpha) {
    r = static_cast<float>(bytes[0]) * BYTE_TO_UNIT;
    g = static_cast<float>(bytes[1]) * BYTE_TO_UNIT;
    b = static_cast<float>(bytes[2]) * BYTE_TO_UNIT;
    a = withAlpha ? static_cast<float>(bytes[3]) * BYTE_TO_UNIT : 1.0f;
    return *this;
}

void ColorRGBA::ToBytes(uint8_t* bytes, bool withAlpha) const {
    bytes[0] = ComponentByte(r);
    bytes[1] = ComponentByte(g);
    bytes[2] = ComponentByte(b);
    if (withAlpha) {
        bytes[3] = ComponentByte(a);
    }
}

}  // namespace QOR
