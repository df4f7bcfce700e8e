// Dx9TraceDevice: a Dx9Device without a driver. It writes every device call it receives as
// one line ("SetRenderState(27,1)") while recording, counts the calls always, and answers
// from a capability profile that callers fill in: the adapter's caps and identifier, the
// formats and sample counts it accepts, the cooperative levels it reports, the result of a
// named call. Its render target is a top-row-first A8R8G8B8 image that read-back copies, so
// that byte orders can be checked. Used by the tests, the benchmarks and to weigh profiles.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "renderer/d3d9/Dx9Device.h"

namespace QOR::Dx9 {

class Dx9TraceDevice : public Dx9Device {
public:
    // A profile of a capable adapter: vs_3_0/ps_3_0, every format, 2 to 8 samples.
    Dx9TraceDevice();

    // ---- Profile (filled by the caller) ---------------------------------------------
    Caps AdapterCaps;
    AdapterIdentifier Identifier;
    const char* VertexProfile = "vs_3_0";
    const char* PixelProfile = "ps_3_0";
    // Accepted by CheckDeviceFormat: (usage, type, format); AcceptAllFormats overrides.
    std::set<std::tuple<DWORD, DWORD, DWORD>> Formats;
    bool AcceptAllFormats = true;
    // Sample counts accepted for every format.
    std::set<DWORD> Samples = {2, 4, 6, 8};
    // Results of TestCooperativeLevel, taken from the front (D3D_OK when empty).
    std::deque<HRESULT> CooperativeLevels;
    HRESULT ResetResult = D3D_OK;
    // Calls by name that answer FailResult (e.g. "CreateDevice", "StretchRect").
    std::set<std::string> FailingCalls;
    HRESULT FailResult = HRESULT(0x80004005u);
    // The back buffer: width × height × 4 bytes, blue, green, red, alpha, top row first.
    void SetBackBuffer(UINT width, UINT height, const std::vector<std::uint8_t>& pixels);

    // ---- Observation ------------------------------------------------------------------
    bool Recording = true;
    std::vector<std::string> Calls;
    std::uint64_t CallCount = 0;
    // Surfaces made and not released (the back buffer not counted).
    int LiveSurfaces() const { return int(m_surfaces.size()); }
    bool HasObject() const { return m_object; }
    bool HasDevice() const { return m_device; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_params; }
    DWORD GetBehaviour() const { return m_behaviour; }
    // The lines recorded since the last call, which it clears.
    std::vector<std::string> Take();

    // ---- Dx9Device ----------------------------------------------------------------------
    HRESULT CreateObject(UINT sdkVersion) override;
    void ReleaseObject() override;
    HRESULT GetAdapterCaps(Caps* caps) override;
    HRESULT GetAdapterIdentifier(AdapterIdentifier* identifier) override;
    HRESULT CheckDeviceFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) override;
    HRESULT CheckDeviceMultiSampleType(D3DFORMAT format, BOOL windowed, DWORD samples) override;
    const char* GetVertexShaderProfile() override { return VertexProfile; }
    const char* GetPixelShaderProfile() override { return PixelProfile; }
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

    // The last matrix sent for a transform state (identity when none).
    D3DMATRIX GetTransform(DWORD state) const;
    // The last value sent for a render state (0 when none).
    DWORD GetState(DWORD state) const;
    const D3DVIEWPORT9& GetViewportValue() const { return m_viewport; }
    const RECT& GetScissorValue() const { return m_scissor; }

private:
    struct TraceSurface {
        UINT Width = 0, Height = 0;
        // Rows of Width × 4 bytes and 8 bytes of padding (the pitch is not the row width).
        std::vector<std::uint8_t> Bytes;
        bool Locked = false;
        UINT Pitch() const { return Width * 4 + 8; }
    };

    // Records the line (while recording), counts it; the failure result for a failing call.
    HRESULT Note(const char* call, const std::string& arguments);
    TraceSurface* Make(UINT width, UINT height);
    TraceSurface* Find(Surface surface);

    bool m_object = false;
    bool m_device = false;
    DWORD m_behaviour = 0;
    D3DPRESENT_PARAMETERS m_params;
    std::map<DWORD, DWORD> m_renderStates;
    std::map<DWORD, D3DMATRIX> m_transforms;
    D3DVIEWPORT9 m_viewport = {0, 0, 0, 0, 0.0f, 1.0f};
    RECT m_scissor = {0, 0, 0, 0};
    TraceSurface m_backBuffer;
    std::list<TraceSurface> m_surfaces;
};

}  // namespace QOR::Dx9
