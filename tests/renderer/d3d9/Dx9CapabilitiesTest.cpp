// Capability detection of the Direct3D 9 back end over substituted adapter profiles.
#include <gtest/gtest.h>

#include <functional>

#include "shading/RenderingCaps.h"
#include "support/Dx9TestSupport.h"

namespace QOR {
namespace {

using namespace Dx9;
namespace R = D3D9;

// The owner's profile after detection on a device that the change made.
struct Detected {
    // Declared ahead of Owner, so it exists when the constructor body changes it, and it is
    // destroyed after the renderer that uses it.
    std::shared_ptr<Dx9TraceDevice> Device = std::make_shared<Dx9TraceDevice>();
    std::unique_ptr<Dx9Renderer> Owner;

    explicit Detected(const std::function<void(Dx9TraceDevice&)>& change) {
        Test::EnsureDx9EngineStarted();
        // The change has to come before the renderer is built: the tests read the detected values
        // straight after construction, so a later change would not show in them.
        change(*Device);
        RendererConfig config{2, 2, 0, 1, 0, 640, 480, nullptr, RA_D3D};
        Owner = std::make_unique<Dx9Renderer>(nullptr, config, Device);
    }
    // Takes one of the CT_ constants. A value that detection never filled reads as -1, which the
    // last test relies on.
    int operator[](int type) const { return Owner->GetCaps()->GetCapability(type); }
};

TEST(Dx9Capabilities, CapableAdapterFillsEveryValueAndTheTexts) {
    Detected caps([](Dx9TraceDevice& d) {
        d.Identifier.VendorId = 0x8086;
        d.Identifier.Description = "Some GPU";
        // Four 16-bit fields, highest first, give the text 6.16.11.6703. The two upper parts are
        // widened to 64 bits before the shift, since a 32-bit int cannot be shifted by 32 or 48.
        d.Identifier.DriverVersion =
            std::int64_t(6) << 48 | std::int64_t(16) << 32 | 11 << 16 | 6703;
    });
    ASSERT_TRUE(caps.Owner->IsDeviceCreated());
    const RenderingCaps& profile = *caps.Owner->GetCaps();
    EXPECT_EQ(profile.GetVersionText(), "6.16.11.6703");
    EXPECT_EQ(profile.GetVendorText(), "intel corporation");
    // The description set above was "Some GPU", so the text is expected in lower case.
    EXPECT_EQ(profile.GetRendererText(), "some gpu");
    EXPECT_EQ(caps.Owner->GetVendor(), RV_INTEL);
    EXPECT_EQ(caps[CT_VERTEXSHADING], 1);
    EXPECT_EQ(caps[CT_PP_VSEXTENDED], 1);
    EXPECT_EQ(caps[CT_PIXELSHADING], 1);
    EXPECT_EQ(caps[CT_MULTISAMPLE_MAX], 8);
    EXPECT_EQ(caps[CT_TEXDEPTH], 1);
    EXPECT_EQ(caps[CT_OFFSCREEN], 1);
    EXPECT_EQ(caps[CT_TEXFLOAT], 1);
    EXPECT_EQ(caps[CT_PP_ALPHATEST], 1);
    EXPECT_EQ(caps[CT_OFFSCREENMS], 0);
    EXPECT_EQ(caps[CT_PP_IMAGES], 16);
    // This capability holds the adapter's flag bit itself and not 1, so callers should test it for
    // being non-zero.
    EXPECT_EQ(caps[CT_CUBEMAPS], int(PTEXTURECAPS_CUBEMAP));
    EXPECT_EQ(caps[CT_TEXNPOT], 1);
    EXPECT_EQ(caps[CT_MAXVERTEXINDEX], 0xFFFFFF);
    EXPECT_EQ(caps.Owner->GetMaxStencilIndices(), 8);
    EXPECT_FALSE(caps.Owner->IsVertexShader11Only());
}

TEST(Dx9Capabilities, SubstitutedProfilesGiveTheirValues) {
    Detected vs11([](Dx9TraceDevice& d) {
        d.AdapterCaps.VertexShaderVersion = VS_1_1;
        d.AdapterCaps.PixelShaderVersion = PS_2_0;
    });
    EXPECT_EQ(vs11[CT_VERTEXSHADING], 1);
    // The pixel shader version is 2.0 here, yet pixel shading is expected to be off, while vertex
    // shader 1.1 alone still counts as vertex shading.
    EXPECT_EQ(vs11[CT_PIXELSHADING], 0);
    EXPECT_EQ(vs11[CT_PP_VSEXTENDED], 0);
    EXPECT_EQ(vs11[CT_PP_PSEXTENDED], 0);
    EXPECT_TRUE(vs11.Owner->IsVertexShader11Only());

    Detected samples([](Dx9TraceDevice& d) { d.Samples = {2, 4}; });
    EXPECT_EQ(samples[CT_MULTISAMPLE_2X], 1);
    EXPECT_EQ(samples[CT_MULTISAMPLE_4X], 1);
    EXPECT_EQ(samples[CT_MULTISAMPLE_6X], 0);
    // The maximum is the largest accepted count: 2 and 4 are accepted, so 4, against 8 for the
    // adapter of the first test.
    EXPECT_EQ(samples[CT_MULTISAMPLE_MAX], 4);

    Detected nvidia([](Dx9TraceDevice& d) { d.Identifier.VendorId = 0x10DE; });
    EXPECT_EQ(nvidia.Owner->GetVendor(), RV_NVIDIA);
    EXPECT_EQ(nvidia.Owner->GetCaps()->GetVendorText(), "nvidia corporation");
    // Only the vendor id differs from the device's defaults, so the vendor decides this value and
    // not the accepted formats.
    EXPECT_EQ(nvidia[CT_TEXDEPTH], 0) << "never depth textures on this vendor";
    EXPECT_EQ(nvidia[CT_OFFSCREEN], 1) << "R32F targets still allow off-screen drawing";

    Detected primitives([](Dx9TraceDevice& d) {
        d.AdapterCaps.MaxPrimitiveCount = 0xFFFF;
        d.AdapterCaps.MaxVertexIndex = 0xFFFFFF;
    });
    EXPECT_EQ(primitives[CT_MAXPRIMITIVECOUNT], 0xFFFF);
    // A primitive limit of 0xFFFF pulls the index limit down to 0xFFFE (65534), although the
    // adapter reports 0xFFFFFF. The first test sees 0xFFFFFF come through whole.
    EXPECT_EQ(primitives[CT_MAXVERTEXINDEX], 0xFFFE);

    Detected unknown([](Dx9TraceDevice& d) { d.Identifier.VendorId = 0x1234; });
    EXPECT_EQ(unknown.Owner->GetCaps()->GetVendorText(), "unknown");
}

TEST(Dx9Capabilities, RenderTargetTestsFollowTheAcceptedFormats) {
    // Only plain textures: no render targets, so no off-screen drawing or float targets.
    Detected none([](Dx9TraceDevice& d) {
        d.AcceptAllFormats = false;
        // Each entry is usage, resource type and format. With AcceptAllFormats off, a combination
        // that is not listed is refused; usage 0 asks for a plain texture.
        d.Formats = {{0, R::D3DRTYPE_TEXTURE, R::D3DFMT_A8}};
        d.AdapterCaps.TextureCaps |= PTEXTURECAPS_POW2 | PTEXTURECAPS_NONPOW2CONDITIONAL;
    });
    EXPECT_EQ(none[CT_TEXALPHA], 1);
    EXPECT_EQ(none[CT_TEXLUMINANCE], 0);
    EXPECT_EQ(none[CT_OFFSCREEN], 0);
    EXPECT_EQ(none[CT_TEXFLOAT], 0);
    EXPECT_EQ(none[CT_TEXNPOT], 0);
    // With both power-of-two flags set, general support is 0 above and the conditional flag is
    // kept here as its own bit.
    EXPECT_EQ(none[CT_TEXRECT], int(PTEXTURECAPS_NONPOW2CONDITIONAL));

    // 16-bit depth textures and filtered R32F without 24-bit depth.
    Detected d16([](Dx9TraceDevice& d) {
        d.AcceptAllFormats = false;
        const DWORD target = R::D3DUSAGE_RENDERTARGET;
        d.Formats = {{target, R::D3DRTYPE_TEXTURE, R::D3DFMT_X8R8G8B8},
                     {R::D3DUSAGE_DEPTHSTENCIL, R::D3DRTYPE_TEXTURE, R::D3DFMT_D16},
                     {target, R::D3DRTYPE_CUBETEXTURE, R::D3DFMT_X8R8G8B8},
                     {target, R::D3DRTYPE_SURFACE, R::D3DFMT_X8R8G8B8},
                     {R::D3DUSAGE_DEPTHSTENCIL, R::D3DRTYPE_SURFACE, R::D3DFMT_D24S8}};
    });
    EXPECT_EQ(d16[CT_DEPTHBIAS], 1);
    // The value 2 stands for depth textures of 16 bits only, as D16 is the only depth texture
    // format listed; the first test expects 1.
    EXPECT_EQ(d16[CT_TEXDEPTH], 2);
    EXPECT_EQ(d16[CT_OFFSCREEN], 1);
    EXPECT_EQ(d16[CT_PP_ALPHATEST], 1);
    // The list holds no floating-point format, so no float target can be found.
    EXPECT_EQ(d16[CT_TEXFLOAT], 0);
}

TEST(Dx9Capabilities, FailingDeviceCapsLeavesTheProfileUnfilled) {
    Detected failing([](Dx9TraceDevice& d) { d.FailingCalls = {"GetDeviceCaps"}; });
    EXPECT_TRUE(failing.Owner->IsDeviceCreated());
    // The renderer still counts as created, but its profile keeps the unfilled value.
    EXPECT_EQ(failing[CT_VERTEXSHADING], -1);
    EXPECT_FALSE(failing.Owner->GetCaps()->IsLocked());
    // The profile is not locked, so detection may be tried again; the call still fails, and the
    // result is false.
    EXPECT_FALSE(failing.Owner->DetectCapabilities());
}

}  // namespace
}  // namespace QOR
