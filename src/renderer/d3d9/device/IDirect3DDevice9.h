// IDirect3DDevice9: the rendering device, running on an OpenGL context. It draws into a
// frame buffer object of its own whose rows are stored top row first, so viewport, clear
// rectangles, locks and read-back all count from the top-left corner as callers expect; the
// projection maps depth 0 to 1 onto OpenGL's range and puts pixel centres on integers.
// Bad calls answer D3DERR_INVALIDCALL with a log line; objects still alive when the device
// goes are reported in the log and detached, so their later calls fail instead of crashing.
#pragma once

#include "renderer/d3d9/device/D3D9GL.h"
#include "renderer/d3d9/device/D3D9Types.h"
#include "renderer/d3d9/device/IDirect3DVertexDeclaration9.h"

#include <cstddef>
#include <memory>
#include <set>

namespace QOR {
class GLContext;
}

namespace QOR::D3D9 {

class D3D9Resource;
class IDirect3DSurface9;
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

    HRESULT TestCooperativeLevel() const { return D3D_OK; }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) const;

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared);
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared);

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

    // The objects made by this device and not yet released.
    std::size_t GetLiveObjectCount() const { return m_live.size(); }

    // For the objects of the device.
    void MakeCurrent();
    const D3D9GL& GetGL() const { return m_gl; }
    void Forget(D3D9Resource* resource);
    void ReadTarget(IDirect3DSurface9& target, std::uint8_t* rows);
    void WriteTarget(IDirect3DSurface9& target, const std::uint8_t* rows);

private:
    IDirect3DDevice9(GLContext& context, const D3DPRESENT_PARAMETERS& params, DWORD behaviour);
    ~IDirect3DDevice9();
    bool Initialise();
    void ApplyRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void ApplyStencil();
    void ApplyDepthBias();
    void ApplyTransforms();
    // The checks every draw makes; the OpenGL mode and the vertex count on success.
    HRESULT PrepareDraw(const char* operation, D3DPRIMITIVETYPE type, UINT primitiveCount,
                        UINT stride, bool fromStream, GLenum& mode, UINT& vertexCount);
    void BindVertices(GLuint buffer, std::int64_t firstByte, UINT stride);
    // Fills a buffer object the device keeps for data handed to the draws (made on first
    // use) and leaves it bound to the target.
    GLuint Scratch(GLuint& name, GLenum target, std::uint64_t bytes, const void* data);
    bool Owns(const D3D9Resource* resource) const;
    // A buffer object of the size; 0 when OpenGL has no memory for it.
    GLuint MakeBuffer(UINT length, DWORD usage);

    GLContext& m_context;
    D3DPRESENT_PARAMETERS m_params;
    DWORD m_behaviour;
    D3D9GL m_gl;
    UINT m_references = 1;
    std::set<D3D9Resource*> m_live;
    GLuint m_framebuffer = 0;
    GLuint m_depth = 0;
    GLuint m_scratchVertices = 0;
    GLuint m_scratchIndices = 0;
    IDirect3DSurface9* m_backBuffer = nullptr;
    bool m_inScene = false;
    D3DVIEWPORT9 m_viewport = {};
    RECT m_scissor = {};
    DWORD m_renderStates[D3DRS_QUANTITY] = {};
    D3DMATRIX m_world, m_view, m_projection;
    bool m_transformsDirty = true;
    DWORD m_fvf = 0;
    IDirect3DVertexDeclaration9* m_declaration = nullptr;
    D3D9VertexLayout m_layout;
    IDirect3DVertexBuffer9* m_stream = nullptr;
    UINT m_streamOffset = 0;
    UINT m_streamStride = 0;
    IDirect3DIndexBuffer9* m_indices = nullptr;
};

}  // namespace QOR::D3D9
