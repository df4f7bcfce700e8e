// KeyframeController: animates the local placement of a Spatial from keys of rotation, scale
// and translation. It keeps two forms of one animation:
//   the key map: editable keys ordered by time, each setting some of the three channels, with
//     a tension, continuity and bias per channel;
//   the key arrays: per channel a FloatArray of ascending times and an array of values
//     (QuaternionfArray, Vector3fArray), which Update interpolates linearly (spherically for
//     rotations), holding before the first key and after the last.
// UpdateKeyArrays bakes the map into the arrays (KeyframeBake.cpp): channels of up to three
// keys take their keys, channels of four or more are resampled from their spline at a fixed
// rate over one times array that they share.
//
// A controller is editable when its map holds keys or it has no times array; a controller
// loaded with arrays but no keys (records before 4.21) is not, and refuses edits and baking.
// A key time that is not a number orders with no other: edits refuse it and loading skips it.
//
// Record (after the Controller record): AlignToPath (1 byte) and LookAhead (float) from 4.10;
// the links of the translation times and data, rotation times and data, scale times and data;
// from 4.21 the key count and the keys (time, three flag bytes, rotation w x y z, scale,
// translation, and from 4.24 the three TCB vectors); from 4.22 the three baked key counts and
// the bake range (two doubles). Before 4.27 the scale link names a FloatArray of uniform
// scales, widened at Link. Script class QOR.KeyframeController: KeyframeControllerScript.cpp.
#pragma once

#include <array>
#include <map>

#include "animation/Controller.h"
#include "math/Box3.h"
#include "math/KeyframeArc.h"
#include "math/Quaternion.h"
#include "math/Transformation.h"
#include "math/Vector3.h"
#include "object/SharedArray.h"

namespace QOR {

class Spatial;

struct KeyframeKey {
    float Time = 0.0f;
    bool HasRotation = false;
    bool HasScale = false;
    bool HasTranslation = false;
    Quaternionf Rotation = Quaternionf(1.0f, 0.0f, 0.0f, 0.0f);
    Vector3f Scale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f Translation = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f RotationTCB = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f ScaleTCB = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f TranslationTCB = Vector3f(0.0f, 0.0f, 0.0f);
};

class KeyframeController : public Controller {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(KeyframeController)

public:
    KeyframeController();
    ~KeyframeController() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    bool Update(double applicationTime) override;
    // The rest placement back into the controlled spatial; answers whether there is one.
    bool Rewind() override;

    bool IsEditable() const;
    // Merges into a key at exactly that time (flags ORed, values of the flagged channels
    // replaced, TCB kept) or adds one; false when not editable or a new key sets nothing.
    bool InsertKey(float time, bool rotate, bool scale, bool translate, const Quaternionf& rotation,
                   const Vector3f& scaleValue, const Vector3f& translation,
                   const Vector3f& rotationTCB, const Vector3f& scaleTCB,
                   const Vector3f& translationTCB);
    // Clears the flagged channels of the key at exactly that time, removing a key left empty;
    // an empty map releases the arrays. False when not editable or no key has that time.
    bool DeleteKey(float time, bool rotate, bool scale, bool translate);
    void SetDirty() { ForgetLastUpdate(); }
    void GetKeyQuantities(int* rotation, int* scale, int* translation) const;
    const std::map<float, KeyframeKey>& GetKeys() const { return m_keys; }
    // Writes the evaluated channels into the spatial's local placement.
    void Evaluate(Spatial& spatial, double applicationTime, bool node);
    // The channels at that time over the identity; changes nothing of the controller.
    Transformation GetTransformation(double applicationTime) const;

    // Bakes the key map into the key arrays at `rate` samples per unit of controller time
    // (a rate of 0 or less samples the interval ends only); false when not editable.
    bool UpdateKeyArrays(int rate);
    void BuildPathCache();
    // The axis-aligned box of the translation data (extents -1 without it).
    const Box3f& GetPathBound();

    void SetArrays(FloatArray* translationTimes, Vector3fArray* translations,
                   FloatArray* rotationTimes, QuaternionfArray* rotations, FloatArray* scaleTimes,
                   Vector3fArray* scales);
    FloatArray* GetTranslationTimes() const { return m_translationTimes; }
    Vector3fArray* GetTranslationData() const { return m_translationData; }
    FloatArray* GetRotationTimes() const { return m_rotationTimes; }
    QuaternionfArray* GetRotationData() const { return m_rotationData; }
    FloatArray* GetScaleTimes() const { return m_scaleTimes; }
    Vector3fArray* GetScaleData() const { return m_scaleData; }
    const Transformation& GetRestTransformation() const { return m_rest; }
    bool HasRestTransformation() const { return m_hasRest; }

    void SetObject(Object* object) override;

    // Most regular samples of one baking; a longer interval is sampled up to here, then
    // ends at its end.
    static constexpr int MAX_BAKE_SAMPLES = 1 << 20;

private:
    // The cached search indices of the three channels and the arc of the rotation keys.
    struct Indices {
        int translation = 0;
        int rotation = 0;
        int scale = 0;
        KeyframeArc arc;
    };
    // What sampling reads of one channel, copied from its arrays whenever they change, so
    // that a frame reads the controller and the key data but not the array objects. The
    // arrays never change their data or quantity once loaded or made. Both pointers are
    // null when either array is missing or empty.
    template <class T> struct Track {
        const float* times = nullptr;
        const T* values = nullptr;
        int timeQuantity = 0;
        int valueQuantity = 0;
    };
    // Where a channel's search put the control time: u in [0, 1] between keys i0 and i1.
    struct KeyPlace {
        int i0 = 0, i1 = 0;
        float u = 0.0f;
    };
    // What the controlled object is, found once per object rather than once per frame.
    enum ObjectKind : unsigned char {
        UNKNOWN_OBJECT,
        OTHER_OBJECT,
        SPATIAL_OBJECT,
        NODE_OBJECT
    };
    // The controlled object as a spatial (null for any other object).
    Spatial* GetSpatial();
    // What the controlled object is, looked up when it changed.
    [[gnu::noinline]] ObjectKind FindObjectKind() const;
    void EvaluateInto(Transformation& local, double applicationTime, bool node,
                      Indices& indices) const;
    // Fetches the keys that the next search most likely reads, ahead of it.
    void PrefetchKeys() const;
    // Turns the spatial toward its placement LookAhead later, the frame's placement kept
    // otherwise; out of line, so that a frame without it keeps a small stack.
    [[gnu::noinline]] void AlignAhead(Spatial& spatial, double applicationTime, bool node);
    // Copies the arrays' data pointers and quantities into the tracks.
    void UpdateTracks();
    void ReleaseArrays();
    // The six key arrays in field order (null where absent).
    std::array<Object*, 6> GetArrays() const;
    void OrientAlongPath(const class MultipleCurve3& path);

public:
    // What a frame reads comes first, next to the Controller fields, so that an update
    // touches few cache lines of the controller: with them it spans 208 bytes.
    bool AlignToPath = false;

private:
    bool m_hasRest = false;
    ObjectKind m_objectKind = UNKNOWN_OBJECT;

public:
    float LookAhead = 0.0f;

private:
    Indices m_indices;
    Track<Vector3f> m_translationTrack;
    Track<Quaternionf> m_rotationTrack;
    Track<Vector3f> m_scaleTrack;

public:
    double MinBakeTime = 0.0;
    double MaxBakeTime = 0.0;

private:
    ObjectPointer<FloatArray> m_translationTimes;
    ObjectPointer<Vector3fArray> m_translationData;
    ObjectPointer<FloatArray> m_rotationTimes;
    ObjectPointer<QuaternionfArray> m_rotationData;
    ObjectPointer<FloatArray> m_scaleTimes;
    ObjectPointer<Vector3fArray> m_scaleData;
    ObjectPointer<FloatArray> m_legacyScales;
    Transformation m_rest;
    std::map<float, KeyframeKey> m_keys;
    int32_t m_rotationKeyQuantity = 0;
    int32_t m_scaleKeyQuantity = 0;
    int32_t m_translationKeyQuantity = 0;
    Box3f m_pathBound;
    bool m_pathCacheBuilt = false;
};

// The search of GetKeyInfo inside the keys (times[0] < t < times[n - 1], or t not a number):
// the walk from `last` to the time, which stores the new start there. A time on a key that
// the walk reaches from below takes that key and the next with u = 0; one on the start
// itself takes that key alone.
inline void WalkToKey(float t, int n, const float* times, int& last, float& u, int& i0, int& i1) {
    int k = last >= 0 && last < n ? last : 0;
    if (times[k] < t) {
        while (k + 1 < n && times[k + 1] <= t) ++k;
        i0 = k;
        i1 = k + 1;
        last = i0;
    } else if (times[k] > t) {
        while (k > 0 && times[k - 1] >= t) --k;
        i1 = k;
        i0 = k - 1;
        last = i1;
    } else {
        u = 0.0f;
        last = i0 = i1 = k;
        return;
    }
    if (times[i1] == times[i0]) {
        u = 0.0f;
        return;
    }
    u = (t - times[i0]) / (times[i1] - times[i0]);
}

// The key search of one channel: u in [0, 1] between keys i0 and i1 of the n ascending times
// (u = 0 and i0 = i1 at or outside the ends), starting from `last` and storing the new start
// there. n must be at least 1.
inline void GetKeyInfo(float t, int n, const float* times, int& last, float& u, int& i0, int& i1) {
    // Consecutive frames mostly fall in the interval of the last search or on or after the
    // next key; there the walk would stop after at most one step, with these keys and this u
    // (0 on the next key itself). Such a time lies strictly between the first and the last
    // key, so the ends, which lie elsewhere in memory, are not read for it.
    if (last >= 0 && last < n - 2 && times[last] < t) {
        int k = last;
        if (times[k + 1] <= t) ++k;
        if (t < times[k + 1]) {
            i0 = last = k;
            i1 = k + 1;
            u = (t - times[k]) / (times[k + 1] - times[k]);
            return;
        }
    }
    if (t <= times[0]) {
        u = 0.0f;
        last = i0 = i1 = 0;
        return;
    }
    if (t >= times[n - 1]) {
        u = 0.0f;
        last = i0 = i1 = n - 1;
        return;
    }
    WalkToKey(t, n, times, last, u, i0, i1);
}

}  // namespace QOR
