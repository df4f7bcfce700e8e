/*
 * Cuts the polygons of a mesh into triangles and puts the result on a scene node in place of the
 * old geometry. The mesh conversion copies the source, turns edge smoothing into groups while the
 * copy still has its polygons, and then has a Plan decide the cut from the source's own arrays.
 * Polygon records, layer elements and edges are all written from that one plan, so they agree on
 * the numbering of corners and triangles. Patches and NURBS geometries go through the same
 * replacement step, which carries the shape animation over before the old geometry is destroyed.
 */
#include "fbx/geometry/KFbxGeometryConverter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxLogMsg.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxPolygonTriangulation.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// The element kinds that follow the polygons to their triangles (then, per channel, the
// texture and the UV element).
constexpr int REMAPPED_KINDS[] = {E::KindNormal,   E::KindBinormal,     E::KindTangent,
                                  E::KindMaterial, E::KindPolygonGroup, E::KindVertexColor,
                                  E::KindSmoothing};

// Hands visit the pairs (element of layer, matching element of source). Either one can be null,
// when a layer lacks that kind or when source itself is null, so visit has to accept nulls; layer
// must not be null.
template <typename F> void ForEachRemapped(KFbxLayer* layer, const KFbxLayer* source, F&& visit) {
    auto sourceOf = [source](int kind, bool isUV) {
        return source ? source->GetLayerElementOfType(kind, isUV) : nullptr;
    };
    for (int kind : REMAPPED_KINDS)
        visit(layer->GetLayerElementOfType(kind, false), sourceOf(kind, false));
    for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
        visit(layer->GetLayerElementOfType(channel, false), sourceOf(channel, false));
        visit(layer->GetLayerElementOfType(channel, true), sourceOf(channel, true));
    }
}

// One polygon of the source that becomes triangles.
struct CutPolygon {
    int mPolygon;
    int mFirst;  // its first polygon vertex in the source
    int mSize;
    int mCorner;  // its first corner in the result (three per triangle)
};

// How the polygons of the source are cut: the fixed pattern, except those that ear clipping
// cut, whose corners are kept here (few: only concave polygons).
class Plan {
public:
    // Chooses the cut of each polygon once and counts the triangles: n corners give n - 2
    // triangles, so a quad adds 2 and a pentagon 3. The records are kept as a pointer, not copied,
    // so they must stay in place and unchanged for as long as the plan is used.
    Plan(const KFbxMesh& mesh, const KFbxMesh::PolygonDef* records, int polygons,
         const int* vertices, int vertexCount)
        : mRecords(records), mCount(polygons) {
        const KFbxVector4* points = mesh.GetControlPoints();
        const int pointCount = mesh.GetControlPointsCount();
        std::vector<int> gathered;
        std::vector<int> corners;
        for (int p = 0; p < polygons; ++p) {
            const int n = records[p].mSize;
            // ForEach leaves out the same polygons by the same test. Both must agree, or the
            // corner numbers it hands out would no longer fit mTriangles.
            if (n < 3) {
                ++mSkipped;
                continue;
            }
            const int first = records[p].mIndex;
            // The corners' points, through the checked accessor unless the polygon lies
            // inside the polygon-vertex array.
            const int* cornerPoints = nullptr;
            // Added in 64 bits, because a large first index plus n could overflow an int and pass
            // the test.
            if (vertices && first >= 0 && int64_t(first) + n <= int64_t(vertexCount)) {
                cornerPoints = vertices + first;
            } else {
                gathered.resize(size_t(n));
                for (int k = 0; k < n; ++k) gathered[size_t(k)] = mesh.GetPolygonVertex(p, k);
                cornerPoints = gathered.data();
            }
            corners.resize(3 * size_t(n - 2));
            // The corners of any other kind of cut are dropped here; ForEach computes the fixed
            // pattern for those polygons again, which needs nothing but their size.
            if (KFbxCutPolygon(points, pointCount, cornerPoints, n, corners.data()) ==
                EFbxPolygonCut::eEarClipping) {
                mOwnPolygons.push_back(p);
                mOwnStarts.push_back(int(mOwnCorners.size()));
                mOwnCorners.insert(mOwnCorners.end(), corners.begin(), corners.end());
            }
            mTriangles += n - 2;
        }
    }

    // visit (polygon, its corners) for every polygon cut, in order.
    template <typename F> void ForEach(F&& visit) const {
        std::vector<int> pattern;
        int patternSize = 0;
        // The polygons with corners of their own were stored in ascending order, so a single
        // cursor moving forward finds each of them without a search.
        size_t own = 0;
        int corner = 0;
        for (int p = 0; p < mCount; ++p) {
            const int n = mRecords[p].mSize;
            if (n < 3) continue;
            const int* corners = nullptr;
            if (own < mOwnPolygons.size() && mOwnPolygons[own] == p) {
                corners = mOwnCorners.data() + mOwnStarts[own++];
            } else {
                // The pattern depends on the size alone and is computed again only when the size
                // changes: a run of quads computes it once.
                if (n != patternSize) {
                    pattern.resize(3 * size_t(n - 2));
                    KFbxComputeTriangleCorners(pattern.data(), n);
                    patternSize = n;
                }
                corners = pattern.data();
            }
            // The corners pointer is good only during the visit, since the next polygon may
            // overwrite the pattern. The running corner counts the result's corners: a triangle, a
            // quad and a triangle start at 0, 3 and 9.
            visit(CutPolygon{p, mRecords[p].mIndex, n, corner}, corners);
            corner += 3 * (n - 2);
        }
    }

    int mTriangles = 0;
    int mSkipped = 0;

private:
    const KFbxMesh::PolygonDef* mRecords;
    int mCount;
    // Entry i of the first two arrays belongs together: the polygon's number and where its corners
    // begin in mOwnCorners. Their count is not stored, as it follows from the polygon's size.
    std::vector<int> mOwnPolygons;
    std::vector<int> mOwnStarts;
    std::vector<int> mOwnCorners;
};

// SIZE is a compile-time constant, which lets the compiler turn the copy into a few moves instead
// of a library call for each item.
template <size_t SIZE> void CopyItem(unsigned char* to, const unsigned char* from) {
    std::memcpy(to, from, SIZE);
}

// The items of the result from those of the source, by the element's mapping: per corner
// of each triangle the item of that corner of the source polygon, per triangle the item of
// the source polygon. Items the source lacks stay zero.
template <size_t SIZE>
void RemapItems(unsigned char* to, const unsigned char* from, int fromCount, bool byCorner,
                const Plan& plan) {
    plan.ForEach([&](const CutPolygon& polygon, const int* corners) {
        if (byCorner) {
            // For a quad whose first polygon vertex is 4, corners 0 1 2 0 2 3 take the source
            // items 4 5 6 4 6 7.
            const int count = 3 * (polygon.mSize - 2);
            unsigned char* out = to + size_t(polygon.mCorner) * SIZE;
            // Corners are numbers within the polygon: a polygon inside the source is copied
            // without a check per corner.
            if (polygon.mFirst >= 0 && int64_t(polygon.mFirst) + polygon.mSize <= fromCount) {
                const unsigned char* first = from + size_t(polygon.mFirst) * SIZE;
                for (int k = 0; k < count; ++k, out += SIZE)
                    CopyItem<SIZE>(out, first + size_t(corners[k]) * SIZE);
                return;
            }
            // The polygon reaches outside the source's items, so each corner is checked by itself:
            // those that exist are still copied and the rest become zero.
            for (int k = 0; k < count; ++k, out += SIZE) {
                const int source = polygon.mFirst + corners[k];
                if (source >= 0 && source < fromCount)
                    CopyItem<SIZE>(out, from + size_t(source) * SIZE);
                else
                    std::memset(out, 0, SIZE);
            }
            return;
        }
        // Three corners make a triangle, so the first corner divided by 3 is the polygon's first
        // triangle. A quad after one triangle has corner 3, hence triangle 1, and its item goes to
        // triangles 1 and 2.
        const int triangle = polygon.mCorner / 3;
        const bool known = polygon.mPolygon < fromCount;
        for (int i = 0; i < polygon.mSize - 2; ++i) {
            unsigned char* out = to + size_t(triangle + i) * SIZE;
            if (known)
                CopyItem<SIZE>(out, from + size_t(polygon.mPolygon) * SIZE);
            else
                std::memset(out, 0, SIZE);
        }
    });
}

// Every item written, for a source of any size (items the source lacks are zero).
void RemapBytes(unsigned char* to, const unsigned char* from, int fromCount, size_t itemSize,
                bool byCorner, const Plan& plan) {
    // The size known at run time picks the instantiation here, once per element, so that the inner
    // loops copy a constant number of bytes.
    switch (itemSize) {
        case 1:
            return RemapItems<1>(to, from, fromCount, byCorner, plan);
        case 4:
            return RemapItems<4>(to, from, fromCount, byCorner, plan);
        case 8:
            return RemapItems<8>(to, from, fromCount, byCorner, plan);
        case 16:
            return RemapItems<16>(to, from, fromCount, byCorner, plan);
        case 32:
            return RemapItems<32>(to, from, fromCount, byCorner, plan);
        default:
            break;
    }
}

// One element of the result: emptied and sized for the triangles, then filled from the
// source element (or from the smoothing groups its conversion computed).
void RemapElement(KFbxLayerElement* target, const KFbxLayerElement* source,
                  const std::vector<int>* groups, const Plan& plan) {
    if (!target) return;
    const int mapping = target->GetMappingMode();
    // Elements with other mappings, such as by control point or all the same, stay as the copy
    // made them: cutting polygons adds no points and moves none.
    if (mapping != E::MappingByPolygonVertex && mapping != E::MappingByPolygon) return;
    // With an index array only the indices follow the triangles. The direct array keeps its items
    // and order, so the repeated indices still lead to the right ones.
    const bool direct = target->GetReferenceMode() == E::ReferenceDirect;
    KFbxLayerElementArray* to = direct ? target->GetDirectArrayBase() : target->GetIndexArrayBase();
    if (!to) return;
    const bool byCorner = mapping == E::MappingByPolygonVertex;
    // One quad needs 6 items by polygon vertex and 2 by polygon.
    const int count = byCorner ? 3 * plan.mTriangles : plan.mTriangles;
    // The block the copy made is reused (and grown); every item is written below.
    LayerElementArrayImp* storage = to->GetImplementation();
    // Without storage, or when it cannot be resized, the element only gets its new count through
    // its own Clear and Resize, and nothing is taken from the source.
    if (!storage || !storage->Resize(count, false)) {
        to->Clear();
        to->Resize(count);
        return;
    }
    const size_t itemSize = storage->GetItemSize();
    void* view = to->GetLocked(KFbxLayerElementArray::LockReadWrite, to->GetDataType());
    if (!view) return;
    auto* bytes = static_cast<unsigned char*>(view);
    // With groups the source element is not read at all: it is still mapped by edge, so its values
    // do not line up with polygons.
    KFbxLayerElementArray* from =
        groups || !source ? nullptr
                          : (direct ? source->GetDirectArrayBase() : source->GetIndexArrayBase());
    void* items = nullptr;
    int fromCount = 0;
    if (groups) {
        RemapBytes(bytes, reinterpret_cast<const unsigned char*>(groups->data()),
                   int(groups->size()), sizeof(int), false, plan);
    } else {
        // Items of another data type may differ in size and meaning, so such a source counts as
        // empty and the result is filled with zeros.
        fromCount = from && from->GetDataType() == to->GetDataType() ? from->GetCount() : 0;
        if (fromCount > 0)
            items = from->GetLocked(KFbxLayerElementArray::LockRead, from->GetDataType());
        // A failed lock passes a count of 0 together with the null pointer. No item then lies
        // inside the source, and the pointer is not read.
        RemapBytes(bytes, static_cast<const unsigned char*>(items), items ? fromCount : 0, itemSize,
                   byCorner, plan);
        if (items) from->Release(&items, from->GetDataType());
    }
    to->Release(&view, to->GetDataType());
}

// The first direct material element of the source reads as index-to-direct with the identity
// for the call, and as before afterwards.
class MaterialIndexing {
public:
    // Must be built before the source is copied, so that the copy is indexed too and its remapping
    // repeats small indices rather than the materials themselves. Layers are searched in order,
    // and the search ends at the first direct material element.
    explicit MaterialIndexing(KFbxMesh& mesh) {
        for (int l = 0; l < mesh.GetLayerCount() && !mElement; ++l) {
            KFbxLayerElementMaterial* materials = mesh.GetLayer(l)->GetMaterials();
            if (materials && materials->GetReferenceMode() == E::ReferenceDirect)
                mElement = materials;
        }
        if (!mElement) return;
        mSaved = KFbxNew<KFbxLayerElementArrayTemplate<int>>();
        // The element's old index array is set aside, because the identity written below
        // overwrites it.
        if (mSaved) *mSaved = mElement->GetIndexArray();
        int count = 0;
        // The identity needs one index for each item the mapping asks for, so the count comes from
        // the matching part of the mesh. A mapping not listed gets an empty index array.
        switch (mElement->GetMappingMode()) {
            case E::MappingByControlPoint:
                count = mesh.GetControlPointsCount();
                break;
            case E::MappingByPolygonVertex:
                count = mesh.GetPolygonVertexCount();
                break;
            case E::MappingByPolygon:
                count = mesh.GetPolygonCount();
                break;
            case E::MappingByEdge:
                count = mesh.GetMeshEdgeCount();
                break;
            case E::MappingAllSame:
                count = 1;
                break;
            default:
                break;
        }
        mElement->SetReferenceMode(E::ReferenceIndexToDirect);
        auto& indices = mElement->GetIndexArray();
        indices.Resize(count);
        if (int* items = indices.GetLocked(KFbxLayerElementArray::LockReadWrite)) {
            for (int i = 0; i < count; ++i) items[i] = i;
            indices.Release(&items);
        }
    }
    // Runs when the conversion returns, after the layers were remapped. That order matters: the
    // copy is indexed, so RemapElement reads the source's index array and must still find the
    // identity there.
    ~MaterialIndexing() {
        if (!mElement) return;
        if (mSaved) mElement->GetIndexArray() = *mSaved;
        mElement->SetReferenceMode(E::ReferenceDirect);
        KFbxDelete(mSaved);
    }
    // A copy would restore the element twice and delete the saved array twice.
    MaterialIndexing(const MaterialIndexing&) = delete;
    MaterialIndexing& operator=(const MaterialIndexing&) = delete;

private:
    // Null when the mesh has no direct material element; the destructor then leaves the mesh
    // alone.
    KFbxLayerElementMaterial* mElement = nullptr;
    KFbxLayerElementArrayTemplate<int>* mSaved = nullptr;
};

// One key for both directions of a pair: (7, 2) and (2, 7) both give 7 in the high half and 2 in
// the low half.
uint64_t PairKey(int a, int b) {
    const uint32_t low = uint32_t(a < b ? a : b);
    const uint32_t high = uint32_t(a < b ? b : a);
    return (uint64_t(high) << 32) | low;
}

// Sends one warning for the whole mesh, however many polygons were skipped. The attributes named
// mesh and count fill the placeholders of the raw text. Without a message object nothing is
// reported and the triangulation is unaffected.
void ReportSkipped(const KFbxMesh& mesh, int skipped) {
    KFbxLogMsg* message = KFbxLogMsg::New("KFbxLogMsg:Warning");
    if (!message) return;
    const KString count(skipped);
    message
        ->SetAttribute(KFbxLogMsg::RAW_MESSAGE,
                       "Mesh \"{mesh}\": {count} polygons with fewer than three corners are "
                       "left out of its triangles.")
        .SetAttribute(KFbxLogMsg::MESSAGE_ID, "TriangulationSkippedPolygons")
        .SetAttribute("mesh", mesh.GetName())
        .SetAttribute("count", count.GetBuffer());
    mesh.EmitMessage(message);
}

}  // namespace

// The corners array must have room for 3 * (n - 2) numbers, with n at least 3. The numbers written
// are positions within the polygon, not control points.
void KFbxGeometryConverter::ComputeTriangleCorners(int* corners, int n) {
    KFbxComputeTriangleCorners(corners, n);
}

// Returns a new mesh that is not yet on any node, or null without a source, a manager or a new
// mesh. The status turns true as soon as the mesh exists; skipped polygons are logged and do not
// make it false. The source's materials are switched to indices for the duration of the call,
// which is why the source is not const.
KFbxMesh* KFbxGeometryConverter::TriangulateMesh(KFbxMesh* source, bool* status) {
    if (status) *status = false;
    if (!source || !mManager) return nullptr;
    KFbxMesh* mesh = KFbxMesh::Create(mManager, "");
    if (!mesh) return nullptr;
    if (status) *status = true;
    MaterialIndexing indexing(*source);
    // The mesh's copy, without the polygons that the triangles replace (unless the smoothing
    // conversion needs them).
    mesh->KFbxGeometry::Copy(*source);
    // These entries are still polygon-vertex numbers of the source. They stay so until the edge
    // step at the end translates them into corners of the triangles.
    mesh->mEdges = source->mEdges;
    mesh->CopySettings(*source);
    if (mesh->GetLayerCountOfType(E::KindSmoothing) > 0) {
        mesh->mPolygons = source->mPolygons;
        mesh->mPolygonVertices = source->mPolygonVertices;
    }

    // Edge smoothing becomes smoothing groups; the converted elements take the groups.
    std::unordered_map<const KFbxLayerElement*, std::vector<int>> groups;
    const int smoothingLayers = mesh->GetLayerCountOfType(E::KindSmoothing);
    for (int n = 0; n < smoothingLayers; ++n) {
        // Works on the copy, so the source keeps its edge smoothing. When it fails, the element
        // stays mapped by edge and RemapElement passes over it.
        if (!ConvertEdgeSmoothingToPolygon(mesh, n)) continue;
        const KFbxLayerElementSmoothing* smoothing =
            mesh->GetLayerOfType(n, E::KindSmoothing)->GetSmoothing();
        auto& direct = smoothing->GetDirectArray();
        // The masks, one per source polygon, are taken out of the element because the same array
        // is later resized and written as the target. The key is the copy's element, which is what
        // the layer loop looks up.
        std::vector<int>& masks = groups[smoothing];
        masks.resize(size_t(direct.GetCount()));
        for (size_t i = 0; i < masks.size(); ++i) masks[i] = direct.GetAt(int(i));
    }

    const int sourceVertexCount = source->mPolygonVertices.GetCount();
    const int* sourceVertices = source->mPolygonVertices.GetArray();
    // Built from the source, since the copy's polygon arrays are cleared next while the plan still
    // points at its records.
    const Plan plan(*source, source->mPolygons.GetArray(), source->mPolygons.GetCount(),
                    sourceVertices, sourceVertexCount);

    // The triangles: records of three corners, group -1, and their control points.
    mesh->mPolygons.Clear();
    mesh->mPolygonVertices.Clear();
    if (mesh->GetLayerCount() == 0 && plan.mTriangles > 0) mesh->CreateLayer();
    if (mesh->mPolygons.AddZeroed(plan.mTriangles) &&
        mesh->mPolygonVertices.AddZeroed(3 * plan.mTriangles)) {
        KFbxMesh::PolygonDef* records = mesh->mPolygons.GetArray();
        int* vertices = mesh->mPolygonVertices.GetArray();
        // Triangle t owns the corners 3t to 3t + 2, so triangle 2 starts at 6.
        for (int t = 0; t < plan.mTriangles; ++t) records[t] = {3 * t, 3, -1};
        // A quad over the points 10 11 12 13 cut as 0 1 2 0 2 3 becomes 10 11 12 10 12 13. A
        // corner outside the source's polygon vertices gets -1 as its point.
        plan.ForEach([&](const CutPolygon& polygon, const int* corners) {
            const int count = 3 * (polygon.mSize - 2);
            int* out = vertices + polygon.mCorner;
            if (polygon.mFirst >= 0 &&
                int64_t(polygon.mFirst) + polygon.mSize <= int64_t(sourceVertexCount)) {
                const int* first = sourceVertices + polygon.mFirst;
                for (int k = 0; k < count; ++k) out[k] = first[corners[k]];
                return;
            }
            for (int k = 0; k < count; ++k) {
                const int at = polygon.mFirst + corners[k];
                vertices[polygon.mCorner + k] =
                    at >= 0 && at < sourceVertexCount ? sourceVertices[at] : -1;
            }
        });
    }

    for (int l = 0; l < mesh->GetLayerCount(); ++l) {
        ForEachRemapped(mesh->GetLayer(l), source->GetLayer(l),
                        [&](KFbxLayerElement* target, const KFbxLayerElement* from) {
                            const auto found = groups.find(target);
                            RemapElement(target, from,
                                         found != groups.end() ? &found->second : nullptr, plan);
                        });
    }

    // Edges: each edge of the source starts at the triangle corner that has the same directed
    // pair; each diagonal is listed once, at its first triangle.
    const int edgeCount = mesh->mEdges.GetCount();
    // The count was taken before any diagonal is added. The loop at the end therefore translates
    // just the first edgeCount entries and leaves the diagonals, which already are corners of the
    // result.
    if (edgeCount > 0) {
        // For each polygon vertex of the source, the triangle corner where the side starting there
        // begins, or -1 when no triangle has it.
        std::vector<int> edgeMap(size_t(sourceVertexCount), -1);
        // The diagonals of a polygon seen so far (a set only for large polygons).
        std::vector<uint64_t> seenFew;
        std::unordered_set<uint64_t> seenMany;
        plan.ForEach([&](const CutPolygon& polygon, const int* corners) {
            const int n = polygon.mSize;
            const bool many = n > 32;
            // Corner numbers mean something only within one polygon, so the diagonals seen are
            // forgotten at each new one.
            seenFew.clear();
            seenMany.clear();
            for (int k = 0; k < 3 * (n - 2); ++k) {
                const int a = corners[k];
                // The next corner of the same triangle, wrapping at its end: k = 5 gives 5 - 2 + 0
                // = 3.
                const int b = corners[k - k % 3 + (k + 1) % 3];
                const int at = polygon.mCorner + k;
                // A step from a corner to its successor is a side of the polygon, including the
                // closing one: in a quad 3 to 0 passes, as (3 + 1) % 4 is 0. Anything else is a
                // diagonal.
                if (b == (a + 1) % n) {
                    const int from = polygon.mFirst + a;
                    if (from >= 0 && from < sourceVertexCount) edgeMap[size_t(from)] = at;
                    continue;
                }
                // A diagonal is met twice, once from each of its triangles and in opposite
                // directions, hence the key without direction. The 9 triangle sides of a pentagon
                // are its 5 sides and 2 diagonals counted twice.
                const uint64_t key = PairKey(a, b);
                bool fresh = false;
                if (many) {
                    fresh = seenMany.insert(key).second;
                } else if (std::find(seenFew.begin(), seenFew.end(), key) == seenFew.end()) {
                    seenFew.push_back(key);
                    fresh = true;
                }
                if (fresh) mesh->mEdges.Add(at);
            }
        });
        // An edge whose corner went with a polygon of fewer than three corners moves to a
        // triangle corner between the same two points, or to none (-1).
        std::unordered_map<uint64_t, int> cornerOfPair;
        for (int i = 0; i < edgeCount; ++i) {
            const int from = mesh->mEdges[i];
            int to = from >= 0 && from < sourceVertexCount ? edgeMap[size_t(from)] : -1;
            if (to < 0) {
                // Built on first need, since a mesh without skipped polygons usually gets by
                // without it. The keys are control points here, not corners of a polygon, and
                // emplace keeps the first corner found for a pair.
                if (cornerOfPair.empty()) {
                    for (int c = 0; c < mesh->mPolygonVertices.GetCount(); ++c) {
                        const int next = c - c % 3 + (c + 1) % 3;
                        cornerOfPair.emplace(
                            PairKey(mesh->mPolygonVertices[c], mesh->mPolygonVertices[next]), c);
                    }
                }
                int polygon = -1;
                // The edge entry is a bare polygon-vertex number, so its polygon is found by the
                // range that contains it.
                for (int p = 0; p < source->GetPolygonCount() && polygon < 0; ++p) {
                    const int start = source->GetPolygonVertexStart(p);
                    if (from >= start && from < start + source->GetPolygonSize(p)) polygon = p;
                }
                if (polygon >= 0) {
                    // The second point wraps around: in a polygon of two corners, the edge at
                    // corner 1 runs back to corner 0.
                    const int corner = from - source->GetPolygonVertexStart(polygon);
                    const int size = source->GetPolygonSize(polygon);
                    const auto found = cornerOfPair.find(
                        PairKey(source->GetPolygonVertex(polygon, corner),
                                source->GetPolygonVertex(polygon, (corner + 1) % size)));
                    if (found != cornerOfPair.end()) to = found->second;
                }
            }
            mesh->mEdges[i] = to;
        }
    }

    if (plan.mSkipped > 0) ReportSkipped(*source, plan.mSkipped);
    return mesh;
}

// The animation is copied first because the old geometry must still exist to be read; it is
// destroyed only after the node has let go of it. A null replacement, meaning a failed
// triangulation, leaves the node as it was.
bool KFbxGeometryConverter::ReplaceGeometry(KFbxNode* node, KFbxGeometry* geometry,
                                            KFbxGeometry* replacement) {
    if (!replacement) return false;
    CopyShapeChannelAnimation(node->GetScene(), geometry, replacement);
    KFbxNodeAttribute* former = node->SetNodeAttribute(replacement);
    if (former) former->Destroy(false, false);
    return true;
}

// Picks the conversion by the type of the node's geometry. False without a node or geometry, for
// any other type, or when the conversion yields no mesh; the node then keeps what it had.
bool KFbxGeometryConverter::TriangulateInPlace(KFbxNode* node) {
    KFbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
    if (!geometry) return false;
    switch (geometry->GetAttributeType()) {
        case KFbxNodeAttribute::eMESH:
            if (KFbxMesh* mesh = node->GetMesh())
                return ReplaceGeometry(node, mesh, TriangulateMesh(mesh));
            return false;
        case KFbxNodeAttribute::ePATCH:
            if (KFbxPatch* patch = node->GetPatch())
                return ReplaceGeometry(node, patch, TriangulatePatch(patch));
            return false;
        case KFbxNodeAttribute::eNURB:
            if (KFbxNurb* nurb = node->GetNurb())
                return ReplaceGeometry(node, nurb, TriangulateNurb(nurb));
            return false;
        case KFbxNodeAttribute::eNURBS_SURFACE: {
            // Through a KFbxNurb of its own, so that the node keeps its surface when the
            // triangulation fails.
            KFbxNurbsSurface* surface = node->GetNurbsSurface();
            KFbxNurb* nurb = surface ? ConvertNurbsSurfaceToNurb(surface) : nullptr;
            KFbxMesh* mesh = nurb ? TriangulateNurb(nurb) : nullptr;
            // The temporary nurb is finished with once the mesh is made. The surface, not the
            // nurb, is passed on below, as it carries the shapes whose animation is copied.
            if (nurb) nurb->Destroy(false, false);
            return ReplaceGeometry(node, surface, mesh);
        }
        default:
            return false;
    }
}

// Turns a smooth or hard flag per edge into a 32-bit group mask per polygon. Polygons are gathered
// into regions across smooth edges, each region takes a bit that its neighbours across hard edges
// do not hold, and smooth edges between regions are then given a common bit. False for an element
// that is not direct by edge, or when the 32 bits run out; the masks are local until the end, so
// the element is then unchanged.
bool KFbxGeometryConverter::ConvertEdgeSmoothingToPolygon(KFbxMesh* mesh, int n) {
    KFbxLayer* layer = mesh ? mesh->GetLayerOfType(n, E::KindSmoothing) : nullptr;
    KFbxLayerElementSmoothing* smoothing = layer ? layer->GetSmoothing() : nullptr;
    if (!smoothing || smoothing->GetMappingMode() != E::MappingByEdge ||
        smoothing->GetReferenceMode() != E::ReferenceDirect)
        return false;
    // The smoothing values and the adjacency are both numbered by edge, so the edge array has to
    // exist first.
    if (mesh->GetMeshEdgeCount() == 0) mesh->BuildMeshEdgeArray();
    KFbxMeshAdjacency adjacency;
    mesh->ComputeEdgeAdjacency(adjacency);
    auto& edgeValues = smoothing->GetDirectArray();
    const int edgeValueCount = edgeValues.GetCount();
    // An edge without a value counts as hard.
    auto smooth = [&](int edge) {
        return edge >= 0 && edge < edgeValueCount && edgeValues.GetAt(edge) != 0;
    };
    // The polygons of edge e lie between offset e and offset e + 1 of one flat list. An edge
    // without both offsets has no polygons.
    auto polygonsOf = [&](int edge, auto&& visit) {
        if (edge < 0 || size_t(edge) + 1 >= adjacency.mEdgeToPolygonOffsets.size()) return;
        for (int i = adjacency.mEdgeToPolygonOffsets[size_t(edge)];
             i < adjacency.mEdgeToPolygonOffsets[size_t(edge) + 1]; ++i)
            visit(adjacency.mEdgeToPolygons[size_t(i)]);
    };
    auto edgesOf = [&](int polygon, auto&& visit) {
        for (int i = adjacency.mPolygonToEdgeOffsets[size_t(polygon)];
             i < adjacency.mPolygonToEdgeOffsets[size_t(polygon) + 1]; ++i)
            if (adjacency.mPolygonToEdges[size_t(i)] >= 0)
                visit(adjacency.mPolygonToEdges[size_t(i)]);
    };

    const int polygons = mesh->GetPolygonCount();
    // Per polygon: its group bits, whether a region has taken it, whether the current walk has
    // already pushed it, and the root of its region (-1 for none).
    std::vector<uint32_t> masks(size_t(polygons), 0);
    std::vector<char> visited(size_t(polygons), 0);
    std::vector<char> queued(size_t(polygons), 0);
    std::vector<int> regionOf(size_t(polygons), -1);
    // Each polygon not yet taken starts a region, walked with an explicit stack so that a large
    // smooth surface cannot exhaust the call stack.
    for (int root = 0; root < polygons; ++root) {
        if (visited[size_t(root)]) continue;
        std::vector<int> stack{root};
        std::vector<int> region;
        std::vector<std::pair<int, int>> links;
        std::vector<int> queuedHere;
        // The bits held by polygons that touch this region across a hard edge; the region must not
        // take any of them.
        uint32_t used = 0;
        bool allHard = true;
        while (!stack.empty()) {
            const int x = stack.back();
            stack.pop_back();
            region.push_back(x);
            visited[size_t(x)] = 1;
            regionOf[size_t(x)] = root;
            std::vector<int> smoothEdges;
            uint32_t forbidden = 0;
            bool conflict = false;
            edgesOf(x, [&](int edge) {
                if (smooth(edge)) {
                    allHard = false;
                    smoothEdges.push_back(edge);
                    return;
                }
                // Across a hard edge, the bits of polygons already taken are forbidden. A
                // neighbour in this same region has no bits yet, but would receive the same one as
                // x, so it is a conflict instead.
                polygonsOf(edge, [&](int y) {
                    if (y == x || !visited[size_t(y)]) return;
                    forbidden |= masks[size_t(y)];
                    if (regionOf[size_t(y)] == root) conflict = true;
                });
            });
            // x is handed back and later starts a region of its own. It stays marked as queued, so
            // this walk does not push it again; its smooth edges to this region are settled as
            // links when its own turn comes.
            if (conflict) {
                region.pop_back();
                visited[size_t(x)] = 0;
                regionOf[size_t(x)] = -1;
                continue;
            }
            used |= forbidden;
            for (int edge : smoothEdges) {
                polygonsOf(edge, [&](int z) {
                    if (queued[size_t(z)]) return;
                    if (!visited[size_t(z)]) {
                        stack.push_back(z);
                        queued[size_t(z)] = 1;
                        queuedHere.push_back(z);
                    } else {
                        // Taken but not queued means the root of this walk or a polygon of an
                        // earlier region. The pair is settled after this region has its bit.
                        links.emplace_back(z, x);
                    }
                });
            }
        }
        // Cleared for the next walk, which must be able to reach the polygons handed back and to
        // recognise the others as links.
        for (int z : queuedHere) queued[size_t(z)] = 0;
        // No smooth edge was met, so the polygon keeps mask 0 and belongs to no group.
        if (allHard) continue;
        // The lowest free bit: with bits 0, 1 and 3 in use, the region gets bit 2. The limit is
        // tested before the shift, as shifting by 32 is undefined.
        int bit = 0;
        while (bit < 32 && (used & (1u << bit))) ++bit;
        if (bit == 32) return false;
        for (int polygon : region) masks[size_t(polygon)] = 1u << bit;
        // Each link needs a bit that z and x share. A bit in used is passed over; one that z
        // already has is taken; otherwise z receives it if no neighbour across z's hard edges has
        // it. If z has only bit 0, bit 0 is in use and the region took bit 1, z goes from mask 1
        // to 3, provided bit 1 is free around it.
        for (const auto& link : links) {
            const int z = link.first;
            const int x = link.second;
            int chosen = -1;
            for (int u = 0; u < 32 && chosen < 0; ++u) {
                const uint32_t flag = 1u << u;
                if (used & flag) continue;
                if (masks[size_t(z)] & flag) {
                    chosen = u;
                    break;
                }
                bool acrossHard = false;
                edgesOf(z, [&](int edge) {
                    if (smooth(edge)) return;
                    polygonsOf(edge, [&](int y) {
                        if (y != z && (masks[size_t(y)] & flag)) acrossHard = true;
                    });
                });
                if (!acrossHard) {
                    masks[size_t(z)] |= flag;
                    chosen = u;
                }
            }
            if (chosen < 0) return false;
            masks[size_t(x)] |= 1u << chosen;
        }
    }

    // The element is changed only here, after the last point where the conversion can fail. The
    // edge values give way to one mask per polygon.
    smoothing->SetMappingMode(E::MappingByPolygon);
    edgeValues.Clear();
    edgeValues.Resize(polygons);
    if (int* items = edgeValues.GetLocked(KFbxLayerElementArray::LockReadWrite)) {
        // The bits are stored as an int, so a mask with bit 31 reads as a negative number.
        for (int p = 0; p < polygons; ++p) items[p] = int(masks[size_t(p)]);
        edgeValues.Release(&items);
    }
    return true;
}

// Goes through each animation layer of each stack and pairs the shapes by index, so both
// geometries must list their shapes in the same order. Does nothing if the scene or either
// geometry is null.
void KFbxGeometryConverter::CopyShapeChannelAnimation(KFbxScene* scene, KFbxGeometry* oldGeometry,
                                                      KFbxGeometry* newGeometry) {
    if (!scene || !oldGeometry || !newGeometry) return;
    const int stacks = scene->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId);
    for (int s = 0; s < stacks; ++s) {
        KFbxObject* stack = scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, s);
        const int layers =
            stack ? stack->RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId) : 0;
        for (int l = 0; l < layers; ++l) {
            auto* layer = static_cast<KFbxAnimLayer*>(
                stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, l));
            for (int k = 0; k < oldGeometry->GetShapeCount(); ++k) {
                KFbxAnimCurve* from = oldGeometry->GetShapeChannel(k, layer, false);
                KFbxAnimCurve* to = newGeometry->GetShapeChannel(k, layer, true);
                if (from) {
                    if (to) to->CopyFrom(*from, true);
                    continue;
                }
                // Without a curve the shape's weight may still be set as a plain value, in the
                // property that bears the shape's name. It is carried over by name, and a property
                // missing from the old geometry counts as 0.
                const char* name = oldGeometry->GetShapeName(k);
                const KFbxProperty weight = name ? oldGeometry->FindProperty(name) : KFbxProperty();
                const double value = weight.IsValid() ? weight.GetDoubleValue() : 0.0;
                KFbxProperty target = name ? newGeometry->FindProperty(name) : KFbxProperty();
                if (target.IsValid()) target.Set(&value, eFbxNumber);
            }
        }
    }
}

}  // namespace QOR::Fbx
