// Baking of the keyframe controller's key map into its key arrays, path orientation and the
// path box.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "animation/KeyframeController.h"
#include "numerics/MultipleCurve3.h"
#include "numerics/QuaternionSpline.h"
#include "system/System.h"

namespace QOR {

namespace {

// A channel of fewer keys keeps them as its key arrays; one of more becomes a spline through
// them, sampled at the rate.
constexpr int SPLINE_KEYS = 4;

// A channel of the key map: its key times, values and (for a spline) TCB parameters, each in
// an array of its own sized once for the channel's keys, which a key array or a spline then
// owns.
template <class T> class Channel {
public:
    explicit Channel(int size) : m_size(size) {
        if (size == 0) return;
        m_times.reset(new float[size_t(size)]);
        m_values.reset(new T[size_t(size)]);
        if (size >= SPLINE_KEYS)
            for (auto& parameter : m_tcb) parameter.reset(new float[size_t(size)]);
    }

    void Append(float time, const T& value, const Vector3f& parameters) {
        m_times[size_t(m_filled)] = time;
        m_values[size_t(m_filled)] = value;
        if (m_size >= SPLINE_KEYS)
            for (int c = 0; c < 3; ++c) m_tcb[c][size_t(m_filled)] = parameters[c];
        ++m_filled;
    }
    int Size() const { return m_size; }

    // The arrays, given away once.
    float* TakeTimes() { return m_times.release(); }
    T* TakeValues() { return m_values.release(); }
    float* TakeParameter(int component) { return m_tcb[component].release(); }

private:
    int m_size;
    int m_filled = 0;
    std::unique_ptr<float[]> m_times;
    std::unique_ptr<T[]> m_values;
    std::unique_ptr<float[]> m_tcb[3];
};

// The sample times from `start` to `end`: one per step, then the end.
ObjectPointer<FloatArray> SampleTimes(float start, float end, int rate) {
    std::vector<float> samples;
    if (rate > 0) {
        const float step = 1.0f / float(rate);
        if (end > start)
            samples.reserve(size_t(std::min(double(end - start) * rate,
                                            double(KeyframeController::MAX_BAKE_SAMPLES))) +
                            2);
        for (float t = start; t < end; t += step) {
            samples.push_back(t);
            // A step that no longer moves t, or too many samples, ends the regular run.
            if (t + step == t || int(samples.size()) >= KeyframeController::MAX_BAKE_SAMPLES) {
                System::LogFunction(
                    "KeyframeController::UpdateKeyArrays: samples stop at %g of [%g, %g]\n",
                    double(t), double(start), double(end));
                break;
            }
        }
    } else if (start < end) {
        samples.push_back(start);
    }
    samples.push_back(end);
    auto* times = new float[samples.size()];
    std::copy(samples.begin(), samples.end(), times);
    return new FloatArray(int(samples.size()), times);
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
        const QuaternionSpline spline(k - 1, rotations.TakeTimes(), rotations.TakeValues(),
                                      rotations.TakeParameter(0), rotations.TakeParameter(1),
                                      rotations.TakeParameter(2), true);
        m_rotationTimes = sampleTimes();
        const int n = m_rotationTimes->GetQuantity();
        auto* data = new Quaternionf[size_t(n)];
        spline.GetValues(m_rotationTimes->GetData(), n, data);
        m_rotationData = new QuaternionfArray(n, data);
    }
    auto bakeVectors = [&](Channel<Vector3f>& channel, ObjectPointer<FloatArray>& times,
                           ObjectPointer<Vector3fArray>& data) -> std::unique_ptr<MultipleCurve3> {
        const int k = channel.Size();
        if (k == 0) return nullptr;
        if (k < SPLINE_KEYS) {
            times = keyTimes(channel);
            data = new Vector3fArray(k, channel.TakeValues());
            return nullptr;
        }
        auto curve = std::make_unique<MultipleCurve3>(
            k - 1, channel.TakeTimes(), channel.TakeValues(), channel.TakeParameter(0),
            channel.TakeParameter(1), channel.TakeParameter(2), true);
        times = sampleTimes();
        const int n = times->GetQuantity();
        auto* values = new Vector3f[size_t(n)];
        curve->GetPositions(times->GetData(), n, values);
        data = new Vector3fArray(n, values);
        return curve;
    };
    bakeVectors(scales, m_scaleTimes, m_scaleData);
    const std::unique_ptr<MultipleCurve3> path =
        bakeVectors(translations, m_translationTimes, m_translationData);
    if (path && AlignToPath && rotations.Size() > 0) OrientAlongPath(*path);
    UpdateTracks();
    BuildPathCache();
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
