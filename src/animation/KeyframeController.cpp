/*
 * Moves, turns and scales a spatial object from keys sampled at the control time, and edits,
 * streams and clones those keys. The keys have two forms: an editable map ordered by time, and
 * shared arrays of times and values, which evaluation reads through raw pointers cached in tracks.
 * Edits go to the map and reach playback when UpdateKeyArrays bakes it into new arrays. Code that
 * replaces an array must call UpdateTracks afterwards, or the tracks point into the old data. In a
 * frame, Update lets the base decide whether to go on, notes the rest placement once and evaluates
 * into the object's local placement.
 */
#include "animation/KeyframeController.h"
#include "animation/ObjectSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Node.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(KeyframeController, "QOR.KeyframeController", Controller)
QOR_IMPLEMENT_FACTORY(KeyframeController)
QOR_REGISTER_FACTORY(KeyframeController)

namespace {

// Load and GetDiskUsed compare the stream's version with these to tell which parts are present;
// Save writes the full layout without asking.
constexpr StreamVersion ALIGN_VERSION(4, 10);
constexpr StreamVersion KEYS_VERSION(4, 21);
constexpr StreamVersion COUNTS_VERSION(4, 22);
constexpr StreamVersion TCB_VERSION(4, 24);
// Streams before this version hold one float per scale key, which Link widens to a vector.
constexpr StreamVersion SCALE_VECTOR_VERSION(4, 27);

// Bytes of a key: time, three flags, rotation, scale, translation; and its three TCB vectors.
constexpr uint64_t KEY_SIZE = 4 + 3 + 16 + 12 + 12;
// Three vectors of three 4-byte floats: a key takes 47 bytes without them and 83 with them.
constexpr uint64_t KEY_TCB_SIZE = 36;

// The count of elements that one channel can read: the shorter of its times and its values.
template <class T> int ChannelQuantity(const FloatArray* times, const SharedArray<T>* data) {
    // A missing array, or one without data, counts as zero elements, which makes UpdateTracks
    // leave the channel's track empty.
    if (!times || !data || !times->GetData() || !data->GetData()) return 0;
    return std::min(times->GetQuantity(), data->GetQuantity());
}

// Replaces the rotation of a placement, keeping consistent scale flags when it replaces a
// general matrix.
void SetRotation(Transformation& placement, const Matrix3f& rotation) {
    // The kind of matrix must be asked before SetRotate replaces it.
    const bool general = !placement.IsRSMatrix();
    placement.SetRotate(rotation);
    if (general) placement.SetScale(placement.GetScale());
}

// Four float lanes, which compile to one register of vector arithmetic.
using Float4 = float __attribute__((vector_size(16)));

// Quaternionf::ToRotationMatrix, each entry from the same products and sums, three entries
// side by side.
Matrix3f RotationMatrix(const Quaternionf& q) {
    // The fourth lane is filler: the shuffles below keep index 3 in it, and the matrix takes
    // nothing from it.
    const Float4 v = {q.x, q.y, q.z, 0.0f};
    const Float4 t = 2.0f * v;
    // (twz, twy, twx), (txx, tyy, tzz) and (txy, txz, tyz), where tab = (2 a) b.
    const Float4 tw = __builtin_shufflevector(t, t, 2, 1, 0, 3) * q.w;
    const Float4 square = t * v;
    const Float4 cross =
        __builtin_shufflevector(t, t, 1, 2, 2, 3) * __builtin_shufflevector(v, v, 0, 0, 1, 3);
    // The off-diagonal entries are pairs that differ in the sign of the w product, so one
    // difference and one sum give all six.
    const Float4 minus = cross - tw;
    const Float4 plus = cross + tw;
    const Float4 diagonal = 1.0f - (__builtin_shufflevector(square, square, 1, 0, 0, 3) +
                                    __builtin_shufflevector(square, square, 2, 2, 1, 3));
    // A quarter turn about z has z = w = 0.7071, so twz and tzz are 1 and the other products 0.
    // That gives diagonal (0, 0, 1), minus (-1, 0, 0) and plus (1, 0, 0), and the arguments read
    // 0, -1, 0, then 1, 0, 0, then 0, 0, 1.
    return Matrix3f(diagonal[0], minus[0], plus[1], plus[0], diagonal[1], minus[2], minus[1],
                    plus[2], diagonal[2]);
}

}  // namespace

KeyframeController::KeyframeController() {
    // Negative extents mark an empty box, as BuildPathCache leaves it for a controller without
    // translations. A path of a single point has extents of 0 instead.
    m_pathBound.Extent[0] = m_pathBound.Extent[1] = m_pathBound.Extent[2] = -1.0f;
}

KeyframeController::~KeyframeController() {
    ReleaseArrays();
    // ReleaseArrays does not touch the legacy scales, so they are let go separately.
    m_legacyScales = nullptr;
}

void KeyframeController::ReleaseArrays() {
    // The box is rebuilt when asked for, so that it never outlives the translations.
    m_pathCacheBuilt = false;
    m_translationTimes = nullptr;
    m_translationData = nullptr;
    m_rotationTimes = nullptr;
    m_rotationData = nullptr;
    m_scaleTimes = nullptr;
    m_scaleData = nullptr;
    // Must follow the releases: it finds no arrays and empties the tracks, which would otherwise
    // keep pointers to data that may be freed.
    UpdateTracks();
}

// Afterwards a track is either empty, with null times, or has both arrays with data. Evaluation
// relies on this and tests the times pointer alone.
void KeyframeController::UpdateTracks() {
    auto fill = [](auto& track, const FloatArray* times, const auto* data) {
        // Reset first, so that the early return below leaves an empty track rather than the
        // previous pointers.
        track = std::remove_reference_t<decltype(track)>();
        if (ChannelQuantity(times, data) == 0) return;
        track.times = times->GetData();
        // The two quantities are kept apart because the key search runs over the times, while the
        // index it finds is checked against the values.
        track.timeQuantity = times->GetQuantity();
        track.values = data->GetData();
        track.valueQuantity = data->GetQuantity();
    };
    fill(m_translationTrack, m_translationTimes.Get(), m_translationData.Get());
    fill(m_rotationTrack, m_rotationTimes.Get(), m_rotationData.Get());
    fill(m_scaleTrack, m_scaleTimes.Get(), m_scaleData.Get());
}

// Takes ready-made arrays in place of baked ones; a null array switches its channel off. The key
// map and the key quantities are left as they are, so with an empty map and any times array the
// controller stops being editable.
void KeyframeController::SetArrays(FloatArray* translationTimes, Vector3fArray* translations,
                                   FloatArray* rotationTimes, QuaternionfArray* rotations,
                                   FloatArray* scaleTimes, Vector3fArray* scales) {
    m_translationTimes = translationTimes;
    m_translationData = translations;
    m_rotationTimes = rotationTimes;
    m_rotationData = rotations;
    m_scaleTimes = scaleTimes;
    m_scaleData = scales;
    // The remembered search positions belong to the old arrays and may lie past the end of the new
    // ones.
    m_indices = Indices{};
    UpdateTracks();
    // Unlike after a baking, the path box is built at once here.
    BuildPathCache();
}

bool KeyframeController::IsEditable() const {
    // Arrays that came without a key map cannot be edited, because a baking would replace them
    // with the map's few keys. A controller with neither keys nor times is editable, so that a
    // first key can be inserted.
    return !m_keys.empty() || (!m_translationTimes && !m_rotationTimes && !m_scaleTimes);
}

// ---- Evaluation ---------------------------------------------------------------------------

// Inlined into each caller, so that a frame's update runs the sampling in one body.
[[gnu::always_inline]] inline void KeyframeController::EvaluateInto(Transformation& local,
                                                                    double applicationTime,
                                                                    bool node,
                                                                    Indices& indices) const {
    // The time is narrowed to float once, so that the channels are sampled at the same moment and
    // may share a search.
    const float t = float(GetControlTime(applicationTime));
    // A channel whose times an earlier channel shares takes that channel's search.
    auto search = [t](const auto& track, int& last) __attribute__((always_inline)) {
        // The search starts from `last` and updates it, so the caller's Indices carry the position
        // from one frame to the next.
        KeyPlace place;
        GetKeyInfo(t, track.timeQuantity, track.times, last, place.u, place.i0, place.i1);
        return place;
    };
    KeyPlace translation, rotation;
    if (m_translationTrack.times) {
        translation = search(m_translationTrack, indices.translation);
        const KeyPlace& k = translation;
        const Vector3f* p = m_translationTrack.values;
        // The search knows only the times, so a shorter value array is caught here. With 5 times
        // and 3 values, i1 = 3 skips the channel and the placement keeps its translation.
        if (k.i1 < m_translationTrack.valueQuantity) {
            // A linear blend: with u = 0.25 between x = 4 and x = 8 the result is 5.
            local.SetTranslate(p[k.i0] + k.u * (p[k.i1] - p[k.i0]));
        }
    }
    if (m_rotationTrack.times) {
        // Two null pointers cannot match here, since the rotation's times are known to be present.
        // `translation` is therefore reused only after the branch above has filled it.
        rotation = m_rotationTrack.times == m_translationTrack.times
                       ? translation
                       : search(m_rotationTrack, indices.rotation);
        const KeyPlace& k = rotation;
        const Quaternionf* q = m_rotationTrack.values;
        if (k.i1 < m_rotationTrack.valueQuantity) {
            // The arc lives in the same Indices as the search positions, so it is saved and
            // restored along with them in AlignAhead.
            SetRotation(local, RotationMatrix(indices.arc.Slerp(k.u, q[k.i0], q[k.i1])));
        }
    }
    if (m_scaleTrack.times) {
        // Equal pointers mean the very same times, so the place found earlier holds for the scales
        // too. Arrays with equal contents but separate storage are searched again.
        const KeyPlace k = m_scaleTrack.times == m_translationTrack.times ? translation
                           : m_scaleTrack.times == m_rotationTrack.times
                               ? rotation
                               : search(m_scaleTrack, indices.scale);
        const Vector3f* s = m_scaleTrack.values;
        if (k.i1 < m_scaleTrack.valueQuantity) {
            const Vector3f v = s[k.i0] + k.u * (s[k.i1] - s[k.i0]);
            if (node) {
                // A node takes a uniform scale from x alone: a key of (2, 3, 4) scales it by 2.
                local.SetUniformScale(v.x);
            } else {
                local.SetScale(v);
            }
        }
    }
}

// Continues from the controller's own search positions and moves them on, so a caller that samples
// another time must put them back, as AlignAhead does.
void KeyframeController::Evaluate(Spatial& spatial, double applicationTime, bool node) {
    EvaluateInto(spatial.Local, applicationTime, node, m_indices);
}

// Samples without touching the object. Channels without keys keep the values of a new
// Transformation, and the look-ahead alignment of Update is not applied.
Transformation KeyframeController::GetTransformation(double applicationTime) const {
    Transformation result;
    // A fresh set of positions keeps this const call from disturbing those of playback.
    Indices indices;
    EvaluateInto(result, applicationTime, DynamicCast<Node>(GetObject()) != nullptr, indices);
    return result;
}

[[gnu::always_inline]] inline void KeyframeController::PrefetchKeys() const {
    // A channel's search reads the times from its last start on and then the values of the
    // keys it finds, each a fetch from memory that waits for the one before. Consecutive
    // frames mostly find the keys at the last start or the next one: those of every channel
    // are fetched together now, before the search reads its first time.
    // The address of an element, less `back` bytes; an address only: a start past the end is
    // never dereferenced.
    const auto address = [](const void* array, int index, size_t size, size_t back = 0) {
        // The sum is made on integers because C++ leaves pointer arithmetic beyond an array's end
        // undefined, even if the result is never read.
        return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(array) +
                                             uintptr_t(unsigned(index)) * size - back);
    };
    // The times from the start to two keys past it, and the values of those three keys.
    auto fetch = [&](const auto& track, int last, bool timesFetched)
        __attribute__((always_inline)) {
        if (!track.times) return;
        if (!timesFetched) {
            // The first and the last of the three times are fetched, since their 12 bytes may
            // straddle two cache lines.
            __builtin_prefetch(address(track.times, last, sizeof(float)));
            __builtin_prefetch(address(track.times, last + 2, sizeof(float)));
        }
        constexpr size_t SIZE = sizeof(*track.values);
        __builtin_prefetch(address(track.values, last, SIZE));
        // This is the last byte of the third value. For 12-byte values from index 10 the span is
        // bytes 120 to 155, and 13 * 12 - 1 = 155.
        __builtin_prefetch(address(track.values, last + 3, SIZE, 1));
    };
    // A channel whose times an earlier channel shares takes that channel's search.
    const int translation = m_indices.translation;
    fetch(m_translationTrack, translation, false);
    // If both tracks are empty their null pointers compare equal too, which does no harm: fetch
    // returns at once on null times.
    const bool rotationShared = m_rotationTrack.times == m_translationTrack.times;
    const int rotation = rotationShared ? translation : m_indices.rotation;
    fetch(m_rotationTrack, rotation, rotationShared);
    const bool scaleWithTranslation = m_scaleTrack.times == m_translationTrack.times;
    const bool scaleWithRotation = m_scaleTrack.times == m_rotationTrack.times;
    fetch(m_scaleTrack,
          scaleWithTranslation ? translation
          : scaleWithRotation  ? rotation
                               : m_indices.scale,
          scaleWithTranslation || scaleWithRotation);
}

// The kind of object is found once and then reused, which spares a dynamic cast per frame. The
// static_cast is valid only while m_objectKind describes the current object, so whatever changes
// the object must reset the kind to UNKNOWN_OBJECT, as SetObject and Link do.
inline Spatial* KeyframeController::GetSpatial() {
    if (m_objectKind == UNKNOWN_OBJECT) m_objectKind = FindObjectKind();
    return m_objectKind == OTHER_OBJECT ? nullptr : static_cast<Spatial*>(GetObject());
}

// Returns false only when the base declines the update. An object that is not spatial still gives
// true, although nothing is written.
bool KeyframeController::Update(double applicationTime) {
    // What a frame reads of the controller, from the base's fields to the tracks, spans
    // several of its lines: they are fetched together before the checks that precede the
    // evaluation, rather than one after another as each is reached.
    const char* hot = reinterpret_cast<const char*>(&Repeat);
    // This relies on the order of declaration: fields a frame reads are covered only if they lie
    // between Repeat and m_scaleTrack.
    const char* end = reinterpret_cast<const char*>(&m_scaleTrack + 1);
    for (; hot < end; hot += 64) __builtin_prefetch(hot);
    // The loop steps from an unaligned start and can miss the last line. From offset 40 to 130 it
    // touches 40 and 104, while bytes 128 and 129 lie in a third line.
    __builtin_prefetch(end - 1);
    PrefetchKeys();
    if (!Controller::Update(applicationTime)) return false;
    Spatial* spatial = GetSpatial();
    if (!spatial) return true;
    // The placement that the evaluation writes at its end, fetched for writing now, while
    // the key data is read.
    const char* local = reinterpret_cast<const char*>(&spatial->Local);
    __builtin_prefetch(local, 1);
    __builtin_prefetch(local + sizeof(Transformation) - 1, 1);
    // Must come before the evaluation, which overwrites Local; Rewind puts this placement back.
    if (!m_hasRest) {
        m_rest = spatial->Local;
        m_hasRest = true;
    }
    const bool node = m_objectKind == NODE_OBJECT;
    EvaluateInto(spatial->Local, applicationTime, node, m_indices);
    // With a LookAhead of 0 there is no separate point to face, and the rotation stays as
    // evaluated.
    if (AlignToPath && LookAhead != 0.0f) AlignAhead(*spatial, applicationTime, node);
    return true;
}

// Turns the object towards where its path will be LookAhead later. The object itself serves as the
// scratch space: it is evaluated at the later time, its translation is read, and its state is put
// back before it is turned.
void KeyframeController::AlignAhead(Spatial& spatial, double applicationTime, bool node) {
    const Transformation placement = spatial.Local;
    // Without this copy the next frame's search would start from the keys of the later time.
    const Indices indices = m_indices;
    Evaluate(spatial, applicationTime + double(LookAhead), node);
    // Must be read before the placement is restored, which overwrites it.
    const Vector3f ahead = spatial.Local.GetTranslate();
    m_indices = indices;
    // The object has to stand at its current place again before it is oriented towards the point
    // ahead.
    spatial.Local = placement;
    spatial.SetLocalRotation(spatial.OrientYXZ(ahead, false, true));
}

void KeyframeController::SetObject(Object* object) {
    Controller::SetObject(object);
    // The cached kind described the previous object; keeping it could make GetSpatial cast the new
    // one to the wrong type.
    m_objectKind = UNKNOWN_OBJECT;
}

KeyframeController::ObjectKind KeyframeController::FindObjectKind() const {
    Object* object = GetObject();
    // Node is tested first because a node is a Spatial as well; in the other order NODE_OBJECT
    // would never be returned.
    return DynamicCast<Node>(object)      ? NODE_OBJECT
           : DynamicCast<Spatial>(object) ? SPATIAL_OBJECT
                                          : OTHER_OBJECT;
}

bool KeyframeController::Rewind() {
    // No placement was noted before the first successful Update of a spatial object, so there is
    // nothing to go back to.
    if (!m_hasRest) return false;
    if (auto* spatial = DynamicCast<Spatial>(GetObject())) spatial->Local = m_rest;
    return true;
}

// ---- Editing ------------------------------------------------------------------------------

bool KeyframeController::InsertKey(float time, bool rotate, bool scale, bool translate,
                                   const Quaternionf& rotation, const Vector3f& scaleValue,
                                   const Vector3f& translation, const Vector3f& rotationTCB,
                                   const Vector3f& scaleTCB, const Vector3f& translationTCB) {
    // A time that orders with no other cannot be a key.
    if (!IsEditable() || std::isnan(time)) return false;
    // The key at the time, or the place of a new one (keys mostly come in time order).
    const auto found = m_keys.lower_bound(time);
    // lower_bound returns the first key that is not earlier than the time, so if the time is not
    // earlier than that key either, the two are equal. The new parts are then merged: inserting a
    // scale at a key that holds a rotation leaves the rotation alone.
    if (found != m_keys.end() && !(time < found->first)) {
        KeyframeKey& key = found->second;
        key.HasRotation = key.HasRotation || rotate;
        key.HasScale = key.HasScale || scale;
        key.HasTranslation = key.HasTranslation || translate;
        if (rotate) key.Rotation = rotation;
        if (scale) key.Scale = scaleValue;
        if (translate) key.Translation = translation;
        return true;
    }
    // A new key must drive at least one channel, just as DeleteKey erases a key that has none
    // left.
    if (!rotate && !scale && !translate) return false;
    KeyframeKey key;
    key.Time = time;
    key.HasRotation = rotate;
    key.HasScale = scale;
    key.HasTranslation = translate;
    key.Rotation = rotation;
    key.Scale = scaleValue;
    key.Translation = translation;
    key.RotationTCB = rotationTCB;
    key.ScaleTCB = scaleTCB;
    key.TranslationTCB = translationTCB;
    // `found` is the element just after the new key, which lets the map insert without a second
    // search.
    m_keys.emplace_hint(found, time, key);
    return true;
}

// Takes the chosen channels off the key at exactly this time. Deleting the rotation of a key that
// also has a translation leaves the key in place with its translation; the baked arrays change at
// the next baking.
bool KeyframeController::DeleteKey(float time, bool rotate, bool scale, bool translate) {
    if (!IsEditable() || std::isnan(time)) return false;
    auto found = m_keys.find(time);
    if (found == m_keys.end()) return false;
    KeyframeKey& key = found->second;
    key.HasRotation = key.HasRotation && !rotate;
    key.HasScale = key.HasScale && !scale;
    key.HasTranslation = key.HasTranslation && !translate;
    if (!key.HasRotation && !key.HasScale && !key.HasTranslation) m_keys.erase(found);
    // Without this, the baked arrays would stay behind an empty map and IsEditable would refuse
    // any further insertion.
    if (m_keys.empty()) ReleaseArrays();
    return true;
}

// These are the counts of the last baking or load, so edits made since are not in them. A null
// pointer skips its count.
void KeyframeController::GetKeyQuantities(int* rotation, int* scale, int* translation) const {
    if (rotation) *rotation = m_rotationKeyQuantity;
    if (scale) *scale = m_scaleKeyQuantity;
    if (translation) *translation = m_translationKeyQuantity;
}

// ---- Searches -----------------------------------------------------------------------------

std::array<Object*, 6> KeyframeController::GetArrays() const {
    // The order is that of the links in Save and Link. Entries may be null.
    return {m_translationTimes, m_translationData, m_rotationTimes,
            m_rotationData,     m_scaleTimes,      m_scaleData};
}

Object* KeyframeController::GetObjectByName(const std::string& name) {
    // The controller's base is searched first, so a match there wins over an array of the same
    // name.
    if (Object* found = Controller::GetObjectByName(name)) return found;
    return ObjectSearch::ByName(GetArrays(), name);
}

void KeyframeController::GetAllObjectsByName(const std::string& name,
                                             std::vector<Object*>& objects) {
    Controller::GetAllObjectsByName(name, objects);
    ObjectSearch::AllByName(GetArrays(), name, objects);
}

Object* KeyframeController::GetObjectByID(uint32_t id) {
    if (Object* found = Controller::GetObjectByID(id)) return found;
    return ObjectSearch::ByID(GetArrays(), id);
}

// ---- Stream -------------------------------------------------------------------------------

void KeyframeController::Load(Stream& stream, StreamLink* link) {
    // Reads in the order in which Save writes. A failed read returns at once and leaves the fields
    // read so far.
    Controller::Load(stream, link);
    if (stream.HasFailed()) return;
    const StreamVersion& version = stream.GetVersion();
    if (version.IsAtLeast(ALIGN_VERSION)) {
        if (!stream.ReadBool(AlignToPath) || !stream.ReadInt(LookAhead)) return;
    }
    // Only the six link IDs are read now; Link turns them into arrays later.
    if (!stream.ReadLinks(6, link)) return;
    m_keys.clear();
    if (version.IsAtLeast(KEYS_VERSION)) {
        // The size of one key lets ReadCount refuse a count that the remaining data cannot hold,
        // before the loop starts.
        const uint64_t size = KEY_SIZE + (version.IsAtLeast(TCB_VERSION) ? KEY_TCB_SIZE : 0);
        int32_t n = 0;
        if (!stream.ReadCount(n, size, "a key count exceeds the data")) return;
        for (int32_t i = 0; i < n; ++i) {
            KeyframeKey key;
            bool flags[3] = {false, false, false};
            if (!stream.ReadInt(key.Time) || !stream.ReadBools(3, flags) ||
                !stream.ReadColorRGBA(key.Rotation) || !stream.ReadVector3(key.Scale) ||
                !stream.ReadVector3(key.Translation))
                return;
            if (version.IsAtLeast(TCB_VERSION) &&
                (!stream.ReadVector3(key.RotationTCB) || !stream.ReadVector3(key.ScaleTCB) ||
                 !stream.ReadVector3(key.TranslationTCB)))
                return;
            // The flags stand in the order rotation, scale, translation, which Save has to match.
            key.HasRotation = flags[0];
            key.HasScale = flags[1];
            key.HasTranslation = flags[2];
            // A NaN time would break the ordering of the map, so that key is dropped after its
            // bytes are consumed. Of two keys with the same time, emplace keeps the first.
            if (!std::isnan(key.Time)) m_keys.emplace(key.Time, key);
        }
    }
    if (version.IsAtLeast(COUNTS_VERSION)) {
        if (!stream.ReadInt(m_rotationKeyQuantity) || !stream.ReadInt(m_scaleKeyQuantity) ||
            !stream.ReadInt(m_translationKeyQuantity) || !stream.ReadDouble(MinBakeTime))
            return;
        stream.ReadDouble(MaxBakeTime);
    } else {
        // Older streams store no bake range. Making it equal to the controller's range lets the
        // next baking treat that range as following the keys.
        MinBakeTime = MinTime;
        MaxBakeTime = MaxTime;
    }
}

void KeyframeController::Link(Stream& stream, StreamLink* link) {
    Controller::Link(stream, link);
    // The object may have been linked by the base just now, so its kind must be found afresh.
    m_objectKind = UNKNOWN_OBJECT;
    // Each call consumes one link ID, so the calls below must keep the order of Save and none may
    // be left out.
    auto next = [&] { return stream.GetFromMap(stream.ReadLinkID(link)); };
    m_translationTimes = DynamicCast<FloatArray>(next());
    m_translationData = DynamicCast<Vector3fArray>(next());
    m_rotationTimes = DynamicCast<FloatArray>(next());
    m_rotationData = DynamicCast<QuaternionfArray>(next());
    m_scaleTimes = DynamicCast<FloatArray>(next());
    // Held without a type for now, since the version decides whether these are vectors or floats.
    Object* scales = next();
    if (stream.GetVersion().IsAtLeast(SCALE_VECTOR_VERSION)) {
        m_scaleData = DynamicCast<Vector3fArray>(scales);
    } else {
        m_legacyScales = DynamicCast<FloatArray>(scales);
        m_scaleData = nullptr;
        if (m_legacyScales && m_legacyScales->GetData()) {
            const int n = m_legacyScales->GetQuantity();
            auto* widened = new Vector3f[size_t(n)];
            for (int i = 0; i < n; ++i) {
                const float s = (*m_legacyScales)[i];
                // An old scale of 2 becomes (2, 2, 2), so evaluation needs to know only one form.
                widened[i] = Vector3f(s, s, s);
            }
            // The new array takes over `widened`, so it is not deleted here.
            m_scaleData = new Vector3fArray(n, widened);
        }
    }
    // Has to wait until the six arrays are in place, because the tracks copy their pointers and
    // quantities.
    UpdateTracks();
    BuildPathCache();
}

bool KeyframeController::Register(Stream& stream) const {
    // If the base returns false, the arrays are not registered either.
    if (!Controller::Register(stream)) return false;
    for (const Object* a : GetArrays()) {
        if (a) a->Register(stream);
    }
    return true;
}

// Writes the newest layout. A change of fields or order here has to be made in Load and
// GetDiskUsed as well.
void KeyframeController::Save(Stream& stream) const {
    Controller::Save(stream);
    stream.WriteBool(AlignToPath);
    stream.WriteValue(LookAhead);
    stream.WriteLinkID(m_translationTimes.Get());
    stream.WriteLinkID(m_translationData.Get());
    stream.WriteLinkID(m_rotationTimes.Get());
    stream.WriteLinkID(m_rotationData.Get());
    stream.WriteLinkID(m_scaleTimes.Get());
    stream.WriteLinkID(m_scaleData.Get());
    // The count comes from the map itself and so matches the number of keys that follow.
    stream.WriteValue(int32_t(m_keys.size()));
    for (const auto& [time, key] : m_keys) {
        stream.WriteValue(key.Time);
        const bool flags[3] = {key.HasRotation, key.HasScale, key.HasTranslation};
        stream.WriteBools(3, flags);
        stream.WriteColorRGBA(key.Rotation);
        stream.WriteVector3(key.Scale);
        stream.WriteVector3(key.Translation);
        stream.WriteVector3(key.RotationTCB);
        stream.WriteVector3(key.ScaleTCB);
        stream.WriteVector3(key.TranslationTCB);
    }
    stream.WriteValue(m_rotationKeyQuantity);
    stream.WriteValue(m_scaleKeyQuantity);
    stream.WriteValue(m_translationKeyQuantity);
    stream.WriteDouble(MinBakeTime);
    stream.WriteDouble(MaxBakeTime);
}

// Must agree with Save byte for byte. At the newest layout two keys add 5 bytes for alignment, 4 +
// 2 * 83 = 170 for the keys and 12 + 16 = 28 for the counts and bake range: 203 on top of the base
// and the links.
uint64_t KeyframeController::GetDiskUsed(const StreamVersion& version) const {
    uint64_t size = Controller::GetDiskUsed(version) + 6 * Stream::LINK_ID_SIZE;
    if (version.IsAtLeast(ALIGN_VERSION)) size += 1 + sizeof(float);
    if (version.IsAtLeast(KEYS_VERSION)) {
        const uint64_t key = KEY_SIZE + (version.IsAtLeast(TCB_VERSION) ? KEY_TCB_SIZE : 0);
        size += sizeof(int32_t) + m_keys.size() * key;
    }
    if (version.IsAtLeast(COUNTS_VERSION)) size += 3 * sizeof(int32_t) + 2 * sizeof(double);
    return size;
}

std::unique_ptr<StringTree> KeyframeController::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatBool("align to path =", AlignToPath));
    tree->Append(StringTree::FormatFloat("look ahead =", LookAhead));
    // This is the size of the map now, whereas the three counts after it date from the last baking
    // or load.
    tree->Append(StringTree::FormatInt("keys =", int(m_keys.size())));
    tree->Append(StringTree::FormatInt("Rkeys =", m_rotationKeyQuantity));
    tree->Append(StringTree::FormatInt("Skeys =", m_scaleKeyQuantity));
    tree->Append(StringTree::FormatInt("Tkeys =", m_translationKeyQuantity));
    tree->Append(StringTree::FormatDouble("minBakeTime =", MinBakeTime));
    tree->Append(StringTree::FormatDouble("maxBakeTime =", MaxBakeTime));
    tree->AppendChild(Controller::SaveStrings(nullptr));
    const std::pair<const Object*, const char*> arrays[] = {
        {m_translationTimes, "trn times"}, {m_translationData, "trn data"},
        {m_rotationTimes, "rot times"},    {m_rotationData, "rot data"},
        {m_scaleTimes, "sca times"},       {m_scaleData, "sca data"}};
    for (const auto& [array, title] : arrays) {
        if (array) tree->AppendChild(array->SaveStrings(title));
    }
    return tree;
}

// ---- Cloning ------------------------------------------------------------------------------

void KeyframeController::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<KeyframeController> copy = new KeyframeController;
    CloneData(copy, map);
    clone = copy.Get();
}

// The clone shares the arrays but gets its own copy of the key map. Baking one of the two
// therefore replaces its own array pointers and leaves the other's playback alone. Search
// positions and the rest placement are not copied.
void KeyframeController::CloneData(Object* clone, CloneMap* map) const {
    Controller::CloneData(clone, map);
    auto* copy = DynamicCast<KeyframeController>(clone);
    if (!copy) return;
    copy->m_translationTimes = m_translationTimes;
    copy->m_translationData = m_translationData;
    copy->m_rotationTimes = m_rotationTimes;
    copy->m_rotationData = m_rotationData;
    copy->m_scaleTimes = m_scaleTimes;
    copy->m_scaleData = m_scaleData;
    copy->AlignToPath = AlignToPath;
    copy->LookAhead = LookAhead;
    copy->m_keys = m_keys;
    copy->m_rotationKeyQuantity = m_rotationKeyQuantity;
    copy->m_scaleKeyQuantity = m_scaleKeyQuantity;
    copy->m_translationKeyQuantity = m_translationKeyQuantity;
    copy->MinBakeTime = MinBakeTime;
    copy->MaxBakeTime = MaxBakeTime;
    // The tracks are rebuilt from the clone's own pointers, which its references to the shared
    // arrays keep valid.
    copy->UpdateTracks();
    copy->BuildPathCache();
}

}  // namespace QOR
