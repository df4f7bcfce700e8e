// Dx9Renderer: capability detection from the adapter's identifier, the device's caps and the
// format and multisample checks.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "renderer/d3d9/Dx9Renderer.h"
#include "shading/RenderingCaps.h"
#include "system/LowerCase.h"

namespace QOR {

using namespace Dx9;
namespace R = D3D9;

namespace {

// Capabilities stored as a masked bit of a caps field (non-zero when supported).
struct MaskedCapability {
    int Type;
    // A pointer to a member of Caps, so that one loop can read a different field for each row.
    DWORD Caps::*Field;
    DWORD Mask;
};
constexpr MaskedCapability MASKED[] = {
    {CT_AUTOMIPMAPS, &Caps::Caps2, CAPS2_CANAUTOGENMIPMAP},
    {CT_MANAGERES, &Caps::Caps2, CAPS2_CANMANAGERESOURCE},
    {CT_DYNTEXTURES, &Caps::Caps2, CAPS2_DYNAMICTEXTURES},
    {CT_COPYTOVIDMEM, &Caps::Caps3, CAPS3_COPY_TO_VIDMEM},
    {CT_COPYTOSYSMEM, &Caps::Caps3, CAPS3_COPY_TO_SYSTEMMEM},
    {CT_CUBEMAPS, &Caps::TextureCaps, PTEXTURECAPS_CUBEMAP},
    {CT_CUBEMIPMAPS, &Caps::TextureCaps, PTEXTURECAPS_MIPCUBEMAP},
    {CT_MIPMAPS, &Caps::TextureCaps, PTEXTURECAPS_MIPMAP},
    {CT_PROJTEXTURES, &Caps::TextureCaps, PTEXTURECAPS_PROJECTED},
    {CT_WRAPUV, &Caps::TextureAddressCaps, PTADDRESSCAPS_INDEPENDENTUV},
    {CT_LINEAA, &Caps::LineCaps, LINECAPS_ANTIALIAS},
    {CT_LINEBLEND, &Caps::LineCaps, LINECAPS_BLEND},
    {CT_LINEZ, &Caps::LineCaps, LINECAPS_ZTEST},
    {CT_CLAMPBORDER, &Caps::TextureAddressCaps, PTADDRESSCAPS_BORDER},
    {CT_MAGANISO, &Caps::TextureFilterCaps, PTFILTERCAPS_MAGFANISOTROPIC}};

// Capabilities that take a caps field as it stands.
struct PlainCapability {
    int Type;
    DWORD Caps::*Field;
};
constexpr PlainCapability PLAIN[] = {{CT_TEXWIDTH, &Caps::MaxTextureWidth},
                                     {CT_TEXHEIGHT, &Caps::MaxTextureHeight},
                                     {CT_LIGHTS, &Caps::MaxActiveLights},
                                     {CT_CLIPPLANES, &Caps::MaxUserClipPlanes},
                                     {CT_ANISO, &Caps::MaxAnisotropy},
                                     {CT_FF_TEXTURES, &Caps::MaxSimultaneousTextures},
                                     {CT_PP_TEXCOORDS, &Caps::MaxTextureBlendStages},
                                     {CT_MAXPRIMITIVECOUNT, &Caps::MaxPrimitiveCount}};

}  // namespace

// Fills the capability profile in steps that build on each other: the base class first, then the
// vendor, which the depth texture test needs, then the caps, and at the end the format and
// multisample checks. It returns false without a device or when the caps can't be read.
bool Dx9Renderer::DetectCapabilities() {
    if (!Renderer::DetectCapabilities() || !m_device) return false;
    Dx9Device& device = *m_device;
    AdapterIdentifier identifier;
    m_lastResult = device.GetAdapterIdentifier(&identifier);
    // The driver version is four 16-bit parts in one 64-bit number, highest first. For example,
    // 0x0006000E000A1B2C splits into 0x0006000E and 0x000A1B2C and prints as 6.14.10.6956.
    const auto high = std::uint64_t(identifier.DriverVersion) >> 32;
    const auto low = std::uint64_t(identifier.DriverVersion) & 0xFFFFFFFFu;
    char version[64];
    std::snprintf(version, sizeof version, "%d.%d.%d.%d", int(high >> 16), int(high & 0xFFFF),
                  int(low >> 16), int(low & 0xFFFF));
    // The device owner itself has no video memory query; the profile gets 0 MiB then.
    const int videoMemory = 0;
    std::string vendor = "unknown";
    // An unlisted id keeps the text "unknown" and leaves m_vendor as it was.
    switch (identifier.VendorId) {
        case 0x1002:
            m_vendor = RV_ATI;
            vendor = "ATI Technologies Inc.";
            break;
        case 0x10DE:
            m_vendor = RV_NVIDIA;
            vendor = "NVIDIA Corporation";
            break;
        case 0x8086:
            m_vendor = RV_INTEL;
            vendor = "Intel Corporation";
            break;
        default:
            break;
    }
    Caps caps;
    m_lastResult = device.GetDeviceCaps(&caps);
    // Everything below reads the caps, so a failure ends the detection before this method sets any
    // capability.
    if (FAILED(m_lastResult)) return false;

    // Asks the device whether a format works for a usage and resource type; as an argument to set,
    // the answer becomes 1 or 0.
    auto accepted = [&device](DWORD usage, D3DRESOURCETYPE type, R::D3DFORMAT format) {
        return SUCCEEDED(device.CheckDeviceFormat(usage, type, format));
    };
    RenderingCaps& profile = *m_caps;
    auto set = [&profile](int type, int value) { profile.SetCapability(type, value); };

    // Means version 2.0 or higher at first; the else branch below lowers the bar to 1.1. A device
    // with vertex shaders 1.1 thus reports vertex shading, but no pixel shading whatever its pixel
    // version, because pixel2 is only worked out in the first branch.
    bool vertex2 = caps.VertexShaderVersion >= VS_2_0;
    m_vertexShader11Only = false;
    bool pixel2 = false, vertexExtended = false, pixelExtended = false;
    if (vertex2) {
        const char* vertexProfile = device.GetVertexShaderProfile();
        const char* pixelProfile = device.GetPixelShaderProfile();
        // Extended means a version above 2.0, or exactly 2.0 with a profile name other than the
        // plain one, such as vs_2_a. The name may be null, so it is tested before the comparison.
        vertexExtended = caps.VertexShaderVersion > VS_2_0 ||
                         (vertexProfile && std::strcmp(vertexProfile, "vs_2_0") != 0);
        pixel2 = caps.PixelShaderVersion >= PS_2_0;
        pixelExtended = pixel2 && (caps.PixelShaderVersion > PS_2_0 ||
                                   (pixelProfile && std::strcmp(pixelProfile, "ps_2_0") != 0));
    } else {
        vertex2 = caps.VertexShaderVersion >= VS_1_1;
        m_vertexShader11Only = vertex2;
    }

    for (const MaskedCapability& m : MASKED) set(m.Type, int(caps.*m.Field & m.Mask));
    set(CT_VERTEXSHADING, vertex2 ? 1 : 0);
    set(CT_PP_VSEXTENDED, vertexExtended ? 1 : 0);
    set(CT_PIXELSHADING, pixel2 ? 1 : 0);
    set(CT_PP_PSEXTENDED, pixelExtended ? 1 : 0);
    // This flag states a restriction, so its absence means that any size works. When it is set,
    // rectangle textures still count as supported if the conditional flag is there too.
    const bool powerOfTwoOnly = (caps.TextureCaps & PTEXTURECAPS_POW2) != 0;
    set(CT_TEXNPOT, powerOfTwoOnly ? 0 : 1);
    set(CT_TEXRECT, powerOfTwoOnly ? int(caps.TextureCaps & PTEXTURECAPS_NONPOW2CONDITIONAL) : 1);
    // The fields are unsigned and the profile takes int, so a field of 0xFFFFFFFF is stored as -1.
    for (const PlainCapability& p : PLAIN) set(p.Type, int(caps.*p.Field));
    set(CT_STENCIL,
        (caps.StencilCaps & (R::D3DSTENCILCAPS_KEEP | R::D3DSTENCILCAPS_ZERO)) != 0 ? 1 : 0);
    set(CT_PP_IMAGES, 16);
    set(CT_SEPSPEC, 1);
    set(CT_MAXVERTEXINDEX, caps.MaxPrimitiveCount == 0xFFFF ? 0xFFFE : int(caps.MaxVertexIndex));
    set(CT_TEXALPHA, accepted(0, R::D3DRTYPE_TEXTURE, R::D3DFMT_A8));
    set(CT_TEXLUMINANCE, accepted(0, R::D3DRTYPE_TEXTURE, R::D3DFMT_L8));

    // The order must match the loop, where entry i stands for 2 * (i + 1) samples: 2, 4, 6 and 8.
    static constexpr int SAMPLE_TYPES[] = {CT_MULTISAMPLE_2X, CT_MULTISAMPLE_4X, CT_MULTISAMPLE_6X,
                                           CT_MULTISAMPLE_8X};
    int largest = 0;
    for (int i = 0; i < 4; ++i) {
        const DWORD samples = DWORD(2 * (i + 1));
        // A sample count is of use only if the colour and the depth format both accept it.
        const bool ok =
            SUCCEEDED(device.CheckDeviceMultiSampleType(R::D3DFMT_X8R8G8B8, 1, samples)) &&
            SUCCEEDED(device.CheckDeviceMultiSampleType(R::D3DFMT_D24X8, 1, samples));
        set(SAMPLE_TYPES[i], ok ? 1 : 0);
        // The counts rise, so the last accepted one is the largest, even with gaps: 2 and 8 alone
        // give 8. It stays 0 if none is accepted.
        if (ok) largest = int(samples);
    }
    set(CT_MULTISAMPLE_MAX, largest);

    // Render-target tests.
    bool offscreen = false;
    const DWORD target = R::D3DUSAGE_RENDERTARGET;
    // Without this colour target the whole block is skipped: offscreen stays false, and depth
    // bias, depth texture and alpha test are not set here.
    if (accepted(target, R::D3DRTYPE_TEXTURE, R::D3DFMT_X8R8G8B8)) {
        const DWORD bias = PRASTERCAPS_DEPTHBIAS | PRASTERCAPS_SLOPESCALEDEPTHBIAS;
        // Both bias bits are required, hence the comparison with the full mask instead of a test
        // for non-zero.
        const bool depthBias = (caps.RasterCaps & bias) == bias;
        set(CT_DEPTHBIAS, depthBias ? 1 : 0);
        // Stays 0 without a usable depth texture, and becomes 1 for the D24X8 format or 2 for D16,
        // which is tried only when the first is refused.
        int textureDepth = 0;
        if (depthBias && m_vendor != RV_NVIDIA) {
            if (accepted(R::D3DUSAGE_DEPTHSTENCIL, R::D3DRTYPE_TEXTURE, R::D3DFMT_D24X8)) {
                textureDepth = 1;
            } else if (accepted(R::D3DUSAGE_DEPTHSTENCIL, R::D3DRTYPE_TEXTURE, R::D3DFMT_D16)) {
                textureDepth = 2;
            }
        }
        set(CT_TEXDEPTH, textureDepth);
        // Depth has to be readable from some texture: a depth texture, or else a floating-point
        // R32F colour target.
        if (textureDepth != 0 || accepted(target, R::D3DRTYPE_TEXTURE, R::D3DFMT_R32F)) {
            if (accepted(target, R::D3DRTYPE_CUBETEXTURE, R::D3DFMT_X8R8G8B8) &&
                accepted(target, R::D3DRTYPE_SURFACE, R::D3DFMT_X8R8G8B8) &&
                accepted(R::D3DUSAGE_DEPTHSTENCIL, R::D3DRTYPE_SURFACE, R::D3DFMT_D24S8)) {
                offscreen = true;
                set(CT_PP_ALPHATEST,
                    textureDepth != 0
                        ? 1
                        : accepted(R::D3DUSAGE_QUERY_FILTER, R::D3DRTYPE_TEXTURE, R::D3DFMT_R32F));
            }
        }
    }
    set(CT_OFFSCREEN, offscreen ? 1 : 0);
    set(CT_TEXFLOAT, offscreen && accepted(target, R::D3DRTYPE_TEXTURE, R::D3DFMT_A16B16G16R16F) &&
                         accepted(target, R::D3DRTYPE_CUBETEXTURE, R::D3DFMT_A16B16G16R16F));
    set(CT_OFFSCREENMS, 0);

    // Vendor and description are passed in lower case, while the driver name and version go in as
    // they are.
    profile.Fill(LowerCase(vendor), LowerCase(identifier.Description), videoMemory,
                 identifier.Driver, version);
    return true;
}

}  // namespace QOR
