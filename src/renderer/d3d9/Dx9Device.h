// Dx9Device: the calls of the Direct3D object, the Direct3D device and the shader-profile
// helpers that the Direct3D 9 back end makes, gathered behind one interface. The back end
// reaches the device only through it: Dx9LayerDevice runs the calls on the device layer
// (renderer/d3d9/device), the tests' Dx9TraceDevice (tests/support) records them and answers
// from a substitutable capability profile (tests, benchmarks, profiles without a driver).
//
// Values not yet in the device layer's types (sampler and texture-stage states, stage
// operations and arguments, capability bits, a few render states) are declared here with
// their Direct3D 9 numbers, inside QOR::Dx9; the types the layer has are taken from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/d3d9/device/D3D9Types.h"

namespace QOR::Dx9 {

using D3D9::BOOL;
using D3D9::D3D_OK;
using D3D9::D3D_SDK_VERSION;
using D3D9::D3DCOLOR;
using D3D9::D3DERR_DEVICELOST;
using D3D9::D3DERR_DEVICENOTRESET;
using D3D9::D3DERR_INVALIDCALL;
using D3D9::D3DERR_NOTAVAILABLE;
using D3D9::D3DFORMAT;
using D3D9::D3DLOCKED_BOX;
using D3D9::D3DLOCKED_RECT;
using D3D9::D3DMATRIX;
using D3D9::D3DPOOL;
using D3D9::D3DPRESENT_PARAMETERS;
using D3D9::D3DRECT;
using D3D9::D3DRENDERSTATETYPE;
using D3D9::D3DRESOURCETYPE;
using D3D9::D3DTRANSFORMSTATETYPE;
using D3D9::D3DVIEWPORT9;
using D3D9::DWORD;
using D3D9::FAILED;
using D3D9::HRESULT;
using D3D9::HWND;
using D3D9::RECT;
using D3D9::SUCCEEDED;
using D3D9::UINT;

constexpr DWORD RS_CLIPPING = 136;

// Sampler states (1 to 13).
constexpr DWORD SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_ADDRESSW = 3, SAMP_BORDERCOLOR = 4,
                SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7, SAMP_MIPMAPLODBIAS = 8,
                SAMP_MAXMIPLEVEL = 9, SAMP_MAXANISOTROPY = 10, SAMP_SRGBTEXTURE = 11,
                SAMP_ELEMENTINDEX = 12, SAMP_DMAPOFFSET = 13;
constexpr int SAMPLER_STATES = 13;

// Texture-stage states (numbers 1 to 32, some without a state).
constexpr DWORD TSS_COLOROP = 1, TSS_COLORARG1 = 2, TSS_COLORARG2 = 3, TSS_ALPHAOP = 4,
                TSS_ALPHAARG1 = 5, TSS_ALPHAARG2 = 6, TSS_BUMPENVMAT00 = 7, TSS_BUMPENVMAT01 = 8,
                TSS_BUMPENVMAT10 = 9, TSS_BUMPENVMAT11 = 10, TSS_TEXCOORDINDEX = 11,
                TSS_BUMPENVLSCALE = 22, TSS_BUMPENVLOFFSET = 23, TSS_TEXTURETRANSFORMFLAGS = 24,
                TSS_COLORARG0 = 26, TSS_ALPHAARG0 = 27, TSS_RESULTARG = 28, TSS_CONSTANT = 32;
constexpr int STAGE_STATES = 32;

// Stage operations, arguments and texture-coordinate transform flags.
constexpr DWORD TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_SELECTARG2 = 3, TOP_MODULATE = 4,
                TOP_ADD = 7, TOP_BLENDFACTORALPHA = 14;
constexpr DWORD TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3;
constexpr DWORD TTFF_DISABLE = 0, TTFF_COUNT2 = 2, TTFF_COUNT3 = 3;
constexpr DWORD TADDRESS_WRAP = 1;
constexpr DWORD TEXF_NONE = 0, TEXF_POINT = 1;
// The four-character format "NULL": a colour target that takes no memory, where accepted.
constexpr D3DFORMAT FMT_NULL = D3DFORMAT(0x4C4C554Eu);

// Capability bits read by capability detection.
constexpr DWORD CAPS2_CANMANAGERESOURCE = 0x10000000, CAPS2_DYNAMICTEXTURES = 0x20000000,
                CAPS2_CANAUTOGENMIPMAP = 0x40000000;
constexpr DWORD CAPS3_COPY_TO_VIDMEM = 0x100, CAPS3_COPY_TO_SYSTEMMEM = 0x200;
constexpr DWORD PTEXTURECAPS_POW2 = 0x2, PTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
                PTEXTURECAPS_PROJECTED = 0x400, PTEXTURECAPS_CUBEMAP = 0x800,
                PTEXTURECAPS_MIPMAP = 0x4000, PTEXTURECAPS_MIPCUBEMAP = 0x10000;
constexpr DWORD PTADDRESSCAPS_BORDER = 0x8, PTADDRESSCAPS_INDEPENDENTUV = 0x10;
constexpr DWORD LINECAPS_ZTEST = 0x2, LINECAPS_BLEND = 0x4, LINECAPS_ANTIALIAS = 0x20;
constexpr DWORD PTFILTERCAPS_MAGFANISOTROPIC = 0x04000000;
constexpr DWORD PRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x02000000, PRASTERCAPS_DEPTHBIAS = 0x04000000;
constexpr DWORD VS_1_1 = 0xFFFE0101, VS_2_0 = 0xFFFE0200, PS_2_0 = 0xFFFF0200;

// The capabilities of the adapter and of its device.
struct Caps {
    DWORD DevCaps = 0;
    DWORD Caps2 = 0;
    DWORD Caps3 = 0;
    DWORD TextureCaps = 0;
    DWORD TextureAddressCaps = 0;
    DWORD TextureFilterCaps = 0;
    DWORD LineCaps = 0;
    DWORD RasterCaps = 0;
    DWORD StencilCaps = 0;
    DWORD MaxTextureWidth = 0;
    DWORD MaxTextureHeight = 0;
    DWORD MaxAnisotropy = 0;
    DWORD MaxActiveLights = 0;
    DWORD MaxUserClipPlanes = 0;
    DWORD MaxSimultaneousTextures = 0;
    DWORD MaxTextureBlendStages = 0;
    DWORD MaxPrimitiveCount = 0;
    DWORD MaxVertexIndex = 0;
    DWORD VertexShaderVersion = 0;
    DWORD PixelShaderVersion = 0;
};

struct AdapterIdentifier {
    std::string Driver;
    std::string Description;
    std::int64_t DriverVersion = 0;
    DWORD VendorId = 0;
};

// A surface handed out by a device; released through the device that made it.
using Surface = void*;

class Dx9Device {
public:
    virtual ~Dx9Device() = default;

#define QOR_DX9_CALL(result, name, parameters) virtual result name parameters = 0;
#include "renderer/d3d9/Dx9DeviceCalls.inc"
};

// D3DCOLOR of four channels: each × 255 clamped to 0..255 (alpha << 24 | red << 16 |
// green << 8 | blue).
D3DCOLOR ToD3DColor(float red, float green, float blue, float alpha);
// One channel × 255 clamped to 0..255.
DWORD ToColorByte(float channel);

}  // namespace QOR::Dx9
