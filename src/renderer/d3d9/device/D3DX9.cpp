/*
 * Wraps device and assembler calls in argument checks, request fitting and format conversion.
 * Texture creation reads the device's caps, adjusts each side and hands the request on to the
 * device. Surface loading decodes each source pixel to four floats and encodes it in the target's
 * format, working on a locked surface or on a copy of a render target that is written back at the
 * end. Functions with output pointers clear them before checking anything else, so a refused call
 * leaves null there.
 */
#include "renderer/d3d9/device/D3DX9.h"

#include "renderer/d3d9/device/D3D9CapsProfile.h"
#include "renderer/d3d9/device/D3D9Format.h"
#include "renderer/d3d9/device/D3D9ShaderAssembler.h"
#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "renderer/d3d9/device/IDirect3DSurface9.h"
#include "system/System.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace QOR::D3D9 {

namespace {

// Gives refusals one log format and one result, so a caller can write `return Refuse(...)` in a
// single step.
HRESULT Refuse(const char* operation, const char* reason) {
    System::LogFunction("D3DX: %s refused: %s\n", operation, reason);
    return D3DERR_INVALIDCALL;
}

// A side fitted to the device: 0 becomes 256, a power of two when needed, at most `largest`.
UINT Fit(UINT side, bool powerOfTwo, DWORD largest) {
    // Rounding comes before the cut: with powers of two, 300 becomes 512, and a largest side of
    // 256 then brings it to 256. A `largest` of 0 means no limit.
    if (side == 0) side = 256;
    if (powerOfTwo) {
        // The second condition stops at the top bit; doubling once more would wrap to 0, and the
        // loop would never end for sides above 0x80000000.
        UINT power = 1;
        while (power < side && power < 0x80000000u) power *= 2;
        side = power;
    }
    return largest > 0 ? std::min<UINT>(side, largest) : side;
}

bool Inside(const RECT& rect, UINT width, UINT height) {
    // Empty and inverted rectangles fail too, so a caller may divide by the rectangle's width and
    // height afterwards.
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           rect.right <= std::int32_t(width) && rect.bottom <= std::int32_t(height);
}

}  // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture) {
    if (texture != nullptr) *texture = nullptr;
    D3DCAPS9 caps = {};
    // The order of the tests matters: the caps are asked for only once the device is known not to
    // be null.
    if (device == nullptr || texture == nullptr || FAILED(device->GetDeviceCaps(&caps)))
        return Refuse("D3DXCreateTexture", "null device or texture");
    const bool powerOfTwo = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    return device->CreateTexture(Fit(width, powerOfTwo, caps.MaxTextureWidth),
                                 Fit(height, powerOfTwo, caps.MaxTextureHeight),
                                 mipLevels == D3DX_DEFAULT ? 0 : mipLevels, usage, format, pool,
                                 texture, nullptr);
}

// Follows the same steps as D3DXCreateTexture, with the depth fitted like the other two sides.
HRESULT D3DXCreateVolumeTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT depth,
                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DVolumeTexture9** texture) {
    if (texture != nullptr) *texture = nullptr;
    D3DCAPS9 caps = {};
    if (device == nullptr || texture == nullptr || FAILED(device->GetDeviceCaps(&caps)))
        return Refuse("D3DXCreateVolumeTexture", "null device or texture");
    const bool powerOfTwo = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    const DWORD largest = caps.MaxTextureWidth;
    return device->CreateVolumeTexture(
        Fit(width, powerOfTwo, largest), Fit(height, powerOfTwo, largest),
        Fit(depth, powerOfTwo, largest), mipLevels == D3DX_DEFAULT ? 0 : mipLevels, usage, format,
        pool, texture, nullptr);
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* target, const void* /*targetPalette*/,
                                  const RECT* targetRect, const void* source,
                                  D3DFORMAT sourceFormat, UINT sourcePitch,
                                  const void* /*sourcePalette*/, const RECT* sourceRect,
                                  DWORD /*filter*/, D3DCOLOR colorKey) {
    const char* operation = "D3DXLoadSurfaceFromMemory";
    // The source rectangle is required because bare memory has no size to fall back on, whereas a
    // null target rectangle takes the surface's own size.
    if (target == nullptr || source == nullptr || sourceRect == nullptr)
        return Refuse(operation, "null surface, pixels or source rectangle");
    const D3D9Format* from = D3D9Format::Of(sourceFormat);
    const D3D9Format* to = D3D9Format::Of(target->GetFormat());
    if (from == nullptr || to == nullptr) return Refuse(operation, "unknown format");
    const RECT& in = *sourceRect;
    if (in.left < 0 || in.top < 0 || in.left >= in.right || in.top >= in.bottom)
        return Refuse(operation, "empty source rectangle");
    // The product is taken in 64 bits, as a wide rectangle could wrap a 32-bit one and pass the
    // test. It counts from column 0 to `right`, since `source` points at the origin of the image
    // and not at the rectangle's corner.
    if (std::uint64_t(sourcePitch) < std::uint64_t(in.right) * from->Bytes)
        return Refuse(operation, "pitch shorter than a row of the source rectangle");
    const UINT width = target->GetWidth(), height = target->GetHeight();
    const RECT out =
        targetRect != nullptr ? *targetRect : RECT{0, 0, std::int32_t(width), std::int32_t(height)};
    if (!Inside(out, width, height)) return Refuse(operation, "target rectangle outside");
    IDirect3DDevice9* device = target->GetOwner();
    if (device == nullptr) return Refuse(operation, "the surface's device is gone");

    // The target's pixels: through a lock, or read from and written back to a render target.
    std::vector<std::uint8_t> copy;
    std::uint8_t* pixels = nullptr;
    std::size_t pitch = 0;
    D3DLOCKED_RECT locked = {};
    const bool drawnInto = target->IsRenderTarget();
    if (drawnInto) {
        if (target->GetSamples() > 0) return Refuse(operation, "multisampled target");
        pitch = std::size_t(width) * to->Bytes;
        copy.resize(pitch * height);
        // The whole target is read first because the whole of it is written back below; pixels
        // outside the target rectangle would otherwise be lost.
        device->ReadTarget(*target, copy.data());
        pixels = copy.data();
    } else {
        // The lock covers the full surface, so offsets are counted from its top left corner just
        // as for the copy. Nothing returns between here and the unlock.
        if (FAILED(target->LockRect(&locked, nullptr, 0)))
            return Refuse(operation, "the target does not lock");
        pixels = static_cast<std::uint8_t*>(locked.pBits);
        pitch = std::size_t(locked.Pitch);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    const D3D9Format& argb = *D3D9Format::Of(D3DFMT_A8R8G8B8);
    const std::int64_t inWidth = in.right - in.left, inHeight = in.bottom - in.top;
    const std::int64_t outWidth = out.right - out.left, outHeight = out.bottom - out.top;
    for (std::int64_t y = 0; y < outHeight; ++y) {
        // Takes the source row under the centre of the target row, in integers. From 4 rows to 2,
        // y = 0 gives 1 * 4 / 4 = 1 and y = 1 gives 3 * 4 / 4 = 3. As 2y + 1 stays below 2 *
        // outHeight, the result never reaches `in.bottom`.
        const std::int64_t sy = in.top + (2 * y + 1) * inHeight / (2 * outHeight);
        for (std::int64_t x = 0; x < outWidth; ++x) {
            const std::int64_t sx = in.left + (2 * x + 1) * inWidth / (2 * outWidth);
            float rgba[4];
            from->Decode(bytes + std::size_t(sy) * sourcePitch + std::size_t(sx) * from->Bytes,
                         rgba);
            // The pixel is brought to A8R8G8B8 before comparing, so one key works for any source
            // format. The match is exact, alpha included; a key of 0 turns the test off.
            if (colorKey != 0) {
                D3DCOLOR color = 0;
                argb.Encode(rgba, reinterpret_cast<std::uint8_t*>(&color));
                if (color == colorKey) std::fill(rgba, rgba + 4, 0.0f);
            }
            to->Encode(rgba, pixels + std::size_t(out.top + y) * pitch +
                                 std::size_t(out.left + x) * to->Bytes);
        }
    }
    // Must mirror the branch that obtained the pixels: the copy goes back to the render target, a
    // locked surface is unlocked.
    if (drawnInto)
        device->WriteTarget(*target, pixels);
    else
        target->UnlockRect();
    return D3D_OK;
}

HRESULT D3DXAssembleShader(const char* text, UINT length, const void* defines, void* include,
                           DWORD /*flags*/, ID3DXBuffer** shader, ID3DXBuffer** errors) {
    if (shader != nullptr) *shader = nullptr;
    if (errors != nullptr) *errors = nullptr;
    if (shader == nullptr || defines != nullptr || include != nullptr)
        return Refuse("D3DXAssembleShader", "no output, or macros or includes given");
    std::vector<DWORD> tokens;
    std::string messages;
    const bool assembled = D3D9ShaderAssembler::Assemble(text, length, tokens, messages);
    // Messages are handed out before the result is checked, so failed text still explains itself.
    // The extra byte copied is the terminating zero of c_str().
    if (errors != nullptr && !messages.empty())
        *errors = new ID3DXBuffer(
            std::vector<std::uint8_t>(messages.c_str(), messages.c_str() + messages.size() + 1));
    if (!assembled) return D3DERR_INVALIDCALL;
    // The buffer holds bytes, so its size is four times the token count: 10 tokens make 40 bytes.
    std::vector<std::uint8_t> bytes(tokens.size() * sizeof(DWORD));
    std::memcpy(bytes.data(), tokens.data(), bytes.size());
    *shader = new ID3DXBuffer(std::move(bytes));
    return D3D_OK;
}

const char* D3DXGetVertexShaderProfile(IDirect3DDevice9* device) {
    D3DCAPS9 caps = {};
    if (device == nullptr || FAILED(device->GetDeviceCaps(&caps))) return nullptr;
    // From version 2.0 on, the capability profile may name a wider shader profile; null there
    // means plain vs_2_0. The strings are not allocated here, so callers must not free them.
    if (caps.VertexShaderVersion >= D3DVS_VERSION(2, 0)) {
        const char* wider = device->GetProfile().VertexProfile;
        return wider != nullptr ? wider : "vs_2_0";
    }
    return caps.VertexShaderVersion >= D3DVS_VERSION(1, 1) ? "vs_1_1" : nullptr;
}

const char* D3DXGetPixelShaderProfile(IDirect3DDevice9* device) {
    D3DCAPS9 caps = {};
    if (device == nullptr || FAILED(device->GetDeviceCaps(&caps))) return nullptr;
    // Unlike the vertex case there is no 1.x answer: a device below 2.0 gets null, which callers
    // must expect.
    if (caps.PixelShaderVersion < D3DPS_VERSION(2, 0)) return nullptr;
    const char* wider = device->GetProfile().PixelProfile;
    return wider != nullptr ? wider : "ps_2_0";
}

}  // namespace QOR::D3D9
