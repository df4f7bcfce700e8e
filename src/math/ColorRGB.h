// ColorRGB: an RGB colour of three floats, the colour of materials and lights. Components
// nominally lie in [0, 1] but nothing enforces it; Clamp and ScaleByMax bring a colour into
// range on request. INVALID lies outside the range and stands for "no colour set".
//
// == compares the components as floats (+0 equals -0, NaN never equal); the ordering
// operators compare the 12 bytes of storage in memory order, as the vectors do, so that
// colours can key ordered containers.
#pragma once

#include <type_traits>

namespace QOR {

class ColorRGB {
public:
    constexpr ColorRGB() : r(0.0f), g(0.0f), b(0.0f) {}
    constexpr ColorRGB(float red, float green, float blue) : r(red), g(green), b(blue) {}

    // Component 0, 1 or 2; an index below 0 reads r and one above 2 reads b.
    float& operator[](int i) { return i <= 0 ? r : (i == 1 ? g : b); }
    float operator[](int i) const { return i <= 0 ? r : (i == 1 ? g : b); }

    bool operator==(const ColorRGB& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const ColorRGB& o) const { return !(*this == o); }

    // Byte-order comparison of the storage: negative, zero or positive.
    int CompareBytes(const ColorRGB& o) const;
    bool operator<(const ColorRGB& o) const { return CompareBytes(o) < 0; }
    bool operator<=(const ColorRGB& o) const { return CompareBytes(o) <= 0; }
    bool operator>(const ColorRGB& o) const { return CompareBytes(o) > 0; }
    bool operator>=(const ColorRGB& o) const { return CompareBytes(o) >= 0; }

    ColorRGB operator+(const ColorRGB& o) const { return {r + o.r, g + o.g, b + o.b}; }
    ColorRGB operator-(const ColorRGB& o) const { return {r - o.r, g - o.g, b - o.b}; }
    ColorRGB operator*(float s) const { return {r * s, g * s, b * s}; }
    ColorRGB operator*(const ColorRGB& o) const { return {r * o.r, g * o.g, b * o.b}; }
    ColorRGB& operator*=(float s) {
        r *= s;
        g *= s;
        b *= s;
        return *this;
    }

    // Each component above 1 becomes 1 and each below 0 becomes 0.
    void Clamp();
    // When the largest of r, g, b exceeds 1, divides all three by it (through one float
    // reciprocal), keeping the hue.
    void ScaleByMax();

    static const ColorRGB INVALID;
    static const ColorRGB BLACK;
    static const ColorRGB WHITE;
    static const ColorRGB RED;
    static const ColorRGB GREEN;
    static const ColorRGB BLUE;
    static const ColorRGB YELLOW;
    static const ColorRGB CYAN;
    static const ColorRGB MAGENTA;

    float r, g, b;
};

inline constexpr ColorRGB ColorRGB::INVALID{-1.0f, -1.0f, -1.0f};
inline constexpr ColorRGB ColorRGB::BLACK{0.0f, 0.0f, 0.0f};
inline constexpr ColorRGB ColorRGB::WHITE{1.0f, 1.0f, 1.0f};
inline constexpr ColorRGB ColorRGB::RED{1.0f, 0.0f, 0.0f};
inline constexpr ColorRGB ColorRGB::GREEN{0.0f, 1.0f, 0.0f};
inline constexpr ColorRGB ColorRGB::BLUE{0.0f, 0.0f, 1.0f};
inline constexpr ColorRGB ColorRGB::YELLOW{1.0f, 1.0f, 0.0f};
inline constexpr ColorRGB ColorRGB::CYAN{0.0f, 1.0f, 1.0f};
inline constexpr ColorRGB ColorRGB::MAGENTA{1.0f, 0.0f, 1.0f};

// Scripts hold a colour as a 12-byte block copied in and out.
static_assert(sizeof(ColorRGB) == 12 && std::is_standard_layout_v<ColorRGB> &&
              std::is_trivially_copyable_v<ColorRGB>);

}  // namespace QOR
