// ColorRGBA: an RGBA colour of four floats (alpha 1 is opaque), the colour of alpha states,
// texture borders, backgrounds, styles and fonts. Converts to and from 8-bit colour bytes.
// Equality and ordering follow ColorRGB: float equality, byte order of the 16 bytes.
#pragma once

#include <cstdint>
#include <type_traits>

namespace QOR {

class ColorRGBA {
public:
    constexpr ColorRGBA() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBA(float red, float green, float blue, float alpha)
        : r(red), g(green), b(blue), a(alpha) {}

    // Component 0 to 3; an index below 0 reads r and one above 3 reads a.
    float& operator[](int i) { return i <= 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    float operator[](int i) const { return i <= 0 ? r : i == 1 ? g : i == 2 ? b : a; }

    bool operator==(const ColorRGBA& o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
    bool operator!=(const ColorRGBA& o) const { return !(*this == o); }

    // Byte-order comparison of the storage: negative, zero or positive.
    int CompareBytes(const ColorRGBA& o) const;
    bool operator<(const ColorRGBA& o) const { return CompareBytes(o) < 0; }
    bool operator<=(const ColorRGBA& o) const { return CompareBytes(o) <= 0; }
    bool operator>(const ColorRGBA& o) const { return CompareBytes(o) > 0; }
    bool operator>=(const ColorRGBA& o) const { return CompareBytes(o) >= 0; }

    ColorRGBA operator+(const ColorRGBA& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    ColorRGBA operator-(const ColorRGBA& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    ColorRGBA& operator+=(const ColorRGBA& o) {
        r += o.r;
        g += o.g;
        b += o.b;
        a += o.a;
        return *this;
    }
    ColorRGBA operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    ColorRGBA operator*(const ColorRGBA& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    ColorRGBA& operator*=(float s) {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
        return *this;
    }

    // Each component (alpha included) above 1 becomes 1 and each below 0 becomes 0.
    void Clamp();
    // Scales r, g, b as ColorRGB::ScaleByMax does and clamps alpha to [0, 1].
    void ScaleByMax();

    // Sets the colour from bytes[0..2] (and bytes[3] as alpha when withAlpha, else alpha
    // 1), each byte times the float 1/255.
    ColorRGBA& FromBytes(const uint8_t* bytes, bool withAlpha);
    // Writes each component times 255, truncated toward zero, as its low eight bits: no
    // clamping, so 1.5 wraps to 126 and -0.5 to 129. bytes[3] is written only withAlpha.
    void ToBytes(uint8_t* bytes, bool withAlpha) const;

    static const ColorRGBA INVALID;
    static const ColorRGBA BLACK;
    static const ColorRGBA WHITE;
    static const ColorRGBA RED;
    static const ColorRGBA GREEN;
    static const ColorRGBA BLUE;
    static const ColorRGBA YELLOW;
    static const ColorRGBA CYAN;
    static const ColorRGBA MAGENTA;

    float r, g, b, a;
};

inline constexpr ColorRGBA ColorRGBA::INVALID{-1.0f, -1.0f, -1.0f, -1.0f};
inline constexpr ColorRGBA ColorRGBA::BLACK{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr ColorRGBA ColorRGBA::WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr ColorRGBA ColorRGBA::RED{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr ColorRGBA ColorRGBA::GREEN{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr ColorRGBA ColorRGBA::BLUE{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr ColorRGBA ColorRGBA::YELLOW{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr ColorRGBA ColorRGBA::CYAN{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr ColorRGBA ColorRGBA::MAGENTA{1.0f, 0.0f, 1.0f, 1.0f};

// Scripts hold a colour as a 16-byte block copied in and out.
static_assert(sizeof(ColorRGBA) == 16 && std::is_standard_layout_v<ColorRGBA> &&
              std::is_trivially_copyable_v<ColorRGBA>);

}  // namespace QOR
