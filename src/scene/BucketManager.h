// BucketManager: files the geometry that a culler collects into five draw buckets, so that
// the renderer draws each class of surface with its own render states and in a fixed order:
//   OCCLUDER     geometry with the Occluder flag and no blending or alpha test;
//   OPAQUE       all other geometry without blending or alpha test;
//   DECAL        blended geometry whose one own texture atom shows an IT_ALPHA8 image;
//   FENCE        alpha-tested geometry without blending; the sky is drawn after it;
//   TRANSPARENT  all other blended geometry, drawn last, backward or in the order of a
//                TransparencySorter.
// The bucket index BUCKET_SELECTED stands for the bucket chosen by BeginIteration.
//
// Per frame the culler gives the camera, calls Update(BUCKET_ALL) and Clear(), offers the
// scene's sky and files each geometry with Insert; the renderer then walks each bucket with
// BeginIteration and GetQuantity(BUCKET_SELECTED) calls of Next. The lists keep their
// storage between frames. A bucket is an unsorted list unless its sort mode is set (by
// distance, squared distance, depth or squared depth from the camera); equal keys keep
// their insertion order.
//
// The geometry is held by plain pointers for the frame; with KeepReferences each filed
// geometry is also held by a reference until the next Clear.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "math/Plane3.h"
#include "object/ObjectPointer.h"

namespace QOR {

class Camera;
class Geometry;
class SkyBackground;
class TransparencySorter;

class BucketManager {
public:
    enum Bucket : int32_t {
        OCCLUDER = 0,
        OPAQUE = 1,
        DECAL = 2,
        FENCE = 3,
        TRANSPARENT = 4,
        BUCKET_QUANTITY = 5,
        // In GetQuantity: the bucket BeginIteration selected; in Update: every bucket.
        BUCKET_SELECTED = 5,
        BUCKET_ALL = 5
    };
    enum SortMode : int32_t {
        SM_NONE = 0,
        SM_DISTANCE = 1,
        SM_SQUARED_DISTANCE = 2,
        SM_DEPTH = 3,
        SM_SQUARED_DEPTH = 4
    };
    // Slots of a new list; a full list doubles.
    static constexpr int INITIAL_SLOTS = 64;

    explicit BucketManager(TransparencySorter* sorter = nullptr);
    BucketManager(const BucketManager&) = delete;
    BucketManager& operator=(const BucketManager&) = delete;
    virtual ~BucketManager();

    // The bucket of a geometry by its in-force AlphaState, its own atoms and Occluder.
    static int GetBucket(const Geometry& geometry);

    // Files the geometry; false when its bucket does not accept entries.
    bool Insert(Geometry* geometry);
    // Holds the frame's sky (null allowed) and its drawing flag; false, changing nothing,
    // while a sky is held (the first sky of a frame is drawn).
    bool SetSkyBackground(SkyBackground* sky, bool flag);
    SkyBackground* GetSkyBackground() const;
    bool GetSkyFlag() const { return m_skyFlag; }
    // The camera location and the sort planes of a bucket, or of all for BUCKET_ALL.
    void Update(int bucket);
    // A new frame: empty buckets (storage kept), references and sky released.
    void Clear();
    // Installs a sorter (null allowed), then Clear.
    void Reset(TransparencySorter* sorter);

    // Selects a bucket for Next (also an empty one); false for a bucket above 4 or one that
    // is not iterable. The TRANSPARENT bucket with a sorter runs the sorter once per frame.
    bool BeginIteration(int bucket, bool reverse);
    // The next geometry of the selected bucket, or null when none is selected. The caller
    // calls it exactly GetQuantity(BUCKET_SELECTED) times.
    Geometry* Next();
    int GetQuantity(int bucket) const;
    // Slots of an unsorted bucket's list (0 before its first geometry).
    int GetSlotCount(int bucket) const;

    TransparencySorter* GetSorter() const { return m_sorter; }

    Camera* ViewCamera = nullptr;
    Vector3f ReferenceAxes[BUCKET_QUANTITY];
    int32_t SortModes[BUCKET_QUANTITY] = {};
    bool Accepts[BUCKET_QUANTITY] = {true, true, true, true, true};
    // Switched by the views between draw passes.
    bool Iterable[BUCKET_QUANTITY] = {true, true, true, true, true};
    bool KeepReferences = false;
    int32_t ReferenceCount = 0;

private:
    using SortedList = std::multimap<float, Geometry*>;

    float SortKey(int bucket, const Geometry& geometry) const;
    bool IsSorted(int bucket) const { return SortModes[bucket] != SM_NONE; }

    std::unique_ptr<std::vector<Geometry*>> m_lists[BUCKET_QUANTITY];
    int32_t m_usedCounts[BUCKET_QUANTITY] = {};
    size_t m_cursor = 0;
    std::unique_ptr<SortedList> m_sortedLists[BUCKET_QUANTITY];
    SortedList::const_iterator m_sortedCursor;
    Vector3f m_savedLocation;
    Plane3f m_sortPlanes[BUCKET_QUANTITY];
    int32_t m_currentBucket = -1;
    bool m_reverse = false;
    ObjectPointer<SkyBackground> m_sky;
    bool m_skyFlag = false;
    TransparencySorter* m_sorter = nullptr;
    bool m_sorterRan = true;
    bool m_iteratingSorterOutput = false;
    std::vector<ObjectPointer<Geometry>> m_sorterOutput;
    size_t m_outputCursor = 0;
    std::unique_ptr<std::vector<ObjectPointer<Geometry>>> m_references;
};

}  // namespace QOR
