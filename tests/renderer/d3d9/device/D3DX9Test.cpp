// The utility helpers on the device: fitted texture creation, surface loads with conversion
// into locked and drawn-into surfaces, and the shader profiles of each capability profile.
#include "D3D9DeviceFixture.h"

#include "renderer/d3d9/device/D3D9Format.h"
#include "renderer/d3d9/device/D3DX9.h"
#include "renderer/d3d9/device/IDirect3DTexture9.h"
#include "renderer/d3d9/device/IDirect3DVolumeTexture9.h"

#include <string>

namespace QOR::D3D9 {
namespace {

using D3DX9Test = D3D9DeviceTest;

// Fitting is checked on two devices: one that takes odd sizes as given, and one made under the
// fixed-function profile, whose limits force the sizes to change.
TEST_F(D3DX9Test, TexturesAreFittedToTheDevice) {
    IDirect3DTexture9* texture = nullptr;
    // The zero width comes back as 256, while the height of 3 stays. D3DX_DEFAULT asks for the
    // full mip chain, counted on the longer side: 256, 128 and so on down to 1 is nine levels.
    ASSERT_EQ(D3DXCreateTexture(m_device, 0, 3, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                &texture),
              D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 3u);  // this device takes any size
    EXPECT_EQ(texture->GetLevelCount(), 9u);
    texture->Release();

    // The profile is static state, read when a device is made. It goes back to "driver" before the
    // null check, so a failed creation cannot leave it switched; the small device still keeps the
    // limits it was made with.
    ASSERT_TRUE(IDirect3D9::SetCapsProfile("fixed-function"));
    IDirect3DDevice9* small = MakeDevice(0);
    IDirect3D9::SetCapsProfile("driver");
    ASSERT_NE(small, nullptr);
    // The width 3 rounds up to 4. The height 5000 would round up to 8192, so the cap of 2048
    // decides.
    ASSERT_EQ(D3DXCreateTexture(small, 3, 5000, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);      // a power of two
    EXPECT_EQ(desc.Height, 2048u);  // the largest the profile takes
    texture->Release();
    IDirect3DVolumeTexture9* volume = nullptr;
    // Depth is fitted like the other sides, 5 becoming 8. Level count 0 means the full chain, and
    // the deepest side sets it: 8, 4, 2, 1 is four levels.
    ASSERT_EQ(
        D3DXCreateVolumeTexture(small, 3, 2, 5, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume),
        D3D_OK);
    D3DVOLUME_DESC volumeDesc;
    ASSERT_EQ(volume->GetLevelDesc(0, &volumeDesc), D3D_OK);
    EXPECT_EQ(volumeDesc.Depth, 8u);
    EXPECT_EQ(volume->GetLevelCount(), 4u);
    volume->Release();
    // Sizes are fitted but the format is not replaced here: R32F is refused under this profile.
    EXPECT_EQ(D3DXCreateTexture(small, 4, 4, 1, 0, D3DFMT_R32F, D3DPOOL_MANAGED, &texture),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(D3DXCreateTexture(nullptr, 4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    small->Release();
}

TEST_F(D3DX9Test, SurfaceLoadsConvertScaleAndKeyOutAColour) {
    // Two by two pixels of R8G8B8 (blue, green, red bytes), rows padded to 8 bytes.
    const std::uint8_t pixels[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,   // red, green
                                     0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0};  // blue, black
    const RECT all = {0, 0, 2, 2};
    // Into the back buffer, which does not lock: stretched over all of it.
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, 0, &backBuffer), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(backBuffer, nullptr, nullptr, pixels, D3DFMT_R8G8B8, 8,
                                        nullptr, &all, D3DX_FILTER_NONE, 0),
              D3D_OK);
    // Two source pixels span eight target pixels, so each fills a 4 by 4 block. The probes at 1
    // and 6 lie inside the blocks, away from their edges. Pixel answers without alpha, hence the
    // masks.
    EXPECT_EQ(Pixel(1, 1), RED & 0xFFFFFF);
    EXPECT_EQ(Pixel(6, 1), GREEN & 0xFFFFFF);
    EXPECT_EQ(Pixel(1, 6), BLUE & 0xFFFFFF);
    EXPECT_EQ(Pixel(6, 6), 0u);

    // Into a half-float texture level, green keyed out.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A16B16G16R16F, D3DPOOL_MANAGED, &texture,
                                      nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    // The colour key is compared with alpha included. R8G8B8 has no alpha and reads as opaque, so
    // the key for green needs 0xFF on top; a matching pixel becomes transparent black.
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, pixels, D3DFMT_R8G8B8, 8, nullptr,
                                        &all, D3DX_FILTER_NONE, 0xFF00FF00),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(level->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const D3D9Format& half = *D3D9Format::Of(D3DFMT_A16B16G16R16F);
    float rgba[4];
    half.Decode(static_cast<std::uint8_t*>(locked.pBits), rgba);
    EXPECT_EQ(std::vector<float>(rgba, rgba + 4), (std::vector<float>{1, 0, 0, 1}));
    // A pixel of this format is four 16-bit halves, so the second one, the keyed green, starts at
    // byte 8.
    half.Decode(static_cast<std::uint8_t*>(locked.pBits) + 8, rgba);
    EXPECT_EQ(std::vector<float>(rgba, rgba + 4), (std::vector<float>{0, 0, 0, 0}));
    ASSERT_EQ(level->UnlockRect(), D3D_OK);

    ::QOR::Test::LogCapture log;
    const RECT outside = {0, 0, 3, 2};
    struct Case {
        const char* name;
        HRESULT result;
    };
    // The loads run while the array is initialised; the loop below only compares results. Each
    // entry spoils one argument. The short pitch is 5 because a row of two 3-byte pixels needs 6,
    // and the outside rectangle is 3 wide on a level 2 wide.
    const Case cases[] = {
        {"null target", D3DXLoadSurfaceFromMemory(nullptr, nullptr, nullptr, pixels, D3DFMT_R8G8B8,
                                                  8, nullptr, &all, 1, 0)},
        {"null pixels", D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, nullptr, D3DFMT_R8G8B8,
                                                  8, nullptr, &all, 1, 0)},
        {"short pitch", D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, pixels, D3DFMT_R8G8B8, 5,
                                                  nullptr, &all, 1, 0)},
        {"target rectangle outside",
         D3DXLoadSurfaceFromMemory(level, nullptr, &outside, pixels, D3DFMT_R8G8B8, 8, nullptr,
                                   &all, 1, 0)},
        {"unknown format", D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, pixels, D3DFMT_D16, 8,
                                                     nullptr, &all, 1, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.name;
    level->Release();
    texture->Release();
    backBuffer->Release();
}

TEST_F(D3DX9Test, ShaderProfilesFollowTheCapabilityProfile) {
    struct Case {
        const char* profile;
        const char* vertex;
        const char* pixel;
    };
    // A null name stands for a profile without shaders, and is also what the helpers answer then.
    for (const Case& c :
         {Case{"fixed-function", nullptr, nullptr}, Case{"shader-model-2", "vs_2_0", "ps_2_0"},
          Case{"shader-model-2x", "vs_2_x", "ps_2_x"}}) {
        ASSERT_TRUE(IDirect3D9::SetCapsProfile(c.profile));
        IDirect3DDevice9* device = MakeDevice(0);
        ASSERT_NE(device, nullptr);
        const char* vertex = D3DXGetVertexShaderProfile(device);
        const char* pixel = D3DXGetPixelShaderProfile(device);
        // Going through std::string compares the text rather than the pointers, and null is
        // replaced first because a string cannot be built from it.
        EXPECT_EQ(std::string(vertex != nullptr ? vertex : "none"),
                  std::string(c.vertex != nullptr ? c.vertex : "none"))
            << c.profile;
        EXPECT_EQ(std::string(pixel != nullptr ? pixel : "none"),
                  std::string(c.pixel != nullptr ? c.pixel : "none"))
            << c.profile;
        device->Release();
    }
    // The profile would otherwise carry over to devices made by later tests.
    IDirect3D9::SetCapsProfile("driver");
    EXPECT_EQ(D3DXGetVertexShaderProfile(nullptr), nullptr);
}

}  // namespace
}  // namespace QOR::D3D9
