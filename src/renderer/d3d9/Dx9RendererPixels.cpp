// Dx9Renderer: buffer clears, reading rendered pixels back into memory and resampling images.
#include <cstring>
#include <utility>
#include <vector>

#include "graphics/Image.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "system/System.h"

namespace QOR {

using namespace Dx9;
namespace R = D3D9;

namespace {

// Clears the colour, depth and stencil buffers, copies rendered pixels back into memory and
// resamples images. The clear methods funnel into ClearWhole or ClearRect, which differ in how
// they limit the cleared area. The pixel readers check their arguments and turn them into a device
// rectangle, and ReadTarget then takes that rectangle through temporary surfaces into a packed
// buffer. That buffer has its bottom row first and blue before red, so the readers that fill an
// Image swap the two channels afterwards. ScaleImage needs no device and works on image memory
// alone.
constexpr DWORD ALL_BUFFERS = R::D3DCLEAR_TARGET | R::D3DCLEAR_ZBUFFER | R::D3DCLEAR_STENCIL;

// ScaleImage counts four bytes per channel for every format listed here, the 16-bit ones included,
// and one byte per channel for the rest. A new float format has to be added here or its pixels
// would be resampled as bytes.
bool IsFloatFormat(int format) {
    switch (format) {
        case Image::IT_DEPTH16:
        case Image::IT_DEPTH24:
        case Image::IT_DEPTH32:
        case Image::IT_RGB32:
        case Image::IT_RGBA32:
        case Image::IT_RGB16:
        case Image::IT_RGBA16:
        case Image::IT_CUBE_RGB16:
        case Image::IT_CUBE_RGBA16:
        case Image::IT_CUBE_RGB32:
        case Image::IT_CUBE_RGBA32:
            return true;
        default:
            return false;
    }
}

// Copies rows of a locked surface into a packed buffer, turning it upside down.
void CopyRowsFlipped(const D3DLOCKED_RECT& locked, int width, int height, std::uint8_t* out) {
    const auto* bits = static_cast<const std::uint8_t*>(locked.pBits);
    const std::size_t rowBytes = std::size_t(width) * 4;
    // Rows are copied one by one because Pitch may be larger than the packed row. With a height of
    // 3, surface row 0 lands in output row 2 and row 2 in output row 0.
    for (int row = 0; row < height; ++row) {
        std::memcpy(out + std::size_t(height - 1 - row) * rowBytes,
                    bits + std::size_t(row) * std::size_t(locked.Pitch), rowBytes);
    }
}

// A8R8G8B8 pixels lie in memory as blue, green, red, alpha. Exchanging bytes 0 and 2 gives RGBA,
// while green and alpha stay in place.
void SwapRedAndBlue(std::uint8_t* pixels, int width, int height) {
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
        std::swap(pixels[i * 4], pixels[i * 4 + 2]);
    }
}

// A device step of a read-back: false (logged) when it failed.
bool Step(Dx9Renderer& renderer, HRESULT result, const char* call) {
    // The result is recorded on success too, so the renderer's last result is that of the latest
    // step.
    renderer.SetLastResult(result);
    if (SUCCEEDED(result)) return true;
    System::LogFunction("Dx9Renderer: read-back stopped: %s failed (0x%08X)\n", call,
                        unsigned(result));
    return false;
}

// Releases a surface handle when it goes out of scope.
struct SurfaceHolder {
    // The holder keeps only a reference, so the device must outlive it. The creating calls write
    // straight into Handle, and a handle still null at the end is skipped.
    Dx9Device& Device;
    Surface Handle = nullptr;
    ~SurfaceHolder() {
        if (Handle) Device.ReleaseSurface(Handle);
    }
    void Release() {
        // The handle is set to null as it is released, so the destructor does not release it a
        // second time.
        if (Handle) Device.ReleaseSurface(std::exchange(Handle, nullptr));
    }
};

}  // namespace

// ---- Clears ---------------------------------------------------------------------------

D3DCOLOR Dx9Renderer::ClearColor() const {
    const ColorRGBA& c = m_backgroundColor;
    return ToD3DColor(c.r, c.g, c.b, c.a);
}

void Dx9Renderer::ClearWhole(DWORD flags, D3DCOLOR color) {
    if (!m_stateCache) return;
    // A clear without rectangles covers the current viewport, so the viewport is first widened to
    // the whole target. While scissors are active the viewport stays as it is and the clear keeps
    // to it.
    if (m_scissors.empty()) {
        int width = 0, height = 0;
        GetTargetSize(width, height);
        m_stateCache->SetViewport(0, 0, DWORD(std::max(0, width)), DWORD(std::max(0, height)), 0.0f,
                                  1.0f);
    }
    if (flags & R::D3DCLEAR_STENCIL) m_stateCache->SetRenderState(R::D3DRS_STENCILMASK, ~0u);
    if (flags & R::D3DCLEAR_ZBUFFER) m_stateCache->SetRenderState(R::D3DRS_ZWRITEENABLE, 1);
    // Depth is cleared to 1.0, the far end of the range, and stencil to 0. The device ignores the
    // values of buffers that the flags leave out.
    m_lastResult = m_device->Clear(0, nullptr, flags, color, 1.0f, 0);
}

// Here y counts down from the top of the target, unlike in ReadPixels. The viewport is not
// touched, and the device clips the rectangle to it.
void Dx9Renderer::ClearRect(int x, int y, int width, int height, DWORD flags, D3DCOLOR color) {
    if (!m_stateCache) return;
    if (flags & R::D3DCLEAR_ZBUFFER) m_stateCache->SetRenderState(R::D3DRS_ZWRITEENABLE, 1);
    if (flags & R::D3DCLEAR_STENCIL) m_stateCache->SetRenderState(R::D3DRS_STENCILMASK, ~0u);
    // The device's rectangles end before x2 and y2: the whole width × height is cleared.
    const D3DRECT rect = {x, y, x + width, y + height};
    m_lastResult = m_device->Clear(1, &rect, flags, color, 1.0f, 0);
}

void Dx9Renderer::ClearBackBufferRect(int x, int y, int width, int height) {
    ClearRect(x, y, width, height, R::D3DCLEAR_TARGET, ClearColor());
}
void Dx9Renderer::ClearBackBuffer() { ClearWhole(R::D3DCLEAR_TARGET, ClearColor()); }
void Dx9Renderer::ClearZBufferRect(int x, int y, int width, int height) {
    // The colour argument is a mere placeholder, since the flags do not include the colour target.
    ClearRect(x, y, width, height, R::D3DCLEAR_ZBUFFER, 0);
}
void Dx9Renderer::ClearZBuffer() { ClearWhole(R::D3DCLEAR_ZBUFFER, 0); }
void Dx9Renderer::ClearStencilBufferRect(int x, int y, int width, int height) {
    ClearRect(x, y, width, height, R::D3DCLEAR_STENCIL, 0);
}
void Dx9Renderer::ClearStencilBuffer() { ClearWhole(R::D3DCLEAR_STENCIL, 0); }
void Dx9Renderer::ClearBuffersRect(int x, int y, int width, int height) {
    ClearRect(x, y, width, height, ALL_BUFFERS, ClearColor());
}
void Dx9Renderer::ClearBuffers() { ClearWhole(ALL_BUFFERS, ClearColor()); }

// ---- Read-back ---------------------------------------------------------------------------

bool Dx9Renderer::ReadTarget(const Dx9::RECT& source, std::uint8_t* pixels) {
    // The source rectangle is in device coordinates, with right and bottom exclusive, and pixels
    // must have room for width × height × 4 bytes. Nothing is written there until every device
    // step up to the lock has succeeded, so a failed read leaves the buffer as it was.
    const int width = source.right - source.left, height = source.bottom - source.top;
    const RECT whole = {0, 0, width, height};
    // The three holders release whatever was obtained so far on each early return. The steps below
    // are joined by || so that the first failure stops the rest.
    SurfaceHolder target{*m_device}, copy{*m_device}, memory{*m_device};
    // The rectangle is copied into a target of its own size (resolving a multisampled back
    // buffer), then into memory.
    if (!Step(*this, m_device->GetRenderTarget(0, &target.Handle), "GetRenderTarget") ||
        !Step(*this,
              m_device->CreateRenderTarget(UINT(width), UINT(height), R::D3DFMT_A8R8G8B8, 0, 0, 0,
                                           &copy.Handle),
              "CreateRenderTarget") ||
        !Step(*this, m_device->StretchRect(target.Handle, &source, copy.Handle, &whole, TEXF_NONE),
              "StretchRect")) {
        return false;
    }
    // GetRenderTarget added a reference to the surface, which is given back as soon as the copy is
    // made.
    target.Release();
    // GetRenderTargetData accepts only a system-memory surface of the same size and format as its
    // source, hence the repeated width, height and A8R8G8B8.
    if (!Step(*this,
              m_device->CreateOffscreenPlainSurface(UINT(width), UINT(height), R::D3DFMT_A8R8G8B8,
                                                    R::D3DPOOL_SYSTEMMEM, &memory.Handle),
              "CreateOffscreenPlainSurface") ||
        !Step(*this, m_device->GetRenderTargetData(copy.Handle, memory.Handle),
              "GetRenderTargetData")) {
        return false;
    }
    copy.Release();
    D3DLOCKED_RECT locked = {};
    if (!Step(*this, m_device->LockRect(memory.Handle, &locked, nullptr, R::D3DLOCK_READONLY),
              "LockRect")) {
        return false;
    }
    // The locked pointer is valid only until UnlockRect, so the rows are copied out first.
    CopyRowsFlipped(locked, width, height, pixels);
    // A failed unlock is recorded but does not fail the read, because the pixels are already in
    // the caller's buffer.
    m_lastResult = m_device->UnlockRect(memory.Handle);
    return true;
}

void Dx9Renderer::ReadPixels(int x, int y, int width, int height, Image* image) {
    if (!m_device || !image || !image->GetData() || width < 1 || height < 1) return;
    // Only a w × h image of four bytes per pixel receives the pixels.
    if (image->GetBytesPerPixel() != 4 || image->GetComponentsPerPixel() != 4 ||
        image->GetWidth() != width || image->GetHeight() != height || image->IsCubeImage()) {
        System::LogFunction("Dx9Renderer::ReadPixels: the image is not %d x %d RGBA\n", width,
                            height);
        return;
    }
    // The target height is needed to turn y around. In a target 600 rows high, y = 100 with a
    // height of 50 reads device rows 450 up to, but not including, 500.
    int targetWidth = 0, targetHeight = 0;
    GetTargetSize(targetWidth, targetHeight);
    if (x < 0 || y < 0 || x + width > targetWidth || y + height > targetHeight) {
        System::LogFunction("Dx9Renderer::ReadPixels: (%d, %d) %d x %d lies outside the target\n",
                            x, y, width, height);
        return;
    }
    // x and y count from the bottom-left corner; the device's rows from the top.
    const RECT source = {x, targetHeight - y - height, x + width, targetHeight - y};
    // The swap depends on success: after a failed read the image still holds its old pixels, whose
    // red and blue would be exchanged.
    if (ReadTarget(source, image->GetData())) SwapRedAndBlue(image->GetData(), width, height);
}

// The buffer must hold m_width × m_height × 4 bytes. It receives the bottom row first and keeps
// the blue, green, red, alpha order, as no swap follows.
void Dx9Renderer::ReadBackBuffer(uint8_t* buffer) {
    if (!m_device || !buffer || m_width < 1 || m_height < 1) return;
    // This has to come before the read, because ReadTarget takes whatever surface is bound as
    // render target 0 at that moment.
    MakeCurrent(true);
    ReadTarget({0, 0, m_width, m_height}, buffer);
}

// The image decides how much is read, and one larger than the target is refused without a message.
// For a 256 × 256 image and a target 600 rows high, device rows 344 to 599 are read.
void Dx9Renderer::ReadBackBufferToImage(Image* image) {
    if (!m_device || !image || image->GetFormat() != Image::IT_RGBA8888 || !image->GetData()) {
        return;
    }
    const int width = image->GetWidth(), height = image->GetHeight();
    int targetWidth = 0, targetHeight = 0;
    GetTargetSize(targetWidth, targetHeight);
    if (width < 1 || height < 1 || width > targetWidth || height > targetHeight) return;
    // The lower-left part of the target, as large as the image.
    const RECT source = {0, targetHeight - height, width, targetHeight};
    if (ReadTarget(source, image->GetData())) SwapRedAndBlue(image->GetData(), width, height);
}

// ---- Image scaling --------------------------------------------------------------------

Image* Dx9Renderer::ScaleImage(Image* image, int width, int height, bool sizeOnly) {
    return ScaleImage(this, image, width, height, true, sizeOnly, nullptr, false);
}

Image* Dx9Renderer::ScaleImage(Renderer* renderer, Image* image, int width, int height,
                               bool inPlace, bool discard, const char* name, bool toBytes) {
    (void)renderer;
    if (!image || width < 1 || height < 1) return nullptr;
    // Only the size matters to the caller here, so nothing is resampled and a cube image is not
    // turned away.
    if (discard) {
        return image->SetData(nullptr, width, height) ? image : nullptr;
    }
    const int format = image->GetFormat();
    const int bytes = image->GetBytesPerPixel();
    const int sourceWidth = image->GetWidth(), sourceHeight = image->GetHeight();
    if (!image->GetData() || bytes < 1 || sourceWidth < 1 || sourceHeight < 1) return nullptr;
    // A cube image cannot take a new buffer in place.
    if (inPlace && image->IsCubeImage()) return nullptr;
    const int faces = image->IsCubeImage() ? 6 : 1;
    const bool floats = IsFloatFormat(format);
    const bool narrow = floats && toBytes;
    // A float pixel of 16 bytes has 4 channels; a byte pixel has as many channels as bytes.
    // Narrowing then writes one byte per channel, so those 16 bytes become 4.
    const int channels = floats ? bytes / 4 : bytes;
    const int outBytes = narrow ? channels : bytes;
    const std::size_t outFace = std::size_t(width) * std::size_t(height) * std::size_t(outBytes);
    const std::size_t inFace =
        std::size_t(sourceWidth) * std::size_t(sourceHeight) * std::size_t(bytes);
    // One buffer holds the faces back to back. Six faces of 64 × 64 with 4 bytes per pixel take
    // 16384 bytes each and 98304 together.
    auto* pixels = new unsigned char[outFace * std::size_t(faces)];
    for (int face = 0; face < faces; ++face) {
        Image::Resample(channels, sourceWidth, sourceHeight, floats,
                        image->GetData() + inFace * std::size_t(face), width, height,
                        floats && !toBytes, pixels + outFace * std::size_t(face));
    }
    if (inPlace) {
        // If the image refuses the buffer, it still belongs to this method and must be deleted
        // here.
        if (image->SetData(pixels, width, height)) return image;
        delete[] pixels;
        return nullptr;
    }
    int newFormat = format;
    // Narrowed pixels need a byte format: 12 bytes were three floats and become RGB888, 16 were
    // four and become RGBA8888.
    if (narrow && bytes == 12) newFormat = Image::IT_RGB888;
    if (narrow && bytes == 16) newFormat = Image::IT_RGBA8888;
    const std::string newName = name ? name : "scaled_" + image->GetName();
    return new Image(newFormat, width, height, pixels, newName, true, !SupportsRectTextures());
}

}  // namespace QOR
