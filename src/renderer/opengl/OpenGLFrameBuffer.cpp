/*
 * Renders into a texture through a GL framebuffer object, adding renderbuffers for depth and
 * stencil where the texture holds colour. The creation, destruction and copy functions are handed
 * to FrameBuffer by an initializer queued with Main. Create builds an object and keeps it only if
 * Initialize ends with a complete framebuffer. Drawing is bracketed by Enable and Disable, which
 * nest: an inner buffer suspends the outer one and later resumes it. Texture bindings go through
 * the renderer's state cache, and leaving a buffer returns to the renderer's window framebuffer,
 * not to name 0.
 */
#include "renderer/opengl/OpenGLFrameBuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "object/Main.h"
#include "renderer/CurrentRenderer.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"

namespace QOR {

namespace {

void InstallFunctions() {
    FrameBuffer::SetFunctions(RT_OPENGL, &OpenGLFrameBuffer::Create, &OpenGLFrameBuffer::Destroy,
                              &OpenGLFrameBuffer::CopyRegion);
}

// Initialising this constant calls RegisterFunctions during static initialisation; only the
// queuing happens then, and the functions are installed when Main runs its initializers.
const bool REGISTERED = OpenGLFrameBuffer::RegisterFunctions();

// Each step adds 8 bits, so 1 means 16 bits and 3 means 32. The value is a step, not a bit count,
// and anything outside 1 to 3 yields 0, which is no format.
GLenum DepthInternalFormat(int depth) {
    switch (depth) {
        case 1:
            return GL_DEPTH_COMPONENT16;
        case 2:
            return GL_DEPTH_COMPONENT24;
        case 3:
            return GL_DEPTH_COMPONENT32;
        default:
            return 0;
    }
}

// Leaves the new renderbuffer bound, so Initialize unbinds it after attaching. The name belongs to
// the caller, which stores it in a member for Release to delete.
GLuint NewRenderbuffer(GLenum internal, int width, int height) {
    GLuint name = 0;
    GL::GenRenderbuffers(1, &name);
    GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, name);
    GL::RenderbufferStorage(GL_RENDERBUFFER_EXT, internal, width, height);
    return name;
}

}  // namespace

bool OpenGLFrameBuffer::RegisterFunctions() {
    // The flag is local and constant-initialised, so it is valid however early the call comes, and
    // repeated calls queue the initializer only once.
    static bool queued = false;
    if (!queued) {
        Main::AddInitializer(&InstallFunctions);
        queued = true;
    }
    (void)REGISTERED;
    return true;
}

// Settles the texture target once, for every later bind and attach. The cube test comes first, so
// a cube is never treated as a rectangle. A 640x480 image gets GL_TEXTURE_2D if it allows such
// sizes and the renderer supports them, else the rectangle target if that is supported, else it
// stays at GL_TEXTURE_2D. The texture must not be null; Create checks that.
OpenGLFrameBuffer::OpenGLFrameBuffer(int format, int depth, int stencil, int buffering,
                                     int multisampling, OpenGLRenderer* renderer, Texture* texture)
    : FrameBuffer(format, depth, stencil, buffering, multisampling, renderer, texture),
      m_glRenderer(renderer) {
    const Image* image = texture->GetImage();
    m_textureTarget = GL_TEXTURE_2D;
    if (image && image->IsCubeImage()) {
        m_textureTarget = GL_TEXTURE_CUBE_MAP;
    } else if (image && Image::IsNonPowerOfTwoSize(image->GetWidth(), image->GetHeight())) {
        if (image->AllowsNPOT() && Renderer::SupportsNonPowerOfTwoTextures()) {
            m_textureTarget = GL_TEXTURE_2D;
        } else if (Renderer::SupportsRectTextures()) {
            m_textureTarget = GL_TEXTURE_RECTANGLE_ARB;
        }
    }
}

FrameBuffer* OpenGLFrameBuffer::Create(int format, int depth, int stencil, int buffering,
                                       int multisampling, Renderer* renderer, Texture* texture) {
    auto* gl = dynamic_cast<OpenGLRenderer*>(renderer);
    if (!GL::Has(GL::EXT_framebuffer_object) || !gl || !texture || !gl->GetStateCache())
        return nullptr;
    auto* buffer =
        new OpenGLFrameBuffer(format, depth, stencil, buffering, multisampling, gl, texture);
    if (buffer->Initialize()) return buffer;
    // The texture already points at this buffer, since Initialize sets that first, so Release has
    // to detach it and free the GL names before the object goes.
    buffer->Release();
    delete buffer;
    return nullptr;
}

// Without an image there is no pixel format to ask, so a texture with a depth comparison set
// counts as a depth texture.
bool OpenGLFrameBuffer::IsDepthTexture() const {
    const Image* image = m_texture->GetImage();
    return image ? image->IsDepthImage() : m_texture->GetDepthCompare() != Texture::DC_NONE;
}

bool OpenGLFrameBuffer::Initialize() {
    m_texture->SetFrameBuffer(this);
    if (const Image* image = m_texture->GetImage()) {
        m_imageWidth = image->GetWidth();
        m_imageHeight = image->GetHeight();
    }
    // The texture is loaded before its name is read, because Attach needs the name of a texture
    // that exists in GL.
    m_glRenderer->LoadTexture(m_texture);
    m_textureId = OpenGLRenderer::GetTextureName(m_texture->GetIdentifier(m_glRenderer));
    OpenGLStateCache& cache = *m_glRenderer->GetStateCache();
    cache.BindTexture(m_textureTarget, m_textureId, false);
    GL::GenFramebuffers(1, &m_framebuffer);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_framebuffer);
    m_attached = false;
    if (IsDepthTexture()) {
        Attach();
        // With no colour attachment, the framebuffer counts as incomplete unless drawing and
        // reading of colour are both switched off. The setting belongs to the bound framebuffer
        // object, so the window's is unaffected.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        m_attached = true;
    } else {
        Attach();
        const int w = m_imageWidth, h = m_imageHeight;
        const GLenum depthFormat = DepthInternalFormat(m_depth);
        // One packed renderbuffer serves both attachment points, always with 24 depth and 8
        // stencil bits whatever m_depth asks for. With neither depth nor stencil requested, no
        // branch runs and m_attached stays false.
        if (m_depth != 0 && m_stencil != 0 && GL::Has(GL::EXT_packed_depth_stencil)) {
            m_depthStencilRenderbuffer = NewRenderbuffer(GL_DEPTH24_STENCIL8_EXT, w, h);
            for (GLenum point : {GL_DEPTH_ATTACHMENT_EXT, GL_STENCIL_ATTACHMENT_EXT})
                GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, point, GL_RENDERBUFFER_EXT,
                                            m_depthStencilRenderbuffer);
            m_attached = true;
        } else if (m_depth != 0) {
            m_depthRenderbuffer = NewRenderbuffer(depthFormat, w, h);
            GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                        GL_RENDERBUFFER_EXT, m_depthRenderbuffer);
            // Depth without the stencil asked for: the caller reads the flag.
            m_attached = m_stencil == 0;
        } else if (m_stencil != 0) {
            m_stencilRenderbuffer = NewRenderbuffer(GL_STENCIL_INDEX8_EXT, w, h);
            GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                        GL_RENDERBUFFER_EXT, m_stencilRenderbuffer);
            m_attached = true;
        }
        GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
    }
    // Completeness alone decides the result, not m_attached, so a buffer that got depth without
    // its stencil is still created. The check must come before the window framebuffer is bound
    // again.
    const bool complete =
        GL::CheckFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    cache.BindTexture(m_textureTarget, 0, false);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_glRenderer->GetWindowFramebuffer());
    return complete;
}

// Acts on whichever framebuffer is bound, so the caller binds m_framebuffer first. A colour cube
// map starts with its positive X face, as GL attaches one face at a time; SetCubeFace selects the
// others.
bool OpenGLFrameBuffer::Attach() {
    const bool depth = IsDepthTexture();
    const GLenum attachment = depth ? GL_DEPTH_ATTACHMENT_EXT : GL_COLOR_ATTACHMENT0_EXT;
    const GLenum target = !depth && m_textureTarget == GL_TEXTURE_CUBE_MAP
                              ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X)
                              : GLenum(m_textureTarget);
    GL::FramebufferTexture2D(GL_FRAMEBUFFER_EXT, attachment, target, m_textureId, 0);
    return GL::CheckFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

void OpenGLFrameBuffer::Enable(bool resume) {
    OpenGLStateCache& cache = *m_glRenderer->GetStateCache();
    // Only a first activation records what Disable restores. On a resume the saved values must
    // survive, or the state of the nested buffer would replace that of the original one.
    if (!resume) {
        cache.GetViewport(m_savedViewport);
        cache.GetScissor(m_savedScissor);
        m_previousTarget = m_glRenderer->GetFrameBuffer();
    }
    if (m_previousTarget) m_previousTarget->Disable(true);
    FrameBuffer::Enable(resume);
    // The texture is unbound before it becomes the target, since sampling a texture while drawing
    // into it gives undefined results.
    cache.BindTexture(m_textureTarget, 0, false);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_framebuffer);
    // A changed texture may have a new GL name, so it is fetched and attached here, once
    // m_framebuffer is bound.
    if (m_textureChanged) {
        m_textureId = OpenGLRenderer::GetTextureName(m_texture->GetIdentifier(m_glRenderer));
        Attach();
        m_textureChanged = false;
    }
    int w = m_imageWidth, h = m_imageHeight;
    // An explicit size counts only when both values are non-negative; 256 by -1 falls back to the
    // whole image.
    if (m_width >= 0 && m_height >= 0) w = m_width, h = m_height;
    m_glRenderer->SetViewport(0, 0, w, h);
    m_glRenderer->OnFrustumChange(false);
    m_glRenderer->OnFrameChange(false);
    m_glRenderer->SetScissor(0, 0, w, h, false);
}

void OpenGLFrameBuffer::Disable(bool suspend) {
    FrameBuffer::Disable(suspend);
    // A suspended buffer keeps its saved state and previous target, because the nested buffer's
    // Enable binds its own framebuffer next.
    if (suspend) return;
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_glRenderer->GetWindowFramebuffer());
    m_glRenderer->GetStateCache()->BindTexture(m_textureTarget, m_textureId, false);
    // Drawing changed only level 0, so existing mipmaps are stale and are updated now that the
    // texture is no longer the render target.
    if (m_texture->AreMipmapsBuilt()) m_glRenderer->UpdateTexture(m_texture, false);
    if (m_previousTarget) {
        m_previousTarget->Enable(true);
        m_previousTarget = nullptr;
    }
    // Restoring comes after the previous target resumes, because its Enable sets a viewport and
    // scissor of its own size. If A used a partial viewport when B was enabled, this brings that
    // one back.
    m_glRenderer->SetViewport(int(m_savedViewport[0]), int(m_savedViewport[1]),
                              int(m_savedViewport[2]), int(m_savedViewport[3]));
    m_glRenderer->OnFrustumChange(false);
    m_glRenderer->OnFrameChange(false);
    m_glRenderer->SetScissor(int(m_savedScissor[0]), int(m_savedScissor[1]), int(m_savedScissor[2]),
                             int(m_savedScissor[3]), false);
}

// Changes the bound framebuffer, so it belongs between Enable and Disable. The six face constants
// are consecutive: 0 is positive X, 3 negative Y and 5 negative Z.
void OpenGLFrameBuffer::SetCubeFace(int face) {
    if (face < 0 || face > 5) return;
    GL::FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                             GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), m_textureId, 0);
}

// Reads from the framebuffer bound at the time, so it must run before Disable. The image needs
// pixel storage already, as none is allocated here.
void OpenGLFrameBuffer::ReadBack(bool copy) {
    Image* image = m_texture->GetImage();
    if (!copy || !image || !image->GetData()) return;
    GLenum format = 0, type = 0;
    switch (m_format) {
        case FORMAT_RGB:
            format = GL_RGB, type = GL_UNSIGNED_BYTE;
            break;
        case FORMAT_RGBA:
            format = GL_RGBA, type = GL_UNSIGNED_BYTE;
            break;
        case FORMAT_DEPTH:
            format = GL_DEPTH_COMPONENT, type = GL_FLOAT;
            break;
        default:
            return;
    }
    // The read must fit the image's pixels: a format wider than the image reads nothing.
    const int bytes = format == GL_RGB ? 3 : 4;
    if (bytes > image->GetBytesPerPixel()) return;
    // Rows are packed without padding. Under GL's default alignment of 4, a 5-pixel RGB row of 15
    // bytes would take 16 and shift each later row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image->GetWidth(), image->GetHeight(), format, type, image->GetData());
}

// Only sets a flag, as this buffer need not be bound now; the next Enable attaches the new
// texture.
void OpenGLFrameBuffer::OnTextureChanged(Texture*) { m_textureChanged = true; }

// Names are zeroed after deletion, so a second call deletes nothing. The texture's link is cleared
// only if it still points here, which keeps another buffer's link intact.
void OpenGLFrameBuffer::Release() {
    if (!m_textureChanged && m_texture->GetFrameBuffer() == this)
        m_texture->SetFrameBuffer(nullptr);
    for (uint32_t* buffer :
         {&m_depthStencilRenderbuffer, &m_stencilRenderbuffer, &m_depthRenderbuffer}) {
        if (*buffer) GL::DeleteRenderbuffers(1, buffer);
        *buffer = 0;
    }
    if (m_framebuffer) {
        GL::DeleteFramebuffers(1, &m_framebuffer);
        // Deleting a bound framebuffer makes GL fall back to name 0, which need not be the window
        // framebuffer.
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_glRenderer->GetWindowFramebuffer());
    }
    m_framebuffer = 0;
}

void OpenGLFrameBuffer::Destroy(FrameBuffer* buffer) {
    auto* gl = dynamic_cast<OpenGLFrameBuffer*>(buffer);
    if (!gl) return;
    OpenGLRenderer* renderer = gl->m_glRenderer;
    // GL deletes names in the current context, so the owning renderer is made current around
    // Release and the earlier one restored before the object is deleted.
    CurrentRenderer current(renderer);
    gl->Release();
    current.Restore();
    delete gl;
}

void OpenGLFrameBuffer::CopyRegion(FrameBuffer* source, FrameBuffer* target, int flags, int sx0,
                                   int sy0, int sx1, int sy1, int tx0, int ty0, int tx1, int ty1,
                                   bool linear, Renderer* renderer, FrameBuffer* currentTarget) {
    auto* gl = dynamic_cast<OpenGLRenderer*>(renderer);
    if (!gl) return;
    // A null buffer, or one of another type, stands for the window framebuffer.
    auto name = [&](FrameBuffer* buffer) {
        auto* own = dynamic_cast<OpenGLFrameBuffer*>(buffer);
        return own ? own->m_framebuffer : gl->GetWindowFramebuffer();
    };
    GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, name(source));
    GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, name(target));
    if (flags & COPY_DEPTH) {
        gl->GetStateCache()->DepthMask(true);
        gl->GetStateCache()->NoteDepthWrites();
    }
    GLbitfield mask = 0;
    if (flags & COPY_COLOR) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & COPY_DEPTH) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & COPY_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    // GL rejects a blit of depth or stencil with linear filtering, so callers combine those flags
    // only with linear false. Rectangles of different sizes scale the copy.
    GL::BlitFramebuffer(sx0, sy0, sx1, sy1, tx0, ty0, tx1, ty1, mask,
                        linear ? GL_LINEAR : GL_NEAREST);
    // Binding GL_FRAMEBUFFER_EXT resets the read and draw bindings together, undoing the split
    // made above.
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, name(currentTarget));
}

}  // namespace QOR
