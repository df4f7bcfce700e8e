#include "renderer/gl/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstring>
#include <type_traits>

#include "system/System.h"

namespace QOR {

namespace {

// The surfaceless display, initialised once per process and kept for its life (EGL
// displays are process-wide and terminating one would pull contexts from under others).
EGLDisplay SurfacelessDisplay() {
    static EGLDisplay display = [] {
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return EGL_NO_DISPLAY;
        EGLDisplay made = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (made == EGL_NO_DISPLAY || !eglInitialize(made, &major, &minor)) return EGL_NO_DISPLAY;
        return made;
    }();
    return display;
}

void* EglLoader(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

class SurfacelessContext final : public GLContext {
public:
    SurfacelessContext(EGLDisplay display, EGLContext context)
        : m_display(display), m_context(context) {}
    ~SurfacelessContext() override {
        if (eglGetCurrentContext() == m_context)
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
    }
    bool MakeCurrent() override {
        return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
    }
    bool IsCurrent() const override { return eglGetCurrentContext() == m_context; }
    void ReleaseCurrent() override {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    ProcLoader GetLoader() const override { return &EglLoader; }
    EGLContext Handle() const { return m_context; }
    std::unique_ptr<GLContext> MakeSharing(GLContext& other) override {
        if (!dynamic_cast<SurfacelessContext*>(&other)) return nullptr;
        return CreateSurfaceless(&other);
    }
    void JoinGroup(const GLContext* shared) {
        if (shared) m_group = static_cast<const SurfacelessContext*>(shared)->m_group;
    }

private:
    EGLDisplay m_display;
    EGLContext m_context;
};

void* SdlLoader(const char* name) { return SDL_GL_GetProcAddress(name); }

// Whether the space-separated list holds the name as a whole word.
bool ListsName(const char* list, const char* name) {
    const size_t length = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)); at += length) {
        const bool starts = at == list || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
}

// The X11 copy of a rectangle of a window's back buffer to the window
// (GLX_MESA_copy_sub_buffer); unusable on other video drivers or where GLX lacks it.
class SubBufferCopy {
public:
    explicit SubBufferCopy(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
        using QueryExtensions = const char* (*)(Display*, int);
        auto query =
            reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
        if (!query || !ListsName(query(info.info.x11.display, DefaultScreen(info.info.x11.display)),
                                 "GLX_MESA_copy_sub_buffer")) {
            return;
        }
        m_copy = reinterpret_cast<Copy>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
        m_display = info.info.x11.display;
        m_drawable = info.info.x11.window;
    }
    bool operator()(int x, int y, int width, int height) const {
        if (!m_copy) return false;
        m_copy(m_display, m_drawable, x, y, width, height);
        return true;
    }

private:
    using Copy = void (*)(Display*, ::Window, int, int, int, int);
    Copy m_copy = nullptr;
    Display* m_display = nullptr;
    ::Window m_drawable = 0;
};

// The X11 put of pixels of the program's into a rectangle of a window: a request that the
// display copies from the connection, so nothing waits for it (the driver's copy of a back
// buffer goes through shared memory and waits until the display has read it). Only for a
// window of the display's depth with 8-bit red, green and blue in a 32-bit word, as the
// driver's own copy puts them.
class WindowPut {
public:
    explicit WindowPut(SDL_Window* window) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
        Display* display = info.info.x11.display;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, info.info.x11.window, &attributes)) return;
        const Visual* visual = attributes.visual;
        const int screen = XScreenNumberOfScreen(attributes.screen);
        // The driver puts the same words (through colour maps of their own where the visual
        // has them, as a direct-colour one does).
        if (!visual || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
            attributes.depth != 24 || attributes.depth != DefaultDepth(display, screen) ||
            visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
            visual->blue_mask != 0xFF) {
            return;
        }
        m_display = display;
        m_drawable = info.info.x11.window;
        // The screen's own context copies as a put needs (no clipping, every plane).
        m_gc = DefaultGC(display, screen);
    }
    bool operator()(int x, int y, int width, int height, const uint32_t* pixels) const {
        if (!m_display || width <= 0 || height <= 0) return m_display != nullptr;
        XImage image{};
        image.width = width;
        image.height = height;
        image.format = ZPixmap;
        image.data = reinterpret_cast<char*>(const_cast<uint32_t*>(pixels));
        const uint32_t probe = 1;
        const bool little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
        image.byte_order = little ? LSBFirst : MSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = image.byte_order;
        image.bitmap_pad = 32;
        image.depth = 24;
        image.bytes_per_line = width * 4;
        image.bits_per_pixel = 32;
        image.red_mask = 0xFF0000;
        image.green_mask = 0xFF00;
        image.blue_mask = 0xFF;
        if (!XInitImage(&image)) return false;
        XPutImage(m_display, m_drawable, m_gc, &image, 0, 0, x, y, unsigned(width),
                  unsigned(height));
        XFlush(m_display);
        return true;
    }

private:
    Display* m_display = nullptr;
    ::Window m_drawable = 0;
    GC m_gc = nullptr;
};

// The platform's context, deleted when the last window context drawing with it goes.
using SharedSdlContext = std::shared_ptr<std::remove_pointer_t<SDL_GLContext>>;

class WindowContext final : public GLContext {
public:
    WindowContext(SDL_Window* window, SharedSdlContext context, bool borrowed)
        : m_window(window),
          m_handle(std::move(context)),
          m_context(m_handle.get()),
          m_borrowed(borrowed) {}
    ~WindowContext() override {
        // Another window may still draw with the context: it stays current there.
        if (SDL_GL_GetCurrentContext() == m_context && SDL_GL_GetCurrentWindow() == m_window)
            SDL_GL_MakeCurrent(m_window, nullptr);
    }
    bool MakeCurrent() override { return SDL_GL_MakeCurrent(m_window, m_context) == 0; }
    // A borrowed context is this one only on this window; the context's maker holds it on
    // whichever window it is current.
    bool IsCurrent() const override {
        return SDL_GL_GetCurrentContext() == m_context &&
               (!m_borrowed || SDL_GL_GetCurrentWindow() == m_window);
    }
    const SharedSdlContext& Handle() const { return m_handle; }
    void ReleaseCurrent() override { SDL_GL_MakeCurrent(m_window, nullptr); }
    ProcLoader GetLoader() const override { return &SdlLoader; }
    bool HasWindow() const override { return true; }
    void SwapBuffers() override { SDL_GL_SwapWindow(m_window); }
    bool CopyToWindow(int x, int y, int width, int height) override {
        if (!m_subBufferCopy) m_subBufferCopy = std::make_unique<SubBufferCopy>(m_window);
        return (*m_subBufferCopy)(x, y, width, height);
    }
    bool PutToWindow(int x, int y, int width, int height, const uint32_t* pixels) override {
        if (!m_windowPut) m_windowPut = std::make_unique<WindowPut>(m_window);
        return (*m_windowPut)(x, y, width, height, pixels);
    }
    bool SetSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
    bool GetDrawableSize(int& width, int& height) const override {
        SDL_GL_GetDrawableSize(m_window, &width, &height);
        return true;
    }
    std::unique_ptr<GLContext> MakeSharing(GLContext& other) override {
        if (!dynamic_cast<WindowContext*>(&other)) return nullptr;
        return CreateForWindow(m_window, &other);
    }
    void JoinGroup(const GLContext* shared) {
        if (shared) m_group = static_cast<const WindowContext*>(shared)->m_group;
    }

private:
    SDL_Window* m_window;
    SharedSdlContext m_handle;
    SDL_GLContext m_context;
    bool m_borrowed;
    std::unique_ptr<SubBufferCopy> m_subBufferCopy;
    std::unique_ptr<WindowPut> m_windowPut;
};

}  // namespace

std::unique_ptr<GLContext> GLContext::CreateSurfaceless(GLContext* shared) {
    EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) {
        System::LogFunction("    FAIL: no surfaceless EGL display\n");
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        System::LogFunction("    FAIL: EGL has no desktop OpenGL\n");
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    auto* sharedEgl = dynamic_cast<SurfacelessContext*>(shared);
    EGLContext context = eglCreateContext(
        display, EGL_NO_CONFIG_KHR, sharedEgl ? sharedEgl->Handle() : EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        System::LogFunction("    FAIL: eglCreateContext error 0x%04X\n", unsigned(eglGetError()));
        return nullptr;
    }
    auto made = std::make_unique<SurfacelessContext>(display, context);
    made->JoinGroup(sharedEgl);
    return made;
}

std::unique_ptr<GLContext> GLContext::CreateForWindow(SDL_Window* window, GLContext* shared) {
    if (!window) return nullptr;
    // The window itself needs no depth, stencil or samples: drawing goes to frame buffers.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    auto* sharedWindow = dynamic_cast<WindowContext*>(shared);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shared ? 1 : 0);
    if (shared) shared->MakeCurrent();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        System::LogFunction("    FAIL: %s\n", SDL_GetError());
        return nullptr;
    }
    auto made = std::make_unique<WindowContext>(
        window, SharedSdlContext(context, &SDL_GL_DeleteContext), false);
    made->JoinGroup(sharedWindow);
    return made;
}

std::unique_ptr<GLContext> GLContext::BorrowForWindow(SDL_Window* window, GLContext& owner) {
    auto* ownerWindow = dynamic_cast<WindowContext*>(&owner);
    if (!window || !ownerWindow) return nullptr;
    auto made = std::make_unique<WindowContext>(window, ownerWindow->Handle(), true);
    made->JoinGroup(ownerWindow);
    return made;
}

}  // namespace QOR
