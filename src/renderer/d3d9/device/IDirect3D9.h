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

    // Whether the adapter takes a format for a use and kind of resource, by the capability
    // profile in force (D3D9CapsProfile): D3D_OK or D3DERR_NOTAVAILABLE; D3DERR_INVALIDCALL
    // for another adapter or device type.
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format) const;
    // Whether surfaces of the format take the sample count; `qualityLevels` (when given)
    // receives 1 on success.
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE multisample,
                                       DWORD* qualityLevels) const;
    // The OpenGL driver's names (renderer, version) as the adapter's; vendor 0 (unknown).
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                 D3DADAPTER_IDENTIFIER9* identifier) const;

    // The context devices run on (null: none); the caller keeps it alive while devices live.
    static void SetContext(GLContext* context);
    // The capability profile devices made from now on take ("driver" unless a test chooses
    // another); false for an unknown name.
    static bool SetCapsProfile(const char* name);

private:
    friend IDirect3D9* Direct3DCreate9(UINT sdkVersion);
    IDirect3D9() = default;
    ~IDirect3D9() = default;

    UINT m_references = 1;
};

// The entry object; null (with a log line) for another SDK version.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

}  // namespace QOR::D3D9
