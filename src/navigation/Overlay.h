// Overlay: a small scene a spatial view draws over its main scene after clearing the depth
// buffer (hints, a logo, objects attached to a camera node). It keeps its own root (a camera
// node), its own culler with render buckets and its own transparency sorter, so that it is
// culled and drawn on its own. Following the view camera, its root takes the camera's place
// and axes, so that the objects under it stay fixed on the screen; a root without a camera
// is drawn through a follower camera that copies the view camera's frame and frustum.
//
// Overlays are made by native code and scripts (QOR.Overlay() makes one named "overlay"
// over an empty root); the stream factory "Overlay" makes none.
#pragma once

#include <memory>
#include <string>

#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "scene/Culler.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Camera;
class CameraNode;
class Renderer;
class Spatial;
class TransparencySorter;

class Overlay : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Overlay)

public:
    // A scene that is a camera node becomes the root (gaining the camera when it has none);
    // any other scene is wrapped in a new camera node of its name over the camera. Without a
    // scene the root is an empty camera node.
    Overlay(const std::string& name, Spatial* scene, Camera* camera);
    ~Overlay() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Places the root at the view camera (follow), refreshes the follower camera and culls
    // (cull) with the option flag; false without a root.
    bool Update(Camera* viewCamera, bool follow, bool copyFrustum, bool cull, double time,
                bool option);
    // Draws the buckets after clearing the depth buffer, leaving the renderer's camera and
    // context as they were; false without a root.
    bool Draw(Renderer* renderer, bool keepViewport);
    // Hands the root to the sorter, seen from the root's world translation.
    void UpdateTransparencySorter();

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    CameraNode* GetRoot() const { return m_rootNode.Get(); }
    CameraNode* GetFollowerNode() const { return m_followerNode.Get(); }
    Culler& GetCuller() { return *m_culler; }
    TransparencySorter* GetSorter() const { return m_sorter.get(); }

private:
    bool m_enabled = true;
    ObjectPointer<CameraNode> m_rootNode;
    std::unique_ptr<Culler> m_culler;
    std::unique_ptr<TransparencySorter> m_sorter;
    ObjectPointer<CameraNode> m_followerNode;
};

}  // namespace QOR
