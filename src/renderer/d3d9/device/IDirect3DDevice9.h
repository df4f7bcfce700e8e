// IDirect3DDevice9: the rendering device, running on an OpenGL context. It draws into a
// frame buffer object of its own whose rows are stored top row first, so viewport, clear
// rectangles, locks and read-back all count from the top-left corner as callers expect; the
// projection maps depth 0 to 1 onto OpenGL's range and puts pixel centres on integers.
// Bad calls answer D3DERR_INVALIDCALL with a log line; objects still alive when the device
// goes are reported in the log and detached, so their later calls fail instead of crashing.
#pragma once

#include "renderer/d3d9/device/D3D9GL.h"
#include "renderer/d3d9/device/D3D9Recorder.h"
#include "renderer/d3d9/device/D3D9ShaderTranslator.h"
#include "renderer/d3d9/device/D3D9Types.h"
#include "renderer/d3d9/device/IDirect3DVertexDeclaration9.h"

#include <cstddef>
#include <memory>
#include <set>

namespace QOR {
class GLContext;
}

namespace QOR::D3D9 {

struct D3D9CapsProfile;
class D3D9Resource;
class IDirect3DBaseTexture9;
class IDirect3DCubeTexture9;
class IDirect3DSurface9;
class IDirect3DTexture9;
class IDirect3DVolumeTexture9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexDeclaration9;

class IDirect3DDevice9 {
public:
    // Made by IDirect3D9::CreateDevice; null when the context cannot carry the device.
    static IDirect3DDevice9* Create(GLContext& context, const D3DPRESENT_PARAMETERS& params,
                                    DWORD behaviour);
    IDirect3DDevice9(const IDirect3DDevice9&) = delete;
    IDirect3DDevice9& operator=(const IDirect3DDevice9&) = delete;

    UINT AddRef() { return ++m_references; }
    UINT Release();

    // D3DERR_DEVICENOTRESET while the device is lost, else D3D_OK.
    HRESULT TestCooperativeLevel() const { return m_lost ? D3DERR_DEVICENOTRESET : D3D_OK; }
    // Makes a new back buffer and automatic depth surface from the parameters and sets every
    // state to its default; the device is no longer lost. Refused while objects of the
    // default pool (other than the back buffer and the automatic depth surface) live, or for
    // bad parameters (the device then stays as it was). Objects of the managed pool get
    // their contents back.
    HRESULT Reset(D3DPRESENT_PARAMETERS* params);
    // Loses the device as a driver would: what OpenGL held for every object is gone, draws
    // and clears do nothing and Present answers D3DERR_DEVICELOST until Reset.
    void InjectDeviceLoss();
    // Shows the back buffer (resolved when multisampled; the source rectangle of it, or all)
    // in the window, the destination one or the device's: a window is the GLContext of the
    // window, made current for the copy and swapped. Without a window nothing is shown.
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND window,
                    const void* dirtyRegion);
    // The capabilities of the profile in force when the device was made (D3D9CapsProfile).
    HRESULT GetDeviceCaps(D3DCAPS9* caps) const;
    const D3D9CapsProfile& GetProfile() const { return *m_profile; }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared);

    // Textures of the formats D3D9Format knows, in any pool but D3DPOOL_SCRATCH; `levels` 0
    // makes the full chain. 2D and cube textures may be render targets (D3DUSAGE_RENDERTARGET,
    // default pool): their level surfaces are drawn into and not locked; depth textures are
    // refused.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared);
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared);
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                HANDLE* shared);

    // The texture a stage samples (null: none). In a stage without a texture, the colour or
    // alpha operation that reads the texture passes the current value on instead (so untextured
    // draws show their vertex colours with the default states).
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture);
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) const;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD* value) const;
    // The stage operations combine their arguments in order; the first stage whose colour
    // operation is D3DTOP_DISABLE ends the chain.
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) const;

    // Surfaces the device draws into: colour targets of the formats D3D9Format knows
    // (multisampled ones resolve through StretchRect) and depth-stencil surfaces of the depth
    // formats, in the default pool.
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                               D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL lockable,
                               IDirect3DSurface9** surface, HANDLE* shared);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multisample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* shared);
    // Draws into the surface from now on; the viewport and the scissor rectangle become the
    // whole of it. Index 0 only, never null; refused when OpenGL cannot draw into it with the
    // depth surface set (sizes or sample counts that differ).
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface);
    // The depth-stencil surface draws test and write (null: none).
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface);
    // D3DERR_NOTFOUND (and null) when none is set.
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface);
    // Copies a rectangle of a render target into one of another of the same format, scaled
    // with the filter (D3DTEXF_LINEAR or nearest); a multisampled source is resolved, at its
    // own size only.
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                        IDirect3DSurface9* target, const RECT* targetRect,
                        D3DTEXTUREFILTERTYPE filter);

    // The render target set now, with a reference the caller releases.
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface);
    HRESULT GetBackBuffer(UINT swapChain, UINT index, DWORD type, IDirect3DSurface9** surface);
    // Copies a render target of this device into a system-memory surface of this device of
    // the same size and format.
    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* destination);

    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil);
    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport) const;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) const;
    // Pixels outside the rectangle (from the top-left corner) are left alone while
    // D3DRS_SCISSORTESTENABLE is set; clears included.
    HRESULT SetScissorRect(const RECT* rect);
    HRESULT GetScissorRect(RECT* rect) const;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) const;

    // A plane (a, b, c, d) in world space: points with ax + by + cz + d < 0 are cut away
    // while its bit of D3DRS_CLIPPLANEENABLE is set.
    HRESULT SetClipPlane(DWORD index, const float* plane);
    HRESULT GetClipPlane(DWORD index, float* plane) const;

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration);
    // The draws read vertices by the declaration or the format set last.
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    HRESULT SetFVF(DWORD fvf);
    HRESULT GetFVF(DWORD* fvf) const;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer);
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, UINT minIndex,
                                 UINT vertexCount, UINT startIndex, UINT primitiveCount);

    // Draws from the caller's memory; both leave no vertex (and index) buffer set.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride);
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride);

    // The recording mode (D3D9Recorder): from StartRecording on, every call to the device is
    // written as a line; StopRecording ends it and hands the lines over.
    void StartRecording() { m_recorder.Start(); }
    std::vector<std::string> StopRecording() { return m_recorder.Stop(); }

    // Shaders from assembled tokens (D3D9ShaderAssembler), read up to their end token;
    // D3DERR_NOTAVAILABLE for a version above the profile's, D3DERR_INVALIDCALL for tokens
    // OpenGL's programs cannot run. A vertex shader replaces the transforms and the vertex
    // stages, a pixel shader the texture stages; constants c# are set by the calls below.
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader);
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader);
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);
    // The shaders set last (null when none); no reference is taken.
    IDirect3DVertexShader9* GetVertexShader() const { return m_vertexShader; }
    IDirect3DPixelShader9* GetPixelShader() const { return m_pixelShader; }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count);
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count);

    // The objects made by this device and not yet released.
    std::size_t GetLiveObjectCount() const { return m_live.size(); }

    // For the objects of the device.
    void MakeCurrent();
    const D3D9GL& GetGL() const { return m_gl; }
    void Forget(D3D9Resource* resource);
    void ReadTarget(IDirect3DSurface9& target, std::uint8_t* rows);
    void WriteTarget(IDirect3DSurface9& target, const std::uint8_t* rows);
    // A texture changed its OpenGL objects: the stages are set again before the next draw.
    void TexturesChanged() { m_stagesDirty = true; }

private:
    IDirect3DDevice9(GLContext& context, const D3DPRESENT_PARAMETERS& params, DWORD behaviour);
    ~IDirect3DDevice9();
    bool Initialise();
    // Checks the presentation parameters (filling in the default back buffer format).
    bool CheckParameters(D3DPRESENT_PARAMETERS& params) const;
    // Makes the back buffer and the automatic depth surface and sets every state to its
    // default.
    bool MakeSwapChain();
    void SetDefaultStates();
    // The samples OpenGL gives for a multisample type (0: none); refusals log and answer
    // D3DERR_NOTAVAILABLE for what the profile or OpenGL lacks.
    UINT Samples(D3DMULTISAMPLE_TYPE type) const;
    // A render target or depth-stencil surface (by usage) of the device; null when OpenGL
    // has no memory for it.
    IDirect3DSurface9* NewSurface(UINT width, UINT height, D3DFORMAT format, UINT samples,
                                  bool lockable, DWORD usage);
    HRESULT CheckSurface(const char* operation, DWORD usage, D3DFORMAT format,
                         D3DMULTISAMPLE_TYPE multisample) const;
    // Whether OpenGL can draw into the target with the depth surface (checked once after
    // either changes).
    bool FramebufferComplete();
    void ApplyRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void ApplyStencil();
    void ApplyDepthBias();
    void ApplyTransforms();
    void ApplyStages();
    void ApplyStage(DWORD stage);
    // The texture matrix of a stage as OpenGL applies it to the coordinates it reads.
    void LoadTextureMatrix(DWORD stage);
    // Enables the shaders set (or fixed function) with their constants for a draw.
    void ApplyShaders();
    // The shared part of the shader creations: the tokens up to their end, the version check
    // and the program; D3D_OK with both filled.
    HRESULT MakeShader(const char* operation, const DWORD* function, bool vertex,
                       std::vector<DWORD>& tokens, GLuint& program,
                       std::vector<D3D9ShaderInput>& inputs);
    // The checks every draw makes; the OpenGL mode and the vertex count on success.
    HRESULT PrepareDraw(const char* operation, D3DPRIMITIVETYPE type, UINT primitiveCount,
                        UINT stride, bool fromStream, GLenum& mode, UINT& vertexCount);
    // Where each stream's vertices start for a draw.
    struct Source {
        GLuint Buffer = 0;
        std::int64_t First = 0;
        UINT Stride = 0;
    };
    void BindVertices(const Source* sources);
    // The stream sources of a draw that starts at vertex `base`; false (the draw refused)
    // when a stream the layout reads has no buffer or a locked one, a stride below its
    // vertices, or vertices `base` to `base + largest` reach past it.
    HRESULT StreamSources(const char* operation, std::int64_t base, std::uint64_t largest,
                          Source* sources) const;
    // The checks and the making every texture creation shares.
    template <class Texture, class Make>
    HRESULT MakeTexture(const char* operation, D3DRESOURCETYPE type, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, UINT width, UINT height, UINT depth, UINT faces,
                        HANDLE* shared, Texture** texture, Make make);
    // Fills a buffer object the device keeps for data handed to the draws (made on first
    // use) and leaves it bound to the target.
    GLuint Scratch(GLuint& name, GLenum target, std::uint64_t bytes, const void* data);
    bool Owns(const D3D9Resource* resource) const;
    // A buffer object of the size; 0 when OpenGL has no memory for it.
    GLuint MakeBuffer(UINT length, DWORD usage);

    GLContext& m_context;
    mutable D3D9Recorder m_recorder;
    const D3D9CapsProfile* m_profile;
    D3DPRESENT_PARAMETERS m_params;
    DWORD m_behaviour;
    D3D9GL m_gl;
    UINT m_references = 1;
    std::set<D3D9Resource*> m_live;
    GLuint m_framebuffer = 0;      // the one draws go to
    GLuint m_readFramebuffer = 0;  // read-back and the source of copies
    GLuint m_copyFramebuffer = 0;  // the target of copies
    UINT m_maxSamples = 0;
    bool m_framebufferChecked = false;
    GLuint m_scratchVertices = 0;
    GLuint m_scratchIndices = 0;
    IDirect3DSurface9* m_backBuffer = nullptr;
    IDirect3DSurface9* m_autoDepth = nullptr;
    IDirect3DSurface9* m_target = nullptr;        // render target 0
    IDirect3DSurface9* m_depthStencil = nullptr;  // the depth-stencil surface set
    bool m_inScene = false;
    bool m_lost = false;
    GLuint m_resolved = 0;  // the single-sample copy of a multisampled back buffer
    D3DVIEWPORT9 m_viewport = {};
    RECT m_scissor = {};
    DWORD m_renderStates[D3DRS_QUANTITY] = {};
    D3DMATRIX m_world, m_view, m_projection;
    bool m_transformsDirty = true;
    UINT m_clipPlaneCount = 0;
    float m_clipPlanes[D3D9_CLIP_PLANES][4] = {};
    DWORD m_fvf = 0;
    IDirect3DVertexDeclaration9* m_declaration = nullptr;
    D3D9VertexLayout m_layout;
    struct Stream {
        IDirect3DVertexBuffer9* Buffer = nullptr;
        UINT Offset = 0;
        UINT Stride = 0;
    };
    Stream m_streams[D3D9_STREAMS];
    IDirect3DIndexBuffer9* m_indices = nullptr;

    // Texturing: the stages in use, the samplers and the transforms of their coordinates.
    UINT m_units = 1;  // texture units OpenGL has, at most D3D9_STAGES
    float m_maxAnisotropy = 1;
    GLuint m_white = 0;  // what a stage without a texture reads
    IDirect3DBaseTexture9* m_textures[D3D9_STAGES] = {};
    DWORD m_samplerStates[D3D9_STAGES][D3DSAMP_QUANTITY] = {};
    DWORD m_stageStates[D3D9_STAGES][D3DTSS_QUANTITY] = {};
    D3DMATRIX m_textureMatrices[D3D9_STAGES];
    bool m_stagesDirty = true;
    IDirect3DVertexShader9* m_vertexShader = nullptr;
    IDirect3DPixelShader9* m_pixelShader = nullptr;
    float m_vertexConstants[256][4] = {};
    float m_pixelConstants[32][4] = {};
    bool m_vertexConstantsDirty = true, m_pixelConstantsDirty = true;
    bool m_shadersDirty = true;
    DWORD m_activeStages = 0;  // stages before the first disabled one
    DWORD m_clientArrays = 0;  // the vertex arrays switched on (see BindVertices)
    DWORD m_knownArrays = 0;   // the arrays whose state is known
};

}  // namespace QOR::D3D9
