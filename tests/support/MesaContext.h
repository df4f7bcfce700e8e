// MesaContext: an OpenGL compatibility context of Mesa's software rasteriser, made through
// EGL without a surface (no window, no display server), once per test process. The tests
// hand it generated ARB program texts, which its program compiler checks as a driver would
// (error position, message, native limits), and draw with them into an off-screen colour
// buffer that they read back.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

namespace QOR::Test {

class MesaContext {
public:
    // The process's context, made current; null when EGL cannot make one.
    static MesaContext* Get() {
        static MesaContext context;
        if (!context.m_ready) return nullptr;
        eglMakeCurrent(context.m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, context.m_context);
        return &context;
    }

    struct Verdict {
        // -1 when the text compiled; else the byte where the compiler stopped.
        int ErrorPosition = -1;
        std::string Error;
        bool UnderNativeLimits = false;
        bool Accepted() const { return ErrorPosition == -1 && UnderNativeLimits; }
    };

    // Compiles a vertex ("!!ARBvp1.0") or fragment ("!!ARBfp1.0") program text into the
    // program object of its kind and leaves that program bound.
    Verdict Compile(bool vertex, const std::string& text) {
        const GLenum target = vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
        // A new program object for every text: Mesa keeps derived state of a program object
        // whose text is replaced while it is bound.
        GLuint& program = vertex ? m_vertexProgram : m_fragmentProgram;
        if (program != 0) m_deletePrograms(1, &program);
        m_genPrograms(1, &program);
        m_bindProgram(target, program);
        while (glGetError() != GL_NO_ERROR) {}
        m_programString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
        Verdict verdict;
        glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &verdict.ErrorPosition);
        if (const GLubyte* error = glGetString(GL_PROGRAM_ERROR_STRING_ARB))
            verdict.Error = reinterpret_cast<const char*>(error);
        GLint native = 0;
        m_getProgramiv(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
        verdict.UnderNativeLimits = native != 0;
        return verdict;
    }

    // An off-screen RGBA colour buffer with depth of the size, bound for drawing (made on
    // first use, made again when the size changes).
    void BindTarget(int width, int height) {
        if (m_framebuffer == 0) {
            m_genFramebuffers(1, &m_framebuffer);
            m_genRenderbuffers(2, m_renderbuffers);
        }
        m_bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        if (width != m_width || height != m_height) {
            m_width = width;
            m_height = height;
            m_bindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
            m_renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
            m_framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      m_renderbuffers[0]);
            m_bindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
            m_renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
            m_framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      m_renderbuffers[1]);
        }
        glViewport(0, 0, width, height);
    }

    // The RGBA bytes of one pixel of the bound target.
    std::vector<unsigned char> ReadPixel(int x, int y) {
        std::vector<unsigned char> rgba(4);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // Program environment and local parameters of the bound programs.
    void SetLocal(bool vertex, int index, const float* values) {
        m_programLocal(vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB, GLuint(index),
                       values);
    }
    void SetMultiTexCoord(int unit, float s, float t) {
        m_multiTexCoord2f(GLenum(GL_TEXTURE0 + unit), s, t);
    }
    void SetActiveTexture(int unit) { m_activeTexture(GLenum(GL_TEXTURE0 + unit)); }

private:
    MesaContext() {
        const auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return;
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor)) return;
        if (!eglBindAPI(EGL_OPENGL_API)) return;
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        eglChooseConfig(m_display, attributes, &config, 1, &count);
        m_context =
            eglCreateContext(m_display, count > 0 ? config : nullptr, EGL_NO_CONTEXT, nullptr);
        if (m_context == EGL_NO_CONTEXT) return;
        if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) return;
        m_ready = Load(m_genPrograms, "glGenProgramsARB") &&
                  Load(m_deletePrograms, "glDeleteProgramsARB") &&
                  Load(m_bindProgram, "glBindProgramARB") &&
                  Load(m_programString, "glProgramStringARB") &&
                  Load(m_getProgramiv, "glGetProgramivARB") &&
                  Load(m_programLocal, "glProgramLocalParameter4fvARB") &&
                  Load(m_genFramebuffers, "glGenFramebuffers") &&
                  Load(m_bindFramebuffer, "glBindFramebuffer") &&
                  Load(m_genRenderbuffers, "glGenRenderbuffers") &&
                  Load(m_bindRenderbuffer, "glBindRenderbuffer") &&
                  Load(m_renderbufferStorage, "glRenderbufferStorage") &&
                  Load(m_framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
                  Load(m_multiTexCoord2f, "glMultiTexCoord2f") &&
                  Load(m_activeTexture, "glActiveTexture");
    }

    template <class Function> static bool Load(Function& function, const char* name) {
        function = reinterpret_cast<Function>(eglGetProcAddress(name));
        return function != nullptr;
    }

    bool m_ready = false;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_vertexProgram = 0;
    GLuint m_fragmentProgram = 0;
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffers[2] = {0, 0};
    int m_width = 0;
    int m_height = 0;
    PFNGLGENPROGRAMSARBPROC m_genPrograms = nullptr;
    PFNGLDELETEPROGRAMSARBPROC m_deletePrograms = nullptr;
    PFNGLBINDPROGRAMARBPROC m_bindProgram = nullptr;
    PFNGLPROGRAMSTRINGARBPROC m_programString = nullptr;
    PFNGLGETPROGRAMIVARBPROC m_getProgramiv = nullptr;
    PFNGLPROGRAMLOCALPARAMETER4FVARBPROC m_programLocal = nullptr;
    PFNGLGENFRAMEBUFFERSPROC m_genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC m_bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC m_genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC m_bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC m_renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC m_framebufferRenderbuffer = nullptr;
    void (*m_multiTexCoord2f)(GLenum, GLfloat, GLfloat) = nullptr;
    void (*m_activeTexture)(GLenum) = nullptr;
};

}  // namespace QOR::Test
