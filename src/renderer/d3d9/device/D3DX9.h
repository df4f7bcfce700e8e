// D3DX9: the helpers of the utility library the back end calls: texture creation that fits
// the request to the device, surface loads with format conversion, and the shader profiles.
#pragma once

#include "renderer/d3d9/device/D3D9Types.h"
#include "renderer/d3d9/device/ID3DXBuffer.h"

namespace QOR::D3D9 {

class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DTexture9;
class IDirect3DVolumeTexture9;

// Filters of surface loads (the source is sampled at pixel centres whichever is given).
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFF;

// A texture of at least 1 x 1 (0 sizes become 256), sizes rounded up to powers of two when
// the device needs them and cut to its largest; `mipLevels` 0 or D3DX_DEFAULT: the full chain.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);
HRESULT D3DXCreateVolumeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT depth,
                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DVolumeTexture9** texture);

// Copies a rectangle of pixels of one format (rows `sourcePitch` bytes apart) into a rectangle
// of a surface (null rectangles: all of it), converting the format and sampling the nearest
// source pixel for each target one. Source pixels equal to a non-zero colour key (as
// A8R8G8B8) become transparent black. Render targets are written even when not lockable
// (multisampled ones excepted). Palettes are not used. D3DERR_INVALIDCALL for null surfaces
// or pixels, unknown formats, rectangles outside, or a pitch shorter than a row.
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* target, const void* targetPalette,
                                  const RECT* targetRect, const void* source,
                                  D3DFORMAT sourceFormat, UINT sourcePitch,
                                  const void* sourcePalette, const RECT* sourceRect, DWORD filter,
                                  D3DCOLOR colorKey);

// Assembles shader text of `length` bytes (D3D9ShaderAssembler) into a buffer of tokens;
// messages (errors, and warnings on success) come as zero-terminated text in `errors` when
// there are any. Macro definitions and include handlers are not taken: D3DERR_INVALIDCALL.
// Malformed text answers D3DERR_INVALIDCALL with its messages.
HRESULT D3DXAssembleShader(const char* text, UINT length, const void* defines, void* include,
                           DWORD flags, ID3DXBuffer** shader, ID3DXBuffer** errors);

// The best shader profile of the device ("vs_1_1", "vs_2_0", "vs_2_x"; "ps_2_0", "ps_2_x");
// null when it runs no shaders of the kind.
const char* D3DXGetVertexShaderProfile(IDirect3DDevice9* device);
const char* D3DXGetPixelShaderProfile(IDirect3DDevice9* device);

}  // namespace QOR::D3D9
