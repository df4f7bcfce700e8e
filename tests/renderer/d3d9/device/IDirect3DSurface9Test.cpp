// Render targets of the device: drawing into surfaces and textures of its own, depth surfaces,
// multisampled targets resolved by StretchRect, scaled copies, and the refusals of bad ones.
#include "D3D9DeviceFixture.h"

#include "renderer/d3d9/device/IDirect3DTexture9.h"

namespace QOR::D3D9 {
namespace {

// Extends the device fixture with a list of surfaces that live until the end of a test, so each
// test can create targets, set them on the device and leave their release to the teardown. The
// tests go through the device's public calls and judge the outcome by return codes and by pixels
// read after drawing or copying. Tests that swap render target 0 or the depth surface first fetch
// what was set, put it back later and drop the reference that the fetch added.
class D3D9TargetTest : public D3D9DeviceTest {
protected:
    void TearDown() override {
        // Releases come before the base teardown, so these surfaces don't outlive the fixture's
        // own cleanup.
        for (IDirect3DSurface9* surface : m_surfaces) surface->Release();
        D3D9DeviceTest::TearDown();
    }

    // The list holds the single reference that creation returned, so callers must not release the
    // result. A failed creation is recorded by EXPECT, which doesn't stop the test, and the caller
    // then gets null.
    IDirect3DSurface9* Target(D3DMULTISAMPLE_TYPE samples, UINT width = SIZE, UINT height = SIZE) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(m_device->CreateRenderTarget(width, height, D3DFMT_X8R8G8B8, samples, 0, 0,
                                               &surface, nullptr),
                  D3D_OK);
        if (surface != nullptr) m_surfaces.push_back(surface);
        return surface;
    }

    std::vector<IDirect3DSurface9*> m_surfaces;
};

TEST_F(D3D9TargetTest, DrawsIntoTargetsAndTexturesOfItsOwn) {
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &backBuffer), D3D_OK);
    IDirect3DSurface9* target = Target(D3DMULTISAMPLE_NONE, 4, 4);
    ASSERT_EQ(m_device->SetRenderTarget(0, target), D3D_OK);
    // The viewport became the whole of the smaller target; the larger depth surface stays.
    D3DVIEWPORT9 viewport = {};
    ASSERT_EQ(m_device->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 4u);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, GREEN, 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer), D3D_OK);
    ClearAll(BLACK);
    // A scaled copy of the small target into the top-left quarter... and half of it into the
    // bottom-right corner, stretched.
    const RECT quarter = {0, 0, 4, 4}, corner = {6, 6, 8, 8}, half = {0, 0, 2, 4};
    // No source rectangle means the whole 4x4 target. The destination is 4x4 as well, so this copy
    // is one to one, while the next takes a 2x4 strip into 2x2 pixels.
    ASSERT_EQ(m_device->StretchRect(target, nullptr, backBuffer, &quarter, D3DTEXF_NONE), D3D_OK);
    ASSERT_EQ(m_device->StretchRect(target, &half, backBuffer, &corner, D3DTEXF_LINEAR), D3D_OK);
    // Right and bottom edges of a RECT are exclusive: (3, 3) is the last pixel of the first copy
    // and (4, 4) the first one outside it, still black. The mask drops alpha from the expected
    // colour.
    EXPECT_EQ(Pixel(3, 3), GREEN & 0xFFFFFF);
    EXPECT_EQ(Pixel(4, 4), 0u);
    EXPECT_EQ(Pixel(7, 7), GREEN & 0xFFFFFF);

    // A render-target texture: drawn into through its level, then sampled.
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain: 4x4, 2x2 and 1x1, which are levels 0 to 2.
    ASSERT_EQ(m_device->CreateTexture(4, 4, 0, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                      D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(level->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, BLUE, 1.0f, 0), D3D_OK);
    // Must follow the clear, since the smaller levels are computed from what level 0 holds at this
    // moment. The back buffer is then set again so that the texture isn't target and source at
    // once.
    ASSERT_EQ(texture->GenerateMipSubLevels(), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer), D3D_OK);
    level->Release();
    ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
    // Mip filtering is off by default. With it on, a maximum level of 2 bars the 4x4 and 2x2
    // levels, so the draw can sample only the 1x1 one.
    ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 2), D3D_OK);
    // Passes on the first argument alone, by default the texture colour, so no vertex colour mixes
    // in.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    struct TexturedVertex {
        float x, y, z, u, v;
    };
    std::vector<TexturedVertex> quad;
    // Keeps just the positions and gives every vertex the same texture coordinate. The layout,
    // three floats and then two, has to match the vertex format set below.
    for (const Vertex& corner : Quad(-1, -1, 1, 1, 0.5f, 0))
        quad.push_back({corner.x, corner.y, corner.z, 0.5f, 0.5f});
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1), D3D_OK);
    ClearAll(BLACK);
    m_device->BeginScene();
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof quad[0]),
              D3D_OK);
    m_device->EndScene();
    EXPECT_EQ(Pixel(5, 2), BLUE & 0xFFFFFF);  // the last level, made from what was drawn
    ASSERT_EQ(m_device->SetTexture(0, nullptr), D3D_OK);
    texture->Release();

    // A target released while set: drawing goes back to the back buffer.
    IDirect3DSurface9* passing = nullptr;
    // Created directly rather than through Target(), whose list would keep a reference and stop
    // the release below from being the last one.
    ASSERT_EQ(m_device->CreateRenderTarget(SIZE, SIZE, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0,
                                           &passing, nullptr),
              D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, passing), D3D_OK);
    passing->Release();
    IDirect3DSurface9* current = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, backBuffer);
    current->Release();
    backBuffer->Release();
}

TEST_F(D3D9TargetTest, MultisampledTargetsResolveThroughStretchRect) {
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &backBuffer), D3D_OK);
    IDirect3DSurface9* multisampled = Target(D3DMULTISAMPLE_4_SAMPLES);
    ASSERT_NE(multisampled, nullptr);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilSurface(SIZE, SIZE, D3DFMT_D24S8,
                                                  D3DMULTISAMPLE_4_SAMPLES, 0, 0, &depth, nullptr),
              D3D_OK);
    m_surfaces.push_back(depth);
    // Kept so the original depth surface can be set again once the multisampled pair is done.
    IDirect3DSurface9* autoDepth = nullptr;
    ASSERT_EQ(m_device->GetDepthStencilSurface(&autoDepth), D3D_OK);
    // Samples that differ between target and depth: set, but nothing is drawn or cleared.
    ASSERT_EQ(m_device->SetRenderTarget(0, multisampled), D3D_OK);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, BLACK, 1.0f, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->SetDepthStencilSurface(depth), D3D_OK);
    ClearAll(BLACK);
    // A triangle over half the target: its diagonal edge has partly covered pixels.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(m_device->SetFVF(VERTEX_FVF), D3D_OK);
    // Covers the top-left half; the long edge runs from the top-right corner to the bottom-left
    // one.
    const Vertex triangle[3] = {{-1, 1, 0.5f, RED}, {1, 1, 0.5f, RED}, {-1, -1, 0.5f, RED}};
    m_device->BeginScene();
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);
    m_device->EndScene();
    EXPECT_EQ(m_device->GetRenderTargetData(multisampled, m_readBack), D3DERR_INVALIDCALL);
    // A resolve can't scale, so a smaller destination is refused, while the full-size copy further
    // down succeeds.
    const RECT small = {0, 0, 4, 4};
    EXPECT_EQ(m_device->StretchRect(multisampled, nullptr, backBuffer, &small, D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->SetRenderTarget(0, backBuffer), D3D_OK);
    ASSERT_EQ(m_device->SetDepthStencilSurface(autoDepth), D3D_OK);
    autoDepth->Release();
    ASSERT_EQ(m_device->StretchRect(multisampled, nullptr, backBuffer, nullptr, D3DTEXF_NONE),
              D3D_OK);
    EXPECT_EQ(Pixel(1, 1), RED & 0xFFFFFF);
    EXPECT_EQ(Pixel(6, 6), 0u);
    // Walks the pixels the long edge crosses. With four samples, a pixel covered by two of them
    // resolves to about half red, near 0x80. The bounds shut out both untouched and fully covered
    // pixels, and one pixel between them is enough.
    bool partial = false;
    for (UINT x = 0; x < SIZE; ++x) {
        const DWORD red = Pixel(x, SIZE - 1 - x) >> 16;
        partial = partial || (red > 0x10 && red < 0xF0);
    }
    EXPECT_TRUE(partial) << "no pixel on the edge is partly covered";
    backBuffer->Release();
}

TEST_F(D3D9TargetTest, BadTargetCallsAnswerFailureCodes) {
    ::QOR::Test::LogCapture log;
    IDirect3DSurface9* target = Target(D3DMULTISAMPLE_NONE);
    // Starts as a non-null marker, so the null check near the end proves that a failed creation
    // clears the output pointer.
    IDirect3DSurface9* out = reinterpret_cast<IDirect3DSurface9*>(1);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(m_device->GetDepthStencilSurface(&depth), D3D_OK);
    IDirect3DTexture9* volumeLike = nullptr;
    struct Case {
        const char* name;
        HRESULT result;
    };
    // The calls run in order while the array is built, and the loop only compares results. Each
    // must fail without disturbing the device for those after it.
    const Case cases[] = {
        {"null render target 0", m_device->SetRenderTarget(0, nullptr)},
        {"render target 1", m_device->SetRenderTarget(1, target)},
        {"system surface as target", m_device->SetRenderTarget(0, m_readBack)},
        {"depth surface as target", m_device->SetRenderTarget(0, depth)},
        {"colour surface as depth", m_device->SetDepthStencilSurface(target)},
        {"colour format as depth",
         m_device->CreateDepthStencilSurface(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &out,
                                             nullptr)},
        {"stretch into itself",
         m_device->StretchRect(target, nullptr, target, nullptr, D3DTEXF_NONE)},
        {"stretch from memory",
         m_device->StretchRect(m_readBack, nullptr, target, nullptr, D3DTEXF_NONE)},
        {"stretch from nothing",
         m_device->StretchRect(nullptr, nullptr, target, nullptr, D3DTEXF_NONE)},
        {"render-target texture in the managed pool",
         m_device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                 &volumeLike, nullptr)},
        {"luminance render-target texture",
         m_device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_L8, D3DPOOL_DEFAULT,
                                 &volumeLike, nullptr)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.name;
    // Beyond the largest sample count the enumeration defines, 16, and answered with a code of its
    // own rather than the invalid call expected above.
    EXPECT_EQ(m_device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_TYPE(64), 0, 0,
                                           &out, nullptr),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(volumeLike, nullptr);
    const RECT outside = {4, 4, 9, 8};
    EXPECT_EQ(m_device->StretchRect(target, &outside, target, nullptr, D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
    // Unlike render target 0, the depth surface may be null. The reference in depth keeps it alive
    // until it is set again.
    ASSERT_EQ(m_device->SetDepthStencilSurface(nullptr), D3D_OK);
    // Non-null beforehand, so the check shows that the failing getter writes null.
    IDirect3DSurface9* none = depth;
    EXPECT_EQ(m_device->GetDepthStencilSurface(&none), D3DERR_NOTFOUND);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->SetDepthStencilSurface(depth), D3D_OK);
    depth->Release();
}

}  // namespace
}  // namespace QOR::D3D9
