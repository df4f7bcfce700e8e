// BillboardNode: a node that turns toward a camera in every geometric update, so that its
// children (sprites, labels, impostors) face the viewer: its local -z axis points at the
// camera's location, its up stays as close to +y as the view allows, and the roll it had
// about that axis is kept (Spatial::OrientYXZ with flip, in world space). It faces the
// current camera of the renderer it follows when one is assigned (the viewer assigns its
// renderer to every billboard of the scene it shows), else its own camera; without a camera
// it keeps its rotation. Translation and scale of Local are never touched.
//
// Record (after the Node record): the own camera's link ID (see ObjectNode). The followed
// renderer is neither streamed nor counted. Clones share the own camera (or take its clone
// when the same operation cloned it) and follow the same renderer. Script class
// QOR.BillboardNode: BillboardNodeScript.cpp.
#pragma once

#include "scene/Camera.h"
#include "scene/ObjectNode.h"

namespace QOR {

class Renderer;

class BillboardNode : public ObjectNode<Camera> {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(BillboardNode)

public:
    explicit BillboardNode(Camera* camera = nullptr);
    ~BillboardNode() override;

    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    void RelinkClone(CloneMap* map) override;
    // The Spatial update and the turn toward the camera (while UpdateEnabled), then the
    // children whatever UpdateEnabled says.
    void UpdateWorldData(double applicationTime) override;

    // Replaces the own camera; it is faced from the next update on (unless a renderer is
    // followed).
    void AlignTo(Camera* camera) { m_object = camera; }
    Camera* GetOwnCamera() const { return m_object; }
    // The camera faced: the followed renderer's current one (null when it has none), else
    // the own camera.
    Camera* GetCamera() const;

    // Assigned by the owner of the renderer; not counted.
    Renderer* FollowRenderer = nullptr;
};

}  // namespace QOR
