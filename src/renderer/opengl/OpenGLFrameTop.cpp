// The frame's top strip of a window renderer: the rows above the client area where the
// program draws its menu bar. The strip has a frame buffer of its own, so the client's
// frames (which clear their whole buffer) never touch it; DisplayBackBuffer copies it into
// the window's top rows, the client's buffer below it. Columns drawn anew are read back and put
// to the window alone; pixels read so can be kept and put again later without drawing, and the
// buffer takes such columns before it is next drawn into or copied.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "graphics/FrameBuffer.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"

namespace QOR {

namespace {

// Copies rows of width words between two pictures whose rows lie the strides apart, upside down
// when flip is set (the strip's buffer counts its rows from the bottom, the window from the top).
void CopyRows(const uint32_t* from, size_t fromStride, uint32_t* to, size_t toStride, int width,
              int rows, bool flip) {
    for (int row = 0; row < rows; ++row) {
        const size_t source = size_t(flip ? rows - 1 - row : row);
        std::copy_n(from + source * fromStride, width, to + size_t(row) * toStride);
    }
}

}  // namespace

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

bool OpenGLRenderer::BeginFrameTop(int left, int right) {
    LeaveTextRun();
    // Only a window's renderer presents a strip (through its persistent frame buffer).
    if (m_frameTop <= 0 || m_width < 1 || m_renderTarget || m_frameTopClientHeight >= 0 ||
        !m_context || !m_context->HasWindow() || !HasWindowFramebuffer()) {
        return false;
    }
    MakeCurrent(true);
    if (m_frameTopFramebuffer && m_frameTopWidth != m_width) DeleteFrameTop();
    const bool made = !m_frameTopFramebuffer;
    if (made) {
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
    if (made) {
        m_frameTopKnownPixels.assign(size_t(m_frameTopWidth) * size_t(m_frameTop), 0);
        m_frameTopKnownColumns.assign(size_t(m_frameTopWidth), 0);
    }
    // What is drawn goes over the columns put since.
    CatchUpFrameTop();
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // A new buffer is all unshown; columns drawn before the window showed the strip stay so.
    const int from = made ? 0 : std::clamp(left, 0, m_frameTopWidth);
    const int to = made ? m_frameTopWidth : std::clamp(right, from, m_frameTopWidth);
    // A strip drawn whole may look otherwise in every column.
    if (from == 0 && to == m_frameTopWidth) m_keptFrameTopPixels.clear();
    std::fill(m_frameTopKnownColumns.begin() + from, m_frameTopKnownColumns.begin() + to, 0);
    if (m_frameTopShown || made) {
        m_frameTopUnshownLeft = from;
        m_frameTopUnshownRight = to;
    } else if (to > from) {
        const bool none = m_frameTopUnshownRight <= m_frameTopUnshownLeft;
        m_frameTopUnshownLeft = none ? from : std::min(m_frameTopUnshownLeft, from);
        m_frameTopUnshownRight = none ? to : std::max(m_frameTopUnshownRight, to);
    }
    m_frameTopShown = false;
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
    m_frameTopKept = true;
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
    if (top == m_frameTop && width == m_frameTopWidth && PutFrameTop()) {
        m_frameTopShown = true;
        // The window's top rows are no longer the back buffer's.
        m_backHoldsClient = false;
        return;
    }
    CatchUpFrameTop();
    GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
    GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
    glDrawBuffer(GL_BACK);
    GL::BlitFramebuffer(0, 0, m_frameTopWidth, m_frameTop, 0, height - top, width, height,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const bool shown = m_context->CopyToWindow(0, height - top, width, top);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
    if (m_windowFramebuffer) glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    if (m_renderTarget) m_renderTarget->Enable(true);
    if (shown) {
        m_frameTopShown = true;
    } else {
        DisplayBackBuffer({});
    }
}

bool OpenGLRenderer::PresentBesideFrameTop(int width, int height) {
    const int top = m_frameTop;
    // The whole strip is read from its buffer, which must hold every column the window is to
    // show.
    if (top <= 0 || top >= height || width != m_frameTopWidth ||
        m_frameTopBehindRight > m_frameTopBehindLeft ||
        !m_context->PutToWindow(0, 0, 0, 0, nullptr))
        return false;
    if (!m_context->CopyToWindow(0, 0, width, height - top)) return false;
    m_frameTopUnshownLeft = 0;
    m_frameTopUnshownRight = m_frameTopWidth;
    if (PutFrameTop()) return true;
    // The window's client rows show the new picture already; the caller presents it whole,
    // its copies going to the window's back buffer again.
    GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
    return false;
}

bool OpenGLRenderer::PutFrameTop() {
    if (!m_context->PutToWindow(0, 0, 0, 0, nullptr)) return false;
    // The other columns show what the buffer holds already.
    const int left = m_frameTopUnshownLeft;
    const int width = m_frameTopUnshownRight - left;
    if (width <= 0) return true;
    const size_t count = size_t(width) * size_t(m_frameTop);
    m_frameTopPixels.resize(2 * count);
    uint32_t* read = m_frameTopPixels.data();
    uint32_t* rows = read + count;
    // Columns put later reach the buffer through it.
    MakeFrameTopUpload();
    GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // Each pixel read as the word the window's pixels are, blue in the low byte (whole words:
    // the rows need no alignment).
    glReadPixels(left, 0, width, m_frameTop, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, read);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_windowFramebuffer);
    if (m_renderTarget) m_renderTarget->Enable(true);
    // The buffer's rows count from the bottom, the window's from the top.
    CopyRows(read, size_t(width), rows, size_t(width), width, m_frameTop, true);
    KnowFrameTopPixels(left, width, rows);
    return m_context->PutToWindow(left, 0, width, m_frameTop, rows);
}

void OpenGLRenderer::KnowFrameTopPixels(int left, int width, const uint32_t* rows) {
    if (m_frameTopKnownColumns.size() != size_t(m_frameTopWidth) ||
        m_frameTopKnownPixels.size() != size_t(m_frameTopWidth) * size_t(m_frameTop) || left < 0 ||
        width <= 0 || left + width > m_frameTopWidth) {
        return;
    }
    CopyRows(rows, size_t(width), m_frameTopKnownPixels.data() + left, size_t(m_frameTopWidth),
             width, m_frameTop, false);
    std::fill_n(m_frameTopKnownColumns.begin() + left, width, 1);
}

bool OpenGLRenderer::GetFrameTopPixels(int left, int width, std::vector<uint32_t>& pixels) const {
    if (!m_frameTopFramebuffer || !m_frameTopKept || left < 0 || width <= 0 ||
        left + width > m_frameTopWidth ||
        !std::all_of(m_frameTopKnownColumns.begin() + left,
                     m_frameTopKnownColumns.begin() + left + width,
                     [](uint8_t known) { return known != 0; })) {
        return false;
    }
    pixels.resize(size_t(width) * size_t(m_frameTop));
    CopyRows(m_frameTopKnownPixels.data() + left, size_t(m_frameTopWidth), pixels.data(),
             size_t(width), width, m_frameTop, false);
    return true;
}

void OpenGLRenderer::KeepFrameTopPixels(int key, int left, int width,
                                        std::vector<uint32_t> pixels) {
    if (!m_frameTopFramebuffer || left < 0 || width <= 0 || left + width > m_frameTopWidth ||
        pixels.size() != size_t(width) * size_t(m_frameTop)) {
        return;
    }
    m_keptFrameTopPixels[key] = {left, width, std::move(pixels)};
}

bool OpenGLRenderer::IsFrameTopPixelsKept(int key, int left, int width) const {
    const auto kept = m_keptFrameTopPixels.find(key);
    return kept != m_keptFrameTopPixels.end() && kept->second.left == left &&
           kept->second.width == width;
}

bool OpenGLRenderer::PutKeptFrameTopPixels(int key, int left, int width) {
    if (!IsFrameTopPixelsKept(key, left, width)) return false;
    const uint32_t* pixels = m_keptFrameTopPixels[key].pixels.data();
    // The window must show the strip's buffer as it is, over the client's picture at the size
    // it was shown, and the buffer must be able to take the columns later.
    int windowWidth = 0, windowHeight = 0;
    if (!pixels || !m_frameTopFramebuffer || !m_frameTopUploadFramebuffer || !m_frameTopKept ||
        !m_frameTopShown || m_frameTopClientHeight >= 0 || left < 0 || width <= 0 ||
        left + width > m_frameTopWidth || !m_clientOnScreen || !m_context ||
        !m_context->HasWindow() || !m_context->GetDrawableSize(windowWidth, windowHeight) ||
        windowWidth != m_shownWidth || windowHeight != m_shownHeight ||
        windowWidth != m_frameTopWidth || windowHeight < m_frameTop ||
        !m_context->PutToWindow(left, 0, width, m_frameTop, pixels)) {
        return false;
    }
    KnowFrameTopPixels(left, width, pixels);
    const bool none = m_frameTopBehindRight <= m_frameTopBehindLeft;
    m_frameTopBehindLeft = none ? left : std::min(m_frameTopBehindLeft, left);
    m_frameTopBehindRight = none ? left + width : std::max(m_frameTopBehindRight, left + width);
    // The window's top rows are no longer the back buffer's.
    m_backHoldsClient = false;
    return true;
}

bool OpenGLRenderer::MakeFrameTopUpload() {
    if (m_frameTopUploadFramebuffer) return true;
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGenTextures(1, &m_frameTopUploadTexture);
    glBindTexture(GL_TEXTURE_2D, m_frameTopUploadTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_frameTopWidth, m_frameTop, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    GL::GenFramebuffers(1, &m_frameTopUploadFramebuffer);
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_frameTopUploadFramebuffer);
    GL::FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                             m_frameTopUploadTexture, 0);
    const bool complete =
        GL::CheckFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    if (!complete) DeleteFrameTopUpload();
    return complete;
}

void OpenGLRenderer::DeleteFrameTopUpload() {
    if (m_frameTopUploadFramebuffer) GL::DeleteFramebuffers(1, &m_frameTopUploadFramebuffer);
    if (m_frameTopUploadTexture) glDeleteTextures(1, &m_frameTopUploadTexture);
    m_frameTopUploadFramebuffer = m_frameTopUploadTexture = 0;
}

bool OpenGLRenderer::CatchUpFrameTop() {
    const int left = m_frameTopBehindLeft;
    const int width = m_frameTopBehindRight - left;
    m_frameTopBehindLeft = m_frameTopBehindRight = 0;
    if (width <= 0 || !m_frameTopUploadFramebuffer || !m_frameTopFramebuffer) return false;
    {
        // The texture's rows count from the bottom.
        m_frameTopPixels.resize(size_t(width) * size_t(m_frameTop));
        CopyRows(m_frameTopKnownPixels.data() + left, size_t(m_frameTopWidth),
                 m_frameTopPixels.data(), size_t(width), width, m_frameTop, true);
        // The unpacking and the texture bound are given back as they were.
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
        glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, m_frameTopUploadTexture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, left, 0, width, m_frameTop, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, m_frameTopPixels.data());
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glPopClientAttrib();
        // A copy between frame buffers is limited by the scissor alone.
        const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        if (scissor) glDisable(GL_SCISSOR_TEST);
        GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_frameTopUploadFramebuffer);
        GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
        GL::BlitFramebuffer(left, 0, left + width, m_frameTop, left, 0, left + width, m_frameTop,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
    return true;
}

uint32_t OpenGLRenderer::FrameTopFillOfClearColor() {
    float color[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    FrameTopFill* oldest = &m_frameTopFills[0];
    for (FrameTopFill& fill : m_frameTopFills) {
        if (fill.framebuffer && std::equal(color, color + 4, fill.color)) {
            fill.used = ++m_frameTopFillUses;
            return fill.framebuffer;
        }
        if (fill.used < oldest->used) oldest = &fill;
    }
    if (!oldest->framebuffer) {
        const bool complete = CreateColorFramebuffer(m_frameTopWidth, m_frameTop,
                                                     oldest->framebuffer, oldest->renderbuffer);
        GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
        if (!complete) {
            DeleteFrameTopFill(*oldest);
            GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
            return 0;
        }
    } else {
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, oldest->framebuffer);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    std::copy(color, color + 4, oldest->color);
    oldest->used = ++m_frameTopFillUses;
    return oldest->framebuffer;
}

bool OpenGLRenderer::ClearFrameTopPart(int x, int y, int width, int height) {
    if (m_frameTopClientHeight < 0 || !m_frameTopFramebuffer) return false;
    bool red = false, green = false, blue = false, alpha = false;
    GetColorMask(red, green, blue, alpha);
    if (!red || !green || !blue || !alpha) return false;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, m_frameTopWidth), y1 = std::min(y + height, m_frameTop);
    // A part that is the whole strip is cleared as a whole; one outside it clears nothing.
    if (x0 == 0 && y0 == 0 && x1 == m_frameTopWidth && y1 == m_frameTop) return false;
    // The scissor ends as a clear limited by it leaves it: its box the part's, its test off
    // (off for the fill's clear and the copy, which it would limit too).
    m_stateCache->Scissor(x, y, width, height);
    m_stateCache->Disable(GL_SCISSOR_TEST);
    if (x1 > x0 && y1 > y0) {
        const uint32_t fill = FrameTopFillOfClearColor();
        if (!fill) return false;
        GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, fill);
        GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
        GL::BlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, m_frameTopFramebuffer);
    }
    return true;
}

void OpenGLRenderer::DeleteFrameTopFill(FrameTopFill& fill) {
    if (fill.renderbuffer) GL::DeleteRenderbuffers(1, &fill.renderbuffer);
    if (fill.framebuffer) GL::DeleteFramebuffers(1, &fill.framebuffer);
    fill = FrameTopFill();
}

void OpenGLRenderer::DeleteFrameTop() {
    if (m_frameTopRenderbuffer) GL::DeleteRenderbuffers(1, &m_frameTopRenderbuffer);
    if (m_frameTopFramebuffer) GL::DeleteFramebuffers(1, &m_frameTopFramebuffer);
    m_frameTopRenderbuffer = m_frameTopFramebuffer = 0;
    for (FrameTopFill& fill : m_frameTopFills) DeleteFrameTopFill(fill);
    DeleteFrameTopUpload();
    m_keptFrameTopPixels.clear();
    m_frameTopKnownPixels.clear();
    m_frameTopKnownColumns.clear();
    m_frameTopBehindLeft = m_frameTopBehindRight = 0;
    m_frameTopWidth = 0;
    m_frameTopKept = m_frameTopShown = false;
}

}  // namespace QOR
