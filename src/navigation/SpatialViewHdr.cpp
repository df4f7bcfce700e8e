// SpatialView's float render target: the scene is drawn into a 16-bit float texture the size
// of the content rectangle and then copied onto the window scaled by the exposure.
#include <cstdio>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "math/Transformation.h"
#include "navigation/SpatialView.h"
#include "renderer/Renderer.h"
#include "scene/Camera.h"
#include "shading/ReflectionAtom.h"
#include "shading/RefractionAtom.h"
#include "system/System.h"

namespace QOR {

// Besides the view's own flag this writes the class-wide DefaultHDR of both atom types, so the
// latest call on any view decides those defaults. Turning the mode on allocates nothing here,
// since PrepareHdr makes the target; only a change from on to off releases it.
bool SpatialView::SetHDR(bool enable) {
    const bool was = m_hdrEnabled;
    m_hdrEnabled = enable;
    ReflectionAtom::DefaultHDR = enable;
    RefractionAtom::DefaultHDR = enable;
    if (was && !enable) ReleaseHdrBuffers();
    return true;
}

void SpatialView::ReleaseHdrBuffers() {
    if (m_hdrFrameBuffer) {
        // The texture refers to the frame buffer, so it is detached first; otherwise it would
        // point to a destroyed object until it goes as well.
        if (m_hdrTexture) m_hdrTexture->SetFrameBuffer(nullptr);
        FrameBuffer::Destroy(m_hdrFrameBuffer);
        m_hdrFrameBuffer = nullptr;
    }
    m_hdrTexture = nullptr;
    m_hdrBuffersMade = false;
}

bool SpatialView::PrepareHdr() {
    Renderer* renderer = GetRenderer();
    if (!renderer) return false;
    // The target holds the whole content rectangle: Begin draws the frame into that size
    // and the part being redrawn lies at its offset inside it.
    const int width = m_contentRect.width, height = m_contentRect.height;
    if (width < 1 || height < 1) return false;
    if (m_hdrFrameBuffer) {
        int w = 0, h = 0;
        // A target at least as large in both directions is kept: one of 1024 by 768 still serves a
        // content rectangle of 800 by 600, while a width of 1100 forces a rebuild. The texture can
        // therefore be larger than the frame drawn into it.
        if (m_hdrFrameBuffer->GetEffectiveSize(w, h, true) && w >= width && h >= height)
            return true;
        m_hdrTexture->InvalidateFrameBuffer();
        m_hdrTexture->SetFrameBuffer(nullptr);
        FrameBuffer::Destroy(m_hdrFrameBuffer);
        m_hdrFrameBuffer = nullptr;
        // The Texture object stays and only its image changes size, so the catalog has to be told
        // that the image needs reallocating.
        renderer->ScaleImage(m_hdrTexture->GetImage(), width, height, true);
        if (TextureCatalog* catalog = TextureCatalog::GetActive())
            catalog->InvalidateImage(m_hdrTexture->GetImage(), TextureCatalog::IM_REALLOCATE);
    } else if (!m_hdrTexture) {
        char name[32];
        // The name carries the low 32 bits of the view's address: a view at 0x7F0012345678 gives
        // HDRB_0x12345678. That is 15 characters and the terminator, well within the 32 bytes.
        std::snprintf(name, sizeof name, "HDRB_0x%08X",
                      unsigned(reinterpret_cast<uintptr_t>(this) & 0xFFFFFFFFu));
        ObjectPointer<Image> image = new Image(Image::IT_RGBA16, width, height, nullptr, name,
                                               false, !Renderer::SupportsRectTextures());
        m_hdrTexture = new Texture(name, image, Texture::TEXTURE_DERIVED);
        m_hdrTexture->SetOffscreen(true);
        m_hdrBuffersMade = true;
    }
    if (m_hdrTexture->GetFilterType() != Texture::NEAREST)
        m_hdrTexture->SetFilterType(Texture::NEAREST);
    renderer->LoadTexture(m_hdrTexture);
    m_hdrFrameBuffer =
        FrameBuffer::Create(FrameBuffer::FORMAT_RGBA, 2, 0, 0, 0, renderer, m_hdrTexture);
    // The texture is kept after a failure while the frame buffer stays null, so the next call goes
    // straight to another attempt at Create.
    if (!m_hdrFrameBuffer) {
        System::LogFunction("%s: the renderer makes no float render target\n", GetName().c_str());
        return false;
    }
    return true;
}

// Call this only after PrepareHdr has returned true, because the renderer and the frame buffer are
// used without a test. EndHdr must follow, as it pops the scissor pushed here and puts back the
// saved viewport.
void SpatialView::BeginHdr() {
    Renderer* renderer = GetRenderer();
    Camera* camera = renderer->GetCamera();
    m_hdrFrameBuffer->SetSize(m_contentRect.width, m_contentRect.height);
    m_hdrFrameBuffer->Enable(false);
    // The window's scissor does not fit the target: the rectangle being drawn, in target
    // pixels.
    const float scissor[4] = {
        float(m_renderRect.x - m_contentRect.x),
        float(m_contentRect.height - (m_renderRect.y - m_contentRect.y) - m_renderRect.height),
        float(m_renderRect.width), float(m_renderRect.height)};
    // Rows count from the bottom here. With an 800 by 600 content rectangle at the origin and a
    // render rectangle at (100, 50) of 200 by 100, the scissor is {100, 450, 200, 100}, since 600
    // - 50 - 100 = 450.
    renderer->PushScissor(scissor, false);
    const ColorRGBA kept = renderer->GetBackgroundColor();
    renderer->SetBackgroundColor(GetBackgroundColor());
    renderer->ClearBuffers();
    renderer->SetBackgroundColor(kept);
    if (camera) {
        // The camera's viewport is relative to the window, whereas the target holds nothing but
        // this view, so the scene has to fill it from 0 to 1.
        camera->GetViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2],
                            m_savedViewport[3]);
        camera->SetViewport(0.0f, 1.0f, 1.0f, 0.0f);
        renderer->OnViewportChange();
    }
}

void SpatialView::EndHdr(bool depthCopy) {
    Renderer* renderer = GetRenderer();
    if (Camera* camera = renderer->GetCamera()) {
        camera->SetViewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2],
                            m_savedViewport[3]);
    }
    renderer->PopScissor();
    m_hdrFrameBuffer->Disable(false);
    renderer->OnViewportChange();
    renderer->Begin2D();
    // The unit square onto the part of the texture that holds the render rectangle: the
    // frame fills the bottom left of the texture, rows counted from the bottom.
    const Image* image = m_hdrTexture->GetImage();
    const bool pixels = m_hdrTexture->GetTextureType() == Texture::TEXTURE_RECT;
    // Rectangle textures are addressed in texels, others from 0 to 1. The divisor is the image's
    // size and not the content's, because a kept target may be larger.
    const float su = pixels ? 1.0f : 1.0f / float(image->GetWidth());
    const float sv = pixels ? 1.0f : 1.0f / float(image->GetHeight());
    const float left = float(m_renderRect.x - m_contentRect.x);
    const float top = float(m_contentRect.height - (m_renderRect.y - m_contentRect.y));
    Transformation transform;
    // The negative vertical scale flips the rows. For the 200 by 100 rectangle at (100, 50) in 800
    // by 600, v runs from texel row 550 down to 450.
    transform.SetTranslate(Vector3f(left * su, top * sv, 0.0f));
    transform.SetScale(
        Vector3f(float(m_renderRect.width) * su, -float(m_renderRect.height) * sv, 1.0f));
    Matrix4f matrix;
    transform.GetHomogeneous(matrix);
    renderer->BeginTextureMatrices();
    renderer->LoadTextureMatrix(&matrix, 0, false);
    renderer->EndTextureMatrices();
    renderer->EnableTexture(m_hdrTexture);
    renderer->DrawRectangle(m_renderRect, ColorRGBA(1, 1, 1, 1), false, true, pixels, true, 0.0f,
                            false, false, 1.0f, true, m_hdrExposure);
    renderer->DisableTexture(m_hdrTexture);
    renderer->BeginTextureMatrices();
    renderer->LoadIdentityTextureMatrix(0);
    renderer->EndTextureMatrices();
    renderer->End2D();
    m_hdrFrameBuffer->SetSize(-1, -1);
    if (!depthCopy) return;
    int windowWidth = 0, windowHeight = 0;
    renderer->GetTargetSize(windowWidth, windowHeight);
    const float source[4] = {
        left,
        float(m_contentRect.height - (m_renderRect.y - m_contentRect.y) - m_renderRect.height),
        float(m_renderRect.width), float(m_renderRect.height)};
    // Source and target have equal sizes, so depth is copied pixel for pixel. Only the origin
    // differs: in a window 1000 high, a rectangle at y 50 and 100 high starts at row 850 from the
    // bottom.
    const float target[4] = {float(m_renderRect.x),
                             float(windowHeight - m_renderRect.y - m_renderRect.height),
                             float(m_renderRect.width), float(m_renderRect.height)};
    FrameBuffer::CopyRegion(m_hdrFrameBuffer, nullptr, FrameBuffer::COPY_DEPTH, source, target,
                            false, renderer);
}

}  // namespace QOR
