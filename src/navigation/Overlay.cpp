/*
 * Draws a separate scene on top of what a renderer has already drawn, with its own culler and
 * transparency sorter. Update places the root node, chooses the camera to cull with and collects
 * the visible objects into the culler's buckets; Draw then renders those buckets, so it shows what
 * the last culling Update gathered. The root's own camera is used when it has one, otherwise a
 * follower camera that Update creates and Draw reuses.
 */
#include "navigation/Overlay.h"

#include <cfloat>

#include "math/Matrix3.h"
#include "object/Main.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/TransparencySorter.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Overlay, "QOR.Overlay", Object)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Overlay)
QOR_REGISTER_FACTORY(Overlay)

Overlay::Overlay(const std::string& name, Spatial* scene, Camera* camera)
    : m_culler(std::make_unique<Culler>(0, 0, nullptr, true)),
      m_sorter(std::make_unique<TransparencySorter>(true)) {
    // A scene that is already a camera node becomes the root itself and keeps its own camera; the
    // given one only fills a gap. Anything else is hung below a new root.
    if (auto* node = DynamicCast<CameraNode>(scene)) {
        m_rootNode = node;
        if (!node->GetCamera() && camera) node->SetCamera(camera, -DBL_MAX);
    } else {
        m_rootNode = new CameraNode(camera);
        if (scene) {
            m_rootNode->SetName(scene->GetName());
            m_rootNode->AttachChild(scene);
        }
    }
    // The buckets get a plain pointer to the sorter, so the sorter has to outlive the culler; the
    // destructor releases them in that order.
    m_culler->Buckets->Reset(m_sorter.get());
    SetName(name);
}

Overlay::~Overlay() {
    m_rootNode = nullptr;
    m_followerNode = nullptr;
    m_culler.reset();
    m_sorter.reset();
}

std::unique_ptr<StringTree> Overlay::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

bool Overlay::Update(Camera* viewCamera, bool follow, bool copyFrustum, bool cull, double time,
                     bool option) {
    if (!m_rootNode) return false;
    // Following puts the root at the viewer's place and orientation, so the scene below it stays
    // fixed relative to the view. UpdateGS must come after the Local changes and before culling.
    if (follow && viewCamera) {
        m_rootNode->Local.SetTranslate(viewCamera->GetLocation());
        m_rootNode->Local.SetRotate(Matrix3f(viewCamera->GetRVector(), viewCamera->GetUVector(),
                                             viewCamera->GetDVector(), true));
        m_rootNode->Local.SetUniformScale(1.0f);
        m_rootNode->UpdateGS(time, true);
    }
    Camera* cullCamera = m_rootNode->GetCamera();
    if (!cullCamera) {
        // Made once, on the first Update that finds the root without a camera, and kept for later
        // calls.
        if (!m_followerNode) m_followerNode = new CameraNode(new Camera(true));
        m_followerNode->Local = m_rootNode->Local;
        m_followerNode->UpdateGS(time, true);
        cullCamera = m_followerNode->GetCamera();
        if (copyFrustum && viewCamera) {
            cullCamera->Perspective = viewCamera->Perspective;
            if (viewCamera->Perspective) {
                float fov = 0, aspect = 0, n = 0, f = 0;
                viewCamera->GetFrustum(fov, aspect, n, f);
                cullCamera->SetFrustum(fov, aspect, n, f, true);
            } else {
                float e[6];
                viewCamera->GetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
                cullCamera->SetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5], true);
            }
        }
    }
    // Without culling the buckets keep their earlier content.
    if (!cull) return true;
    m_culler->ViewCamera = cullCamera;
    m_culler->ComputeVisibleSet(m_rootNode, false, option, option, option, false, option, false,
                                option);
    return true;
}

bool Overlay::Draw(Renderer* renderer, bool keepViewport) {
    if (!m_rootNode || !renderer) return false;
    const bool wasCurrent = renderer->IsCurrent();
    if (!wasCurrent) renderer->MakeCurrent(true);
    Camera* previous = renderer->GetCamera();
    Camera* camera = m_rootNode->GetCamera();
    // If no Update has made the follower yet, camera stays null: nothing is drawn, but the result
    // is still true.
    if (!camera) {
        camera = m_followerNode ? m_followerNode->GetCamera() : nullptr;
        keepViewport = false;
    } else if (!keepViewport) {
        camera->SetViewport(0.0f, 1.0f, 1.0f, 0.0f, true);
    }
    if (camera) {
        renderer->SetCamera(camera, keepViewport);
        // Clearing the depth values keeps earlier geometry from hiding the overlay.
        renderer->ClearZBuffer();
        renderer->DrawBuckets(m_culler->Buckets.get(), false, true, false);
        renderer->SetCamera(previous, keepViewport);
    }
    return true;
}

void Overlay::UpdateTransparencySorter() {
    if (!m_rootNode) return;
    m_sorter->SetScene(m_rootNode, true, true);
    // Reads the World transform, so the root must have been updated first.
    m_sorter->SetViewPoint(m_rootNode->World.GetTranslate());
}

}  // namespace QOR
