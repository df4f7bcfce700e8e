/*
 * Builds, queries and edits a polygon mesh. Each polygon is a start and a size into one shared
 * array of polygon vertices, which holds control point indices, and each edge is stored as the
 * position in that array where it starts. A polygon is made by BeginPolygon and then one
 * AddPolygon per corner, which also extend the material, texture and UV indices of layer 0.
 * Because edges and layer elements are addressed by these positions, RemovePolygon has to update
 * all of them together. The Init methods create missing elements of layer 0, while the matching
 * getters only look them up.
 */
#include "fbx/geometry/KFbxMesh.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// Removes count items at position at (fewer when the array ends first).
void RemoveItems(KFbxLayerElementArray& array, int at, int count) {
    // RemoveAt copies the item out before it removes it, so this buffer has to be large enough for
    // one item of whatever type the array holds.
    double scratch[16];
    void* out = scratch;
    for (int i = 0; i < count; ++i) {
        // Later items move down after each removal, so the same position is used every time. The
        // test also stops the loop on a write-locked array, whose count reads as -1.
        if (at < 0 || at >= array.GetCount()) return;
        array.RemoveAt(at, &out, array.GetDataType());
    }
}

// The array that holds an element's entries: the indices when it references through them.
KFbxLayerElementArray& EntryArray(KFbxLayerElementArray& direct, KFbxLayerElementArray& indices,
                                  int referenceMode) {
    return referenceMode == E::ReferenceDirect ? direct : indices;
}

// What a removed polygon takes out of one element, by mapping.
struct Removal {
    int mPolygon;
    // The polygon's first position in the polygon vertex array; with mSize it gives the run of
    // by-polygon-vertex entries to drop.
    int mFirst;
    int mSize;
    const std::vector<int>* mEdges;  // removed edge numbers, highest first
};

// Which mappings an element kind loses entries under.
struct KindRule {
    bool mByPolygon;
    bool mByPolygonVertex;
    bool mByEdge;
};

void RemoveEntries(KFbxLayerElementArray& array, int mapping, const KindRule& rule,
                   const Removal& removal) {
    // A mapping that the rule does not name leaves the array untouched. By control point and
    // all-same entries are not tied to a polygon, so they stay in any case.
    if (mapping == E::MappingByPolygon && rule.mByPolygon) {
        RemoveItems(array, removal.mPolygon, 1);
    } else if (mapping == E::MappingByPolygonVertex && rule.mByPolygonVertex) {
        RemoveItems(array, removal.mFirst, removal.mSize);
    } else if (mapping == E::MappingByEdge && rule.mByEdge) {
        // Going from the highest edge number down keeps the lower numbers valid while entries
        // disappear.
        for (int edge : *removal.mEdges) RemoveItems(array, edge, 1);
    }
}

template <typename T>
void RemoveFromElement(KFbxLayerElementTemplate<T>* element, const KindRule& rule,
                       const Removal& removal, bool indicesOnly = false) {
    if (!element) return;
    const int reference = element->GetReferenceMode();
    // With indicesOnly a direct element is skipped, so its values are kept and only indices are
    // ever removed.
    if (indicesOnly && reference == E::ReferenceDirect) return;
    if (rule.mByEdge && element->GetMappingMode() == E::MappingByEdge &&
        reference == E::ReferenceIndex)
        return;
    RemoveEntries(EntryArray(element->GetDirectArray(), element->GetIndexArray(), reference),
                  element->GetMappingMode(), rule, removal);
}

void RemoveFromUserData(KFbxLayerElementUserData* element, const Removal& removal) {
    if (!element) return;
    const int mapping = element->GetMappingMode();
    if (element->GetReferenceMode() != E::ReferenceDirect) {
        if (mapping == E::MappingByEdge && element->GetReferenceMode() == E::ReferenceIndex) return;
        RemoveEntries(element->GetIndexArray(), mapping, {true, true, true}, removal);
        return;
    }
    // User data holds several fields side by side, so a direct entry is taken out of all of them
    // at the same position to keep them aligned.
    auto removeAt = [element](int at, int count) {
        for (int i = 0; i < count; ++i) element->RemoveFromAllFields(at);
    };
    if (mapping == E::MappingByPolygon) {
        removeAt(removal.mPolygon, 1);
    } else if (mapping == E::MappingByPolygonVertex) {
        removeAt(removal.mFirst, removal.mSize);
    } else if (mapping == E::MappingByEdge) {
        for (int edge : *removal.mEdges) removeAt(edge, 1);
    }
}

// One key for an edge whichever way it is walked: the smaller point goes in the low 32 bits and
// the larger in the high ones, so (7, 3) and (3, 7) both give 7 << 32 | 3.
uint64_t PairKey(int a, int b) {
    const uint32_t low = uint32_t(a < b ? a : b);
    const uint32_t high = uint32_t(a < b ? b : a);
    return (uint64_t(high) << 32) | low;
}

}  // namespace

KFbxMesh::KFbxMesh(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}

KFbxMesh* KFbxMesh::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxMesh>(manager, name);
}

KFbxMesh* KFbxMesh::CloneMesh(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxMesh>(this, container, cloneType);
}

KFbxObject& KFbxMesh::Copy(const KFbxObject& source) {
    // The class test has to come first, since the cast below relies on source being a mesh. A
    // source of another class leaves this mesh unchanged.
    if (!IsSameClassAs(&source)) return *this;
    KFbxGeometry::Copy(source);
    const auto& other = static_cast<const KFbxMesh&>(source);
    mPolygons = other.mPolygons;
    mPolygonVertices = other.mPolygonVertices;
    mEdges = other.mEdges;
    CopySettings(other);
    return *this;
}

void KFbxMesh::CopySettings(const KFbxMesh& source) {
    mSmoothness = source.mSmoothness;
    mPreviewDivisionLevels = source.mPreviewDivisionLevels;
    mRenderDivisionLevels = source.mRenderDivisionLevels;
    mDisplaySubdivisions = source.mDisplaySubdivisions;
    mBoundaryRule = source.mBoundaryRule;
    mPreserveBorders = source.mPreserveBorders;
    mPreserveHardEdges = source.mPreserveHardEdges;
    mPropagateEdgeHardness = source.mPropagateEdgeHardness;
}

// Empties the geometry and puts the settings back to zero or false. These are the same settings
// that CopySettings copies, so a new one belongs in both methods.
void KFbxMesh::ClearMeshData() {
    mPolygons.Clear();
    mPolygonVertices.Clear();
    mEdges.Clear();
    mControlPoints.Clear();
    ClearLayers();
    mSmoothness = 0;
    mPreviewDivisionLevels = 0;
    mRenderDivisionLevels = 0;
    mDisplaySubdivisions = false;
    mBoundaryRule = 0;
    mPreserveBorders = false;
    mPreserveHardEdges = false;
    mPropagateEdgeHardness = false;
}

void KFbxMesh::Destruct(bool recursive, bool dependents) {
    ClearMeshData();
    KFbxGeometry::Destruct(recursive, dependents);
}

// Creates the first layer when the mesh has none, so callers that only want to read should use
// GetLayer(0) instead. NULL when the layer cannot be created.
KFbxLayer* KFbxMesh::Layer0() {
    if (GetLayerCount() == 0 && CreateLayer() < 0) return nullptr;
    return GetLayer(0);
}

// ----- Polygons -----

int KFbxMesh::GetPolygonVertexStart(int polygon) const {
    return polygon >= 0 && polygon < mPolygons.GetCount() ? mPolygons[polygon].mIndex : -1;
}

int KFbxMesh::GetPolygonGroup(int polygon) const {
    return polygon >= 0 && polygon < mPolygons.GetCount() ? mPolygons[polygon].mGroup : -1;
}

void KFbxMesh::SetPolygonGroup(int polygon, int group) {
    if (polygon >= 0 && polygon < mPolygons.GetCount()) mPolygons[polygon].mGroup = group;
}

// Adds up the polygon sizes rather than asking for the length of the polygon vertex array, so only
// corners that belong to a polygon count.
int KFbxMesh::GetPolygonVertexCount() const {
    int count = 0;
    for (int i = 0; i < mPolygons.GetCount(); ++i) count += mPolygons[i].mSize;
    return count;
}

bool KFbxMesh::IsTriangleMesh() const {
    for (int i = 0; i < mPolygons.GetCount(); ++i)
        if (mPolygons[i].mSize != 3) return false;
    return true;
}

// True when triangle i occupies exactly positions 3i to 3i + 2, so the polygon vertex array can be
// read as a plain triangle list.
bool KFbxMesh::HasPackedTriangles() const {
    const int count = mPolygons.GetCount();
    // The product is taken in 64 bits so that it cannot overflow. Once this test has passed, 3 * i
    // below fits an int as well.
    if (mPolygonVertices.GetCount() < 3 * int64_t(count)) return false;
    for (int i = 0; i < count; ++i)
        if (mPolygons[i].mSize != 3 || mPolygons[i].mIndex != 3 * i) return false;
    return true;
}

// A polygon is bad when it uses a control point twice: corners 4, 7, 4 are reported at the third
// one. An unknown or empty polygon is not bad, and corners with an index outside the control
// points are passed over.
bool KFbxMesh::IsBadPolygon(int polygon) const {
    const int size = GetPolygonSize(polygon);
    if (size <= 0) return false;
    const int points = GetControlPointsCount();
    // One flag per control point; meshes of up to 64 points use the stack and avoid an allocation
    // for each polygon tested.
    unsigned char small[64] = {};
    std::vector<unsigned char> large;
    unsigned char* seen = small;
    if (points > 64) {
        large.assign(size_t(points), 0);
        seen = large.data();
    }
    for (int corner = 0; corner < size; ++corner) {
        const int point = GetPolygonVertex(polygon, corner);
        if (point < 0 || point >= points) continue;
        if (seen[point]) return true;
        seen[point] = 1;
    }
    return false;
}

void KFbxMesh::BeginPolygon(int material, int texture, int group, bool legacyTextures,
                            bool materialIndex) {
    // The new polygon starts where the polygon vertices end now and has size 0; each AddPolygon
    // call then lengthens it. All corners must therefore be added before the next BeginPolygon.
    if (mPolygons.Add(PolygonDef{mPolygonVertices.GetCount(), 0, group}) < 0) return;
    KFbxLayer* layer = Layer0();
    if (!layer) return;
    const int count = mPolygons.GetCount();
    KFbxLayerElementMaterial* materials = materialIndex ? layer->GetMaterials() : nullptr;
    // A material element is created only for the first polygon, and only when that polygon names a
    // material. If the first polygon passes -1, later ones do not create the element either.
    if (materialIndex && !materials && count == 1 && material != -1) {
        materials = KFbxLayerElementMaterial::Create(this, "");
        layer->SetMaterials(materials);
    }
    if (materials && materials->GetMappingMode() == E::MappingByPolygon &&
        materials->GetReferenceMode() != E::ReferenceDirect &&
        materials->GetReferenceMode() <= E::ReferenceIndexToDirect) {
        // Sizing the array to the polygon count puts this polygon's index at its own position.
        // Polygons that were added without an entry get index 0, because the gap is filled with
        // zeros.
        materials->GetIndexArray().SetCountAndLast(count, &material, eFbxInteger);
    }
    // The diffuse texture indices follow the same pattern as the materials, but only when the
    // caller asks for them.
    if (!legacyTextures) return;
    KFbxLayerElementTexture* textures = layer->GetTextures(E::KindDiffuse);
    if (!textures && count == 1 && texture != -1) {
        textures = KFbxLayerElementTexture::Create(this, "");
        layer->SetTextures(E::KindDiffuse, textures);
    }
    if (textures && textures->GetMappingMode() == E::MappingByPolygon &&
        textures->GetReferenceMode() != E::ReferenceDirect &&
        textures->GetReferenceMode() <= E::ReferenceIndexToDirect) {
        textures->GetIndexArray().SetCountAndLast(count, &texture, eFbxInteger);
    }
}

void KFbxMesh::AddPolygon(int controlPoint, int uvIndex) {
    if (mPolygonVertices.Add(controlPoint) < 0) return;
    // The corner always goes to the last polygon, whose run ends where the array ends, so growing
    // its size is enough to take the corner in.
    if (mPolygons.GetCount() > 0) ++mPolygons[mPolygons.GetCount() - 1].mSize;
    if (uvIndex == -1) return;
    KFbxLayer* layer = Layer0();
    if (!layer) return;
    KFbxLayerElementUV* uvs = layer->GetUVs(E::KindDiffuse);
    if (!uvs) {
        uvs = KFbxLayerElementUV::Create(this, "");
        if (!uvs) return;
        layer->SetUVs(uvs, E::KindDiffuse);
    }
    if (uvs->GetMappingMode() != E::MappingByPolygonVertex ||
        uvs->GetReferenceMode() != E::ReferenceIndexToDirect)
        return;
    const int count = mPolygonVertices.GetCount();
    // The index lands at the position of the corner just added. If corners 0 to 2 came with -1 and
    // corner 3 brings index 5, the count becomes 4, entries 0 to 2 are zero and entry 3 is 5.
    uvs->GetIndexArray().SetCountAndLast(count, &uvIndex, eFbxInteger);
}

// ----- Edges -----

void KFbxMesh::SetMeshEdgeCount(int count) {
    // A negative count reads as 0. Added edges are zero and so refer to polygon vertex 0 until
    // SetMeshEdge gives them a value; surplus edges are dropped from the end, which keeps the
    // others in place.
    if (count < 0) count = 0;
    if (count > mEdges.GetCount()) {
        mEdges.AddZeroed(count - mEdges.GetCount());
        return;
    }
    while (mEdges.GetCount() > count) mEdges.RemoveAt(mEdges.GetCount() - 1);
}

int KFbxMesh::GetMeshEdge(int edge) const {
    return edge >= 0 && edge < mEdges.GetCount() ? mEdges[edge] : -1;
}

void KFbxMesh::SetMeshEdge(int edge, int polygonVertex) {
    if (edge >= 0 && edge < mEdges.GetCount()) mEdges[edge] = polygonVertex;
}

// Rebuilds the edges from the polygons, one for each pair of neighbouring corners, stored as the
// position where the pair is first met. Triangles (0, 1, 2) and (2, 1, 3) give 0, 1, 2, 4, 5:
// position 3 is left out because 2-1 is the edge 1-2 seen before.
void KFbxMesh::BuildMeshEdgeArray() {
    mEdges.Clear();
    std::unordered_map<uint64_t, int> seen;
    seen.reserve(size_t(mPolygonVertices.GetCount()));
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const PolygonDef& polygon = mPolygons[p];
        for (int k = 0; k < polygon.mSize; ++k) {
            const int v = GetPolygonVertex(p, k);
            // The modulo closes the polygon, joining its last corner to its first.
            const int w = GetPolygonVertex(p, (k + 1) % polygon.mSize);
            if (v < 0 || w < 0) continue;
            if (seen.emplace(PairKey(v, w), mEdges.GetCount()).second)
                mEdges.Add(polygon.mIndex + k);
        }
    }
}

// Fills two tables in offset form: the entries of row i lie from offset i up to offset i + 1. To
// avoid searching the whole mesh for every edge, it first groups the corners by control point and
// then looks only at those that touch the edge's start point.
void KFbxMesh::ComputeEdgeAdjacency(KFbxMeshAdjacency& adjacency) const {
    const int polygons = mPolygons.GetCount();
    const int corners = mPolygonVertices.GetCount();
    const int points = GetControlPointsCount();
    // The polygon of every polygon vertex, and per control point its (polygon, corner) pairs
    // in polygon order.
    std::vector<int> polygonOf(size_t(corners), -1);
    // The counts are stored one place up, so the running sum below turns them into start offsets:
    // counts 2, 1, 3 are held as 0, 2, 1, 3 and become 0, 2, 3, 6.
    std::vector<int> pointCount(size_t(points) + 1, 0);
    for (int p = 0; p < polygons; ++p) {
        for (int k = 0; k < mPolygons[p].mSize; ++k) {
            const int at = mPolygons[p].mIndex + k;
            if (at >= 0 && at < corners) polygonOf[size_t(at)] = p;
            const int point = GetPolygonVertex(p, k);
            if (point >= 0 && point < points) ++pointCount[size_t(point) + 1];
        }
    }
    for (int i = 0; i < points; ++i) pointCount[size_t(i) + 1] += pointCount[size_t(i)];
    // The next free place for each point. It is a copy, because the offsets themselves are needed
    // unchanged to read the groups later.
    std::vector<int> fill(pointCount.begin(), pointCount.end() - 1);
    std::vector<std::pair<int, int>> pairs(size_t(pointCount.back()));
    for (int p = 0; p < polygons; ++p) {
        for (int k = 0; k < mPolygons[p].mSize; ++k) {
            const int point = GetPolygonVertex(p, k);
            if (point >= 0 && point < points) pairs[size_t(fill[size_t(point)]++)] = {p, k};
        }
    }

    adjacency.mPolygonToEdgeOffsets.assign(size_t(polygons) + 1, 0);
    for (int p = 0; p < polygons; ++p)
        adjacency.mPolygonToEdgeOffsets[size_t(p) + 1] =
            adjacency.mPolygonToEdgeOffsets[size_t(p)] + std::max(0, mPolygons[p].mSize);
    // Each polygon gets one place per corner. Places for which no stored edge is found stay -1.
    adjacency.mPolygonToEdges.assign(size_t(adjacency.mPolygonToEdgeOffsets.back()), -1);
    std::vector<int> recorded(size_t(polygons), 0);
    const int edges = mEdges.GetCount();
    adjacency.mEdgeToPolygonOffsets.assign(size_t(edges) + 1, 0);
    adjacency.mEdgeToPolygons.clear();
    adjacency.mEdgeToPolygons.reserve(size_t(edges) * 3);
    for (int e = 0; e < edges; ++e) {
        const int at = mEdges[e];
        // An edge that points outside the array or at a corner of no polygon has no owner; it gets
        // an empty row but keeps its number.
        const int owner = at >= 0 && at < corners ? polygonOf[size_t(at)] : -1;
        if (owner >= 0) {
            const int corner = at - mPolygons[owner].mIndex;
            const int u = GetPolygonVertex(owner, corner);
            const int t = GetPolygonVertex(owner, (corner + 1) % mPolygons[owner].mSize);
            if (u >= 0 && u < points) {
                for (int i = pointCount[size_t(u)]; i < pointCount[size_t(u) + 1]; ++i) {
                    const auto [q, k] = pairs[size_t(i)];
                    const int size = mPolygons[q].mSize;
                    // The edge may run either way in the other polygon, so both neighbours of the
                    // shared point are compared with t. With triangles (0, 1, 2) and (2, 1, 3),
                    // edge 1-2 finds 2 after point 1 in the first and before it in the second, and
                    // lists both.
                    if (GetPolygonVertex(q, (k + 1) % size) != t &&
                        GetPolygonVertex(q, (k + size - 1) % size) != t)
                        continue;
                    adjacency.mEdgeToPolygons.push_back(q);
                    // A polygon lists at most one edge per corner.
                    if (recorded[size_t(q)] < size)
                        adjacency.mPolygonToEdges[size_t(
                            adjacency.mPolygonToEdgeOffsets[size_t(q)] + recorded[size_t(q)]++)] =
                            e;
                }
            }
        }
        // Written for every edge, with or without an owner, since the next row starts here.
        adjacency.mEdgeToPolygonOffsets[size_t(e) + 1] = int(adjacency.mEdgeToPolygons.size());
    }
}

// ----- Removal -----

int KFbxMesh::RemovePolygon(int polygon) {
    if (polygon < 0 || polygon >= mPolygons.GetCount()) return -1;
    const int size = mPolygons[polygon].mSize;
    const int first = mPolygons[polygon].mIndex;
    for (int l = 0; l < GetLayerCount(); ++l) ConvertDirectToIndexToDirect(l);

    // The polygon's edges move to another polygon that has them, or go.
    std::vector<int> removed;
    for (int e = 0; e < mEdges.GetCount(); ++e) {
        const int at = mEdges[e];
        // Only edges that start inside the polygon's run need care now. Edges stored in other
        // polygons merely shift at the end.
        if (at < first || at >= first + size) continue;
        const int k = at - first;
        const int v = GetPolygonVertex(polygon, k);
        const int w = GetPolygonVertex(polygon, (k + 1) % size);
        bool moved = false;
        for (int q = 0; q < mPolygons.GetCount() && !moved; ++q) {
            if (q == polygon) continue;
            const int n = mPolygons[q].mSize;
            for (int c = 0; c < n; ++c) {
                const int a = GetPolygonVertex(q, c);
                const int b = GetPolygonVertex(q, (c + 1) % n);
                if ((a == v && b == w) || (a == w && b == v)) {
                    // The new position still uses the numbering before the removal. It is
                    // corrected with all the others in the last loop.
                    mEdges[e] = mPolygons[q].mIndex + c;
                    moved = true;
                    break;
                }
            }
        }
        // Edge numbers are only collected here, since removing one inside the loop would shift
        // those still to be visited.
        if (!moved) removed.push_back(e);
    }
    for (auto e = removed.rbegin(); e != removed.rend(); ++e) mEdges.RemoveAt(*e);
    std::vector<int> highestFirst(removed.rbegin(), removed.rend());

    // The layer elements need the edge numbers from before the removal, so the list is passed on
    // even though mEdges has already shrunk.
    const Removal removal{polygon, first, size, &highestFirst};
    const KindRule faces{true, true, false};
    const KindRule edges{false, false, true};
    const KindRule everything{true, true, true};
    for (int l = 0; l < GetLayerCount(); ++l) {
        KFbxLayer* layer = GetLayer(l);
        RemoveFromElement(layer->GetNormals(), faces, removal);
        // Materials lose indices only: their direct array mirrors the node's material connections,
        // which do not depend on how many polygons there are.
        RemoveFromElement(layer->GetMaterials(), faces, removal, true);
        RemoveFromElement(layer->GetPolygonGroups(), faces, removal);
        RemoveFromElement(layer->GetVertexColors(), faces, removal);
        RemoveFromElement(layer->GetSmoothing(), edges, removal);
        RemoveFromUserData(layer->GetUserData(), removal);
        RemoveFromElement(layer->GetVisibility(), everything, removal);
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
            RemoveFromElement(layer->GetUVs(channel), faces, removal);
            RemoveFromElement(layer->GetTextures(channel), faces, removal);
        }
    }

    for (int i = 0; i < size && first < mPolygonVertices.GetCount(); ++i)
        mPolygonVertices.RemoveAt(first);
    mPolygons.RemoveAt(polygon);
    // Later polygons move down by the removed size, which relies on the runs lying in polygon
    // order.
    for (int p = polygon; p < mPolygons.GetCount(); ++p) mPolygons[p].mIndex -= size;
    // No edge points into the removed run any more, so each one at or past first lay behind it.
    // Removing the first of triangles (0, 1, 2) and (2, 1, 3) turns edges 0, 1, 2, 4, 5 into 3, 4,
    // 5 and this step into 0, 1, 2.
    for (int e = 0; e < mEdges.GetCount(); ++e)
        if (mEdges[e] >= first) mEdges[e] -= size;
    return polygon;
}

int KFbxMesh::RemoveBadPolygons() {
    std::vector<int> bad;
    for (int p = 0; p < mPolygons.GetCount(); ++p)
        if (IsBadPolygon(p)) bad.push_back(p);
    // Going from the highest polygon down keeps the collected lower numbers valid.
    for (auto p = bad.rbegin(); p != bad.rend(); ++p) RemovePolygon(*p);
    return int(bad.size());
}

// ----- Normals -----

void KFbxMesh::ComputeVertexNormals(bool clockwise) {
    const int points = GetControlPointsCount();
    std::vector<KFbxVector4> sums(size_t(points), KFbxVector4(0.0, 0.0, 0.0, 0.0));
    std::vector<int> counts(size_t(points), 0);
    const KFbxVector4* positions = GetControlPoints();
    auto valid = [points](int point) { return point >= 0 && point < points; };
    for (int p = 0; p < mPolygons.GetCount(); ++p) {
        const int n = mPolygons[p].mSize;
        for (int k = 0; k < n; ++k) {
            const int point = GetPolygonVertex(p, k);
            const int previous = GetPolygonVertex(p, (k + n - 1) % n);
            const int next = GetPolygonVertex(p, (k + 1) % n);
            // A corner with an invalid point or neighbour adds nothing, but the other corners of
            // its polygon still count.
            if (!valid(point) || !valid(previous) || !valid(next)) continue;
            KFbxVector4 a = positions[previous] - positions[point];
            KFbxVector4 b = positions[next] - positions[point];
            a[3] = b[3] = 0.0;
            // For a corner at the origin with the next point on x and the previous one on y, b x a
            // points along +z; clockwise swaps the operands and gives -z.
            KFbxVector4 normal = clockwise ? a.CrossProduct(b) : b.CrossProduct(a);
            normal[3] = 0.0;
            sums[size_t(point)] += normal;
            ++counts[size_t(point)];
        }
    }
    // The sums are complete before the normals are touched. The loop below writes one item per
    // control point, so it relies on this call having made room for that many.
    InitNormals(0);
    KFbxLayerElementArrayTemplate<KFbxVector4>* normals = nullptr;
    if (!GetNormals(&normals)) return;
    KFbxVector4* items = normals->GetLocked(KFbxLayerElementArray::LockReadWrite);
    if (!items) return;
    for (int i = 0; i < points; ++i) {
        if (counts[size_t(i)] == 0) {
            // A point that no valid corner uses has no direction to average; it gets a zero vector
            // with 1 in the last component.
            items[i] = KFbxVector4(0.0, 0.0, 0.0, 1.0);
            continue;
        }
        KFbxVector4 normal = sums[size_t(i)] / double(counts[size_t(i)]);
        normal.Normalize();
        items[i] = normal;
    }
    // The view has to be given back: while it is out, the array refuses changes to its storage.
    normals->Release(&items);
}

// ----- Material, texture and UV indices -----

KFbxLayerElement* KFbxMesh::Layer0Element(int kind, bool isUV) {
    // Any kind other than a channel or the material gives NULL, and no layer is created for it.
    if (E::IsChannel(kind) || kind == E::KindMaterial) {
        if (KFbxLayer* layer = Layer0()) {
            KFbxLayerElement* element = layer->GetLayerElementOfType(kind, isUV);
            return element ? element : layer->CreateLayerElementOfType(kind, isUV);
        }
    }
    return nullptr;
}

namespace {

// Index-to-direct indices of the mapping: one per point (none without points), one per
// polygon, or one for all.
void InitIndices(KFbxLayerElement* element, int mappingMode, int points, int polygons,
                 bool byPoint) {
    if (!element) return;
    // Clearing before resizing means that every new index is 0 and nothing of the old indices
    // survives. The mapping set in each branch matches the number of indices it makes.
    element->SetReferenceMode(E::ReferenceIndexToDirect);
    KFbxLayerElementArray& indices = *element->GetIndexArrayBase();
    indices.Clear();
    if (byPoint && mappingMode == E::MappingByControlPoint) {
        element->SetMappingMode(E::MappingByControlPoint);
        if (points > 0) indices.Resize(points);
    } else if (mappingMode == E::MappingByPolygon) {
        element->SetMappingMode(E::MappingByPolygon);
        indices.Resize(polygons);
    } else {
        // All other modes end here with a single index, including by control point when byPoint is
        // false, as it is for textures.
        element->SetMappingMode(E::MappingAllSame);
        indices.Resize(1);
    }
}

// The index array of an element that references through indices.
bool IndicesOf(const KFbxLayerElement* element, KFbxLayerElementArrayTemplate<int>** indices) {
    if (!indices) return false;
    *indices = nullptr;
    // The result is already NULL at this point, so a caller that ignores the answer does not keep
    // an old pointer.
    if (!element || element->GetReferenceMode() == E::ReferenceDirect) return false;
    *indices = static_cast<KFbxLayerElementArrayTemplate<int>*>(element->GetIndexArrayBase());
    return true;
}

const KFbxLayerElement* ElementOfLayer0(const KFbxMesh& mesh, int kind) {
    // Only looks the layer up, so the const getters never create one.
    const KFbxLayer* layer = mesh.GetLayer(0);
    return layer ? layer->GetLayerElementOfType(kind, false) : nullptr;
}

const KFbxLayerElementUV* UVsOfLayer0(const KFbxMesh& mesh, int channel) {
    const KFbxLayer* layer = mesh.GetLayer(0);
    return layer ? layer->GetUVs(channel) : nullptr;
}

}  // namespace

void KFbxMesh::InitMaterialIndices(int mappingMode) {
    InitIndices(Layer0Element(E::KindMaterial, false), mappingMode, GetControlPointsCount(),
                GetPolygonCount(), true);
}

void KFbxMesh::InitTextureIndices(int mappingMode, int channel) {
    InitIndices(Layer0Element(channel, false), mappingMode, 0, GetPolygonCount(), false);
}

bool KFbxMesh::GetMaterialIndices(KFbxLayerElementArrayTemplate<int>** indices) const {
    return IndicesOf(ElementOfLayer0(*this, E::KindMaterial), indices);
}

bool KFbxMesh::GetTextureIndices(KFbxLayerElementArrayTemplate<int>** indices, int channel) const {
    return E::IsChannel(channel) && IndicesOf(ElementOfLayer0(*this, channel), indices);
}

void KFbxMesh::InitTextureUV(int count, int channel) {
    auto* uvs = static_cast<KFbxLayerElementUV*>(Layer0Element(channel, true));
    if (!uvs) return;
    // Clearing first makes Resize zero every item, so no earlier UV is kept.
    uvs->GetDirectArray().Clear();
    uvs->GetDirectArray().Resize(count);
}

void KFbxMesh::InitTextureUVIndices(int mappingMode, int channel) {
    auto* uvs = static_cast<KFbxLayerElementUV*>(Layer0Element(channel, true));
    if (!uvs) return;
    // The modes are set after the clear. Indices are not sized here; with by polygon vertex
    // mapping, AddPolygon extends them corner by corner.
    uvs->Clear();
    switch (mappingMode) {
        case E::MappingByControlPoint:
            uvs->SetMappingMode(E::MappingByControlPoint);
            uvs->SetReferenceMode(E::ReferenceDirect);
            break;
        case E::MappingByPolygonVertex:
            uvs->SetMappingMode(E::MappingByPolygonVertex);
            uvs->SetReferenceMode(E::ReferenceIndexToDirect);
            break;
        case E::MappingAllSame:
            uvs->SetMappingMode(E::MappingAllSame);
            uvs->SetReferenceMode(E::ReferenceDirect);
            break;
        default:
            uvs->SetMappingMode(E::MappingNone);
            uvs->SetReferenceMode(E::ReferenceDirect);
            break;
    }
}

void KFbxMesh::AddTextureUV(const KFbxVector2& uv, int channel) {
    // Without a UV element for the channel the value is dropped, so InitTextureUV or
    // InitTextureUVIndices has to come first.
    if (auto* uvs = UVsOfLayer0(*this, channel)) uvs->GetDirectArray().Add(uv);
}

bool KFbxMesh::GetTextureUV(KFbxLayerElementArrayTemplate<KFbxVector2>** uvs, int channel) const {
    if (!uvs) return false;
    const auto* element = UVsOfLayer0(*this, channel);
    *uvs = element ? &element->GetDirectArray() : nullptr;
    return element != nullptr;
}

int KFbxMesh::GetTextureUVCount(int channel) const {
    const auto* element = UVsOfLayer0(*this, channel);
    return element ? element->GetDirectArray().GetCount() : 0;
}

// Answers only for UVs mapped by polygon vertex through indices, the form AddPolygon fills; any
// other form gives -1.
int KFbxMesh::GetTextureUVIndex(int polygon, int corner, int channel) const {
    const auto* element = UVsOfLayer0(*this, channel);
    if (!element || element->GetMappingMode() != E::MappingByPolygonVertex ||
        element->GetReferenceMode() != E::ReferenceIndexToDirect)
        return -1;
    if (polygon < 0 || polygon >= mPolygons.GetCount() || corner < 0 ||
        corner >= mPolygons[polygon].mSize)
        return -1;
    // Corner 2 of a polygon that starts at 3 reads index 5. The array may be shorter than the
    // polygon vertices when the last corners were added without a UV, and those give -1.
    const int at = mPolygons[polygon].mIndex + corner;
    auto& indices = element->GetIndexArray();
    return at < indices.GetCount() ? indices.GetAt(at) : -1;
}

}  // namespace QOR::Fbx
