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

    HRESULT CreateObject(UINT sdkVersion) override;
    void ReleaseObject() override;
    HRESULT GetAdapterCaps(Caps* caps) override;
    HRESULT GetAdapterIdentifier(AdapterIdentifier* identifier) override;
    HRESULT CheckDeviceFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) override;
    HRESULT CheckDeviceMultiSampleType(D3DFORMAT format, BOOL windowed, DWORD samples) override;
    const char* GetVertexShaderProfile() override { return nullptr; }
    const char* GetPixelShaderProfile() override { return nullptr; }
    HRESULT CreateDevice(DWORD behaviour, D3DPRESENT_PARAMETERS* params) override;
    void ReleaseDevice() override;
    HRESULT GetDeviceCaps(Caps* caps) override;
    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND window,
                    const std::vector<RECT>& dirty) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT SetRenderState(DWORD state, DWORD value) override;
    HRESULT GetRenderState(DWORD state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, DWORD type, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value) override;
    HRESULT SetTexture(DWORD sampler, void* texture) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT SetTransform(DWORD state, const D3DMATRIX* matrix) override;
    HRESULT SetClipPlane(DWORD index, const float plane[4]) override;
    HRESULT SetVertexShader(void* shader) override;
    HRESULT SetPixelShader(void* shader) override;
    HRESULT SetVertexShaderConstantF(UINT first, const float* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT first, const float* data, UINT count) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT GetRenderTarget(DWORD index, Surface* surface) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, DWORD multiSample,
                               DWORD quality, BOOL lockable, Surface* surface) override;
    HRESULT StretchRect(Surface source, const RECT* sourceRect, Surface destination,
                        const RECT* destinationRect, DWORD filter) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        Surface* surface) override;
    HRESULT GetRenderTargetData(Surface target, Surface destination) override;
    HRESULT LockRect(Surface surface, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(Surface surface) override;
    void ReleaseSurface(Surface surface) override;

private:
    // The device's answer, or D3DERR_INVALIDCALL without a device.
    HRESULT NoDevice() const;

    std::unique_ptr<GLContext> m_context;
    D3D9::IDirect3D9* m_object = nullptr;
    D3D9::IDirect3DDevice9* m_device = nullptr;
    DWORD m_behaviour = 0;
};

}  // namespace QOR::Dx9
