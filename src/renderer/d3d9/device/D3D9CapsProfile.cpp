/*
 * Answers what a device may do from a table of named profiles. Select points g_current at one
 * entry by way of Find, and Current hands that entry out. CheckFormat then judges a format by the
 * lists of the profile it is called on, with D3D9Format supplying the channel size for filter
 * queries. The selection is shared by the whole program.
 */
#include "renderer/d3d9/device/D3D9CapsProfile.h"

#include "renderer/d3d9/device/D3D9Format.h"

#include <algorithm>
#include <cstring>

namespace QOR::D3D9 {

namespace {

constexpr DWORD STENCIL = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                          D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR | D3DSTENCILCAPS_INVERT;
constexpr DWORD ADDRESSING = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                             D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
                             D3DPTADDRESSCAPS_INDEPENDENTUV;
constexpr DWORD RASTER =
    D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS | D3DPRASTERCAPS_SCISSORTEST;
constexpr DWORD LINES = D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ANTIALIAS;
// D3DPTEXTURECAPS_POW2 is left out because it states a restriction, not an ability; the profile
// limited to powers of two adds it itself.
constexpr DWORD TEXTURES = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP |
                           D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP |
                           D3DPTEXTURECAPS_PROJECTED;

// The capabilities of a table profile: the common ones, then what differs.
D3DCAPS9 TableCaps(DWORD vertexShader, DWORD pixelShader, DWORD stages, DWORD textureCaps,
                   DWORD anisotropy) {
    // Zeroing first means that a capability not set below reads as absent.
    D3DCAPS9 caps = {};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
    caps.Caps3 = D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.RasterCaps = RASTER;
    caps.LineCaps = LINES;
    caps.TextureCaps = textureCaps;
    // The anisotropic filter bit follows the limit, so a profile with anisotropy 1 does not offer
    // a filter it cannot use.
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR |
                             (anisotropy > 1 ? D3DPTFILTERCAPS_MINFANISOTROPIC : 0);
    caps.TextureAddressCaps = ADDRESSING;
    caps.StencilCaps = STENCIL;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 2048;
    caps.MaxAnisotropy = anisotropy;
    caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = stages;
    caps.MaxUserClipPlanes = 6;
    caps.MaxPointSize = 64;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFF;
    caps.MaxStreams = D3D9_STREAMS;
    caps.VertexShaderVersion = vertexShader;
    // A shader version of 0 stands for no vertex shaders, and the constant count must then be 0
    // too.
    caps.MaxVertexShaderConst = vertexShader != 0 ? 256 : 0;
    caps.PixelShaderVersion = pixelShader;
    return caps;
}

// These two lists must stay above PROFILES: objects in one source file are initialized in order of
// definition, and the table copies them.
const std::vector<D3DFORMAT> ALL_FORMATS = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8B8G8R8,      D3DFMT_R8G8B8,       D3DFMT_A8,
    D3DFMT_L8,       D3DFMT_R32F,     D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F};
const std::vector<D3DFORMAT> RENDERABLE = {D3DFMT_A8R8G8B8,      D3DFMT_X8R8G8B8,
                                           D3DFMT_A8B8G8R8,      D3DFMT_R32F,
                                           D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F};

// The initializers follow the field order of D3D9CapsProfile. The first entry is the default, so
// it must stay first; its Caps are empty because FromDriver is set.
const D3D9CapsProfile PROFILES[] = {
    // The shader versions are those of the assembler when OpenGL runs ARB programs.
    {"driver", true, {}, ALL_FORMATS, RENDERABLE, true, 16, "vs_2_x", "ps_2_x"},
    // An early device: two stages, no shaders, no floating-point formats, powers of two.
    {"fixed-function",
     false,
     TableCaps(0, 0, 2, TEXTURES | D3DPTEXTURECAPS_POW2, 1),
     {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8, D3DFMT_L8},
     {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8},
     false,
     0,
     nullptr,
     nullptr},
    // Shader model 2: float textures drawn into but not filtered, four samples.
    {"shader-model-2", false, TableCaps(D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 8, TEXTURES, 8),
     ALL_FORMATS, RENDERABLE, false, 4, nullptr, nullptr},
    // Shader model 2 with the extended profiles.
    {"shader-model-2x", false, TableCaps(D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 8, TEXTURES, 16),
     ALL_FORMATS, RENDERABLE, true, 8, "vs_2_x", "ps_2_x"},
};

// Never null: it starts at the first entry and Select assigns it only after a successful Find.
const D3D9CapsProfile* g_current = &PROFILES[0];

bool Has(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

}  // namespace

// Depth usage is tested first, so a request with both the depth and the render target bits is
// judged as depth. Volume textures pass only without either bit.
HRESULT D3D9CapsProfile::CheckFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) const {
    const bool depthFormat =
        format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D24S8;
    bool accepted = false;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)
        accepted = depthFormat && type == D3DRTYPE_SURFACE;  // no depth textures
    else if ((usage & D3DUSAGE_RENDERTARGET) != 0)
        accepted =
            Has(RenderTargets, format) &&
            (type == D3DRTYPE_SURFACE || type == D3DRTYPE_TEXTURE || type == D3DRTYPE_CUBETEXTURE);
    else
        accepted =
            Has(Textures, format) && (type == D3DRTYPE_TEXTURE || type == D3DRTYPE_CUBETEXTURE ||
                                      type == D3DRTYPE_VOLUMETEXTURE || type == D3DRTYPE_SURFACE);
    // The filter query narrows an answer already accepted. In "shader-model-2",
    // D3DFMT_A16B16G16R16F has 2-byte channels and FilterFloats is false, so the query fails,
    // while D3DFMT_A8R8G8B8 passes with 1-byte channels. Depth formats have no description and
    // fail as well.
    if (accepted && (usage & D3DUSAGE_QUERY_FILTER) != 0) {
        const D3D9Format* description = D3D9Format::Of(format);
        accepted = description != nullptr && (description->ChannelBytes == 1 || FilterFloats);
    }
    return accepted ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Names must match exactly, including case. The result points into the static table, so the caller
// must not free it.
const D3D9CapsProfile* D3D9CapsProfile::Find(const char* name) {
    if (name == nullptr) return nullptr;
    for (const D3D9CapsProfile& profile : PROFILES)
        if (std::strcmp(profile.Name, name) == 0) return &profile;
    return nullptr;
}

// A reference taken earlier keeps naming its old profile after a later Select.
const D3D9CapsProfile& D3D9CapsProfile::Current() { return *g_current; }

bool D3D9CapsProfile::Select(const char* name) {
    const D3D9CapsProfile* profile = Find(name);
    if (profile == nullptr) return false;
    g_current = profile;
    return true;
}

}  // namespace QOR::D3D9
