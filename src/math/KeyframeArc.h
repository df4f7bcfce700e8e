// KeyframeArc: the spherical interpolation that keyframe sampling runs between two rotation
// keys, equal bit for bit to Quaternionf::Slerp. Consecutive frames mostly fall between the
// same two keys, so the arc (Quaternionf::SlerpArc) of the last pair is kept. What the arc
// holds depends on the keys' dot product alone, so the kept arc serves any pair whose dot
// product has the same bits: a change of the keys in place is seen as such. A frame on a key
// (or beyond the ends) interpolates that key with itself; such a pair keeps an arc of its
// own, so that frames which alternate between keys and the spans after them keep both.
// Prepare and Evaluate are SlerpArc's two steps for an arc that the caller keeps, as the
// rotation spline's baking does per segment and per sample.
//
// The sine and the arc cosine that the arc takes are Math<float>::Sin and Math<float>::ACos,
// the double-precision functions rounded to float. Here they are summed from their series in
// double on the arguments a slerp meets (a sine below PI, an arc cosine of a dot product
// near 1), with an error below 2^-50 of the result; the double function itself lies within
// 2^-52 of the true value. Where no float rounding boundary lies within 2^-40 of the sum, its
// nearest float is the nearest float of the double function too; otherwise, and outside those
// arguments, the double function is called.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "math/Math.h"
#include "math/Quaternion.h"

namespace QOR {

class KeyframeArc {
public:
    // Math<float>::Sin(a) bit for bit. The short arcs between keys are summed here; longer
    // ones in LongSine.
    static float Sine(float a) {
        const double x = std::fabs(double(a));
        // NaN goes on to LongSine.
        if (!(x <= 1.0 / 32.0)) return LongSine(a);
        return ShortSine(a, x, ShortSineSeries(x));
    }

    // Sine(a0) and Sine(a1), with both series summed side by side when both arcs are short.
    static void Sines(float a0, float a1, float& s0, float& s1) {
        const double x0 = std::fabs(double(a0)), x1 = std::fabs(double(a1));
        if (!(x0 <= 1.0 / 32.0 && x1 <= 1.0 / 32.0)) [[unlikely]] {
            s0 = Sine(a0);
            s1 = Sine(a1);
            return;
        }
        const Double2 s = ShortSineSeries(Double2{x0, x1});
        s0 = ShortSine(a0, x0, s[0]);
        s1 = ShortSine(a1, x1, s[1]);
    }

    // Math<float>::ACos(c) bit for bit.
    static float ArcCosine(float c) {
        if (c <= -1.0f) return Math<float>::PI;
        if (c >= 1.0f) return 0.0f;
        const double x = c;
        // acos(x) = 2 asin(sqrt(z)) with z = (1 - x) / 2, exact for a float x in [1/2, 1).
        if (x >= 1.0 - 2.0 * MAX_ASIN_SQUARE) {
            const double z = (1.0 - x) * 0.5;
            const double s = std::sqrt(z);
            float f;
            if (RoundsClearly(2.0 * ArcSineSeries(s, z), f)) return f;
        }
        return Math<float>::ACos(c);
    }

    // Quaternionf::Slerp(t, p, r) bit for bit.
    [[gnu::always_inline]] Quaternionf Slerp(float t, const Quaternionf& p, const Quaternionf& r) {
        const float dot = p.Dot(r);
        Kept& kept = m_kept[&p == &r ? 1 : 0];
        if (std::bit_cast<uint32_t>(dot) != kept.dot) {
            kept.dot = std::bit_cast<uint32_t>(dot);
            Prepare(kept.arc, dot);
        }
        return Evaluate(kept.arc, t, p, r);
    }

    // SlerpArc::Prepare of two keys with that dot product, bit for bit.
    [[gnu::always_inline]] static void Prepare(Quaternionf::SlerpArc& arc, float dot) {
        using M = Math<float>;
        arc.angle = ArcCosine(dot);
        if (!(M::FAbs(arc.angle) >= M::ZERO_TOLERANCE)) {
            arc.kind = Quaternionf::SlerpArc::POINT;
            return;
        }
        const float sine = Sine(arc.angle);
        arc.kind = dot < 0.0f && M::FAbs(sine) < 0.5f ? Quaternionf::SlerpArc::WIDE
                                                      : Quaternionf::SlerpArc::PLAIN;
        arc.inverseSine = 1.0f / sine;
    }

    // arc.Evaluate(t, p, r) bit for bit.
    [[gnu::always_inline]] static Quaternionf Evaluate(const Quaternionf::SlerpArc& arc, float t,
                                                       const Quaternionf& p, const Quaternionf& r) {
        if (arc.kind == Quaternionf::SlerpArc::POINT) return p;
        if (arc.kind != Quaternionf::SlerpArc::PLAIN) return arc.Evaluate(t, p, r);
        // SlerpArc::Evaluate with a phase of 0, the two terms written as it writes them.
        float s0, s1;
        Sines((1.0f - t) * arc.angle - 0.0f, t * arc.angle + 0.0f, s0, s1);
        return p * (s0 * arc.inverseSine) + r * (s1 * arc.inverseSine);
    }

private:
    // Two lanes of doubles, which compile to one register of vector arithmetic.
    using Double2 = double __attribute__((vector_size(16)));

    // The series of the sine to x^7, for x = |a| <= 1/32: its next term is below 2^-58. Of
    // one argument or two.
    template <class T> static T ShortSineSeries(T x) {
        const T z = x * x;
        return x - x * z * (1.0 / 6.0 - z * (1.0 / 120.0 - z * (1.0 / 5040.0)));
    }

    // Sine(a) from the series s of x = |a| <= 1/32.
    static float ShortSine(float a, double x, double s) {
        // Below 2^-100, a^3 / 6 lies far below half a's last place: sin a rounds to a.
        if (x < 0x1p-100) return a;
        float f;
        if (!RoundsClearly(s, f)) [[unlikely]]
            return Math<float>::Sin(a);
        return std::signbit(a) ? -f : f;
    }

    // Sine beyond 1/32.
    [[gnu::noinline]] static float LongSine(float a) {
        const double x = std::fabs(double(a));
        // Large arguments and NaN go to the double function.
        if (!(x <= 3.14)) return Math<float>::Sin(a);
        double s;
        if (x <= QUARTER_PI) {
            s = SineSeries(x);
        } else if (x <= 3.0 * QUARTER_PI) {
            // Exact up to its last rounding: x - HALF_PI_HIGH is exact (x lies within a
            // factor 2 of it), and the low part carries the rest of pi/2.
            s = CosineSeries((x - HALF_PI_HIGH) - HALF_PI_LOW);
        } else {
            s = SineSeries((PI_HIGH - x) + PI_LOW);
        }
        float f;
        if (!RoundsClearly(s, f)) return Math<float>::Sin(a);
        return std::signbit(a) ? -f : f;
    }

    static constexpr double QUARTER_PI = 0.78539816339744830962;
    // pi and pi/2 as a double and the double nearest to the remainder.
    static constexpr double PI_HIGH = 3.141592653589793116;
    static constexpr double PI_LOW = 1.2246467991473532e-16;
    static constexpr double HALF_PI_HIGH = PI_HIGH * 0.5;
    static constexpr double HALF_PI_LOW = PI_LOW * 0.5;
    // The fast arc cosine takes arguments whose half distance from 1 is at most this.
    static constexpr double MAX_ASIN_SQUARE = 1.0 / 64.0;

    // An arc and the bits of the dot product it was prepared for.
    struct Kept {
        // A signalling NaN, which no product of keys gives (arithmetic quiets NaNs): the
        // first pair always prepares its arc.
        uint32_t dot = 0x7F800001u;
        Quaternionf::SlerpArc arc;
    };

    // The float nearest to v when every value within 2^-40 of v rounds to the same float,
    // for v in the range of normal floats. Rounding to float drops the 29 low bits of the
    // double's significand and is in doubt only near their half way, 2^28; 2^-40 of v is
    // at most 2^13 units of its last place.
    static bool RoundsClearly(double v, float& f) {
        f = float(v);
        const int64_t dropped = int64_t(std::bit_cast<uint64_t>(v) & ((uint64_t(1) << 29) - 1));
        const int64_t fromHalf = dropped - (int64_t(1) << 28);
        return fromHalf > (int64_t(1) << 13) || fromHalf < -(int64_t(1) << 13);
    }

    // c0 + c1 z + ... + c8 z^8, in pairs and powers of z rather than one long chain.
    static double Polynomial8(double z, const double (&c)[9]) {
        const double z2 = z * z;
        const double z4 = z2 * z2;
        const double low = (c[0] + c[1] * z) + z2 * (c[2] + c[3] * z);
        const double high = (c[4] + c[5] * z) + z2 * (c[6] + c[7] * z);
        return low + z4 * (high + z4 * c[8]);
    }

    // sin x for |x| <= pi/4: the Taylor series to x^19, whose next term is below 2^-60.
    static double SineSeries(double x) {
        static constexpr double c[9] = {1.0 / 6.0,
                                        -1.0 / 120.0,
                                        1.0 / 5040.0,
                                        -1.0 / 362880.0,
                                        1.0 / 39916800.0,
                                        -1.0 / 6227020800.0,
                                        1.0 / 1307674368000.0,
                                        -1.0 / 355687428096000.0,
                                        1.0 / 121645100408832000.0};
        const double z = x * x;
        return x - x * z * Polynomial8(z, c);
    }

    // cos x for |x| <= pi/4: the Taylor series to x^18, whose next term is below 2^-62.
    static double CosineSeries(double x) {
        static constexpr double c[9] = {0.5,
                                        -1.0 / 24.0,
                                        1.0 / 720.0,
                                        -1.0 / 40320.0,
                                        1.0 / 3628800.0,
                                        -1.0 / 479001600.0,
                                        1.0 / 87178291200.0,
                                        -1.0 / 20922789888000.0,
                                        1.0 / 6402373705728000.0};
        const double z = x * x;
        return 1.0 - z * Polynomial8(z, c);
    }

    // asin s for s = sqrt(z), z <= 1/64: the series to z^9 (coefficients
    // (2k)! / (4^k k!^2 (2k + 1))), whose next term is below 2^-60 of the sum; below 2^-12,
    // the series to z^4 suffices.
    static double ArcSineSeries(double s, double z) {
        static constexpr double c[9] = {1.0 / 6.0,       3.0 / 40.0,        5.0 / 112.0,
                                        35.0 / 1152.0,   63.0 / 2816.0,     231.0 / 13312.0,
                                        143.0 / 10240.0, 6435.0 / 557056.0, 12155.0 / 1245184.0};
        if (z <= 0x1p-12) return s + s * z * (c[0] + z * (c[1] + z * (c[2] + z * c[3])));
        return s + s * z * Polynomial8(z, c);
    }

    // Of two keys, and of a key with itself.
    Kept m_kept[2];
};

}  // namespace QOR
