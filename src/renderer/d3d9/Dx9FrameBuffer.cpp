/*
 * Lets a texture be drawn into through Direct3D 9, and copies rectangles between such buffers and
 * the device's current targets. Create attaches a buffer to its texture and builds the surfaces;
 * Enable saves the device's targets, viewport and scissor rectangle and switches to those
 * surfaces, and Disable undoes this and completes the texture. Buffers nest: the one in force is
 * suspended and later resumed through m_previous. A texture change only drops the surfaces and
 * sets m_needsRebuild, and the next Enable builds them again. Surfaces are raw handles, so each
 * one obtained must be released through the device before its handle is lost.
 */
#include "renderer/d3d9/Dx9FrameBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "object/Main.h"
#include "renderer/CurrentRenderer.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "renderer/d3d9/Dx9TextureRecord.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

namespace QOR {

namespace R = D3D9;
using Dx9::DWORD;
using Dx9::UINT;

namespace {

// Runs as a Main initializer, not during static construction, and makes Create, Destroy and Copy
// the functions used for RT_D3D9.
void InstallFunctions() {
    FrameBuffer::SetFunctions(RT_D3D9, &Dx9FrameBuffer::Create, &Dx9FrameBuffer::Destroy,
                              &Dx9FrameBuffer::Copy);
}

// Queues the initializer when this file's statics are constructed.
const bool REGISTERED = Dx9Renderer::RegisterFrameBufferFunctions();

// Takes the handle by reference and clears it, so a second call for the same member does nothing.
void Release(Dx9::Dx9Device* device, Dx9::Surface& surface) {
    if (surface && device) device->ReleaseSurface(surface);
    surface = nullptr;
}

}  // namespace

bool Dx9Renderer::RegisterFrameBufferFunctions() {
    // Local to the function, so it is ready even when another file's static construction calls
    // first; it keeps the initializer from being queued twice.
    static bool queued = false;
    if (!queued) {
        Main::AddInitializer(&InstallFunctions);
        queued = true;
    }
    (void)REGISTERED;
    return true;
}

Dx9FrameBuffer::Dx9FrameBuffer(int format, int depth, int stencil, int buffering, int multisampling,
                               Dx9Renderer* renderer, Texture* texture)
    : FrameBuffer(format, depth, stencil, buffering, multisampling, renderer, texture),
      m_dx9(renderer) {}

// Releases no surfaces: ReleaseSurfaces must run before delete, as Create's failure path and
// Destroy do.
Dx9FrameBuffer::~Dx9FrameBuffer() = default;

// Asks the renderer on each call and keeps no copy. Enable, Disable, SetCubeFace and ReadBack test
// the result for null; Build relies on its callers having done so.
Dx9::Dx9Device* Dx9FrameBuffer::Device() const { return m_dx9->GetDevice(); }

FrameBuffer* Dx9FrameBuffer::Create(int format, int depth, int stencil, int buffering,
                                    int multisampling, Renderer* renderer, Texture* texture) {
    auto* dx9 = dynamic_cast<Dx9Renderer*>(renderer);
    if (!dx9 || !texture || !dx9->GetDevice()) {
        System::LogFunction("Dx9FrameBuffer: no %s to draw into\n",
                            texture ? "Direct3D renderer" : "texture");
        return nullptr;
    }
    auto* buffer =
        new Dx9FrameBuffer(format, depth, stencil, buffering, multisampling, dx9, texture);
    // Attached before Build, so the LoadTexture call in there already runs with the buffer set on
    // the texture. On failure the link is removed only if it still points to this buffer.
    texture->SetFrameBuffer(buffer);
    if (buffer->Build(true)) return buffer;
    buffer->ReleaseSurfaces();
    if (texture->GetFrameBuffer() == buffer) texture->SetFrameBuffer(nullptr);
    delete buffer;
    return nullptr;
}

// Expects the surface members to be empty, since it overwrites them without releasing. A failure
// may leave some of them made, which the caller has to release. separate matters only for a
// dynamic texture outside depth-texture mode.
bool Dx9FrameBuffer::Build(bool separate) {
    Dx9::Dx9Device& device = *Device();
    const Image* image = m_texture->GetImage();
    const char* name = m_texture->GetName().c_str();
    if (!image || image->GetWidth() < 1 || image->GetHeight() < 1) {
        System::LogFunction("Dx9FrameBuffer: texture \"%s\" has no image to draw into\n", name);
        return false;
    }
    m_imageWidth = image->GetWidth();
    m_imageHeight = image->GetHeight();
    const UINT width = UINT(m_imageWidth), height = UINT(m_imageHeight);
    // The device texture of this renderer, made when the texture has none (yet, or since a
    // reset released it).
    m_dx9->LoadTexture(m_texture);
    const Dx9TextureRecord* record = Dx9TextureRecord::Of(*m_texture, m_dx9);
    void* texture = record ? record->Texture : nullptr;
    m_texture2D = image->IsCubeImage() ? nullptr : texture;
    m_cubeTexture = image->IsCubeImage() ? texture : nullptr;
    const bool dynamic = m_texture->IsDynamic();
    Dx9::HRESULT result = D3D9::D3D_OK;
    // Records the result in the renderer whether good or bad, and returns true on failure so that
    // the caller can leave at once.
    const auto failed = [&](const char* what) {
        m_dx9->SetLastResult(result);
        if (Dx9::SUCCEEDED(result)) return false;
        System::LogFunction("Dx9FrameBuffer: %s of texture \"%s\" cannot be made (0x%08x)\n", what,
                            name, unsigned(result));
        return true;
    };
    const RenderingCaps* caps = m_dx9->GetCaps();
    const bool depthTextures = caps && caps->GetCapability(CT_TEXDEPTH) > 0;
    m_depthTextureMode = m_texture->IsDepthTexture() && depthTextures;
    // Here m_color is level 0 of the texture itself, so drawing needs no copy afterwards; a cube
    // texture starts with face 0. Without a device texture the result is set to an error by hand,
    // and the build ends.
    if (!dynamic || m_depthTextureMode) {
        result = !texture   ? D3D9::D3DERR_INVALIDCALL
                 : IsCube() ? device.GetCubeMapSurface(texture, 0, 0, &m_color)
                            : device.GetSurfaceLevel(texture, 0, &m_color);
        if (failed("the level drawn into")) return false;
    }
    // The texture serves as the depth surface, but Direct3D 9 does not accept a null render target
    // 0. A colour target of the same size is therefore made, in the NULL format if the device
    // accepts it. No separate depth surface is needed.
    if (m_depthTextureMode) {
        m_nullColorFormat = Dx9::SUCCEEDED(
            device.CheckDeviceFormat(R::D3DUSAGE_RENDERTARGET, R::D3DRTYPE_SURFACE, Dx9::FMT_NULL));
        result = device.CreateRenderTarget(width, height,
                                           m_nullColorFormat ? Dx9::FMT_NULL : R::D3DFMT_A8R8G8B8,
                                           0, 0, 0, &m_offscreenColor);
        return !failed("the colour target");
    }
    // A Direct3D 9 texture cannot be both dynamic and a render target, so drawing goes to a
    // surface of its own, which Disable copies into the texture.
    if (dynamic && separate) {
        result = device.CreateRenderTarget(width, height, R::D3DFMT_X8R8G8B8, 0, 0, 1, &m_color);
        if (failed("the separate colour target")) return false;
    }
    result =
        device.CreateDepthStencilSurface(width, height, R::D3DFMT_D24S8, 0, 0, 1, &m_depthSurface);
    return !failed("the depth surface");
}

void Dx9FrameBuffer::ReleaseSurfaces() {
    Dx9::Dx9Device* device = Device();
    Release(device, m_color);
    Release(device, m_depthSurface);
    Release(device, m_offscreenColor);
}

void Dx9FrameBuffer::Enable(bool resume) {
    Dx9StateCache* cache = m_dx9->GetStateCache();
    Dx9::Dx9Device* device = Device();
    if (!cache || !device) return;
    const Dx9TextureRecord* record = Dx9TextureRecord::Of(*m_texture, m_dx9);
    // A texture must not be sampled while it is the render target.
    if (record && record->Texture) cache->UnbindTexture(record->Texture);
    // On resume the saved values still belong to the state outside this buffer and must not be
    // overwritten. The check against this keeps the buffer from becoming its own predecessor.
    if (!resume) {
        cache->GetViewport(m_savedViewport);
        cache->GetScissorRect(m_savedScissor);
        FrameBuffer* current = m_dx9->GetFrameBuffer();
        m_previous = current != this ? current : nullptr;
    }
    // Suspending the outer buffer puts back the targets it had saved, so the ones saved below are
    // those from outside both buffers.
    if (m_previous) m_previous->Disable(true);
    FrameBuffer::Enable(resume);
    if (m_needsRebuild) {
        ReleaseSurfaces();
        // A failed rebuild leaves the flag set, so the next Enable tries again.
        m_needsRebuild = !Build(false);
    }
    // The target drawn into; with none (a surface that could not be made again) drawing
    // goes on into the target in force.
    Dx9::Surface target = m_depthTextureMode ? m_offscreenColor : m_color;
    // In depth-texture mode m_color holds the texture's level and is bound as depth, with the
    // offscreen surface as colour.
    Dx9::Surface depth = m_depthTextureMode ? m_color : m_depthSurface;
    // Saving twice would overwrite the held surfaces without releasing them, and would record this
    // buffer's own targets as the outer ones.
    if (target && !m_targetsSaved) {
        m_dx9->SetLastResult(device->GetRenderTarget(0, &m_savedTarget));
        m_dx9->SetLastResult(device->GetDepthStencilSurface(&m_savedDepth));
        m_targetsSaved = true;
        // The device's viewport and scissor rectangle now cover the new target; the cache's
        // values (the outer target's) are sent below where they differ.
        m_dx9->SetLastResult(device->SetRenderTarget(0, target));
        m_dx9->SetLastResult(device->SetDepthStencilSurface(depth));
    }
    int width = m_imageWidth, height = m_imageHeight;
    // The set size counts only if both values are 0 or more: for a 512 x 256 image, 128 x -1 still
    // gives 512 x 256.
    if (m_width >= 0 && m_height >= 0) width = m_width, height = m_height;
    m_dx9->SetViewport(0, 0, width, height);
    m_dx9->OnFrustumChange(false);
    m_dx9->OnFrameChange(false);
    m_dx9->SetScissor(0, 0, width, height, true);
}

// Does nothing when no targets are saved, so Disable and Destroy can both call it. The depth
// surface is set even when null, which detaches this buffer's own; render target 0 is set only if
// one was saved. Setting it resets the device's viewport and scissor rectangle, so both are sent
// again afterwards.
void Dx9FrameBuffer::RestoreTargets() {
    if (!m_targetsSaved) return;
    Dx9::Dx9Device* device = Device();
    m_dx9->SetLastResult(device->SetDepthStencilSurface(m_savedDepth));
    Release(device, m_savedDepth);
    if (m_savedTarget) {
        m_dx9->SetLastResult(device->SetRenderTarget(0, m_savedTarget));
        Release(device, m_savedTarget);
        m_dx9->RestoreViewport();
        m_dx9->RestoreScissorRect();
    }
    m_targetsSaved = false;
}

void Dx9FrameBuffer::Disable(bool suspend) {
    FrameBuffer::Disable(suspend);
    Dx9::Dx9Device* device = Device();
    if (!device) return;
    RestoreTargets();
    // A suspended buffer keeps its surfaces and what is drawn so far; the copy and the mipmaps
    // wait for the final Disable.
    if (suspend) return;
    const Dx9TextureRecord* record = Dx9TextureRecord::Of(*m_texture, m_dx9);
    void* texture = record ? record->Texture : nullptr;
    if (m_texture->IsDynamic() && m_color && texture && !IsCube()) {
        // The separate target into the texture.
        Dx9::Surface level = nullptr;
        m_dx9->SetLastResult(device->GetSurfaceLevel(texture, 0, &level));
        if (level) {
            const Dx9::RECT area = {0, 0, m_imageWidth, m_imageHeight};
            m_dx9->SetLastResult(device->StretchRect(m_color, &area, level, &area, Dx9::TEXF_NONE));
            device->ReleaseSurface(level);
        }
    }
    // Must follow the copy above, because the smaller levels are computed from level 0.
    if (m_texture->AreMipmapsBuilt() && texture) m_dx9->RegenerateMipLevels(texture, IsCube());
    if (m_previous) {
        m_previous->Enable(true);
        m_previous = nullptr;
    }
    // Comes after the outer buffer has resumed, because its Enable sets the viewport and scissor
    // rectangle to its full size, and the saved ones may be smaller.
    m_dx9->SetViewport(int(m_savedViewport[0]), int(m_savedViewport[1]), int(m_savedViewport[2]),
                       int(m_savedViewport[3]));
    m_dx9->OnFrustumChange(false);
    m_dx9->OnFrameChange(false);
    m_dx9->SetScissor(int(m_savedScissor[0]), int(m_savedScissor[1]), int(m_savedScissor[2]),
                      int(m_savedScissor[3]), true);
}

void Dx9FrameBuffer::SetCubeFace(int face) {
    Dx9::Dx9Device* device = Device();
    // In depth-texture mode m_color is bound as the depth surface, so it must not be exchanged for
    // a colour face.
    if (!IsCube() || face < 0 || face > 5 || !device || m_depthTextureMode) return;
    Release(device, m_color);
    m_dx9->SetLastResult(device->GetCubeMapSurface(m_cubeTexture, DWORD(face), 0, &m_color));
    if (!m_color) return;
    // While drawing, the new face becomes the target at once; otherwise the next Enable binds it.
    if (m_targetsSaved) m_dx9->SetLastResult(device->SetRenderTarget(0, m_color));
    m_dx9->RestoreViewport();
    m_dx9->RestoreScissorRect();
}

void Dx9FrameBuffer::ReadBack(bool copy) {
    Image* image = m_texture->GetImage();
    Dx9::Dx9Device* device = Device();
    if (!copy || !image || !image->GetData() || !m_color || !device) return;
    // The bytes written per pixel must fit the image's own.
    const int bytes = m_format == FORMAT_RGB ? 3 : 4;
    if (m_format < FORMAT_RGB || m_format > FORMAT_DEPTH || image->GetBytesPerPixel() < bytes)
        return;
    UINT width = 0, height = 0;
    Dx9::D3DFORMAT format = R::D3DFMT_UNKNOWN;
    Dx9::Surface memory = nullptr;
    if (Dx9::FAILED(device->GetSurfaceDesc(m_color, &width, &height, &format))) return;
    // GetRenderTargetData needs a system-memory surface of the same size and format as the target,
    // hence the description read first.
    Dx9::HRESULT result =
        device->CreateOffscreenPlainSurface(width, height, format, R::D3DPOOL_SYSTEMMEM, &memory);
    if (Dx9::SUCCEEDED(result)) result = device->GetRenderTargetData(m_color, memory);
    Dx9::D3DLOCKED_RECT locked = {};
    if (Dx9::SUCCEEDED(result)) result = device->LockRect(memory, &locked, nullptr, 0);
    m_dx9->SetLastResult(result);
    if (Dx9::SUCCEEDED(result)) {
        // Limits the copy to the area both sides have, so neither the locked surface nor the image
        // is overrun if their sizes differ.
        const UINT w = std::min(width, UINT(image->GetWidth()));
        const UINT h = std::min(height, UINT(image->GetHeight()));
        const std::size_t row = std::size_t(w) * 4;
        // The loop reads 4 bytes per pixel, so a shorter or negative pitch skips the copy; the
        // surface is still unlocked below.
        if (locked.pBits && locked.Pitch >= 0 && std::size_t(locked.Pitch) >= row) {
            std::uint8_t* out = image->GetData();
            const std::size_t imageRow = std::size_t(image->GetWidth()) * bytes;
            for (UINT y = 0; y < h; ++y) {
                // The last surface row first.
                const auto* from = static_cast<const std::uint8_t*>(locked.pBits) +
                                   std::size_t(h - 1 - y) * std::size_t(locked.Pitch);
                std::uint8_t* to = out + y * imageRow;
                for (UINT x = 0; x < w; ++x, from += 4, to += bytes) {
                    // Depth pixels are copied as 4 raw bytes, without the channel swap below.
                    if (m_format == FORMAT_DEPTH) {
                        std::memcpy(to, from, 4);
                        continue;
                    }
                    // The surface stores blue first: bytes 10, 20, 30, 40 become 30, 20, 10, 40,
                    // and a three-byte format drops the 40.
                    to[0] = from[2];
                    to[1] = from[1];
                    to[2] = from[0];
                    if (bytes == 4) to[3] = from[3];
                }
            }
        }
        m_dx9->SetLastResult(device->UnlockRect(memory));
    }
    Release(device, memory);
}

void Dx9FrameBuffer::OnTextureChanged(Texture*) {
    // While drawing into it the targets saved stay; the surfaces go with the texture.
    ReleaseSurfaces();
    // Also tells Destroy to leave the texture alone until a rebuild has succeeded.
    m_needsRebuild = true;
}

void Dx9FrameBuffer::Destroy(FrameBuffer* buffer) {
    auto* dx9 = dynamic_cast<Dx9FrameBuffer*>(buffer);
    if (!dx9) return;
    Dx9Renderer* renderer = dx9->m_dx9;
    // The renderer is made current for the device calls below, and Restore ends that before the
    // buffer is deleted.
    CurrentRenderer current(renderer);
    // A buffer destroyed while drawn into gives the device its targets back first.
    dx9->RestoreTargets();
    if (!dx9->m_needsRebuild && dx9->m_texture->GetFrameBuffer() == dx9)
        dx9->m_texture->SetFrameBuffer(nullptr);
    dx9->ReleaseSurfaces();
    current.Restore();
    delete dx9;
}

void Dx9FrameBuffer::Copy(FrameBuffer* source, FrameBuffer* target, int flags, int sx0, int sy0,
                          int sx1, int sy1, int tx0, int ty0, int tx1, int ty1, bool linear,
                          Renderer* renderer, FrameBuffer*) {
    auto* dx9 = dynamic_cast<Dx9Renderer*>(renderer);
    Dx9::Dx9Device* device = dx9 ? dx9->GetDevice() : nullptr;
    if (!device) return;
    // One kind of surface is copied per call: a depth or stencil flag selects the depth surfaces
    // on both sides, otherwise the colour surfaces are used.
    const bool depth = (flags & (COPY_DEPTH | COPY_STENCIL)) != 0;
    // Each side's surface and height (rows count from the top on the device).
    struct Side {
        Dx9::Surface Surface = nullptr;
        bool Owned = false;
        int Height = 0;
    };
    const auto side = [&](FrameBuffer* buffer) {
        Side s;
        int width = 0;
        if (auto* own = dynamic_cast<Dx9FrameBuffer*>(buffer)) {
            s.Surface = depth ? own->m_depthSurface : own->m_color;
            own->GetEffectiveSize(width, s.Height, true);
        } else {
            // A buffer that is null or of another type stands for the device's current target. The
            // device hands that out with a reference to give back, while a buffer's own surfaces
            // must not be released here.
            s.Owned = true;
            const Dx9::HRESULT result = depth ? device->GetDepthStencilSurface(&s.Surface)
                                              : device->GetRenderTarget(0, &s.Surface);
            if (Dx9::FAILED(result)) s.Surface = nullptr;
            dx9->GetTargetSize(width, s.Height);
        }
        return s;
    };
    Side from = side(source), to = side(target);
    if (from.Surface && to.Surface) {
        // Direct3D 9 does not allow StretchRect on depth surfaces inside a scene, so an open scene
        // is ended and begun again around the copy.
        const bool inScene = depth && dx9->IsInScene();
        if (inScene) dx9->SetLastResult(device->EndScene());
        // The arguments count rows from the bottom, so top and bottom change places: with a height
        // of 600, rows 100 to 300 become 300 to 500.
        const Dx9::RECT sourceRect = {sx0, from.Height - sy1, sx1, from.Height - sy0};
        const Dx9::RECT targetRect = {tx0, to.Height - ty1, tx1, to.Height - ty0};
        dx9->SetLastResult(
            device->StretchRect(from.Surface, &sourceRect, to.Surface, &targetRect,
                                linear ? Dx9::DWORD(R::D3DTEXF_LINEAR) : Dx9::TEXF_NONE));
        if (inScene) dx9->SetLastResult(device->BeginScene());
    }
    if (from.Owned) Release(device, from.Surface);
    if (to.Owned) Release(device, to.Surface);
}

}  // namespace QOR
