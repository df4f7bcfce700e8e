#include "import/lightwave/LightWaveEnvelope.h"

#include <algorithm>
#include <cmath>

namespace QOR {

namespace {

constexpr uint32_t TCB = LightWaveId("TCB ");
constexpr uint32_t HERM = LightWaveId("HERM");
constexpr uint32_t BEZI = LightWaveId("BEZI");
constexpr uint32_t LINE = LightWaveId("LINE");
constexpr uint32_t STEP = LightWaveId("STEP");
constexpr uint32_t BEZ2 = LightWaveId("BEZ2");

// Bisection steps of a BEZ2 span: far more than single precision can resolve on [0, 1].
constexpr int BEZ2_STEPS = 64;
constexpr float BEZ2_TOLERANCE = 0.0001f;

// The time wrapped into the key range [first, last], with its cycle count (negative
// before the first key).
float Wrap(float time, float first, float last, float& cycle) {
    const float range = last - first;
    if (range == 0.0f) {
        cycle = 0.0f;
        return first;
    }
    cycle = std::floor((time - first) / range);
    return time - cycle * range;
}

bool IsOdd(float cycle) { return std::fmod(cycle, 2.0f) != 0.0f; }

// A cubic Bezier of control values p0 .. p3 at s, in power form.
float Bezier(float p0, float p1, float p2, float p3, float s) {
    const float c = 3.0f * (p1 - p0);
    const float b = 3.0f * (p2 - p1) - c;
    const float a = p3 - p0 - c - b;
    return p0 + c * s + b * s * s + a * s * s * s;
}

// Spans run from keys[i] to keys[i + 1].
class Spans {
public:
    explicit Spans(const std::vector<LightWaveKey>& keys) : m_keys(keys) {}

    // The tangent with which span i leaves its first key, by that key's shape.
    float Outgoing(size_t i) const {
        const LightWaveKey& k0 = m_keys[i];
        const LightWaveKey& k1 = m_keys[i + 1];
        const LightWaveKey* kp = i > 0 ? &m_keys[i - 1] : nullptr;
        const float scale = kp ? (k1.time - k0.time) / (k1.time - kp->time) : 1.0f;
        const float d = k1.value - k0.value;
        switch (k0.shape) {
            case TCB: {
                const float a = (1.0f - k0.tension) * (1.0f + k0.continuity) * (1.0f + k0.bias);
                const float b = (1.0f - k0.tension) * (1.0f - k0.continuity) * (1.0f - k0.bias);
                return kp ? scale * (a * (k0.value - kp->value) + b * d) : b * d;
            }
            case LINE:
                return kp ? scale * (k0.value - kp->value + d) : d;
            case HERM:
            case BEZI:
                return k0.params[1] * scale;
            case BEZ2:
                return HandleSlope(k0.params[3], k0.params[2], k1.time - k0.time);
            default:
                return 0.0f;
        }
    }

    // The tangent with which span i arrives at its second key, by that key's shape.
    float Incoming(size_t i) const {
        const LightWaveKey& k0 = m_keys[i];
        const LightWaveKey& k1 = m_keys[i + 1];
        const LightWaveKey* kn = i + 2 < m_keys.size() ? &m_keys[i + 2] : nullptr;
        const float scale = kn ? (k1.time - k0.time) / (kn->time - k0.time) : 1.0f;
        const float d = k1.value - k0.value;
        switch (k1.shape) {
            case TCB: {
                const float a = (1.0f - k1.tension) * (1.0f - k1.continuity) * (1.0f + k1.bias);
                const float b = (1.0f - k1.tension) * (1.0f + k1.continuity) * (1.0f - k1.bias);
                return kn ? scale * (b * (kn->value - k1.value) + a * d) : a * d;
            }
            case LINE:
                return kn ? scale * (kn->value - k1.value + d) : d;
            case HERM:
            case BEZI:
                return k1.params[0] * scale;
            case BEZ2:
                return HandleSlope(k1.params[1], k1.params[0], k1.time - k0.time);
            default:
                return 0.0f;
        }
    }

    // The value of span i at a time inside it (t its fraction of the span), without offset.
    float Value(size_t i, float time, float t) const {
        const LightWaveKey& k0 = m_keys[i];
        const LightWaveKey& k1 = m_keys[i + 1];
        switch (k1.shape) {
            case LINE:
                return k0.value + (k1.value - k0.value) * t;
            case STEP:
                return k0.value;
            case BEZ2:
                return Bez2(k0, k1, time);
            case TCB:
            case HERM:
            case BEZI: {
                const float t2 = t * t, t3 = t2 * t;
                const float h1 = 2.0f * t3 - 3.0f * t2 + 1.0f;
                const float h2 = 3.0f * t2 - 2.0f * t3;
                const float h3 = t3 - 2.0f * t2 + t;
                const float h4 = t3 - t2;
                return h1 * k0.value + h2 * k1.value + h3 * Outgoing(i) + h4 * Incoming(i);
            }
            default:
                return 0.0f;
        }
    }

private:
    // A BEZ2 handle (time offset dt, value offset dv) as a slope over a span.
    static float HandleSlope(float dv, float dt, float span) {
        return std::fabs(dt) > 0.00001f ? dv * span / dt : dv * span * 100000.0f;
    }

    // The span's value where its time curve reaches the time, found by bisection.
    static float Bez2(const LightWaveKey& k0, const LightWaveKey& k1, float time) {
        const bool handle = k0.shape == BEZ2;
        const float x1 = handle ? k0.time + k0.params[2] : k0.time + (k1.time - k0.time) / 3.0f;
        const float y1 = handle ? k0.value + k0.params[3] : k0.value + k0.params[1] / 3.0f;
        const float x2 = k1.time + k1.params[0];
        const float y2 = k1.value + k1.params[1];
        float lo = 0.0f, hi = 1.0f, s = 0.5f;
        for (int step = 0; step < BEZ2_STEPS; ++step) {
            s = lo + (hi - lo) * 0.5f;
            const float x = Bezier(k0.time, x1, x2, k1.time, s);
            if (std::fabs(time - x) <= BEZ2_TOLERANCE) break;
            if (x > time)
                hi = s;
            else
                lo = s;
        }
        return Bezier(k0.value, y1, y2, k1.value, s);
    }

    const std::vector<LightWaveKey>& m_keys;
};

}  // namespace

LightWaveKey& LightWaveEnvelope::InsertKey(const LightWaveKey& key) {
    const auto at = std::upper_bound(keys.begin(), keys.end(), key, &LightWaveKey::Compare);
    return *keys.insert(at, key);
}

float LightWaveEnvelope::Evaluate(float time) const {
    if (keys.empty()) return 0.0f;
    const LightWaveKey& first = keys.front();
    const LightWaveKey& last = keys.back();
    if (keys.size() == 1) return first.value;
    const Spans spans(keys);
    const size_t lastSpan = keys.size() - 2;
    float offset = 0.0f;
    float cycle = 0.0f;

    const bool before = time < first.time;
    if (before || time > last.time) {
        switch (before ? preBehavior : postBehavior) {
            case BH_RESET:
                return 0.0f;
            case BH_REPEAT:
                time = Wrap(time, first.time, last.time, cycle);
                break;
            case BH_OSCILLATE:
                time = Wrap(time, first.time, last.time, cycle);
                if (IsOdd(cycle)) time = first.time + last.time - time;
                break;
            case BH_OFFSET_REPEAT:
                time = Wrap(time, first.time, last.time, cycle);
                offset = (last.value - first.value) * cycle;
                break;
            case BH_LINEAR: {
                // Along the end key's tangent; keys at one time have no slope.
                const LightWaveKey& next = before ? keys[1] : keys[lastSpan];
                const float span = before ? next.time - first.time : last.time - next.time;
                if (!(span > 0.0f)) return before ? first.value : last.value;
                return before ? first.value + (time - first.time) * spans.Outgoing(0) / span
                              : last.value + (time - last.time) * spans.Incoming(lastSpan) / span;
            }
            default:  // BH_CONSTANT, and codes that name no behaviour
                return before ? first.value : last.value;
        }
    }

    size_t span = 0;
    while (span < lastSpan && keys[span + 1].time < time) ++span;
    const LightWaveKey& k0 = keys[span];
    const LightWaveKey& k1 = keys[span + 1];
    if (time == k0.time) return k0.value + offset;
    if (time == k1.time) return k1.value + offset;
    // A wrapped time that rounding left outside the key range holds the nearer end.
    if (time < k0.time) return k0.value + offset;
    if (time > k1.time) return k1.value + offset;
    const float t = (time - k0.time) / (k1.time - k0.time);
    return spans.Value(span, time, t) + offset;
}

}  // namespace QOR
