// Baking of the keyframe controller's key map into its key arrays, path orientation and the
// path box.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "animation/KeyframeController.h"
#include "numerics/MultipleCurve3.h"
#include "numerics/QuaternionSpline.h"
#include "system/System.h"

namespace QOR {

namespace {

// A channel of fewer keys keeps them as its key arrays; one of more becomes a spline through
// them, sampled at the rate.
constexpr int SPLINE_KEYS = 4;

// A channel of the key map: its key times, values and (for a spline) TCB parameters. Key
// arrays are given away to the channel's FloatArray and value array. A spline reads its
// arrays only while it is built and sampled, so they stay with the channel, which outlives
// it: the times and the three parameters in one block, the values in another.
template <class T> class Channel {
public:
    explicit Channel(int size) : m_size(size) {
        if (size == 0) return;
        const size_t n = size_t(size);
        m_values.reset(new T[n]);
        if (size < SPLINE_KEYS) {
            m_keyTimes.reset(new float[n]);
            m_times = m_keyTimes.get();
            return;
        }
        m_splineBlock.reset(new float[4 * n]);
        m_times = m_splineBlock.get();
        for (size_t c = 0; c < 3; ++c) m_tcb[c] = m_times + (c + 1) * n;
    }

    void Append(float time, const T& value, const Vector3f& parameters) {
        m_times[size_t(m_filled)] = time;
        m_values[size_t(m_filled)] = value;
        if (m_size >= SPLINE_KEYS)
            for (int c = 0; c < 3; ++c) m_tcb[c][size_t(m_filled)] = parameters[c];
        ++m_filled;
    }
    int Size() const { return m_size; }

    // The key arrays, given away once.
    float* TakeTimes() { return m_keyTimes.release(); }
    T* TakeValues() { return m_values.release(); }
    // The spline's arrays, which the channel keeps.
    float* Times() { return m_times; }
    T* Values() { return m_values.get(); }
    float* Parameter(int component) { return m_tcb[component]; }

private:
    int m_size;
    int m_filled = 0;
    std::unique_ptr<float[]> m_keyTimes;
    std::unique_ptr<float[]> m_splineBlock;
    std::unique_ptr<T[]> m_values;
    float* m_times = nullptr;
    float* m_tcb[3] = {};
};

// The sample times from `start` to `end`: one per step, then the end. The run is walked
// twice, to count the samples and then to write them into an array of that size.
ObjectPointer<FloatArray> SampleTimes(float start, float end, int rate) {
    float* times = nullptr;
    int count = 0;
    for (int pass = 0; pass < 2; ++pass) {
        int n = 0;
        const auto take = [&](float t) {
            if (times) times[n] = t;
            ++n;
        };
        if (rate > 0) {
            const float step = 1.0f / float(rate);
            for (float t = start; t < end; t += step) {
                take(t);
                // A step that no longer moves t, or too many samples, ends the regular run.
                if (t + step == t || n >= KeyframeController::MAX_BAKE_SAMPLES) {
                    if (times)
                        System::LogFunction(
                            "KeyframeController::UpdateKeyArrays: samples stop at %g of [%g, %g]\n",
                            double(t), double(start), double(end));
                    break;
                }
            }
        } else if (start < end) {
            take(start);
        }
        take(end);
        if (!times) {
            count = n;
            times = new float[size_t(count)];
        }
    }
    return new FloatArray(count, times);
}

// The degenerate length of a path tangent.
constexpr float TANGENT_TOLERANCE = 1e-6f;

}  // namespace

bool KeyframeController::UpdateKeyArrays(int rate) {
    if (!IsEditable()) return false;
    m_indices = Indices{};
    ReleaseArrays();
    if (m_keys.empty()) {
        m_rotationKeyQuantity = m_scaleKeyQuantity = m_translationKeyQuantity = 0;
        return true;
    }
    const bool followKeys =
        MaxTime == MinTime || (MinTime == MinBakeTime && MaxTime == MaxBakeTime);
    int rotationKeys = 0, scaleKeys = 0, translationKeys = 0;
    for (const auto& [time, key] : m_keys) {
        rotationKeys += key.HasRotation;
        scaleKeys += key.HasScale;
        translationKeys += key.HasTranslation;
    }
    Channel<Quaternionf> rotations(rotationKeys);
    Channel<Vector3f> scales(scaleKeys), translations(translationKeys);
    MinBakeTime = MaxBakeTime = m_keys.begin()->second.Time;
    for (const auto& [time, key] : m_keys) {
        MinBakeTime = std::min(MinBakeTime, double(key.Time));
        MaxBakeTime = std::max(MaxBakeTime, double(key.Time));
        if (key.HasRotation) rotations.Append(key.Time, key.Rotation, key.RotationTCB);
        if (key.HasScale) scales.Append(key.Time, key.Scale, key.ScaleTCB);
        if (key.HasTranslation) translations.Append(key.Time, key.Translation, key.TranslationTCB);
    }
    if (followKeys) {
        MinTime = MinBakeTime;
        MaxTime = MaxBakeTime;
    }
    m_rotationKeyQuantity = rotations.Size();
    m_scaleKeyQuantity = scales.Size();
    m_translationKeyQuantity = translations.Size();
    if (rotations.Size() == 0 && scales.Size() == 0 && translations.Size() == 0) return true;

    ObjectPointer<FloatArray> samples;
    auto sampleTimes = [&] {
        if (!samples) samples = SampleTimes(float(MinTime), float(MaxTime), rate);
        return samples;
    };
    auto keyTimes = [](auto& channel) {
        return new FloatArray(channel.Size(), channel.TakeTimes());
    };

    if (const int k = rotations.Size(); k > 0 && k < SPLINE_KEYS) {
        m_rotationTimes = keyTimes(rotations);
        m_rotationData = new QuaternionfArray(k, rotations.TakeValues());
    } else if (k >= SPLINE_KEYS) {
        const QuaternionSpline spline(k - 1, rotations.Times(), rotations.Values(),
                                      rotations.Parameter(0), rotations.Parameter(1),
                                      rotations.Parameter(2), false);
        m_rotationTimes = sampleTimes();
        const int n = m_rotationTimes->GetQuantity();
        auto* data = new Quaternionf[size_t(n)];
        spline.GetValues(m_rotationTimes->GetData(), n, data);
        m_rotationData = new QuaternionfArray(n, data);
    }
    // The curve of a channel of SPLINE_KEYS keys or more is left in `curve`.
    auto bakeVectors = [&](Channel<Vector3f>& channel, ObjectPointer<FloatArray>& times,
                           ObjectPointer<Vector3fArray>& data,
                           std::optional<MultipleCurve3>& curve) {
        const int k = channel.Size();
        if (k == 0) return;
        if (k < SPLINE_KEYS) {
            times = keyTimes(channel);
            data = new Vector3fArray(k, channel.TakeValues());
            return;
        }
        curve.emplace(k - 1, channel.Times(), channel.Values(), channel.Parameter(0),
                      channel.Parameter(1), channel.Parameter(2), false);
        times = sampleTimes();
        const int n = times->GetQuantity();
        auto* values = new Vector3f[size_t(n)];
        curve->GetPositions(times->GetData(), n, values);
        data = new Vector3fArray(n, values);
    };
    {
        std::optional<MultipleCurve3> scaleCurve;
        bakeVectors(scales, m_scaleTimes, m_scaleData, scaleCurve);
    }
    // Declared after the channels, so that it ends before the arrays it reads.
    std::optional<MultipleCurve3> path;
    bakeVectors(translations, m_translationTimes, m_translationData, path);
    if (path && AlignToPath && rotations.Size() > 0) OrientAlongPath(*path);
    UpdateTracks();
    // The path box is built when it is first asked for (ReleaseArrays dropped the old one):
    // the arrays it spans stay as they are, and most bakings are never asked.
    return true;
}

void KeyframeController::OrientAlongPath(const MultipleCurve3& path) {
    if (!m_rotationTimes || !m_rotationData) return;
    const int n = std::min(m_rotationTimes->GetQuantity(), m_rotationData->GetQuantity());
    // Key-valued rotations may share nothing with other controllers, but resampled ones
    // never do: both are new arrays of this baking.
    QuaternionfArray& rotations = *m_rotationData;
    for (int i = 0; i < n; ++i) {
        float t = (*m_rotationTimes)[i] + LookAhead;
        Vector3f tangent = path.GetFirstDerivative(t);
        float step = TANGENT_TOLERANCE;
        for (int tries = 1; tangent.Length() <= TANGENT_TOLERANCE && tries < 5; ++tries) {
            t += step;
            step *= 2.0f;
            tangent = path.GetFirstDerivative(t);
        }
        if (tangent.Length() <= TANGENT_TOLERANCE) {
            if (i > 0) rotations[i] = rotations[i - 1];
            continue;
        }
        Vector3f d = -tangent;
        d.Normalize();
        const Vector3f up = rotations[i].ToRotationMatrix().GetColumn(1);
        Vector3f right = up.Cross(d);
        right.Normalize();
        const Vector3f up2 = d.Cross(right);
        Quaternionf q;
        q.FromRotationMatrix(Matrix3f(right, up2, d, true));
        if (i > 0 && q.Dot(rotations[i - 1]) < 0.0f) q = -q;
        rotations[i] = q;
    }
}

void KeyframeController::BuildPathCache() {
    m_pathCacheBuilt = true;
    const int n =
        m_translationData && m_translationData->GetData() ? m_translationData->GetQuantity() : 0;
    if (n == 0) {
        m_pathBound.Extent[0] = m_pathBound.Extent[1] = m_pathBound.Extent[2] = -1.0f;
        return;
    }
    const Vector3fArray& p = *m_translationData;
    Vector3f lo = p[0], hi = p[0];
    for (int i = 1; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], p[i][c]);
            hi[c] = std::max(hi[c], p[i][c]);
        }
    }
    m_pathBound.Center = 0.5f * (lo + hi);
    m_pathBound.Axis[0] = Vector3f(1.0f, 0.0f, 0.0f);
    m_pathBound.Axis[1] = Vector3f(0.0f, 1.0f, 0.0f);
    m_pathBound.Axis[2] = Vector3f(0.0f, 0.0f, 1.0f);
    for (int c = 0; c < 3; ++c) m_pathBound.Extent[c] = 0.5f * (hi[c] - lo[c]);
}

const Box3f& KeyframeController::GetPathBound() {
    if (!m_pathCacheBuilt) BuildPathCache();
    return m_pathBound;
}

}  // namespace QOR
