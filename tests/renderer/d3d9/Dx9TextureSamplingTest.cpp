// Dx9TextureSampling: the sampler states a texture is enabled with, by filter, anisotropy,
// wrap and texture type, on devices with and without anisotropy and border addressing.
#include <gtest/gtest.h>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "object/ObjectPointer.h"
#include "renderer/d3d9/Dx9TextureSampling.h"
#include "support/Dx9TestSupport.h"

namespace QOR {
namespace {

namespace R = D3D9;
using Profile = Dx9TextureSampling::Profile;
using Test::Contains;
using Test::CountCalls;
using Test::EnsureDx9EngineStarted;

// Builds a 4 × 4 texture with its sampling settings. The image has no pixels, since the sampler
// states are worked out from settings, type and image format.
ObjectPointer<Texture> MakeTexture(int32_t type, int32_t filter, int32_t anisotropic, int32_t wrap,
                                   int32_t imageFormat = Image::IT_RGBA8888) {
    ObjectPointer<Texture> texture =
        new Texture("sampled", new Image(imageFormat, 4, 4, nullptr, "sampled", false), type);
    texture->SetFilterType(filter);
    texture->SetAnisotropicLevel(anisotropic);
    // All three axes get the same wrap, so U and V agree in each table row and a 3D texture has
    // its W axis set too.
    for (int axis = 0; axis < 3; ++axis) texture->SetWrapType(axis, wrap);
    return texture;
}

// Each row gives a texture's settings and a device profile, and the states Dx9TextureSampling must
// derive from the two when it is constructed.
TEST(Dx9TextureSamplingTest, StatesFollowTheTextureAndTheDevice) {
    EnsureDx9EngineStarted();
    // The default profile stands for a device without anisotropy or border addressing: its rows
    // expect an anisotropy of 1, and a 2D border falls back to clamping.
    const Profile plain;
    // The first value turns anisotropy on, the second is the device's limit and the last is border
    // addressing for 2D textures.
    const Profile anisotropic8{true, 8.0f, true, true};
    struct Case {
        const char* Name;
        int32_t Type, Filter, Anisotropic, Wrap;
        Profile Device;
        Dx9::DWORD MaxAnisotropy, Mag, Min, Mip, U, V;
        // Placed last with a default so that rows can leave it out; only the depth row sets it.
        int32_t ImageFormat = Image::IT_RGBA8888;
    };
    // The X16 row asks for 16 on a device that takes 8, so min(16, 8) = 8 is expected and both the
    // magnifying and minifying filters turn anisotropic. The depth row makes the same request on
    // the same device and must stay at 1 with linear filters.
    const Case cases[] = {
        {"nearest repeats", Texture::TEXTURE_2D, Texture::NEAREST, Texture::OFF, Texture::REPEAT,
         plain, 1, R::D3DTEXF_POINT, R::D3DTEXF_POINT, R::D3DTEXF_NONE, R::D3DTADDRESS_WRAP,
         R::D3DTADDRESS_WRAP},
        {"trilinear mirrors", Texture::TEXTURE_2D, Texture::LINEAR_LINEAR, Texture::OFF,
         Texture::MIRRORED_REPEAT, plain, 1, R::D3DTEXF_LINEAR, R::D3DTEXF_LINEAR,
         R::D3DTEXF_LINEAR, R::D3DTADDRESS_MIRROR, R::D3DTADDRESS_MIRROR},
        {"X16 limited to the device's 8", Texture::TEXTURE_2D, Texture::LINEAR_NEAREST,
         Texture::X16, Texture::CLAMP, anisotropic8, 8, R::D3DTEXF_ANISOTROPIC,
         R::D3DTEXF_ANISOTROPIC, R::D3DTEXF_LINEAR, R::D3DTADDRESS_CLAMP, R::D3DTADDRESS_CLAMP},
        {"anisotropy without the renderer's", Texture::TEXTURE_2D, Texture::LINEAR, Texture::X4,
         Texture::CLAMP_EDGE, plain, 1, R::D3DTEXF_LINEAR, R::D3DTEXF_LINEAR, R::D3DTEXF_NONE,
         R::D3DTADDRESS_CLAMP, R::D3DTADDRESS_CLAMP},
        {"depth images are never anisotropic", Texture::TEXTURE_2D, Texture::LINEAR, Texture::X16,
         Texture::CLAMP, anisotropic8, 1, R::D3DTEXF_LINEAR, R::D3DTEXF_LINEAR, R::D3DTEXF_NONE,
         R::D3DTADDRESS_CLAMP, R::D3DTADDRESS_CLAMP, Image::IT_DEPTH24},
        {"2D border clamps without border addressing", Texture::TEXTURE_2D, Texture::LINEAR,
         Texture::OFF, Texture::CLAMP_BORDER, plain, 1, R::D3DTEXF_LINEAR, R::D3DTEXF_LINEAR,
         R::D3DTEXF_NONE, R::D3DTADDRESS_CLAMP, R::D3DTADDRESS_CLAMP},
        {"2D border kept with border addressing",
         Texture::TEXTURE_2D,
         Texture::LINEAR,
         Texture::OFF,
         Texture::CLAMP_BORDER,
         {false, 1.0f, false, true},
         1,
         R::D3DTEXF_LINEAR,
         R::D3DTEXF_LINEAR,
         R::D3DTEXF_NONE,
         R::D3DTADDRESS_BORDER,
         R::D3DTADDRESS_BORDER},
        {"3D border kept", Texture::TEXTURE_3D, Texture::LINEAR, Texture::OFF,
         Texture::CLAMP_BORDER, plain, 1, R::D3DTEXF_LINEAR, R::D3DTEXF_LINEAR, R::D3DTEXF_NONE,
         R::D3DTADDRESS_BORDER, R::D3DTADDRESS_BORDER},
        {"rectangle: no mip filter, clamped", Texture::TEXTURE_RECT, Texture::LINEAR_LINEAR,
         Texture::OFF, Texture::REPEAT, plain, 1, R::D3DTEXF_LINEAR, R::D3DTEXF_LINEAR,
         R::D3DTEXF_NONE, R::D3DTADDRESS_CLAMP, R::D3DTADDRESS_CLAMP},
    };
    for (const Case& c : cases) {
        auto texture = MakeTexture(c.Type, c.Filter, c.Anisotropic, c.Wrap, c.ImageFormat);
        // Checked first, and fatal, because the rectangle and 3D expectations mean nothing if the
        // texture ended up with another type.
        ASSERT_EQ(texture->GetTextureType(), c.Type) << c.Name;
        const Dx9TextureSampling s(*texture, c.Device);
        EXPECT_EQ(s.MaxAnisotropy, c.MaxAnisotropy) << c.Name;
        EXPECT_EQ(s.MagFilter, c.Mag) << c.Name;
        EXPECT_EQ(s.MinFilter, c.Min) << c.Name;
        EXPECT_EQ(s.MipFilter, c.Mip) << c.Name;
        EXPECT_EQ(s.AddressU, c.U) << c.Name;
        EXPECT_EQ(s.AddressV, c.V) << c.Name;
        // Follows the wrap that was asked for, not the address mode that results: the 2D border
        // row on the plain device ends up with CLAMP and still has SetsBorder true.
        EXPECT_EQ(s.SetsBorder, c.Wrap == Texture::CLAMP_BORDER) << c.Name;
        // Only volume textures have a third coordinate, so the W address is left alone for 2D and
        // rectangle textures.
        EXPECT_EQ(s.SetsAddressW, c.Type == Texture::TEXTURE_3D) << c.Name;
    }

    auto bordered =
        MakeTexture(Texture::TEXTURE_2D, Texture::LINEAR, Texture::OFF, Texture::CLAMP_BORDER);
    bordered->SetBorderColor(ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
    // The colour is packed as 0xAARRGGBB, with fractions cut off: alpha 1 gives FF, red 1 gives
    // FF, green 0.5 × 255 = 127.5 gives 7F and blue 0 gives 00.
    EXPECT_EQ(Dx9TextureSampling(*bordered, plain).BorderColor, 0xFFFF7F00u);
}

// Gives these tests a suite name of their own; the window, its state cache and the recording
// device come from Dx9Fixture.
class Dx9TextureSamplingApplyTest : public Test::Dx9Fixture {};

TEST_F(Dx9TextureSamplingApplyTest, StatesReachTheUnitThroughTheCache) {
    // A 3D texture with a border reaches the most states: it sends ADDRESSW, and it keeps BORDER
    // even with the default profile used below.
    auto volume =
        MakeTexture(Texture::TEXTURE_3D, Texture::NEAREST, Texture::OFF, Texture::CLAMP_BORDER);
    volume->SetBorderColor(ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
    const Dx9TextureSampling sampling(*volume, Profile());
    sampling.Apply(*m_window->GetStateCache(), 1);
    // Take() also empties the record, which the last check relies on: it must see only the calls
    // of the second Apply.
    const std::vector<std::string> lines = m_device->Take();
    // The arguments are sampler unit, state and value: unit 1, D3DSAMP_ADDRESSW (3),
    // D3DTADDRESS_BORDER (4).
    EXPECT_TRUE(Contains(lines, "SetSamplerState(1,3,4)")) << "ADDRESSW: border";
    // State 4 is D3DSAMP_BORDERCOLOR. The record holds decimal numbers, so the colour is converted
    // and matched as 4294934272.
    EXPECT_TRUE(Contains(lines, "SetSamplerState(1,4," + std::to_string(0xFFFF7F00u) + ")"));
    EXPECT_TRUE(Contains(lines, "SetSamplerState(1,1,4)")) << "ADDRESSU: border";
    // The same states again change nothing on the device.
    sampling.Apply(*m_window->GetStateCache(), 1);
    // The state cache already holds these values for unit 1, so it must filter out each repeated
    // call.
    EXPECT_EQ(CountCalls(m_device->Take(), "SetSamplerState"), 0);
}

}  // namespace
}  // namespace QOR
