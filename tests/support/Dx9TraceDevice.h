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
#include <memory>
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
    // Shader assembly: a text whose first line is not a shader profile ("vs_" or "ps_"),
    // or that contains a line of AssemblerRejects, fails with the line as its message;
    // AssemblerWarning (when not empty) comes back with every successful assembly.
    std::set<std::string> AssemblerRejects;
    std::string AssemblerWarning;
    // The back buffer: width × height × 4 bytes, blue, green, red, alpha, top row first.
    void SetBackBuffer(UINT width, UINT height, const std::vector<std::uint8_t>& pixels);

    // ---- Observation ------------------------------------------------------------------
    bool Recording = true;
    std::vector<std::string> Calls;
    std::uint64_t CallCount = 0;
    // Surfaces made and not released (the back buffer not counted).
    int LiveSurfaces() const { return int(m_surfaces.size()); }
    // Index buffers made and not released; the contents of one (empty when unknown).
    int LiveBuffers() const { return int(m_buffers.size()); }
    std::vector<std::uint8_t> BufferBytes(void* buffer) const;
    // Vertex declarations made and not released, and the elements of the last one.
    int LiveDeclarations() const { return int(m_declarations.size()); }
    std::vector<D3D9::D3DVERTEXELEMENT9> LastElements;
    // The last index buffer made.
    void* LastBuffer = nullptr;
    // The buffer of the last SetIndices.
    void* CurrentIndices = nullptr;
    // Textures made and not released; level surfaces handed out and not given back.
    struct TextureInfo {
        D3DRESOURCETYPE Type = D3D9::D3DRTYPE_TEXTURE;
        UINT Width = 0, Height = 0, Depth = 1, Levels = 0;
        DWORD Usage = 0;
        D3DFORMAT Format = D3D9::D3DFMT_UNKNOWN;
        D3DPOOL Pool = D3D9::D3DPOOL_MANAGED;
    };
    int LiveTextures() const { return int(m_textures.size()); }
    int LevelSurfaceReferences() const { return m_levelReferences; }
    // Null for a handle that is not a live texture.
    const TextureInfo* FindTexture(void* texture) const;
    // The bytes of a level of a face (rows of the level's width, padding dropped; a volume
    // level's slices one after another); empty when unknown.
    std::vector<std::uint8_t> LevelBytes(void* texture, UINT face, UINT level) const;
    // The last texture made, and the render target and depth surface set last.
    void* LastTexture = nullptr;
    Surface CurrentTarget = nullptr;
    Surface CurrentDepth = nullptr;
    // Shaders made and not released.
    int LiveShaders() const { return int(m_shaders.size()); }
    // The texts assembled, in order.
    std::vector<std::string> AssembledTexts;
    bool HasObject() const { return m_object; }
    bool HasDevice() const { return m_device; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_params; }
    DWORD GetBehaviour() const { return m_behaviour; }
    // The lines recorded since the last call, which it clears.
    std::vector<std::string> Take();

    // ---- Dx9Device ----------------------------------------------------------------------
#define QOR_DX9_CALL(result, name, parameters) result name parameters override;
#include "renderer/d3d9/Dx9DeviceCalls.inc"

    // The last matrix sent for a transform state (identity when none).
    D3DMATRIX GetTransform(DWORD state) const;
    // The last value sent for a render state (0 when none).
    DWORD GetState(DWORD state) const;
    const D3DVIEWPORT9& GetViewportValue() const { return m_viewport; }
    const RECT& GetScissorValue() const { return m_scissor; }

private:
    struct TraceSurface {
        UINT Width = 0, Height = 0;
        // Rows of Width × PixelBytes bytes and 8 bytes of padding (the pitch is not the row
        // width).
        std::vector<std::uint8_t> Bytes;
        bool Locked = false;
        UINT PixelBytes = 4;
        UINT Pitch() const { return Width * PixelBytes + 8; }
    };

    struct TraceTexture {
        TextureInfo Info;
        // Face by face, levels in order (2D and cube); volume levels as one surface each,
        // its rows being the level's rows of all its slices.
        std::list<TraceSurface> Surfaces;
        UINT Faces = 1;
        TraceSurface* Level(UINT face, UINT level);
    };
    HRESULT MakeTexture(const char* call, const std::string& arguments, const TextureInfo& info,
                        void** texture);
    TraceTexture* FindTraceTexture(void* texture);
    // Level `level` of a texture of the type, now locked; null when it cannot be.
    TraceSurface* LockLevel(void* texture, UINT level, D3DRESOURCETYPE type);
    HRESULT UnlockLevel(const char* call, void* texture, UINT level);
    // Whether a surface belongs to a texture (released by the texture, not by ReleaseSurface).
    bool IsLevelSurface(Surface surface) const;
    std::map<void*, std::unique_ptr<TraceTexture>> m_textures;
    int m_levelReferences = 0;
    TraceSurface m_autoDepth;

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
    // Shaders by address; each holds its code.
    std::map<void*, std::unique_ptr<std::vector<DWORD>>> m_shaders;
    std::map<void*, std::unique_ptr<std::vector<std::uint8_t>>> m_buffers;
    std::map<void*, std::unique_ptr<int>> m_declarations;
    HRESULT MakeBuffer(const char* call, UINT length, const std::string& arguments, void** buffer);
    HRESULT MakeShader(const char* call, const DWORD* code, void** shader);
    // The shaders set last.
    void* m_vertexShader = nullptr;
    void* m_pixelShader = nullptr;
};

}  // namespace QOR::Dx9
