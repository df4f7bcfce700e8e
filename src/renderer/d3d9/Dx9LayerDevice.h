// Dx9LayerDevice: the Dx9Device of the running program, on the device layer
// (renderer/d3d9/device) over a surfaceless OpenGL context of its own. Calls the layer
// offers go straight to it. A reset makes the device again with the new present
// parameters. Temporary render targets of read-back are kept in system memory, so that
// StretchRect and GetRenderTargetData between them work on the layer's surfaces.
// Calls the layer does not offer yet (sampler and stage states, textures, clip planes,
// shaders and their constants, Present) answer D3DERR_NOTAVAILABLE and change nothing;
// the adapter accepts only the surface formats the layer holds, and no multisampling.
#pragma once

#include <memory>

#include "renderer/d3d9/Dx9Device.h"

namespace QOR {
class GLContext;
}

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

private:
    // The device's answer, or D3DERR_INVALIDCALL without a device.
    HRESULT NoDevice() const;

    std::unique_ptr<GLContext> m_context;
    D3D9::IDirect3D9* m_object = nullptr;
    D3D9::IDirect3DDevice9* m_device = nullptr;
    DWORD m_behaviour = 0;
};

}  // namespace QOR::Dx9
