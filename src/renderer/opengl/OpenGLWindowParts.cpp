// Presenting parts of a window's picture: when the window and its back buffer both show the
// picture as last presented, the parts drawn anew since go to the back buffer and from it to
// the window, and the rest of the window is left as it is.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "graphics/FrameBuffer.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"

namespace QOR {

void OpenGLRenderer::DisplayParts(const std::deque<Rectangle>& parts, bool windowKept) {
    // Shown by copies from the back buffer, which then keeps the picture: a window whose
    // buffer is the picture's size, without a strip, drawn into its frame buffer.
    int width = 0, height = 0;
    const bool copies =
        !m_frameIntoWindow && m_windowFramebuffer && !m_frameTopFramebuffer && !m_renderTarget &&
        m_context && m_context->HasWindow() && m_context->IsCurrent() && m_unpresentedWidth < 0 &&
        (m_pictureKept || !m_pictureRedraw) && m_context->GetDrawableSize(width, height) &&
        width == m_width && height == m_height;
    if (!copies) return DisplayBackBuffer({});
    const bool partsOnly = windowKept && !parts.empty() && m_backHoldsClient &&
                           width == m_shownWidth && height == m_shownHeight;
    const std::deque<Rectangle> whole{Rectangle(0, 0, width, height)};
    LeaveTextRun();
    FinishTextRun();
    // A present may leave the window's buffers undefined.
    ForgetDepthCleared();
    GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_windowFramebuffer);
    GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
    glDrawBuffer(GL_BACK);
    bool shown = true;
    for (const Rectangle& part : partsOnly ? parts : whole) {
        // The parts count from the top left, the buffers from the bottom left.
        const int x0 = std::max(part.x, 0), x1 = std::min(part.x + part.width, width);
        const int y0 = std::max(height - part.y - part.height, 0);
        const int y1 = std::min(height - part.y, height);
        if (x1 <= x0 || y1 <= y0) continue;
        GL::BlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        shown = shown && m_context->CopyToWindow(x0, y0, x1 - x0, y1 - y0);
    }
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    if (!shown) {
        // The platform cannot copy a part: the whole picture is presented.
        m_backHoldsClient = m_clientOnScreen = false;
        return DisplayBackBuffer({});
    }
    m_backHoldsClient = m_clientOnScreen = true;
    m_shownWidth = width;
    m_shownHeight = height;
}

}  // namespace QOR
