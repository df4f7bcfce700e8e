// BspNode: a node that splits space with a plane and keeps its children in three fixed
// slots: 0 the part of the scene on the plane's positive side (Normal . X - Constant > 0),
// 1 the part lying in the plane, 2 the part on its negative side; any slot may be empty.
// A culler visits the children in an order that depends on the side the camera is on and
// skips the half-space the view volume cannot reach; FindLeafContaining answers the leaf
// of a tree of such nodes that holds a point (the portal system finds the camera's region
// with it).
//
// Record (after the Node record): the model plane, 3 floats of normal and 1 of constant.
// The world plane is not stored. No script class of its own (scripts see a QOR.Node).
#pragma once

#include "math/Plane3.h"
#include "scene/Node.h"

namespace QOR {

class BspNode : public Node {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    // The three slots, empty.
    BspNode();
    ~BspNode() override;

    ObjectPointer<Spatial> ChildOnPositiveSide() const { return GetChild(0); }
    ObjectPointer<Spatial> ChildOnPlane() const { return GetChild(1); }
    ObjectPointer<Spatial> ChildOnNegativeSide() const { return GetChild(2); }

    // The Spatial holding a world point: this node when slots 0 and 2 are both empty, else
    // the child on the point's side (the positive one for a point in the plane), asked in
    // its turn when it is a BspNode. Null when that slot is empty; the coplanar child is
    // never the answer. Not an owning reference.
    Spatial* FindLeafContaining(const Vector3f& point);

    // The Node update, then WorldPlane from ModelPlane under World.
    void UpdateWorldData(double applicationTime) override;
    // The children by the camera's side and the frustum's side of the world plane, inside
    // the node's effect brackets.
    void CollectVisible(Culler& culler, bool noCull) override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    Plane3f ModelPlane{Vector3f(0.0f, 0.0f, 0.0f), 0.0f};
    // ModelPlane under World, as of the last geometric update.
    Plane3f WorldPlane{Vector3f(0.0f, 0.0f, 0.0f), 0.0f};

protected:
    // The children in slot order p, q, n as the culler's camera and frustum decide (the
    // half-space without the camera first, the camera's own last).
    void CollectChildren(Culler& culler, bool noCull);
};

}  // namespace QOR
