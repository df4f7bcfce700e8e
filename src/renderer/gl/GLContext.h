// GLContext: one OpenGL compatibility-profile context of the platform, standing in for the
// rendering context of a window. Two kinds exist: a surfaceless EGL context (no display: the
// hidden master and every offscreen renderer of tests and benchmarks) and the context of an
// SDL window. A context made with another one shares its textures, buffers, programs and
// display lists; a window's context can also draw into a second window (BorrowForWindow),
// which costs the driver no second context. Drawing never goes to the window's own back
// buffer: every renderer draws into a frame buffer object of its own that keeps its
// contents, and a window's context copies it to the window when the frame is presented.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace QOR {

class GLContext {
public:
    using ProcLoader = void* (*)(const char* name);

    virtual ~GLContext() = default;
    virtual bool MakeCurrent() = 0;
    virtual bool IsCurrent() const = 0;
    // Leaves no context current on this thread.
    virtual void ReleaseCurrent() = 0;
    // The lookup of entry points by name.
    virtual ProcLoader GetLoader() const = 0;
    // Whether frames are shown in a window (the context has a default frame buffer).
    virtual bool HasWindow() const { return false; }
    // Shows the default frame buffer (a window's); nothing offscreen.
    virtual void SwapBuffers() {}
    // Shows a rectangle of the default back buffer (pixels from the bottom left) in the
    // window and leaves the rest of the window, and the back buffer, as they are; false
    // where the platform cannot, and then nothing is shown.
    virtual bool CopyToWindow(int /*x*/, int /*y*/, int /*width*/, int /*height*/) { return false; }
    // Puts pixels of the program's into a rectangle of the window (x and y from its top left),
    // leaving the rest of the window and the back buffer as they are, without waiting for the
    // display: rows from the top, each pixel a 32-bit word 0xXXRRGGBB (the top byte unused).
    // False where the window's pixels are laid out otherwise, and then nothing is shown (an
    // empty rectangle only asks that).
    virtual bool PutToWindow(int /*x*/, int /*y*/, int /*width*/, int /*height*/,
                             const uint32_t* /*pixels*/) {
        return false;
    }
    // Sets the swap interval; false when the platform refuses.
    virtual bool SetSwapInterval(int /*interval*/) { return false; }
    // The size of the window's drawable; false offscreen.
    virtual bool GetDrawableSize(int& /*width*/, int& /*height*/) const { return false; }

    // Whether objects made in one of the two contexts are usable in the other.
    bool SharesWith(const GLContext& other) const { return m_group == other.m_group; }
    // A new context of the same kind and surface as this one that shares objects with
    // `other` (which must be of the same kind); null when none can be made. Contexts share
    // only from their making, so this is how a context comes to share after the fact: the
    // new one takes the old one's place, and what was made only in the old one goes with it.
    virtual std::unique_ptr<GLContext> MakeSharing(GLContext& other) = 0;

    // A surfaceless EGL context (Mesa's EGL_MESA_platform_surfaceless), sharing objects with
    // `shared` when given; null (with a log line saying why) when none can be made.
    static std::unique_ptr<GLContext> CreateSurfaceless(GLContext* shared);
    // A context of an SDL window made with SDL_WINDOW_OPENGL, sharing with `shared` (which
    // must be current while this one is made); null with a log line on failure.
    static std::unique_ptr<GLContext> CreateForWindow(SDL_Window* window, GLContext* shared);
    // The context of `owner` (a window's context) drawing into another SDL window of the same
    // pixel format: one context of the driver serves both windows, so their users share its
    // state as well as its objects. The context lives while either does. Null when the owner is
    // not a window's; whether the window takes the context shows at MakeCurrent.
    static std::unique_ptr<GLContext> BorrowForWindow(SDL_Window* window, GLContext& owner);

protected:
    // The contexts that share objects hold the same group.
    std::shared_ptr<int> m_group = std::make_shared<int>(0);
};

}  // namespace QOR
