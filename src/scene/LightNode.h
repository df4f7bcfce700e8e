// LightNode: the node that carries a Light into the scene graph. Attaching a light takes
// the node's local placement from the light's frame (R, U, D as the rotation's columns,
// repaired inside the light when its axes are not orthogonal); afterwards every geometric
// update writes the node's world frame back into the light, so the light moves with the
// subtree above it.
//
// The helper symbol is a small box placed and shaped by the light's type (a long box behind
// a directional light, a short wide one behind a spot light, a cube around any other) that
// the culler collects for the light symbol and the picker tests. The helper node is never
// attached, streamed or cloned: only its world bound is used.
//
// Record: see ObjectNode (the light's link). Script class QOR.LightNode: LightNodeScript.cpp.
#pragma once

#include "scene/Light.h"
#include "scene/ObjectNode.h"

namespace QOR {

class LightNode : public ObjectNode<Light> {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(LightNode)

public:
    // Takes the light's frame as the local placement (no repair, no update).
    explicit LightNode(Light* light = nullptr);
    ~LightNode() override;

    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    bool HasHelperSymbol() const override { return true; }
    // The Node update, then the light's frame from World (no notification).
    void UpdateWorldData(double applicationTime) override;
    // The Node bound, then the helper bound.
    void UpdateWorldBound() override;
    bool IsHelperVisible(Culler& culler) override;
    void CollectHelper(Culler& culler, Node* culledRoot) override;

    // Holds the light; a light's frame (repaired when needed) becomes the local placement
    // and the node is updated from here. Null only lets the old light go.
    void SetLight(Light* light);
    Light* GetLight() const { return m_object; }
    BoundingVolume* GetHelperBound();

private:
    void TakeFrame(bool repair);

    ObjectPointer<Node> m_helper;
    float m_helperScale = 1.0f;
};

}  // namespace QOR
