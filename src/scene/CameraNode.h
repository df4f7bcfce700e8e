// CameraNode: the node that carries a Camera into the scene graph. Attaching a camera takes
// the node's local placement from the camera's frame (R, U, D as the rotation's columns);
// afterwards every geometric update writes the node's world frame back into the camera, so
// the camera moves with the subtree above it (the viewer's "user" object is one).
//
// The helper symbol is a flat box at the node, half-sizes 0.15, 0.1 and 0.05 times the
// world scale along R, U and D (zero without a camera unless KeepSymbol), grown to contain
// the camera's frustum while ShowFrustum is set. The culler collects it for the camera
// symbol; the picker and the navigation views test the symbol-only bound. The two helper
// nodes are never attached, streamed or cloned: only their world bounds are used.
//
// Record: see ObjectNode (the camera's link). Script class QOR.CameraNode:
// CameraNodeScript.cpp.
#pragma once

#include "scene/Camera.h"
#include "scene/ObjectNode.h"

namespace QOR {

class BoxBV;

class CameraNode : public ObjectNode<Camera> {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(CameraNode)

public:
    // Takes the camera's frame as the local placement (no repair, no update).
    explicit CameraNode(Camera* camera = nullptr);
    ~CameraNode() override;

    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    bool HasHelperSymbol() const override { return true; }
    // The Node update, then the camera's frame from World (with notification).
    void UpdateWorldData(double applicationTime) override;
    // The Node bound, then the helper bounds.
    void UpdateWorldBound() override;
    bool IsHelperVisible(Culler& culler) override;
    void CollectHelper(Culler& culler, Node* culledRoot) override;

    // Holds the camera; a camera's frame becomes the local placement and the node is
    // updated from here with the time. Null only lets the old camera go.
    void SetCamera(Camera* camera, double applicationTime = NO_TIME);
    Camera* GetCamera() const { return m_object; }
    // The world bound of the symbol alone, or of the symbol grown by the frustum.
    BoundingVolume* GetHelperBound(bool symbolOnly);

    // Give the symbol its size without a camera; let the helper bound contain the frustum.
    bool KeepSymbol = false;
    bool ShowFrustum = false;

private:
    void TakeFrame();
    Node& Helper(bool symbolOnly);

    ObjectPointer<Node> m_helper;
    ObjectPointer<Node> m_symbolHelper;
    float m_helperScale = 1.0f;
    ObjectPointer<BoxBV> m_frustumBound;
};

}  // namespace QOR
