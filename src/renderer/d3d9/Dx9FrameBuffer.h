// Dx9FrameBuffer: the Direct3D 9 render target, drawing into level 0 of the texture's
// device texture (face +X of a cube until another face is chosen) with a D24S8 depth-stencil
// surface of its own; a depth texture, where the adapter takes them, is drawn into as the
// depth surface behind a colour target that takes no memory where the adapter offers one.
// A dynamic texture is drawn into a separate lockable target that is copied into it when
// drawing ends. Nested targets suspend the outer one and give it back when they end. Made,
// destroyed and copied only through the frame-buffer tables, which
// Dx9Renderer::RegisterFrameBufferFunctions fills at start-up.
//
// Creation fails (null, a log line) without a renderer of this back end, a texture with an
// image, or any of the surfaces; enabling never sets a null target. When the texture
// changes (its device texture was released or made again, a reset among others) the
// surfaces are dropped and made again at the next enable.
#pragma once

#include "graphics/FrameBuffer.h"
#include "renderer/d3d9/Dx9Device.h"

namespace QOR {

class Dx9Renderer;

class Dx9FrameBuffer : public FrameBuffer {
public:
    static FrameBuffer* Create(int format, int depth, int stencil, int buffering, int multisampling,
                               Renderer* renderer, Texture* texture);
    static void Destroy(FrameBuffer* buffer);
    // Rectangles as corners counted from the bottom-left (as the tables give them); null
    // buffers stand for the renderer's window target and depth surface.
    static void Copy(FrameBuffer* source, FrameBuffer* target, int flags, int sx0, int sy0, int sx1,
                     int sy1, int tx0, int ty0, int tx1, int ty1, bool linear, Renderer* renderer,
                     FrameBuffer* currentTarget);

    ~Dx9FrameBuffer() override;
    void Enable(bool resume) override;
    void Disable(bool suspend) override;
    bool HasOuterTarget() const override { return m_previous != nullptr; }
    void SetCubeFace(int face) override;
    void ReadBack(bool copy) override;
    void OnTextureChanged(Texture* texture) override;

    Dx9::Surface GetColorSurface() const { return m_color; }
    Dx9::Surface GetDepthSurface() const { return m_depthSurface; }
    bool IsDepthTextureMode() const { return m_depthTextureMode; }
    bool NeedsRebuild() const { return m_needsRebuild; }

private:
    Dx9FrameBuffer(int format, int depth, int stencil, int buffering, int multisampling,
                   Dx9Renderer* renderer, Texture* texture);
    // Takes the texture's device texture and makes the surfaces; false, logged, when one
    // cannot be had. `separate` also makes the separate target of a dynamic texture.
    bool Build(bool separate);
    void ReleaseSurfaces();
    // Puts back the target and depth surface saved at enabling.
    void RestoreTargets();
    Dx9::Dx9Device* Device() const;
    bool IsCube() const { return m_cubeTexture != nullptr; }

    Dx9Renderer* m_dx9;
    void* m_texture2D = nullptr;
    void* m_cubeTexture = nullptr;
    Dx9::Surface m_color = nullptr;
    Dx9::Surface m_depthSurface = nullptr;
    Dx9::Surface m_offscreenColor = nullptr;
    Dx9::Surface m_savedTarget = nullptr;
    Dx9::Surface m_savedDepth = nullptr;
    bool m_targetsSaved = false;
    bool m_needsRebuild = false;
    bool m_depthTextureMode = false;
    bool m_nullColorFormat = false;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    FrameBuffer* m_previous = nullptr;
    float m_savedViewport[4] = {0, 0, 0, 0};
    float m_savedScissor[4] = {0, 0, 0, 0};
};

}  // namespace QOR
