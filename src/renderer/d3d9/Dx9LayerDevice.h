// Dx9LayerDevice: the Dx9Device of the running program, on the device layer
// (renderer/d3d9/device). The device runs on an OpenGL context of its own: surfaceless
// until a device is made for a window (the hidden master's SDL window), then that window's
// context, so that the contexts of the other windows can share its objects. Windows (HWND)
// are SDL windows made with SDL_WINDOW_OPENGL: Present shows the back buffer in a window
// through a context made for it on first use. Reset is the layer's (refused while
// default-pool objects live). The adapter takes the formats of the layer's capability
// profile and the sample counts both the profile and OpenGL's driver offer. StretchRect
// between targets is the layer's; into a system-memory surface the copy is made here.
// Shaders, buffers and vertex declarations are handed out as the layer's resources, textures
// as the layer's base textures, and released through it.
#pragma once

#include <map>
#include <memory>

#include "renderer/d3d9/Dx9Device.h"
#include "renderer/gl/GLContext.h"

namespace QOR::D3D9 {
class IDirect3D9;
class IDirect3DDevice9;
}  // namespace QOR::D3D9

namespace QOR::Dx9 {

class Dx9LayerDevice : public Dx9Device {
public:
    Dx9LayerDevice();
    ~Dx9LayerDevice() override;
    Dx9LayerDevice(const Dx9LayerDevice&) = delete;
    Dx9LayerDevice& operator=(const Dx9LayerDevice&) = delete;

#define QOR_DX9_CALL(result, name, parameters) result name parameters override;
#include "renderer/d3d9/Dx9DeviceCalls.inc"

    // Whether another OpenGL context of the window system is current on this thread: the
    // layer's own context cannot be made current beside it (the driver refuses a second API
    // on one thread), so no device can be made here.
    static bool WindowSystemContextCurrent();

    // The layer's device (tests inject its loss); null before CreateDevice.
    D3D9::IDirect3DDevice9* GetLayerDevice() const { return m_device; }

private:
    // The device's answer, or D3DERR_INVALIDCALL without a device.
    HRESULT NoDevice() const;

    std::unique_ptr<GLContext> m_context;
    D3D9::IDirect3D9* m_object = nullptr;
    D3D9::IDirect3DDevice9* m_device = nullptr;
    DWORD m_behaviour = 0;

    // The contexts of the windows shown in, by SDL window (with its id, to tell a window
    // made later at the same address from the one the context was made for).
    struct Window {
        std::uint32_t Id = 0;
        std::unique_ptr<GLContext> Context;
    };
    // The context of a window, made on first use; the device's own for the window it runs
    // on; null for no window or one that cannot carry a context.
    GLContext* WindowContext(HWND window);
    // The parameters as the layer takes them: the device window as its context.
    D3DPRESENT_PARAMETERS ForLayer(const D3DPRESENT_PARAMETERS& params);
    void ReleaseWindows();

    HWND m_contextWindow = nullptr;  // the window whose context the device runs on
    std::map<HWND, Window> m_windows;
};

}  // namespace QOR::Dx9
