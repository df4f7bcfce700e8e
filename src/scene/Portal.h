// Portal: a planar convex polygon of a ConvexRegion through which an adjacent region can
// be seen; a one-way connector out of the region that holds it. The camera must be on the
// non-negative side of its plane to look through it, and a closed portal hides its region.
//
// The adjacent region is not held: the portal keeps its address and its object ID and
// answers null once that region is gone (regions lead to one another in cycles, so a held
// reference would keep a whole layout alive).
//
// Record (after the Object record): vertex quantity, the model vertices, the model plane,
// open (1 byte), the adjacent region's link ID. No script class of its own.
#pragma once

#include <vector>

#include "math/Plane3.h"
#include "math/Transformation.h"
#include "object/Object.h"

namespace QOR {

class ConvexRegion;
class Culler;

class Portal : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    // No vertices, no adjacent region, closed.
    Portal();
    Portal(const std::vector<Vector3f>& modelVertices, const Plane3f& modelPlane,
           ConvexRegion* adjacent, bool open);
    ~Portal() override;

    // Itself, then its adjacent region.
    Object* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) override;
    Object* GetObjectByID(uint32_t id) override;
    void Load(Stream& stream, StreamLink* link) override;
    void Link(Stream& stream, StreamLink* link) override;
    // The Object part and, when that was new, the adjacent region.
    bool Register(Stream& stream) const override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // The world vertices and plane from the model ones under the holding region's World.
    void TransformToWorld(const Transformation& world);
    // The adjacent region's contents, culled against the frustum narrowed to the portal's
    // screen rectangle; nothing when the portal is closed, has no region, is out of view or
    // has the camera behind it. The culler's frustum and plane state are put back.
    void CollectThrough(Culler& culler, bool noCull);
    // The culler's frustum (DMin, DMax, UMin, UMax, RMin, RMax) narrowed to the rectangle
    // that bounds the portal's projection; false when the rectangle misses the frustum.
    bool NarrowFrustum(const Culler& culler, float frustum[6]) const;

    // The region the portal leads to, or null (none, or destroyed since).
    ConvexRegion* GetAdjacentRegion() const;
    void SetAdjacentRegion(ConvexRegion* region);
    int GetVertexQuantity() const { return int(m_modelVertices.size()); }
    const std::vector<Vector3f>& GetModelVertices() const { return m_modelVertices; }
    const std::vector<Vector3f>& GetWorldVertices() const { return m_worldVertices; }
    void SetModelVertices(const std::vector<Vector3f>& vertices);

    Plane3f ModelPlane{Vector3f(0.0f, 0.0f, 0.0f), 0.0f};
    Plane3f WorldPlane{Vector3f(0.0f, 0.0f, 0.0f), 0.0f};
    bool Open = false;

private:
    std::vector<Vector3f> m_modelVertices;
    std::vector<Vector3f> m_worldVertices;
    ConvexRegion* m_adjacent = nullptr;
    uint32_t m_adjacentID = 0;
};

}  // namespace QOR
