// The keyframe sampler's slerp and its sine and arc cosine: each equal to the math layer's
// function bit for bit, over sweeps of arguments that cross every range the fast sums serve
// and the ranges they leave to the double functions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "math/KeyframeArc.h"

namespace QOR {
namespace {

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Every step-th float from a to b (both positive), and the floats next to the given points.
std::vector<float> Sweep(float a, float b, uint32_t step, std::initializer_list<float> points) {
    std::vector<float> out;
    for (uint32_t u = Bits(a); u <= Bits(b); u += step) out.push_back(std::bit_cast<float>(u));
    for (float p : points) {
        for (int d = -64; d <= 64; ++d) out.push_back(std::bit_cast<float>(Bits(p) + uint32_t(d)));
    }
    return out;
}

TEST(KeyframeArcTest, SineIsTheDoubleSineRoundedToFloat) {
    // Branch limits of the sums (1/32, pi/4, 3 pi/4, 3.14), pi itself and the smallest
    // argument they take.
    std::vector<float> args =
        Sweep(0x1p-110f, 8.0f, 601,
              {1.0f / 32.0f, 0.785398163f, 2.35619449f, 3.14f, 3.14159274f, 0x1p-100f});
    // Denser where the sums carry most of their terms.
    const std::vector<float> dense = Sweep(0x1p-10f, 3.2f, 61, {});
    args.insert(args.end(), dense.begin(), dense.end());
    const float special[] = {0.0f,
                             std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::min(),
                             std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             1e10f};
    args.insert(args.end(), std::begin(special), std::end(special));
    for (float x : args) {
        for (float a : {x, -x}) {
            const float expected = Math<float>::Sin(a);
            const float actual = KeyframeArc::Sine(a);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(actual)) << a;
            } else {
                ASSERT_EQ(Bits(actual), Bits(expected)) << std::hexfloat << a;
            }
        }
    }
}

TEST(KeyframeArcTest, ArcCosineIsTheDoubleArcCosineRoundedToFloat) {
    // Every float of the fast range [1 - 1/32, 1), and a sweep of the rest.
    std::vector<float> args =
        Sweep(1.0f - 1.0f / 32.0f, 1.0f, 1, {1.0f - 1.0f / 32.0f, 1.0f, 0x1p-12f});
    for (float x : Sweep(0x1p-40f, 2.0f, 1013, {})) {
        args.push_back(x);
        args.push_back(-x);
    }
    args.push_back(0.0f);
    args.push_back(-0.0f);
    args.push_back(std::numeric_limits<float>::quiet_NaN());
    for (float c : args) {
        const float expected = Math<float>::ACos(c);
        const float actual = KeyframeArc::ArcCosine(c);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << c;
        } else {
            ASSERT_EQ(Bits(actual), Bits(expected)) << std::hexfloat << c;
        }
    }
}

Quaternionf About(const Vector3f& axis, float angle) {
    return Quaternionf(std::cos(0.5f * angle), axis.x * std::sin(0.5f * angle),
                       axis.y * std::sin(0.5f * angle), axis.z * std::sin(0.5f * angle));
}

// One arc object through a run of key pairs, as a controller's frames meet them: its kept
// arc serves the next pair only when that is right, including a pair of other keys with the
// same dot product, keys one point, opposite and beyond 150 degrees.
TEST(KeyframeArcTest, SlerpIsTheQuaternionSlerpWhateverTheArcKept) {
    const Vector3f y(0, 1, 0), z(0, 0, 1);
    const Quaternionf p = About(z, 0.3f), q = About(z, 0.31f);
    struct Pair {
        Quaternionf from, to;
    };
    const Pair pairs[] = {
        {p, q},                                                      // a short arc
        {Quaternionf(p.w, p.z, 0, 0), Quaternionf(q.w, q.z, 0, 0)},  // other keys, the same dot
        {p, p},                                                      // one point
        {p, About(z, 2.0f)},                                         // a long arc
        {p, About(z, 5.5f)},                                         // beyond 150 degrees
        {p, p * -1.0f},                                              // opposite
        {About(y, 0.2f), About(y, 0.2f + 1e-4f)},                    // nearly one point
        {About(y, -0.7f), About(Vector3f(0.6f, 0.8f, 0), 0.9f)}      // an arc between axes
    };
    KeyframeArc arc;
    for (int round = 0; round < 2; ++round) {
        for (const Pair& pair : pairs) {
            for (int step = 0; step <= 20; ++step) {
                const float t = float(step) / 20.0f;
                Quaternionf expected;
                expected.Slerp(t, pair.from, pair.to);
                const Quaternionf actual = arc.Slerp(t, pair.from, pair.to);
                for (int i = 0; i < 4; ++i) {
                    ASSERT_EQ(Bits(actual[i]), Bits(expected[i]))
                        << "round " << round << " t " << t << " component " << i;
                }
            }
        }
    }
}

// Frames that fall on keys interpolate a key with itself between spans of two keys: the arcs
// kept for both kinds of pair stay apart, also when keys of other lengths follow.
TEST(KeyframeArcTest, FramesOnKeysAndBetweenThemKeepTheirOwnArcs) {
    const Vector3f y(0, 1, 0);
    std::vector<Quaternionf> keys;
    for (int i = 0; i < 6; ++i) {
        // Lengths off 1 by a few units in the last place, so that each key's dot product with
        // itself differs from the next key's.
        const float length = 1.0f + float(i % 3 - 1) * 0x1p-22f;
        keys.push_back(About(y, 0.01f * float(i)) * length);
    }
    KeyframeArc arc;
    auto expectSlerp = [&](float t, const Quaternionf& from, const Quaternionf& to) {
        Quaternionf expected;
        expected.Slerp(t, from, to);
        const Quaternionf actual = arc.Slerp(t, from, to);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(Bits(actual[i]), Bits(expected[i])) << t;
    };
    for (int round = 0; round < 2; ++round) {
        for (size_t k = 0; k + 1 < keys.size(); ++k) {
            expectSlerp(0.0f, keys[k], keys[k]);
            expectSlerp(0.5f, keys[k], keys[k + 1]);
            expectSlerp(0.0f, keys[k + 1], keys[k + 1]);
            expectSlerp(0.25f, keys[k], keys[k + 1]);
        }
    }
}

}  // namespace
}  // namespace QOR
