/*
 * Manages the frame buffer, the renderer registration and the culler that an extra pass needs,
 * with guards that put back an object's visibility and the colour mask. A pass runs between
 * Enable, which adopts a renderer when there is none yet and builds the buffer on demand, and
 * Disable, which only unbinds it. The buffer then stays until ReleaseFrameBuffer, Leave or Forget
 * drops it. SwitchContext and RestoreContext go around that whole stretch.
 */
#include "shading/PassTarget.h"

#include "graphics/FrameBuffer.h"
#include "graphics/Texture.h"
#include "renderer/Renderer.h"
#include "scene/BucketManager.h"
#include "scene/Culler.h"
#include "scene/Spatial.h"
#include "shading/ShadingAtom.h"
#include "system/System.h"

namespace QOR {

PassTarget::PassTarget() = default;

// Copies no member: two targets holding the same buffer pointer would each destroy it.
PassTarget::PassTarget(const PassTarget&) {}

PassTarget::~PassTarget() { Leave(); }

Culler& PassTarget::GetCuller(bool opaqueOnly) {
    // The flag opaqueOnly counts only on the first call, which makes the culler; later calls get
    // that same one whatever they pass.
    if (!m_culler) {
        m_culler = std::make_unique<Culler>(0, 0, nullptr, true);
        if (opaqueOnly) {
            m_culler->Buckets->Accepts[BucketManager::DECAL] = false;
            m_culler->Buckets->Accepts[BucketManager::TRANSPARENT] = false;
        }
    }
    return *m_culler;
}

void PassTarget::Adopt(ShadingAtom* atom, Renderer* renderer) {
    if (!renderer || (renderer == m_renderer && atom == m_atom)) return;
    // Leave needs the old atom and renderer to unregister, so it runs before they are overwritten.
    Leave();
    m_atom = atom;
    m_renderer = renderer;
    renderer->RegisterAtomResources(atom);
}

bool PassTarget::Enable(ShadingAtom* atom, Renderer* renderer, Texture* texture, int format,
                        int depth, int stencil) {
    if (!texture) return false;
    // Format, depth and stencil matter only when a buffer is made; to change them, release the old
    // buffer first.
    if (!m_frameBuffer) {
        if (!m_renderer) Adopt(atom, renderer);
        m_renderer->LoadTexture(texture);
        m_frameBuffer = FrameBuffer::Create(format, depth, stencil, 0, 0, m_renderer, texture);
        if (!m_frameBuffer) {
            System::LogFunction("%s: the renderer makes no render target for its pass\n",
                                atom->GetName().c_str());
            return false;
        }
    } else {
        m_renderer->LoadTexture(texture);
    }
    m_frameBuffer->Enable(false);
    return true;
}

void PassTarget::Disable() {
    if (m_frameBuffer) m_frameBuffer->Disable(false);
}

void PassTarget::ReleaseFrameBuffer() {
    if (!m_frameBuffer) return;
    FrameBuffer::Destroy(m_frameBuffer);
    m_frameBuffer = nullptr;
}

void PassTarget::Leave() {
    ReleaseFrameBuffer();
    if (m_renderer && m_atom) m_renderer->UnregisterAtomResources(m_atom);
    // With no renderer left, a second Leave, such as the destructor's, does nothing.
    m_renderer = nullptr;
}

void PassTarget::Forget(Renderer* renderer) {
    // Another renderer's teardown does not concern this target. For its own, the atom is not
    // unregistered as in Leave.
    if (renderer != m_renderer) return;
    ReleaseFrameBuffer();
    m_renderer = nullptr;
}

// The result must be handed to RestoreContext, so that a context is restored only when one was
// saved here.
bool PassTarget::SwitchContext() {
    if (!m_renderer || m_renderer->IsCurrent()) return false;
    m_renderer->SaveContext();
    m_renderer->MakeCurrent(true);
    return true;
}

void PassTarget::RestoreContext(bool switched) {
    if (switched && m_renderer) m_renderer->RestoreContext();
}

HiddenDuringPass::HiddenDuringPass(Spatial* object) : m_object(object), m_culling(object->Culling) {
    object->Culling = Spatial::CULL_ALWAYS;
    object->Visibility = Spatial::VM_HIDDEN;
}

HiddenDuringPass::~HiddenDuringPass() {
    m_object->Culling = m_culling;
    m_object->Visibility =
        m_culling == Spatial::CULL_ALWAYS ? Spatial::VM_HIDDEN : Spatial::VM_VISIBLE;
}

ColorMaskKeeper::ColorMaskKeeper(Renderer* renderer) : m_renderer(renderer) {
    renderer->GetColorMask(m_mask[0], m_mask[1], m_mask[2], m_mask[3]);
}

ColorMaskKeeper::~ColorMaskKeeper() {
    m_renderer->SetColorMask(m_mask[0], m_mask[1], m_mask[2], m_mask[3]);
}

void DrawPassBuckets(Renderer* renderer, Culler& culler, Spatial* scene, bool inheritSky) {
    BucketManager* buckets = culler.Buckets.get();
    if (!buckets->GetSkyBackground() && inheritSky) {
        // The scene may be a subtree, so the sky is looked up on its topmost parent.
        Spatial* root = scene;
        while (root->GetParent()) root = root->GetParent();
        if (root->GetSkyBackground()) buckets->SetSkyBackground(root->GetSkyBackground(), true);
    }
    renderer->DrawBuckets(buckets, false, true, false);
}

}  // namespace QOR
