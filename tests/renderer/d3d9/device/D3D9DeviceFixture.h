// The fixture of the device tests: a device on Mesa's surfaceless EGL context, with helpers
// that fill vertex buffers, draw and read pixels back through GetRenderTargetData.
#pragma once

#include "renderer/d3d9/device/IDirect3D9.h"
#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "renderer/d3d9/device/IDirect3DIndexBuffer9.h"
#include "renderer/d3d9/device/IDirect3DSurface9.h"
#include "renderer/d3d9/device/IDirect3DVertexBuffer9.h"
#include "renderer/d3d9/device/IDirect3DVertexDeclaration9.h"
#include "renderer/gl/GLContext.h"
#include "support/LogCapture.h"
#include "support/MesaContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace QOR::D3D9 {

// The test process's EGL context as the context devices run on.
class MesaGLContext : public GLContext {
public:
    // Reports success whenever the process-wide Mesa context exists. SetUp skips the test when it
    // does not, so devices made by this fixture see true here.
    bool MakeCurrent() override { return ::QOR::Test::MesaContext::Get() != nullptr; }
    bool IsCurrent() const override { return eglGetCurrentContext() != EGL_NO_CONTEXT; }
    // Does nothing, so the process's one context stays current when a device lets go of it.
    void ReleaseCurrent() override {}
    // The lambda captures nothing and only casts the function pointer from eglGetProcAddress to
    // the void pointer a loader returns.
    ProcLoader GetLoader() const override {
        return [](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); };
    }
    // The test process's one context is never remade.
    std::unique_ptr<GLContext> MakeSharing(GLContext&) override { return nullptr; }
};

// The member order must match VERTEX_FVF: 12 bytes of position, then the 4-byte packed diffuse
// colour. Bind passes sizeof(Vertex), 16, as the stride, so a new member here needs a matching
// flag there.
struct Vertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
// Width and height of both the back buffer and the read-back surface. GetRenderTargetData needs
// the two to agree in size and format, so they share this constant.
constexpr UINT SIZE = 8;
// Packed as 0xAARRGGBB. Pixel drops the top byte, so compare its result with the low 24 bits of
// these.
constexpr D3DCOLOR RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, BLACK = 0xFF000000;

class D3D9DeviceTest : public ::testing::Test {
protected:
    // GTEST_SKIP and the ASSERT macros return from this function only. A derived SetUp that calls
    // it must check for a skip or a null device before going on.
    void SetUp() override {
        if (::QOR::Test::MesaContext::Get() == nullptr) GTEST_SKIP() << "no EGL context";
        // Set before any device is made, since this is the context devices run on.
        IDirect3D9::SetContext(&m_context);
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        m_device = MakeDevice(0);
        ASSERT_NE(m_device, nullptr);
        ASSERT_EQ(m_device->CreateOffscreenPlainSurface(SIZE, SIZE, D3DFMT_X8R8G8B8,
                                                        D3DPOOL_SYSTEMMEM, &m_readBack, nullptr),
                  D3D_OK);
    }
    // Also runs after a skip or a failed assertion in SetUp, so each pointer is tested before its
    // release. The device goes before the IDirect3D9 that made it, and the context is unset last.
    void TearDown() override {
        // The buffers and the read-back surface must go before the live-object count is checked,
        // or they would be counted as leaks.
        for (auto* buffer : m_buffers) buffer->Release();
        if (m_readBack) m_readBack->Release();
        if (m_device) {
            EXPECT_EQ(m_device->GetLiveObjectCount(), 2u);  // its back buffer and depth surface
            m_device->Release();
        }
        if (m_d3d) m_d3d->Release();
        IDirect3D9::SetContext(nullptr);
    }

    // Returns null on failure, and otherwise a device whose one reference belongs to the caller.
    // It does not touch m_device, so a test can hold further devices beside the fixture's own.
    IDirect3DDevice9* MakeDevice(DWORD flags) {
        D3DPRESENT_PARAMETERS params;
        params.BackBufferWidth = SIZE;
        params.BackBufferHeight = SIZE;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.EnableAutoDepthStencil = 1;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        params.Flags = flags;
        IDirect3DDevice9* device = nullptr;
        const HRESULT result = m_d3d->CreateDevice(
            0, D3DDEVTYPE_HAL, nullptr,
            D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &params, &device);
        return result == D3D_OK ? device : nullptr;
    }

    // The colour at a pixel counted from the top-left corner, read back as 0xRRGGBB.
    D3DCOLOR Pixel(UINT x, UINT y) {
        // GetRenderTarget adds a reference, which is released as soon as the copy is made.
        IDirect3DSurface9* target = nullptr;
        EXPECT_EQ(m_device->GetRenderTarget(0, &target), D3D_OK);
        EXPECT_EQ(m_device->GetRenderTargetData(target, m_readBack), D3D_OK);
        target->Release();
        D3DLOCKED_RECT locked;
        EXPECT_EQ(m_readBack->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        D3DCOLOR color = 0;
        // Rows are Pitch bytes apart, which may be more than the 32 bytes that 8 pixels take. With
        // a pitch of 32, pixel (4, 4) starts at 4 * 32 + 4 * 4 = 144.
        std::memcpy(&color, static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        m_readBack->UnlockRect();
        // The top byte of an X8R8G8B8 pixel has no defined meaning, so it is masked off.
        return color & 0xFFFFFF;
    }

    // The fixture keeps the only reference in m_buffers and releases it in TearDown, so tests must
    // not release the returned buffer.
    IDirect3DVertexBuffer9* Vertices(const std::vector<Vertex>& vertices, DWORD usage = 0) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        const UINT bytes = UINT(vertices.size() * sizeof(Vertex));
        EXPECT_EQ(m_device->CreateVertexBuffer(bytes, usage, VERTEX_FVF, D3DPOOL_MANAGED, &buffer,
                                               nullptr),
                  D3D_OK);
        void* data = nullptr;
        // An offset and size of 0 lock the whole buffer.
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        m_buffers.push_back(buffer);
        return buffer;
    }

    void Bind(IDirect3DVertexBuffer9* buffer) {
        ASSERT_EQ(m_device->SetStreamSource(0, buffer, 0, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(m_device->SetFVF(VERTEX_FVF), D3D_OK);
    }

    // Hands back the draw's result instead of checking it, so a test can expect a failure. The
    // scene is ended either way.
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT start, UINT count) {
        m_device->BeginScene();
        const HRESULT result = m_device->DrawPrimitive(type, start, count);
        m_device->EndScene();
        return result;
    }

    // Depth goes to 1.0, the far end, so geometry nearer than that passes a less-or-equal test.
    // The stencil flag is not given, so stencil values stay.
    void ClearAll(D3DCOLOR color) {
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0),
                  D3D_OK);
    }

    // Two triangles covering x and y in [x1, x2] x [y1, y2] (clip space, y up) at depth z,
    // wound clockwise on screen.
    static std::vector<Vertex> Quad(float x1, float y1, float x2, float y2, float z,
                                    D3DCOLOR color) {
        // The corners run top left, top right, bottom left, then top right, bottom right, bottom
        // left. Both triangles turn the same way, so one cull mode keeps or drops the whole quad.
        return {{x1, y2, z, color}, {x2, y2, z, color}, {x1, y1, z, color},
                {x2, y2, z, color}, {x2, y1, z, color}, {x1, y1, z, color}};
    }

    // Only its address is given to IDirect3D9::SetContext, so it has to outlive the devices.
    // TearDown unsets it before the fixture is destroyed.
    MesaGLContext m_context;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DSurface9* m_readBack = nullptr;
    std::vector<IDirect3DVertexBuffer9*> m_buffers;
};

}  // namespace QOR::D3D9
