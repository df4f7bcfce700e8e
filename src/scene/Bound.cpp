/*
 * Builds a box-shaped mesh and keeps the same box as its model bound, so the region can be tested
 * without reading the vertices. Point tests and box getters go through one checked cast, which
 * turns a missing or non-box bound into a plain answer instead of a misread object. Collection
 * bypasses the mesh's usual path and depends on the culler's bounds flag alone.
 */
#include "scene/Bound.h"

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/BoxBV.h"
#include "scene/Culler.h"
#include "scene/SceneKind.h"
#include "scene/StandardMesh.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Bound, "QOR.Bound", TriMesh)
QOR_IMPLEMENT_FACTORY(Bound)
QOR_REGISTER_FACTORY(Bound)

namespace {

// A sphere is never read as a box.
const BoxBV* AsBox(const BoundingVolume* bound) {
    return bound && bound->GetBVType() == BoundingVolume::BV_BOX ? static_cast<const BoxBV*>(bound)
                                                                 : nullptr;
}

}  // namespace

Bound::Bound() = default;

Bound::Bound(const Box3f& box) {
    Attributes positions;
    positions.SetPChannels(3);
    // The generator is given only the extents, so the box's centre and axes reach the vertices
    // through this placement.
    const Transformation placement(box, false);
    StandardMesh generator(positions, false, &placement);
    ObjectPointer<VertexBuffer> vertices;
    ObjectPointer<IndexBuffer> indices;
    generator.Box(box.Extent[0], box.Extent[1], box.Extent[2], true, &vertices, &indices);
    SetVertices(vertices);
    SetIndices(indices);
    // Taken from the argument rather than fitted to the corners, so axes and extents stay exactly
    // as given.
    auto* region = new BoxBV(box, true);
    region->StoreOriginalExtents();
    SetModelBound(region);
}

Bound::~Bound() = default;

bool Bound::HasModelPoint(const Vector3f& point) const {
    const BoxBV* box = AsBox(GetModelBound());
    return box && box->Contains(point);
}

bool Bound::HasWorldPoint(const Vector3f& point) const {
    const BoxBV* box = AsBox(WorldBound);
    return box && box->Contains(point);
}

Box3f Bound::GetModelBox() const {
    const BoxBV* box = AsBox(GetModelBound());
    return box ? box->GetBox() : BoxBV().GetBox();
}

Box3f Bound::GetWorldBox() const {
    const BoxBV* box = AsBox(WorldBound);
    return box ? box->GetBox() : BoxBV().GetBox();
}

// The unnamed noCull flag is ignored, and no plane is tested before the insertion.
void Bound::CollectVisible(Culler& culler, bool) {
    if (culler.CollectBounds) culler.InsertBound(this);
}

std::unique_ptr<StringTree> Bound::SaveStrings(const char*) const {
    return DumpOver(TYPE, GetName(), TriMesh::SaveStrings(nullptr));
}

void Bound::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

}  // namespace QOR
