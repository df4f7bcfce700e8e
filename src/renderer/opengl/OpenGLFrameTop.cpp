// The frame's top strip of a window renderer: the rows above the client area where the
// program draws its menu bar. The strip has a frame buffer of its own, so the client's
// frames (which clear their whole buffer) never touch it; DisplayBackBuffer copies it into
// the window's top rows, the client's buffer below it.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "graphics/FrameBuffer.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"

namespace QOR {

void OpenGLRenderer::SetFrameTop(int height) {
    height = std::max(height, 0);
    if (height == m_frameTop) return;
    m_frameTop = height;
    m_clientOnScreen = false;
    if (m_frameTopFramebuffer) {
        MakeCurrent(true);
        DeleteFrameTop();
        BindDrawTarget();
    }
}

bool OpenGLRenderer::BeginFrameTop() {
    LeaveTextRun();
    // Only a window's renderer presents a strip (through its persistent frame buffer).
    if (m_frameTop <= 0 || m_width < 1 || m_renderTarget || m_frameTopClientHeight >= 0 ||
        !m_context || !m_context->HasWindow() || !HasWindowFramebuffer()) {
        return false;
    }
    MakeCurrent(true);
    if (m_frameTopFramebuffer && m_frameTopWidth != m_width) DeleteFrameTop();
    if (!m_frameTopFramebuffer) {
        const bool complete = CreateColorFramebuffer(m_width, m_frameTop, m_frameTopFramebuffer,
                                                     m_frameTopRenderbuffer);
        GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
        m_frameTopWidth = m_width;
        if (!complete) {
            DeleteFrameTop();
            GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
            return false;
        }
    }
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // The 2D drawing measures its target by the renderer's size.
    m_frameTopClientHeight = m_height;
    m_height = m_frameTop;
    return true;
}

void OpenGLRenderer::EndFrameTop() {
    LeaveTextRun();
    if (m_frameTopClientHeight < 0) return;
    m_height = m_frameTopClientHeight;
    m_frameTopClientHeight = -1;
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
    glDrawBuffer(m_windowFramebuffer ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
}

void OpenGLRenderer::DisplayFrameTop() {
    int width = 0, height = 0;
    const bool unchanged = m_clientOnScreen && m_frameTopFramebuffer && m_context &&
                           m_context->HasWindow() && m_context->GetDrawableSize(width, height) &&
                           width == m_shownWidth && height == m_shownHeight;
    const int top = std::min(m_frameTop, height);
    if (!unchanged || top <= 0) return DisplayBackBuffer({});
    // Only the strip's rows go to the window: the rest shows the client's picture already.
    GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
    GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
    glDrawBuffer(GL_BACK);
    GL::BlitFramebuffer(0, 0, m_frameTopWidth, m_frameTop, 0, height - top, width, height,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const bool shown = m_context->CopyToWindow(0, height - top, width, top);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
    if (m_windowFramebuffer) glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    if (m_renderTarget) m_renderTarget->Enable(true);
    if (!shown) DisplayBackBuffer({});
}

void OpenGLRenderer::DeleteFrameTop() {
    if (m_frameTopRenderbuffer) GL::DeleteRenderbuffers(1, &m_frameTopRenderbuffer);
    if (m_frameTopFramebuffer) GL::DeleteFramebuffers(1, &m_frameTopFramebuffer);
    m_frameTopRenderbuffer = 0;
    m_frameTopFramebuffer = 0;
    m_frameTopWidth = 0;
}

}  // namespace QOR
