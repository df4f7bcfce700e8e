// RendererFactory: the back ends that can draw a window, registered by each back end at
// start-up. The window framework makes its renderers only through here: it knows no back
// end by name. A request names the window's native object, its frame-buffer parameters and
// the renderer it shares resources with (null for the hidden master).
#pragma once

#include <vector>

#include "platform/WindowHandle.h"
#include "renderer/Renderer.h"

namespace QOR {

struct RendererRequest {
    RendererConfig config;
    // The window system's object of the window (an SDL window), or null.
    void* nativeWindow = nullptr;
    // The window system's handle of that window: full screen moves and sizes it.
    Platform::WindowHandle window = nullptr;
    // Screen size for back ends that need it (the display mode's).
    int screenWidth = 0;
    int screenHeight = 0;
    // Ask the driver for its capabilities (the master's renderer).
    bool probe = false;
};

class RendererFactory {
public:
    // Makes a renderer, or null (logged) when it cannot.
    using Create = Renderer* (*)(const RendererRequest& request);
    // Registers the back end's script class in a machine; true on success.
    using ScriptClass = bool (*)(VirtualMachine* machine);
    // Makes a renderer share textures, buffers, programs and display lists with another of
    // the same back end; false when it cannot.
    using Share = bool (*)(Renderer* renderer, Renderer* other);
    struct Entry {
        int apiKind = RA_UNKNOWN;
        const char* name = "";
        Create create = nullptr;
        ScriptClass scriptClass = nullptr;
        Share shareLists = nullptr;
    };

    // Enters or replaces the back end of an API; false for a null function.
    static bool Register(int apiKind, const char* name, Create create,
                         ScriptClass scriptClass = nullptr);
    // Gives a registered back end its sharing; false when the API has no back end.
    static bool SetShareLists(int apiKind, Share share);
    // The renderer's back end makes it share with the other; false when the two are of
    // different back ends or the back end cannot share.
    static bool ShareLists(Renderer* renderer, Renderer* other);
    // Takes a back end out; false when it was not there.
    static bool Unregister(int apiKind);
    static const Entry* Find(int apiKind);
    // The registered back ends, in the order of their API values.
    static std::vector<Entry> GetEntries();
    // The back end of the API makes a renderer; null when none is registered.
    static Renderer* CreateRenderer(int apiKind, const RendererRequest& request);

    // The master's choice between the OpenGL level and the Direct3D 9 level (effective
    // acceleration levels of their profiles) and the Direct3D profile's card-table value:
    // OpenGL when the Direct3D level is lower, or equal with card value 1, or above Full HDR.
    // A preference other than RA_UNKNOWN (GetPreferredMasterApi) decides instead.
    static int ChooseMasterApi(int openGLLevel, int direct3DLevel, int direct3DCardValue);

    // The per-user preference RENDERER_API ("auto", "opengl" or "d3d9"), stored by the
    // settings when they load; RA_UNKNOWN is automatic.
    static inline int PreferredMasterApi = RA_UNKNOWN;
    // The environment variable QOR_RENDERER_API (same names) when set to one of them, else
    // PreferredMasterApi.
    static int GetPreferredMasterApi();
    // RA_OPENGL for "opengl", RA_D3D for "d3d9", RA_UNKNOWN for anything else ("auto").
    static int ApiFromName(const char* name);
};

}  // namespace QOR
