// OpenGLFrameBuffer: the OpenGL render target, drawing into a texture through a frame buffer
// object, with depth and stencil render buffers when asked for (one packed depth-stencil
// buffer when the driver has them). Created, destroyed and copied only through the
// per-back-end tables of FrameBuffer, which RegisterFunctions fills at start-up. Nested
// targets suspend the outer one and give it back when they end; when no target remains the
// renderer draws into its window's frame buffer again.
#pragma once

#include <cstdint>

#include "graphics/FrameBuffer.h"

namespace QOR {

class OpenGLRenderer;

class OpenGLFrameBuffer : public FrameBuffer {
public:
    // Queues the start-up initialiser that fills the OpenGL entries of the tables (once).
    static bool RegisterFunctions();

    static FrameBuffer* Create(int format, int depth, int stencil, int buffering, int multisampling,
                               Renderer* renderer, Texture* texture);
    static void Destroy(FrameBuffer* buffer);
    static void CopyRegion(FrameBuffer* source, FrameBuffer* target, int flags, int sx0, int sy0,
                           int sx1, int sy1, int tx0, int ty0, int tx1, int ty1, bool linear,
                           Renderer* renderer, FrameBuffer* currentTarget);

    ~OpenGLFrameBuffer() override = default;
    void Enable(bool resume) override;
    void Disable(bool suspend) override;
    bool HasOuterTarget() const override { return m_previousTarget != nullptr; }
    void SetCubeFace(int face) override;
    void ReadBack(bool copy) override;
    void OnTextureChanged(Texture* texture) override;

    uint32_t GetFramebufferId() const { return m_framebuffer; }
    uint32_t GetTextureTarget() const { return m_textureTarget; }

private:
    OpenGLFrameBuffer(int format, int depth, int stencil, int buffering, int multisampling,
                      OpenGLRenderer* renderer, Texture* texture);
    bool Initialize();
    // Attaches the texture (depth attachment for a depth texture, else colour attachment 0,
    // the +X face of a cube); whether the frame buffer is complete.
    bool Attach();
    void Release();
    bool IsDepthTexture() const;

    uint32_t m_framebuffer = 0;
    uint32_t m_depthRenderbuffer = 0;
    uint32_t m_stencilRenderbuffer = 0;
    uint32_t m_textureId = 0;
    uint32_t m_depthStencilRenderbuffer = 0;
    uint32_t m_textureTarget = 0;
    OpenGLRenderer* m_glRenderer;
    bool m_textureChanged = false;
    int m_imageWidth = -1, m_imageHeight = -1;
    FrameBuffer* m_previousTarget = nullptr;
    float m_savedViewport[4] = {0, 0, 0, 0};
    float m_savedScissor[4] = {0, 0, 0, 0};
};

}  // namespace QOR
