#include "renderer/opengl/OpenGLStateWarmUp.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "renderer/gl/GLContext.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"

namespace QOR {

namespace {

// The sample count a window's view asks for at the default anti-aliasing (the driver may
// keep more), and the side of every buffer drawn here: the code made for a state does not
// depend on the size, only on the kinds of buffer.
constexpr int VIEW_SAMPLES = 2;
constexpr int SIZE = 16;

// A frame buffer of the kind a window draws its interface into: the menu bar's strip (colour
// alone, one sample) or the view's multisampled picture (colour in a texture, depth and
// stencil beside it).
struct Framebuffer {
    GLuint framebuffer = 0, colorTexture = 0;
    GLuint renderbuffers[2] = {0, 0};

    bool Make(bool multisampled) {
        GL::GenFramebuffers(1, &framebuffer);
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
        GL::GenRenderbuffers(2, renderbuffers);
        if (multisampled) {
            glGenTextures(1, &colorTexture);
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, colorTexture);
            GL::TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, VIEW_SAMPLES, GL_RGBA8, SIZE, SIZE,
                                      GL_TRUE);
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
            GL::FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                     GL_TEXTURE_2D_MULTISAMPLE, colorTexture, 0);
            GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, renderbuffers[1]);
            GL::RenderbufferStorageMultisample(GL_RENDERBUFFER_EXT, VIEW_SAMPLES,
                                               GL_DEPTH24_STENCIL8_EXT, SIZE, SIZE);
            GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                        GL_RENDERBUFFER_EXT, renderbuffers[1]);
            GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                        GL_RENDERBUFFER_EXT, renderbuffers[1]);
        } else {
            GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, renderbuffers[0]);
            GL::RenderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, SIZE, SIZE);
            GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                        GL_RENDERBUFFER_EXT, renderbuffers[0]);
        }
        GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        return GL::CheckFramebufferStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    }

    void Release() {
        if (framebuffer) GL::DeleteFramebuffers(1, &framebuffer);
        GL::DeleteRenderbuffers(2, renderbuffers);
        if (colorTexture) glDeleteTextures(1, &colorTexture);
        *this = Framebuffer();
    }
};

// A texture as the interface samples it: the texts' atlas (a power-of-two size, nearest
// texels) or a picture's rectangle (any size, filtered), 8 bits a channel, edges clamped.
GLuint MakeTexture(GLenum target, int width, int height, GLint filter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (target == GL_TEXTURE_RECTANGLE)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    const std::vector<GLubyte> texels(std::size_t(width) * std::size_t(height) * 4, 0);
    glTexImage2D(target, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texture;
}

// One triangle sent as the interface sends its quads: texture coordinates, colours and
// corners from arrays of their own (two, four and three floats), indices of 32 bits. The
// driver makes the code when it draws, which may be after the call returns.
void DrawTriangle() {
    static constexpr GLfloat COORDINATES[] = {0, 0, 1, 0, 0, 1};
    static constexpr GLfloat COLORS[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    static constexpr GLfloat CORNERS[] = {1, 1, 0, 9, 1, 0, 1, 9, 0};
    static constexpr GLuint INDICES[] = {0, 1, 2};
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, COORDINATES);
    glColorPointer(4, GL_FLOAT, 0, COLORS);
    glVertexPointer(3, GL_FLOAT, 0, CORNERS);
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, INDICES);
    glFinish();
}

struct WarmUp {
    std::thread thread;
    std::atomic<bool> stop{false};

    ~WarmUp() { End(); }

    void End() {
        stop = true;
        if (thread.joinable()) thread.join();
    }

    // The states as the window's renderer sets them for its texts and pictures (blending by
    // the source's alpha, back faces culled, no depth test or writes, one texture modulating
    // the colour), in the order the window's first frame draws them: the menu bar's texts,
    // the view's texts and its pictures.
    void Run() {
        const std::unique_ptr<GLContext> context = GLContext::CreateSurfaceless(nullptr);
        if (!context || !context->MakeCurrent()) return;
        if (!OpenGLRenderer::RasterisesInSoftware()) return;
        glMatrixMode(GL_PROJECTION);
        glOrtho(0, SIZE, 0, SIZE, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glViewport(0, 0, SIZE, SIZE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        const GLuint atlas = MakeTexture(GL_TEXTURE_2D, 256, 128, GL_NEAREST);
        const GLuint picture = MakeTexture(GL_TEXTURE_RECTANGLE, 33, 25, GL_LINEAR);
        Framebuffer strip, view;
        if (!stop && strip.Make(false)) {
            glDepthFunc(GL_LEQUAL);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, atlas);
            DrawTriangle();
        }
        if (!stop && view.Make(true)) {
            glDepthFunc(GL_LESS);
            DrawTriangle();
            if (!stop) {
                glDepthFunc(GL_LEQUAL);
                glDisable(GL_TEXTURE_2D);
                glEnable(GL_TEXTURE_RECTANGLE);
                glBindTexture(GL_TEXTURE_RECTANGLE, picture);
                DrawTriangle();
                glDisable(GL_TEXTURE_RECTANGLE);
            }
        }
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        strip.Release();
        view.Release();
        glDeleteTextures(1, &atlas);
        glDeleteTextures(1, &picture);
        context->ReleaseCurrent();
    }
};

WarmUp g_warmUp;

}  // namespace

void OpenGLStateWarmUp::Start() {
    if (g_warmUp.thread.joinable() || g_warmUp.stop) return;
    g_warmUp.thread = std::thread([] { g_warmUp.Run(); });
}

void OpenGLStateWarmUp::Stop() { g_warmUp.End(); }

}  // namespace QOR
