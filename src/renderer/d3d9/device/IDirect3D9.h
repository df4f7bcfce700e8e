// IDirect3D9: the entry object that makes devices. Devices run on the OpenGL context given
// to SetContext (the master context); without one CreateDevice answers D3DERR_NOTAVAILABLE.
#pragma once

#include "renderer/d3d9/device/D3D9Types.h"

namespace QOR {
class GLContext;
}

namespace QOR::D3D9 {

class IDirect3DDevice9;

class IDirect3D9 {
public:
    IDirect3D9(const IDirect3D9&) = delete;
    IDirect3D9& operator=(const IDirect3D9&) = delete;

    UINT AddRef() { return ++m_references; }
    UINT Release();

    UINT GetAdapterCount() const { return 1; }
    // Adapter 0 and the HAL type only; the behaviour flags choose hardware or software vertex
    // processing (the capabilities report which).
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device);

    // The context devices run on (null: none); the caller keeps it alive while devices live.
    static void SetContext(GLContext* context);

private:
    friend IDirect3D9* Direct3DCreate9(UINT sdkVersion);
    IDirect3D9() = default;
    ~IDirect3D9() = default;

    UINT m_references = 1;
};

// The entry object; null (with a log line) for another SDK version.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

}  // namespace QOR::D3D9
