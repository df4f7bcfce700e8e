/*
 * Stores a geometry's control points and gives access to the normals in layer 0 of the layer
 * container it builds on. WriteContent and ReadContent pass the points and then the layers through
 * a stream in one fixed order. Point setters grow the array with zeros as needed. Normal setters
 * follow the element's reference mode and do nothing without a normal element, so InitNormals,
 * which creates the layer and element, normally comes first.
 */
#include "fbx/geometry/KFbxGeometryBase.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxStream.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

using G = KFbxGeometryBase;
// Each row ties a member to its property's name, type and default value; CreateProperties hands
// the whole table to KFbxInitProperties.
const KFbxPropertyRow<G> PROPERTIES[] = {
    {&G::BBoxMin, "BBoxMin", &DTVector, DefaultDouble3(0, 0, 0)},
    {&G::BBoxMax, "BBoxMax", &DTVector, DefaultDouble3(0, 0, 0)},
};

using E = KFbxLayerElement;

// Points are read in pieces, so that a count costs memory only as far as the stream delivers.
constexpr int POINTS_PER_PIECE = 1 << 15;

}  // namespace

KFbxGeometryBase* KFbxGeometryBase::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxGeometryBase>(manager, name);
}

KFbxObject& KFbxGeometryBase::Copy(const KFbxObject& source) {
    if (!IsSameClassAs(&source)) return *this;
    KFbxLayerContainer::Copy(source);
    // The class check above permits this cast; the layers have already been copied by the
    // container's Copy.
    mControlPoints = static_cast<const KFbxGeometryBase&>(source).mControlPoints;
    return *this;
}

bool KFbxGeometryBase::CreateProperties(bool forceSet) {
    KFbxLayerContainer::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

void KFbxGeometryBase::ClearContent() {
    mControlPoints.Clear();
    ClearLayers();
}

void KFbxGeometryBase::ReleaseContent() {
    // A material element without an owner mirrors no node, and its clearing connects nothing.
    for (int i = 0; i < GetLayerCount(); ++i)
        if (KFbxLayerElementMaterial* materials = GetLayer(i)->GetMaterials())
            materials->SetOwner(nullptr);
    ClearContent();
}

// The order must match ReadContent: a 32-bit point count, the points as raw memory, a 32-bit layer
// count, then the content of each layer. A short write ends the call with false and leaves what
// was already written in the stream.
bool KFbxGeometryBase::WriteContent(KFbxStream& stream) const {
    const int32_t count = mControlPoints.GetCount();
    if (stream.Write(&count, sizeof(count)) != int(sizeof(count))) return false;
    const int bytes = count * int(sizeof(KFbxVector4));
    if (count > 0 && stream.Write(mControlPoints.GetArray(), bytes) != bytes) return false;
    const int32_t layers = GetLayerCount();
    if (stream.Write(&layers, sizeof(layers)) != int(sizeof(layers))) return false;
    for (int i = 0; i < layers; ++i)
        if (!GetLayer(i)->ContentWriteTo(stream)) return false;
    return true;
}

bool KFbxGeometryBase::ReadContent(KFbxStream& stream) {
    int32_t count = 0;
    if (stream.Read(&count, sizeof(count)) != int(sizeof(count)) || count < 0) return false;
    KBaseArray<KFbxVector4> points;
    std::vector<KFbxVector4> piece;
    for (int32_t done = 0; done < count;) {
        // A count of 70000 is read as two pieces of 32768 points and one of 4464. A stream that
        // ends early fails at its piece, before memory for the rest is taken.
        const int n = count - done < POINTS_PER_PIECE ? count - done : POINTS_PER_PIECE;
        piece.resize(size_t(n));
        const int bytes = n * int(sizeof(KFbxVector4));
        if (stream.Read(piece.data(), bytes) != bytes) return false;
        for (const KFbxVector4& point : piece)
            if (points.Add(point) < 0) return false;
        done += n;
    }
    // The member is replaced only after every point has arrived, so a failure up to here keeps the
    // old points. A failure in the layers below comes after the exchange and leaves the new points
    // in place.
    mControlPoints = static_cast<KBaseArray<KFbxVector4>&&>(points);
    int32_t layers = 0;
    if (stream.Read(&layers, sizeof(layers)) != int(sizeof(layers)) || layers < 0) return false;
    for (int i = 0; i < layers; ++i) {
        // Layers that exist already are read into; a layer is created only where the index has
        // none.
        if (!GetLayer(i) && CreateLayer() < 0) return false;
        if (!GetLayer(i)->ContentReadFrom(stream)) return false;
    }
    return true;
}

// ----- Control points -----

void KFbxGeometryBase::InitControlPoints(int count) {
    mControlPoints.Clear();
    mControlPoints.AddZeroed(count);
}

void KFbxGeometryBase::SetControlPointCount(int count) {
    if (count < 0) count = 0;
    const int current = mControlPoints.GetCount();
    if (count > current) {
        mControlPoints.AddZeroed(count - current);
        return;
    }
    // Points are removed from the end, so the remaining ones keep their indices.
    while (mControlPoints.GetCount() > count)
        mControlPoints.RemoveAt(mControlPoints.GetCount() - 1);
}

void KFbxGeometryBase::SetControlPointAt(const KFbxVector4& point, int index) {
    if (index < 0) return;
    // Writing index 5 with three points present adds 5 + 1 - 3 = 3 zeroed points, and the last of
    // them takes the value. If the array cannot grow, the point is dropped.
    if (index >= mControlPoints.GetCount() &&
        !mControlPoints.AddZeroed(index + 1 - mControlPoints.GetCount()))
        return;
    mControlPoints[index] = point;
}

KFbxVector4 KFbxGeometryBase::GetControlPointAt(int index) const {
    if (index < 0 || index >= mControlPoints.GetCount()) return KFbxVector4(0.0, 0.0, 0.0, 0.0);
    return mControlPoints[index];
}

// The pointer leads into the array's own storage, so it should not be kept across calls that
// change the number of points.
KFbxVector4* KFbxGeometryBase::GetControlPoints() const {
    return const_cast<KFbxVector4*>(mControlPoints.GetArray());
}

int KFbxGeometryBase::MemoryUsage() const {
    int usage = 68 + 32 * mControlPoints.GetCount();
    for (int i = 0; i < GetLayerCount(); ++i) usage += GetLayer(i)->MemoryUsage();
    return usage;
}

// ----- Normals -----

void KFbxGeometryBase::InitNormals(int count) {
    if (GetLayerCount() == 0 && CreateLayer() < 0) return;
    KFbxLayer* layer = GetLayer(0);
    KFbxLayerElementNormal* normals = layer->GetNormals();
    if (!normals) {
        normals = KFbxLayerElementNormal::Create(this, "");
        if (!normals) return;
        layer->SetNormals(normals);
    }
    const int points = GetControlPointsCount();
    // With 8 control points, a count of 0 or 8 gives 8 normals mapped by control point, while 24
    // gives 24 mapped by polygon vertex.
    normals->SetMappingMode(count <= 0 || count == points ? E::MappingByControlPoint
                                                          : E::MappingByPolygonVertex);
    // The old reference mode must be tested before it is overwritten in the next step; indices of
    // an indexed element would have no meaning once the normals are direct.
    if (normals->GetReferenceMode() != E::ReferenceDirect) normals->GetIndexArray().Clear();
    normals->SetReferenceMode(E::ReferenceDirect);
    normals->GetDirectArray().Clear();
    normals->GetDirectArray().Resize(count > 0 ? count : points);
}

bool KFbxGeometryBase::GetNormals(KFbxLayerElementArrayTemplate<KFbxVector4>** normals) const {
    if (!normals) return false;
    *normals = nullptr;
    const KFbxLayer* layer = GetLayer(0);
    KFbxLayerElementNormal* element = layer ? layer->GetNormals() : nullptr;
    if (!element) return false;
    *normals = &element->GetDirectArray();
    return true;
}

void KFbxGeometryBase::SetControlPointNormalAt(const KFbxVector4& normal, int index,
                                               bool indexToDirectSearch) {
    const KFbxLayer* layer = GetLayer(0);
    KFbxLayerElementNormal* element = layer ? layer->GetNormals() : nullptr;
    if (!element || index < 0) return;
    auto& direct = element->GetDirectArray();
    if (element->GetReferenceMode() == E::ReferenceDirect) {
        if (index >= direct.GetCount()) direct.Resize(index + 1);
        direct.SetAt(index, normal);
        return;
    }
    // In the indexed modes the index entry receives a position in the direct array. If that array
    // holds three normals and the second equals the new one, a search stores 1; without the search
    // the normal is appended and 3 is stored. The normal referred to before stays in the array, as
    // other indices may use it.
    int position = indexToDirectSearch ? direct.Find(normal) : -1;
    if (position < 0) position = direct.Add(normal);
    auto& indices = element->GetIndexArray();
    if (index >= indices.GetCount()) indices.Resize(index + 1);
    indices.SetAt(index, position);
}

void KFbxGeometryBase::SetControlPointAndNormalAt(const KFbxVector4& point,
                                                  const KFbxVector4& normal, int index,
                                                  bool indexToDirectSearch) {
    const KFbxLayer* layer = GetLayer(0);
    // Checked before anything is written, so that a point is not changed when its normal has
    // nowhere to go.
    if (!layer || !layer->GetNormals()) return;
    SetControlPointAt(point, index);
    SetControlPointNormalAt(normal, index, indexToDirectSearch);
}

}  // namespace QOR::Fbx
