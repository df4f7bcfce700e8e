/*
 * Checks how ColorRGB and ColorRGBA clamp, scale, convert to and from bytes, compare, calculate
 * and index. Each test builds its own colours and shares no state with the others, so they can run
 * in any order. ExpectColor takes results that may carry rounding, while EXPECT_EQ pins values
 * that must match exactly. Equality is numeric but ordering works on the stored bytes, so == and <
 * can disagree about the same pair.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "math/ColorRGB.h"
#include "math/ColorRGBA.h"

namespace QOR {
namespace {

// EXPECT_FLOAT_EQ accepts a difference of up to 4 units in the last place per channel and takes -0
// and 0 as equal. A NaN channel fails.
void ExpectColor(const ColorRGBA& c, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

TEST(ColorTest, DefaultsAndConstants) {
    ExpectColor(ColorRGBA(), 0, 0, 0, 0);  // not BLACK: alpha 0 too
    EXPECT_EQ(ColorRGB(), ColorRGB::BLACK);
    EXPECT_NE(ColorRGBA(), ColorRGBA::BLACK);
    EXPECT_EQ(ColorRGBA(1, 0, 0, 1), ColorRGBA::RED);
    EXPECT_EQ(ColorRGBA(1, 0, 1, 1), ColorRGBA::MAGENTA);
    EXPECT_EQ(ColorRGB(0, 1, 1), ColorRGB::CYAN);
    ExpectColor(ColorRGBA::INVALID, -1, -1, -1, -1);
    // A lookup that finds nothing answers INVALID and callers test it with !=.
    EXPECT_TRUE(ColorRGB::BLACK != ColorRGB::INVALID);
}

TEST(ColorTest, ClampBothTypes) {
    ColorRGBA c(-0.5f, 0.5f, 1.5f, 2.0f);
    c.Clamp();
    ExpectColor(c, 0, 0.5f, 1, 1);
    ColorRGB rgb(-3.0f, 1.0f, 7.0f);
    rgb.Clamp();
    EXPECT_EQ(rgb, ColorRGB(0, 1, 1));
}

TEST(ColorTest, ScaleByMax) {
    struct Case {
        ColorRGBA in, out;
    };
    // With 4 in green the factor is 1/4: 0.5 becomes 0.125, 4 becomes 1 and 2 becomes 0.5. Alpha
    // takes no part in the maximum and is only clamped to 0..1, so 1.5 becomes 1 and -1 becomes 0.
    const Case cases[] = {
        {{2, 1, 0.5f, 1.5f}, {1, 0.5f, 0.25f, 1}},
        {{0.5f, 0.2f, 0.1f, -1}, {0.5f, 0.2f, 0.1f, 0}},  // max not above 1: only alpha
        {{1, 1, 1, 0.5f}, {1, 1, 1, 0.5f}},
        {{0.5f, 4, 2, 0.3f}, {0.125f, 1, 0.5f, 0.3f}},  // max in green
        {{0, 0, 8, 1}, {0, 0, 1, 1}},                   // max in blue
    };
    for (const Case& c : cases) {
        ColorRGBA v = c.in;
        v.ScaleByMax();
        ExpectColor(v, c.out.r, c.out.g, c.out.b, c.out.a);
        ColorRGB rgb(c.in.r, c.in.g, c.in.b);
        rgb.ScaleByMax();
        EXPECT_EQ(rgb, ColorRGB(c.out.r, c.out.g, c.out.b));
    }
    // The scale goes through one float reciprocal: 3 * (1/3) rounds to 1 exactly here.
    ColorRGB three(3, 1.5f, 0);
    three.ScaleByMax();
    EXPECT_EQ(three.r, 3.0f * (1.0f / 3.0f));
    EXPECT_EQ(three.g, 1.5f * (1.0f / 3.0f));
}

TEST(ColorTest, FromBytes) {
    const uint8_t bytes[4] = {255, 128, 0, 64};
    ColorRGBA c;
    c.FromBytes(bytes, true);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 128.0f * 0.003921569f);
    EXPECT_FLOAT_EQ(c.g, 0.5019608f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 0.2509804f);
    EXPECT_EQ(&c.FromBytes(bytes, false), &c);
    // Without alpha the fourth byte is ignored and a is set to 1, replacing the 0.25 left by the
    // earlier call.
    EXPECT_EQ(c.a, 1.0f);
}

TEST(ColorTest, ToBytesTruncatesAndWraps) {
    struct Case {
        float component;
        uint8_t byte;
    };
    // A component is multiplied by 255, truncated toward zero and cut to its low 8 bits: 0.5 gives
    // 127.5 and then 127, 1.5 gives 382 - 256 = 126, and -0.5 gives -127 + 256 = 129.
    const Case cases[] = {
        {1.0f, 255},
        {0.5f, 127},
        {0.999f, 254},
        {0.25f, 63},
        {0.0f, 0},
        {1.5f, 126},   // 382 wraps
        {-0.5f, 129},  // -127 wraps
        {-1.0f, 1},
        // Products that no integer holds give 0 rather than undefined behaviour.
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {3e38f, 0},
    };
    for (const Case& c : cases) {
        // No expected byte is 9, so an element that ToBytes left unwritten would show.
        uint8_t out[4] = {9, 9, 9, 9};
        ColorRGBA(c.component, c.component, c.component, c.component).ToBytes(out, true);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i], c.byte) << "component " << c.component;
        }
    }
    uint8_t out[4] = {1, 2, 3, 42};
    ColorRGBA(1, 0.5f, 0.999f, 0.25f).ToBytes(out, false);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 127);
    EXPECT_EQ(out[2], 254);
    EXPECT_EQ(out[3], 42);  // untouched without alpha
}

TEST(ColorTest, EqualityIsNumericOrderingIsByBytes) {
    const ColorRGBA plus(0.0f, 1, 1, 1);
    const ColorRGBA minus(-0.0f, 1, 1, 1);
    EXPECT_TRUE(plus == minus);
    EXPECT_NE(plus.CompareBytes(minus), 0);
    EXPECT_LT(plus, minus);  // the sign bit is in the highest byte of r

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ColorRGB n(nan, 0, 0);
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n != n);
    // Both operands have the same bytes, so <= and >= hold although == is false for NaN.
    EXPECT_TRUE(n <= n && n >= n);

    // Byte order, not numeric: the low byte of r is compared first.
    EXPECT_GT(ColorRGB(1, 0, 0), ColorRGB(2, 0, 0));
    std::map<ColorRGB, int> keyed{{ColorRGB::RED, 1}, {ColorRGB::GREEN, 2}};
    EXPECT_EQ(keyed.at(ColorRGB(0, 1, 0)), 2);
}

TEST(ColorTest, ArithmeticCarriesAlpha) {
    const ColorRGBA c(0.2f, 0.4f, 0.6f, 0.8f);
    ExpectColor(c * 0.5f, 0.1f, 0.2f, 0.3f, 0.4f);
    ExpectColor(c + c, 0.4f, 0.8f, 1.2f, 1.6f);
    ExpectColor(c - c, 0, 0, 0, 0);
    ExpectColor(c * ColorRGBA(2, 0, 1, 0.5f), 0.4f, 0, 0.6f, 0.4f);
    ColorRGBA d = c;
    EXPECT_EQ(&(d += c), &d);
    ExpectColor(d, 0.4f, 0.8f, 1.2f, 1.6f);
    EXPECT_EQ(&(d *= 0.5f), &d);
    ExpectColor(d, 0.2f, 0.4f, 0.6f, 0.8f);

    const ColorRGB rgb(0.5f, 1, 2);
    EXPECT_EQ(rgb * 2.0f, ColorRGB(1, 2, 4));
    EXPECT_EQ(rgb * ColorRGB(2, 3, 0.5f), ColorRGB(1, 3, 1));
    EXPECT_EQ(rgb + rgb - rgb, rgb);
}

TEST(ColorTest, IndexIsClamped) {
    ColorRGBA c(1, 2, 3, 4);
    // Indices below 0 land on r and those above 3 land on a. ColorRGB has no alpha, so its upper
    // limit is b.
    const int indices[] = {-5, -1, 0, 1, 2, 3, 4, 100};
    const float expected[] = {1, 1, 1, 2, 3, 4, 4, 4};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(c[indices[i]], expected[i]) << indices[i];
    }
    // The index operator yields a reference, so a write through a clamped index changes the end
    // channel: 7 reaches a.
    c[7] = 9;
    EXPECT_EQ(c.a, 9);
    ColorRGB rgb(1, 2, 3);
    rgb[-2] = 7;
    EXPECT_EQ(rgb.r, 7);
    EXPECT_EQ(rgb[5], 3);
}

}  // namespace
}  // namespace QOR
