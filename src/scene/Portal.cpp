/*
 * Links one convex region to the next and decides how much of the next one the camera can see.
 * TransformToWorld refreshes the world polygon and plane, which CollectThrough then tests against
 * the culler and the camera. If the portal can be seen through, NarrowFrustum shrinks the culler's
 * frustum to the portal's rectangle, and the adjacent region is collected with that frustum before
 * the old one is restored. The adjacent region is reached through GetAdjacentRegion, which checks
 * that it still exists.
 */
#include "scene/Portal.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Camera.h"
#include "scene/ConvexRegion.h"
#include "scene/Culler.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Portal, "De4.Portal", Object)
QOR_IMPLEMENT_FACTORY(Portal)
QOR_REGISTER_FACTORY(Portal)

Portal::Portal() = default;

Portal::Portal(const std::vector<Vector3f>& modelVertices, const Plane3f& modelPlane,
               ConvexRegion* adjacent, bool open)
    : ModelPlane(modelPlane), WorldPlane(modelPlane), Open(open) {
    SetModelVertices(modelVertices);
    SetAdjacentRegion(adjacent);
}

Portal::~Portal() = default;

// The world vertices restart as a copy of the model ones, as if under an identity transformation,
// until TransformToWorld runs again.
void Portal::SetModelVertices(const std::vector<Vector3f>& vertices) {
    m_modelVertices = vertices;
    m_worldVertices = vertices;
}

ConvexRegion* Portal::GetAdjacentRegion() const {
    // The stored pointer is compared but not followed, since its region may be gone. Checking the
    // ID as well as the address also rules out a new object that was created at the old address.
    if (!m_adjacent || Object::FindInUse(m_adjacentID) != m_adjacent) return nullptr;
    return m_adjacent;
}

void Portal::SetAdjacentRegion(ConvexRegion* region) {
    m_adjacent = region;
    m_adjacentID = region ? region->GetID() : 0;
}

// ---- Look-ups --------------------------------------------------------------------------------

Object* Portal::GetObjectByName(const std::string& name) {
    if (Object* found = Object::GetObjectByName(name)) return found;
    ConvexRegion* region = GetAdjacentRegion();
    return region ? region->GetObjectByName(name) : nullptr;
}

void Portal::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Object::GetAllObjectsByName(name, objects);
    if (ConvexRegion* region = GetAdjacentRegion()) region->GetAllObjectsByName(name, objects);
}

Object* Portal::GetObjectByID(uint32_t id) {
    if (Object* found = Object::GetObjectByID(id)) return found;
    ConvexRegion* region = GetAdjacentRegion();
    return region ? region->GetObjectByID(id) : nullptr;
}

// ---- Culling -----------------------------------------------------------------------------------

void Portal::TransformToWorld(const Transformation& world) {
    m_worldVertices.resize(m_modelVertices.size());
    if (!m_modelVertices.empty()) {
        world.ApplyForward(int(m_modelVertices.size()), m_modelVertices.data(),
                           m_worldVertices.data());
    }
    // The plane must move together with the vertices: CollectThrough takes visibility from the
    // vertices but the camera's side from this plane.
    WorldPlane = world.ApplyForward(ModelPlane);
}

void Portal::CollectThrough(Culler& culler, bool noCull) {
    ConvexRegion* region = GetAdjacentRegion();
    // An open portal that leads nowhere shows nothing.
    if (!Open || !region || !culler.ViewCamera) return;
    if (!culler.IsVisiblePolygon(int(m_worldVertices.size()), m_worldVertices.data(), true)) {
        return;
    }
    // A camera exactly on the plane (side 0) still looks through.
    if (WorldPlane.WhichSide(culler.ViewCamera->GetLocation()) < 0) return;
    float saved[6];
    // A copy, because SetFrustum below replaces the culler's values.
    std::copy(culler.Frustum, culler.Frustum + 6, saved);
    const uint32_t savedState = culler.PlaneState;
    float narrowed[6];
    if (!NarrowFrustum(culler, narrowed)) return;
    culler.SetFrustum(narrowed);
    // While this runs the culler holds the narrowed frustum, so a portal passed further on narrows
    // it again: a chain of portals shows the intersection of their rectangles.
    region->CollectVisible(culler, noCull);
    // Both the frustum and the plane state go back, so that the caller continues culling its own
    // region as before.
    culler.SetFrustum(saved);
    culler.PlaneState = savedState;
}

namespace {

// The smallest depth that still counts as in front of the eye; it keeps the projection from
// dividing by zero or by a negative depth.
constexpr float EPSILON = 1e-6f;

// Starts inverted, so the first point sets both ends. If no point is added, the range stays
// inverted and NarrowFrustum answers false, as for a polygon wholly behind the eye.
struct Range {
    float uMin = FLT_MAX, uMax = -FLT_MAX, rMin = FLT_MAX, rMax = -FLT_MAX;
    void Extend(float u, float r) {
        uMin = std::min(uMin, u);
        uMax = std::max(uMax, u);
        rMin = std::min(rMin, r);
        rMax = std::max(rMax, r);
    }
};

// A camera point: depth, up and right coordinates.
struct CameraPoint {
    float d = 0.0f, u = 0.0f, r = 0.0f;
};

// Where the edge from a to b crosses depth EPSILON, scaled onto the near plane.
void ExtendByCrossing(Range& range, const CameraPoint& a, const CameraPoint& b, float scale) {
    // The callers pass ends on different sides of EPSILON, so the divisor is not zero. Depths 2
    // and -2 give t of about 0.5, the middle of the edge.
    const float t = (EPSILON - a.d) / (b.d - a.d);
    range.Extend((a.u + t * (b.u - a.u)) * scale, (a.r + t * (b.r - a.r)) * scale);
}

}  // namespace

// Projects the world vertices onto the near plane and intersects their bounding rectangle with the
// culler's current frustum. The output array is written only when the answer is true.
bool Portal::NarrowFrustum(const Culler& culler, float frustum[6]) const {
    const Camera* camera = culler.ViewCamera;
    if (!camera) return false;
    const float* f = culler.Frustum;
    const Vector3f& eye = camera->GetLocation();
    // The viewing direction (the camera's D vector points backwards).
    const Vector3f& dAxis = camera->GetVVector();
    const Vector3f& uAxis = camera->GetUVector();
    const Vector3f& rAxis = camera->GetRVector();
    Range range;
    if (camera->Perspective) {
        // The near distance divided by EPSILON, the same scale a vertex at that depth would get.
        // The factor 1e6 must change along with EPSILON.
        const float crossingScale = f[0] * 1e6f;
        // 1 is in front, -1 is behind and 0 means no vertex so far. The first vertex and its sign
        // are kept for the closing edge.
        int firstSign = 0, lastSign = 0;
        CameraPoint first, last;
        for (size_t i = 0; i < m_worldVertices.size(); ++i) {
            const Vector3f diff = m_worldVertices[i] - eye;
            const CameraPoint c{diff.Dot(dAxis), diff.Dot(uAxis), diff.Dot(rAxis)};
            if (i == 0) first = c;
            bool signChange = false;
            if (c.d > EPSILON) {
                if (firstSign == 0) firstSign = 1;
                // Similar triangles: with the near plane at 1, a point at depth 4 and up
                // coordinate 2 lands at 0.5.
                const float scale = f[0] / c.d;
                range.Extend(c.u * scale, c.r * scale);
                signChange = lastSign == -1;
                lastSign = 1;
            } else {
                if (firstSign == 0) firstSign = -1;
                signChange = lastSign == 1;
                lastSign = -1;
            }
            // A vertex behind the eye adds nothing itself; the point where its edge crosses takes
            // its place. Without it the rectangle would be too small and would cut off visible
            // parts.
            if (signChange) ExtendByCrossing(range, last, c, crossingScale);
            last = c;
        }
        // The loop covers the edges between successive vertices; this is the one from the last
        // back to the first.
        if (firstSign * lastSign < 0) ExtendByCrossing(range, last, first, crossingScale);
    } else {
        for (const Vector3f& w : m_worldVertices) {
            const Vector3f diff = w - eye;
            // A parallel projection has no division by depth, so the offsets from the eye are used
            // directly.
            range.Extend(diff.Dot(uAxis), diff.Dot(rAxis));
        }
    }
    // A rectangle that merely touches a side of the frustum counts as a miss.
    if (range.rMax <= f[4] || range.rMin >= f[5] || range.uMax <= f[2] || range.uMin >= f[3]) {
        return false;
    }
    frustum[0] = f[0];
    frustum[1] = f[1];
    // Each side takes the tighter bound: a frustum from -1 to 1 and a portal from 0.5 to 3 leave
    // 0.5 to 1. The depth range stays as it was.
    frustum[2] = std::max(f[2], range.uMin);
    frustum[3] = std::min(f[3], range.uMax);
    frustum[4] = std::max(f[4], range.rMin);
    frustum[5] = std::min(f[5], range.rMax);
    return true;
}

// ---- Stream, dump --------------------------------------------------------------------------

void Portal::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t quantity = 0;
    // 12 is the size of one vertex, three 4-byte floats. The count is checked before the vector is
    // sized by it.
    if (!stream.ReadCount(quantity, 12, "a portal's vertex quantity exceeds the data")) return;
    std::vector<Vector3f> vertices(static_cast<size_t>(quantity));
    if (quantity > 0 && !stream.ReadVector3s(quantity, vertices.data())) return;
    SetModelVertices(vertices);
    if (!stream.ReadPlane3(ModelPlane) || !stream.ReadBool(Open)) return;
    // World data is not in the record, so the plane starts as the model plane, like the vertices.
    WorldPlane = ModelPlane;
    stream.ReadLink(link);
}

void Portal::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    // Load could only note the link ID, as the region may come later in the stream. IDs are read
    // back in the order they were noted, hence the base class first.
    Object* object = stream.GetFromMap(stream.ReadLinkID(link));
    auto* region = DynamicCast<ConvexRegion>(object);
    if (object && !region) {
        System::LogFunction("Stream::Load: %s: adjacent %s is no convex region; none is kept\n",
                            GetQualifiedName(QN_LOG).c_str(),
                            object->GetQualifiedName(QN_LOG).c_str());
    }
    SetAdjacentRegion(region);
}

bool Portal::Register(Stream& stream) const {
    // False ends the walk here. This stops the recursion when regions lead back to one another
    // through their portals.
    if (!Object::Register(stream)) return false;
    if (ConvexRegion* region = GetAdjacentRegion()) region->Register(stream);
    return true;
}

void Portal::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteValue(int32_t(m_modelVertices.size()));
    if (!m_modelVertices.empty()) {
        stream.WriteVector3s(int(m_modelVertices.size()), m_modelVertices.data());
    }
    stream.WritePlane3(ModelPlane);
    stream.WriteBool(Open);
    // A region destroyed in the meantime is written as no region.
    stream.WriteLinkID(GetAdjacentRegion());
}

uint64_t Portal::GetDiskUsed(const StreamVersion& version) const {
    // 25 is the vertex count (4), the plane (16), the open flag (1) and the link ID (4); a portal
    // with 4 vertices adds 73 bytes to the Object part.
    return Object::GetDiskUsed(version) + 25 + 12 * uint64_t(m_modelVertices.size());
}

std::unique_ptr<StringTree> Portal::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatBool("open =", Open));
    // The region is shown as a pointer and not dumped as a child, so cycles of regions do not make
    // the dump endless.
    tree->Append(StringTree::FormatPointer("adjacent =", GetAdjacentRegion()));
    tree->Append(StringTree::FormatInt("vertex quantity =", GetVertexQuantity()));
    char label[64];
    for (size_t i = 0; i < m_modelVertices.size(); ++i) {
        std::snprintf(label, sizeof label, "model[%zu] =", i);
        tree->Append(StringTree::FormatVector3(label, m_modelVertices[i]));
    }
    for (size_t i = 0; i < m_worldVertices.size(); ++i) {
        std::snprintf(label, sizeof label, "world[%zu] =", i);
        tree->Append(StringTree::FormatVector3(label, m_worldVertices[i]));
    }
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

}  // namespace QOR
