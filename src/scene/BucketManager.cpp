/*
 * Sorts a frame's geometry into draw buckets and hands it back one piece at a time. Update stores
 * the camera location and sort planes that SortKey needs, so it has to precede Insert for sorted
 * buckets. Insert files into a multimap or a flat list according to the bucket's sort mode, and
 * BeginIteration and Next choose the container by the same mode, which therefore must not change
 * between filing and drawing. Clear ends the frame's contents and any iteration in progress.
 */
#include "scene/BucketManager.h"

#include <cmath>

#include "graphics/AlphaState.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/SkyBackground.h"
#include "scene/TransparencySorter.h"
#include "shading/TextureAtom.h"

namespace QOR {

namespace {

// 2^-23.
constexpr float EPSILON = 1.1920929e-7f;

// Whether the geometry's one own atom is a texture atom showing an alpha-only image.
bool ShowsAlphaImage(const Geometry& geometry) {
    // Each failed condition, a missing image catalog included, makes a blended geometry
    // TRANSPARENT instead of DECAL.
    if (geometry.GetShadingAtomQuantity(false) != 1) return false;
    const auto* atom = DynamicCast<TextureAtom>(geometry.GetShadingAtom(0, false));
    ImageCatalog* catalog = ImageCatalog::GetActive();
    if (!atom || !catalog) return false;
    const Image* image = catalog->Find(atom->GetImageName(), false);
    return image && image->GetFormat() == Image::IT_ALPHA8;
}

}  // namespace

BucketManager::BucketManager(TransparencySorter* sorter) : m_sorter(sorter) {}

BucketManager::~BucketManager() = default;

int BucketManager::GetBucket(const Geometry& geometry) {
    const auto* alpha = DynamicCast<AlphaState>(geometry.GetState(0));
    // The order of the tests decides overlaps: blending wins over the alpha test, and both win
    // over the Occluder flag. An occluder with an alpha test lands in FENCE.
    if (alpha && alpha->BlendEnabled) return ShowsAlphaImage(geometry) ? DECAL : TRANSPARENT;
    if (alpha && alpha->TestEnabled) return FENCE;
    return geometry.Occluder ? OCCLUDER : OPAQUE;
}

// The key is measured from the location saved by Update to the centre of the world bound, which
// must exist. For an offset of (3, 0, 4) and a sort normal of (0, 0, 1) the four modes give 5, 25,
// 4 and 16.
float BucketManager::SortKey(int bucket, const Geometry& geometry) const {
    const Vector3f d = geometry.WorldBound->GetCenter() - m_savedLocation;
    const Vector3f& n = m_sortPlanes[bucket].Normal;
    switch (SortModes[bucket]) {
        case SM_DISTANCE:
            return d.Length();
        case SM_SQUARED_DISTANCE:
            return d.SquaredLength();
        case SM_DEPTH:
            return n.Dot(d);
        case SM_SQUARED_DEPTH: {
            const float depth = n.Dot(d);
            return depth * depth;
        }
        default:
            return 0.0f;
    }
}

bool BucketManager::Insert(Geometry* geometry) {
    if (!geometry) return false;
    const int bucket = GetBucket(*geometry);
    if (!Accepts[bucket]) return false;
    if (IsSorted(bucket)) {
        if (!m_sortedLists[bucket]) m_sortedLists[bucket] = std::make_unique<SortedList>();
        // A key that is not a number would break the map's order.
        float key = SortKey(bucket, *geometry);
        // Infinity puts such a geometry after the finite keys, or before them in a reverse walk.
        if (std::isnan(key)) key = INFINITY;
        m_sortedLists[bucket]->emplace(key, geometry);
    } else {
        std::unique_ptr<std::vector<Geometry*>>& list = m_lists[bucket];
        if (!list) {
            list = std::make_unique<std::vector<Geometry*>>(INITIAL_SLOTS, nullptr);
            m_usedCounts[bucket] = 0;
        }
        // The vector's size is its slot count, not the number of geometries; m_usedCounts holds
        // that. The 65th insert grows 64 slots to 128.
        if (size_t(m_usedCounts[bucket]) == list->size()) list->resize(2 * list->size(), nullptr);
        (*list)[size_t(m_usedCounts[bucket]++)] = geometry;
    }
    if (KeepReferences) {
        if (!m_references) {
            m_references = std::make_unique<std::vector<ObjectPointer<Geometry>>>(INITIAL_SLOTS);
            ReferenceCount = 0;
        }
        // The count is public (the views reset it): it is kept inside the slots.
        if (ReferenceCount < 0) ReferenceCount = 0;
        // A loop, because the public count may have been set far ahead: a count of 200 with 64
        // slots needs two doublings, to 256.
        while (size_t(ReferenceCount) >= m_references->size()) {
            m_references->resize(2 * m_references->size());
        }
        (*m_references)[size_t(ReferenceCount++)] = geometry;
    }
    return true;
}

bool BucketManager::SetSkyBackground(SkyBackground* sky, bool flag) {
    // A null sky leaves the place open, so a later call in the same frame can still set one.
    if (m_sky) return false;
    m_sky = sky;
    m_skyFlag = flag;
    return true;
}

SkyBackground* BucketManager::GetSkyBackground() const { return m_sky; }

void BucketManager::Update(int bucket) {
    if (!ViewCamera || bucket < 0) return;
    int first = bucket, last = bucket;
    // Only a call for all buckets saves the camera location; a call for one bucket reuses the
    // location saved before.
    if (bucket >= BUCKET_ALL) {
        m_savedLocation = ViewCamera->GetLocation();
        first = 0;
        last = BUCKET_QUANTITY - 1;
    }
    const Vector3f& view = ViewCamera->GetVVector();
    for (int b = first; b <= last; ++b) {
        if (SortModes[b] != SM_DEPTH && SortModes[b] != SM_SQUARED_DEPTH) continue;
        const Vector3f& axis = ReferenceAxes[b];
        Vector3f normal = view;
        // A zero axis means the plain view direction is used. So does an axis parallel to the
        // view, where the cross product below would vanish and could not be normalized. The test
        // assumes unit vectors.
        if (axis != Vector3f(0.0f, 0.0f, 0.0f) &&
            !(std::fabs(1.0f - std::fabs(axis.Dot(view))) < EPSILON)) {
            // The view direction projected onto the plane perpendicular to the axis.
            Vector3f side = view.Cross(axis);
            // The cross product of unit vectors has the sine of their angle as its length;
            // normalizing removes that scale from the depths.
            side.Normalize();
            normal = side.Cross(axis);
        }
        m_sortPlanes[b] = Plane3f(normal, -normal.Dot(m_savedLocation));
    }
}

void BucketManager::Clear() {
    for (int b = 0; b < BUCKET_QUANTITY; ++b) {
        // Zeroing the count empties a flat list without freeing it. The old pointers stay in the
        // slots but lie beyond the count, where Next does not read.
        m_usedCounts[b] = 0;
        if (m_sortedLists[b]) m_sortedLists[b]->clear();
    }
    if (KeepReferences && m_references) {
        for (ObjectPointer<Geometry>& held : *m_references) held = nullptr;
        ReferenceCount = 0;
    }
    // Clearing a map invalidates m_sortedCursor; with no bucket selected, Next returns null before
    // it touches the cursor.
    m_currentBucket = -1;
    m_sky = nullptr;
    m_sorterRan = false;
    m_iteratingSorterOutput = false;
}

void BucketManager::Reset(TransparencySorter* sorter) {
    // The sorter is held by a plain pointer and must outlive its use here. The Clear that follows
    // makes a new sorter run before its output is read.
    m_sorter = sorter;
    Clear();
}

bool BucketManager::BeginIteration(int bucket, bool reverse) {
    if (bucket < 0 || bucket >= BUCKET_QUANTITY || !Iterable[bucket]) return false;
    m_reverse = reverse;
    m_currentBucket = bucket;
    if (IsSorted(bucket)) {
        if (m_sortedLists[bucket]) {
            m_sortedCursor =
                reverse ? m_sortedLists[bucket]->cend() : m_sortedLists[bucket]->cbegin();
        }
    } else {
        // A reverse walk starts one past the last used slot, since Next steps back before it
        // reads.
        m_cursor = reverse ? size_t(m_usedCounts[bucket]) : 0;
    }
    // This has to be false while the sorter runs, so that Next and GetQuantity give it the filed
    // geometry and not its own output.
    m_iteratingSorterOutput = false;
    if (bucket == TRANSPARENT && m_sorter) {
        // The flag starts out true, so no sort runs before the first Clear. Later selections in
        // the same frame only rewind the finished output, which is read front to back whatever
        // reverse says.
        if (!m_sorterRan) {
            m_sorterRan = true;
            m_sorter->Sort(*this, m_sorterOutput);
            // The sorter read the bucket through Next: select it again for the renderer.
            m_currentBucket = bucket;
            m_reverse = reverse;
        }
        m_outputCursor = 0;
        m_iteratingSorterOutput = true;
    }
    return true;
}

Geometry* BucketManager::Next() {
    if (m_currentBucket < 0) return nullptr;
    if (m_iteratingSorterOutput) {
        return m_outputCursor < m_sorterOutput.size() ? m_sorterOutput[m_outputCursor++].Get()
                                                      : nullptr;
    }
    const int b = m_currentBucket;
    if (IsSorted(b)) {
        const SortedList* list = m_sortedLists[b].get();
        if (!list) return nullptr;
        // Keys 2, 5, 9 come back as 9, 5, 2, and geometries with equal keys come back last filed
        // first.
        if (m_reverse) {
            if (m_sortedCursor == list->cbegin()) return nullptr;
            return (--m_sortedCursor)->second;
        }
        if (m_sortedCursor == list->cend()) return nullptr;
        return (m_sortedCursor++)->second;
    }
    const std::vector<Geometry*>* list = m_lists[b].get();
    if (!list) return nullptr;
    if (m_reverse) return m_cursor > 0 ? (*list)[--m_cursor] : nullptr;
    return m_cursor < size_t(m_usedCounts[b]) ? (*list)[m_cursor++] : nullptr;
}

int BucketManager::GetQuantity(int bucket) const {
    // With nothing selected this becomes -1, and the range check below answers 0.
    if (bucket == BUCKET_SELECTED) bucket = m_currentBucket;
    if (bucket < 0 || bucket >= BUCKET_QUANTITY) return 0;
    if (m_iteratingSorterOutput && bucket == m_currentBucket) {
        // The sorter's order holds the same geometries.
        return int(m_sorterOutput.size());
    }
    if (IsSorted(bucket)) return m_sortedLists[bucket] ? int(m_sortedLists[bucket]->size()) : 0;
    return m_lists[bucket] ? m_usedCounts[bucket] : 0;
}

int BucketManager::GetSlotCount(int bucket) const {
    if (bucket < 0 || bucket >= BUCKET_QUANTITY || !m_lists[bucket]) return 0;
    return int(m_lists[bucket]->size());
}

}  // namespace QOR
