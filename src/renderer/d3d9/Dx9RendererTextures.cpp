// Dx9Renderer: textures. Loading prepares the image's pixels (Dx9TexturePixels), chooses
// format, usage and pool (Dx9TextureRecord::Choose), makes a 1D, 2D, cube or volume texture
// and fills level 0 and, where the device does not make them, the lower levels. Enabling sets
// the sampler states (Dx9TextureSampling) and binds the texture, then carries out what the
// texture asks for (a copy from its image or from the target drawn into, a filter change).
// Default-pool textures are entered in the renderer's default-pool map, which a reset
// releases; they are made again when next used.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "renderer/CurrentRenderer.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "renderer/d3d9/Dx9TexturePixels.h"
#include "renderer/d3d9/Dx9TextureRecord.h"
#include "renderer/d3d9/Dx9TextureSampling.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

namespace QOR {

namespace R = D3D9;
using Dx9::D3DLOCKED_RECT;
using Dx9::DWORD;
using Dx9::UINT;

namespace {

// Ties each engine texture to a Direct3D 9 texture through a heap-allocated record whose address
// serves as the resource identifier. OnLoadTexture makes the record, the device texture and its
// contents; OnEnableTexture reads the record back, binds it to the current unit and, when the
// texture is not up to date, runs ApplyPendingTextureCopy; OnReleaseTexture deletes it.
// OnApplyTextureParameters settles whether mip levels are wanted, before creation when loading and
// after any copy when enabling. Results of device calls go to the renderer's last result, and the
// device and state cache may be null, so the entry points test what they use.
int Capability(const Renderer& renderer, int type) {
    const RenderingCaps* caps = renderer.GetCaps();
    return caps ? caps->GetCapability(type) : 0;
}

// Copies `rows` rows of `rowBytes` into a locked level: at once when the pitch is the row
// size, else row by row. Nothing when the pitch is smaller than a row.
void CopyRows(const D3DLOCKED_RECT& locked, const std::uint8_t* source, std::size_t rowBytes,
              std::size_t rows) {
    auto* target = static_cast<std::uint8_t*>(locked.pBits);
    // The signed pitch is tested for a negative value before the cast to size_t, where it would
    // become a huge number and pass the size test. Example: rows of 300 bytes in a level with a
    // pitch of 512 take the row loop below, so row 2 is read at offset 600 and written at offset
    // 1024.
    if (!target || !source || locked.Pitch < 0 || std::size_t(locked.Pitch) < rowBytes) return;
    if (std::size_t(locked.Pitch) == rowBytes) {
        std::memcpy(target, source, rowBytes * rows);
        return;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        std::memcpy(target + row * std::size_t(locked.Pitch), source + row * rowBytes, rowBytes);
    }
}

// Loading and mip regeneration both rely on this test, which decides between one face and six, so
// they have to agree on it.
bool IsCubeTexture(const Image& image) { return image.IsCubeImage() && image.GetDimension() == 2; }

// Whether the texture samples with mip levels on this renderer.
bool WantsMipmaps(const Renderer& renderer, const Texture& texture) {
    // Three gates in turn: a rectangle texture has no mip levels, the capability for the texture's
    // kind must be above zero, and the filter must be something other than NEAREST or LINEAR.
    const int type = texture.GetTextureType();
    if (type == Texture::TEXTURE_RECT) return false;
    const int capability = type == Texture::TEXTURE_CUBE ? CT_CUBEMIPMAPS : CT_MIPMAPS;
    if (Capability(renderer, capability) <= 0) return false;
    int filter = texture.GetFilterType();
    const Image* image = texture.GetImage();
    // A depth image has any mip filter lowered to LINEAR, so the last test answers false for it
    // whatever filter the texture asks for.
    if (image && image->IsDepthImage() && filter != Texture::NEAREST) filter = Texture::LINEAR;
    return filter != Texture::NEAREST && filter != Texture::LINEAR;
}

}  // namespace

// ---- Mip levels ---------------------------------------------------------------------------

void Dx9Renderer::RegenerateMipLevels(void* texture, bool cube) {
    // The faces are marked dirty first, then one request has the device build the lower levels
    // from level 0. The last result is therefore that of the request, not of the dirty marks.
    if (!texture || !m_device) return;
    for (DWORD face = 0; face < (cube ? 6u : 1u); ++face)
        m_lastResult = m_device->AddDirtyRect(texture, face);
    m_lastResult = m_device->GenerateMipSubLevels(texture);
}

// Works in two modes. With noMipmaps, as loading calls it, it only answers whether mip levels are
// unwanted, even when no change is pending. Without it, as ApplyPendingTextureCopy calls it, it
// acts on a pending filter change and returns early when nothing has changed. The result is 0 on
// every path.
int Dx9Renderer::OnApplyTextureParameters(Texture* texture, bool* noMipmaps) {
    if (!texture) return 0;
    const int changes = texture->GetChanges();
    if (!noMipmaps && changes == 0) return 0;
    if (noMipmaps || (changes & Texture::PT_FILTER)) {
        const bool wanted = WantsMipmaps(*this, *texture);
        if (noMipmaps) {
            *noMipmaps = !wanted;
        } else if (wanted != texture->AreMipmapsBuilt()) {
            // Reached when the wish for mip levels differs from what is built, in either
            // direction. A LOD of 0 allows sampling from the most detailed level again.
            const Dx9TextureRecord* record = Dx9TextureRecord::Of(*texture, this);
            if (record && record->Texture && m_device) {
                m_device->SetLOD(record->Texture, 0);
                const Image* image = texture->GetImage();
                RegenerateMipLevels(record->Texture, image && IsCubeTexture(*image));
            }
            texture->SetMipmapsBuilt(wanted);
        }
    }
    texture->MarkUpToDate();
    return 0;
}

// ---- Loading --------------------------------------------------------------------------

namespace {

// Level 0 and the lower levels of a new texture from the prepared pixels.
class Upload {
public:
    // Holds the renderer, device and pixels by reference, so it must not outlive them;
    // OnLoadTexture keeps it on the stack. Width and height are raised to at least 1 just as they
    // are for creating the texture, so row counts match the device's level 0.
    Upload(Dx9Renderer& renderer, Dx9::Dx9Device& device, const Dx9TexturePixels& pixels,
           const Image& image, bool dynamic)
        : m_renderer(renderer),
          m_device(device),
          m_pixels(pixels),
          m_width(UINT(std::max(image.GetWidth(), 1))),
          m_height(UINT(std::max(image.GetHeight(), 1))),
          m_dynamic(dynamic) {}

    // With oneRow, the 1D case, a single row is written whatever the image's height. The discard
    // flag goes only with a dynamic texture, because Direct3D accepts it only for dynamic usage.
    void Texture2D(void* texture, bool oneRow) {
        const DWORD flags = m_dynamic && !oneRow ? R::D3DLOCK_DISCARD : 0;
        Level2D(texture, 0, flags, m_pixels.Data(), m_pixels.RowLength(), oneRow ? 1 : m_height);
    }

    void Cube(void* texture) {
        // The prepared pixels hold the six faces one after another, so face 3 starts at 3 *
        // FaceBytes, and the index is passed on as the device's face number.
        for (DWORD face = 0; face < 6; ++face) {
            LevelOfFace(texture, face, 0, m_pixels.Data() + m_pixels.FaceBytes() * face,
                        m_pixels.RowLength(), m_height);
        }
    }

    void Volume(void* texture, UINT depth) {
        // A locked box has two strides, from row to row and from slice to slice, and either may
        // exceed the packed source. Example: a row length of 16, a height of 8 and 4 bytes per
        // pixel give row = 64 and slice = 512, so source row 3 of slice 2 begins at 2 * 512 + 3 *
        // 64 = 1216.
        Dx9::D3DLOCKED_BOX box = {};
        if (!Store(m_device.LockBox(texture, 0, &box, 0)) || !box.pBits) return;
        const std::size_t row = std::size_t(m_pixels.RowLength()) * m_pixels.PixelBytes();
        const std::size_t slice = row * m_height;
        auto* target = static_cast<std::uint8_t*>(box.pBits);
        // Pitches too small for the source leave the box unwritten, but it is still unlocked
        // afterwards.
        if (box.RowPitch >= 0 && box.SlicePitch >= 0 && std::size_t(box.RowPitch) >= row &&
            std::size_t(box.SlicePitch) >= std::size_t(box.RowPitch) * m_height) {
            for (UINT z = 0; z < depth; ++z) {
                for (UINT y = 0; y < m_height; ++y) {
                    std::memcpy(
                        target + z * std::size_t(box.SlicePitch) + y * std::size_t(box.RowPitch),
                        m_pixels.Data() + z * slice + y * row, row);
                }
            }
        }
        Store(m_device.UnlockBox(texture, 0));
    }

    // The lower levels resampled on the processor from level 0 (per face for a cube).
    void LowerLevels(void* texture, bool cube) {
        // The level count comes from the texture itself, and level 0 is skipped as already filled.
        // Each level is resampled from level 0, not from the level above it, so losses do not add
        // up. Sizes halve down to 1: 64 x 16 gives 32 x 8, 16 x 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
        const UINT levels = m_device.GetLevelCount(texture);
        const int channels = int(m_pixels.PixelBytes());
        std::vector<std::uint8_t> scratch;
        for (DWORD face = 0; face < (cube ? 6u : 1u); ++face) {
            const std::uint8_t* source = m_pixels.Data() + m_pixels.FaceBytes() * face;
            UINT width = m_width, height = m_height;
            for (UINT level = 1; level < levels; ++level) {
                width = std::max(width / 2, 1u);
                height = std::max(height / 2, 1u);
                // The resampled rows are packed, so the level's width doubles as its row length in
                // the calls below. The buffer is reused from level to level.
                scratch.resize(std::size_t(width) * height * std::size_t(channels));
                if (!Image::Resample(channels, int(m_pixels.RowLength()), int(m_height), false,
                                     source, int(width), int(height), false, scratch.data()))
                    return;
                if (cube) {
                    LevelOfFace(texture, face, level, scratch.data(), width, height);
                } else {
                    Level2D(texture, level, m_dynamic ? R::D3DLOCK_DISCARD : 0, scratch.data(),
                            width, height);
                }
            }
        }
    }

private:
    // Hands the result to the renderer and turns it into a bool for the guards, so the renderer
    // keeps the result of the latest call made here.
    bool Store(Dx9::HRESULT result) {
        m_renderer.SetLastResult(result);
        return Dx9::SUCCEEDED(result);
    }

    void Level2D(void* texture, UINT level, DWORD flags, const std::uint8_t* data, UINT rowLength,
                 UINT rows) {
        // Once locked, the level is unlocked even when CopyRows declines to copy, as a level left
        // locked cannot be used for drawing.
        D3DLOCKED_RECT locked = {};
        if (!Store(m_device.LockTextureRect(texture, level, &locked, flags))) return;
        CopyRows(locked, data, std::size_t(rowLength) * m_pixels.PixelBytes(), rows);
        Store(m_device.UnlockTextureRect(texture, level));
    }

    void LevelOfFace(void* texture, DWORD face, UINT level, const std::uint8_t* data,
                     UINT rowLength, UINT rows) {
        // The device hands out the face's surface with a reference of its own, so ReleaseSurface
        // has to follow whether or not the lock succeeds; otherwise the texture would stay alive
        // after its release.
        Dx9::Surface surface = nullptr;
        if (!Store(m_device.GetCubeMapSurface(texture, face, level, &surface)) || !surface) return;
        D3DLOCKED_RECT locked = {};
        if (Store(m_device.LockRect(surface, &locked, nullptr, 0))) {
            CopyRows(locked, data, std::size_t(rowLength) * m_pixels.PixelBytes(), rows);
            Store(m_device.UnlockRect(surface));
        }
        m_device.ReleaseSurface(surface);
    }

    Dx9Renderer& m_renderer;
    Dx9::Dx9Device& m_device;
    const Dx9TexturePixels& m_pixels;
    UINT m_width, m_height;
    bool m_dynamic;
};

}  // namespace

void Dx9Renderer::OnLoadTexture(ResourceId& identifier, Texture* texture) {
    if (!texture) return;
    // Taken when a texture that already has a record was given another image. The state cache and
    // the frame buffer let go of the old device texture before it is released, since a pointer
    // remembered by the cache could match a new texture made at the same address. The old record
    // is deleted at the end of this block.
    if (identifier != 0 && texture->IsImageReplaced()) {
        std::unique_ptr<Dx9TextureRecord> old(Dx9TextureRecord::From(identifier));
        ForgetTexture(identifier);
        // A frame buffer drawing into the old texture drops its surfaces of it.
        texture->InvalidateFrameBuffer();
        if (old->Texture && m_device) m_device->ReleaseTexture(old->Texture);
        texture->RemoveIdentifier(this, identifier);
        texture->SetImageReplaced(false);
    }
    // The record becomes the identifier before anything can fail, so the returns below still leave
    // a valid one with a null Texture. The identifier owns it from here on, until OnReleaseTexture
    // or the replacement branch above deletes it.
    auto* record = new Dx9TextureRecord;
    record->Source = texture;
    identifier = reinterpret_cast<ResourceId>(record);
    if (!m_device) return;

    const Image* image = texture->GetImage();
    const bool offscreen = texture->IsOffscreen();
    // An offscreen texture needs its image only for the size and kind, so missing pixels stop
    // other textures but not that one.
    if (!image || (!offscreen && !image->GetData())) {
        // Nothing to make a texture of: the record stays empty and enabling it binds nothing.
        System::LogFunction("Dx9Renderer: texture \"%s\" has no %s to load\n",
                            texture->GetName().c_str(), image ? "pixels" : "image");
        return;
    }
    const Dx9TexturePixels::Support support = {GetCaps() && GetCaps()->IsAtLeastFullHDR(),
                                               Capability(*this, CT_TEXALPHA) >= 1,
                                               Capability(*this, CT_TEXLUMINANCE) >= 1};
    // An offscreen texture is drawn into: no pixels are prepared.
    std::optional<Dx9TexturePixels> pixels;
    if (!offscreen) pixels.emplace(*image, support);

    bool noMipmaps = true;
    // Has to come before the format is chosen, because Choose takes the answer as an input. It
    // also marks the texture up to date, so enabling it right after loading starts no copy.
    OnApplyTextureParameters(texture, &noMipmaps);
    const Dx9TextureRecord::Offer offer = {std::max(0, Capability(*this, CT_TEXDEPTH)),
                                           Capability(*this, CT_AUTOMIPMAPS) > 0};
    const Dx9TextureRecord::Choice choice = Dx9TextureRecord::Choose(
        *texture, *image, pixels ? pixels->Format() : R::D3DFMT_UNKNOWN, !noMipmaps, offer);
    // Entered before the texture is created, so the entry is there even if creation fails.
    if (choice.Pool == R::D3DPOOL_DEFAULT) AddDefaultPoolResource(texture);

    const UINT width = UINT(std::max(image->GetWidth(), 1));
    const UINT height = UINT(std::max(image->GetHeight(), 1));
    const UINT depth = UINT(std::max(image->GetBound(2), 1));
    const bool cube = IsCubeTexture(*image);
    // A 1D image becomes a texture one row high. The 0 passed in the 1D, volume and cube calls
    // asks for the full chain of levels; only the plain 2D call takes its count from the choice.
    switch (image->GetDimension()) {
        case 1:
            m_lastResult = m_device->D3DXCreateTexture(width, 1, 0, choice.Usage, choice.Format,
                                                       choice.Pool, &record->Texture);
            break;
        case 3:
            m_lastResult =
                m_device->D3DXCreateVolumeTexture(width, height, depth, 0, choice.Usage,
                                                  choice.Format, choice.Pool, &record->Texture);
            break;
        default:
            m_lastResult =
                cube ? m_device->CreateCubeTexture(width, 0, choice.Usage, choice.Format,
                                                   choice.Pool, &record->Texture)
                     : m_device->CreateTexture(width, height, choice.Levels, choice.Usage,
                                               choice.Format, choice.Pool, &record->Texture);
            break;
    }
    // A failed creation leaves a record that enabling skips. Size and format are noted because
    // CopyImageIntoTexture later checks an image against them instead of asking the device.
    if (Dx9::FAILED(m_lastResult)) record->Texture = nullptr;
    record->Width = width;
    record->Height = image->GetDimension() == 1 ? 1 : height;
    record->Format = choice.Format;
    texture->SetMipmapsBuilt(!noMipmaps && record->Texture);
    // An offscreen texture stops here, as no pixels were prepared for it.
    if (!record->Texture || !pixels || !pixels->Data()) return;

    Upload upload(*this, *m_device, *pixels, *image, texture->IsDynamic());
    switch (image->GetDimension()) {
        case 1:
            upload.Texture2D(record->Texture, true);
            return;
        case 3:
            upload.Volume(record->Texture, depth);
            return;
        default:
            break;
    }
    if (cube) {
        upload.Cube(record->Texture);
    } else {
        upload.Texture2D(record->Texture, false);
    }
    if (noMipmaps) return;
    if (offer.AutoMipmaps) {
        RegenerateMipLevels(record->Texture, cube);
    } else if (!pixels->IsFloat()) {
        upload.LowerLevels(record->Texture, cube);
    }
}

// ---- Release ----------------------------------------------------------------------------

void Dx9Renderer::ForgetTexture(ResourceId identifier) {
    // Touches only the cache's memory of the texture; the device texture and the record remain, so
    // the caller can still release them afterwards.
    const Dx9TextureRecord* record = Dx9TextureRecord::From(identifier);
    if (record && record->Texture && m_stateCache) m_stateCache->ForgetTexture(record->Texture);
}

void Dx9Renderer::OnReleaseTexture(ResourceId identifier) {
    // Taking ownership here deletes the record on every way out, even without a device, so the
    // identifier must not be used again.
    std::unique_ptr<Dx9TextureRecord> record(Dx9TextureRecord::From(identifier));
    if (!record) return;
    CurrentRenderer current(this);
    if (record->Source) {
        record->Source->InvalidateFrameBuffer();
        // The default-pool entry is removed from each window renderer in the shared list as well
        // as from this one, so that no reset goes through an entry for a released texture.
        if (m_windowRenderers) {
            for (Dx9Renderer* window : *m_windowRenderers)
                window->RemoveDefaultPoolResource(record->Source);
        }
        RemoveDefaultPoolResource(record->Source);
    }
    if (record->Texture && m_device) m_device->ReleaseTexture(record->Texture);
    current.Restore();
}

// ---- Enabling ---------------------------------------------------------------------------

void Dx9Renderer::OnEnableTexture(ResourceId identifier) {
    const Dx9TextureRecord* record = Dx9TextureRecord::From(identifier);
    if (!record || !record->Texture || !record->Source || !m_stateCache) return;
    Texture* texture = record->Source;
    // A negative unit is treated as unit 0.
    const DWORD unit = DWORD(std::max(0, GetTextureUnit()));
    Dx9TextureSampling::Profile profile;
    profile.Anisotropy = SupportsAnisotropy();
    profile.MaxAnisotropy = GetMaxAnisotropy();
    profile.MagnifyAnisotropically = Capability(*this, CT_MAGANISO) > 0;
    profile.ClampToBorder = Capability(*this, CT_CLAMPBORDER) > 0;
    Dx9TextureSampling(*texture, profile).Apply(*m_stateCache, unit);
    // The texture being drawn into is not sampled at the same time.
    const FrameBuffer* target = GetFrameBuffer();
    m_stateCache->SetTexture(unit,
                             target && target->GetTexture() == texture ? nullptr : record->Texture);
    // The copy writes into the device texture that was just bound, so the binding needs no second
    // pass. Marking is repeated here because OnApplyTextureParameters returns without marking when
    // no change is pending.
    if (!texture->IsUpToDate()) {
        ApplyPendingTextureCopy(texture);
        texture->MarkUpToDate();
    }
}

void Dx9Renderer::OnDisableTexture(ResourceId) {
    // The stage operations belong to fixed-function drawing, so nothing is done from partial
    // acceleration upward. Unit 0 goes on passing its first argument, while a higher unit is
    // disabled, which ends the chain of stages there.
    if (!m_stateCache || (GetCaps() && GetCaps()->IsAtLeastPartial())) return;
    const int unit = std::max(0, GetTextureUnit());
    const DWORD op = unit == 0 ? Dx9::TOP_SELECTARG1 : Dx9::TOP_DISABLE;
    m_stateCache->SetTextureStageState(DWORD(unit), Dx9::TSS_COLOROP, op);
    m_stateCache->SetTextureStageState(DWORD(unit), Dx9::TSS_ALPHAOP, op);
}

// ---- Pending copies ---------------------------------------------------------------------

void Dx9Renderer::ApplyPendingTextureCopy(Texture* texture) {
    if (!texture) return;
    const Dx9TextureRecord* record = Dx9TextureRecord::Of(*texture, this);
    const Image* image = texture->GetImage();
    // Cube textures take part in neither copy, since both write a single level 0 without choosing
    // a face. The parameters are applied afterwards in any case, so a filter change is handled
    // even when nothing was copied.
    if (record && record->Texture && m_device && image &&
        texture->GetTextureType() != Texture::TEXTURE_CUBE) {
        if (texture->GetCopyMode() == Texture::CM_COPY_FROM_IMAGE) {
            CopyImageIntoTexture(*record, *image);
        } else if (texture->GetCopyMode() == Texture::CM_COPY_FROM_BUFFER) {
            CopyTargetIntoTexture(*record);
        }
    }
    OnApplyTextureParameters(texture, nullptr);
}

void Dx9Renderer::CopyImageIntoTexture(const Dx9TextureRecord& record, const Image& image) {
    // The pixels are prepared as at loading, so that the texture keeps its channel order;
    // an image that no longer fits the texture's size or format is not copied: the texture
    // is made again from it at its next use.
    const Dx9TexturePixels::Support support = {GetCaps() && GetCaps()->IsAtLeastFullHDR(),
                                               Capability(*this, CT_TEXALPHA) >= 1,
                                               Capability(*this, CT_TEXLUMINANCE) >= 1};
    const Dx9TexturePixels pixels(image, support);
    const Dx9::D3DFORMAT format =
        pixels.Format() == R::D3DFMT_A8B8G8R8 ? R::D3DFMT_A8R8G8B8 : pixels.Format();
    const UINT height = image.GetDimension() == 1 ? 1 : UINT(std::max(image.GetHeight(), 1));
    // Raw rows are copied without conversion or scaling, so size and format must match exactly: a
    // record of 256 x 256 turns away an image of 128 x 256. Volume images are refused because only
    // one rectangle is filled below.
    if (!pixels.Data() || format != record.Format || UINT(image.GetWidth()) != record.Width ||
        height != record.Height || image.GetDimension() == 3) {
        System::LogFunction("Dx9Renderer: the image of texture \"%s\" no longer fits it\n",
                            record.Source ? record.Source->GetName().c_str() : "");
        // This flag sends OnLoadTexture into its replacement branch, which drops the old record
        // and makes a new one.
        if (record.Source) record.Source->SetImageReplaced(true);
        return;
    }
    D3DLOCKED_RECT locked = {};
    m_lastResult = m_device->LockTextureRect(record.Texture, 0, &locked, R::D3DLOCK_DISCARD);
    if (Dx9::FAILED(m_lastResult)) return;
    CopyRows(locked, pixels.Data(), std::size_t(pixels.RowLength()) * pixels.PixelBytes(), height);
    m_lastResult = m_device->UnlockTextureRect(record.Texture, 0);
    // Only level 0 was written, so the lower levels are rebuilt from it; otherwise distant
    // surfaces would go on showing the old picture.
    if (record.Source && record.Source->AreMipmapsBuilt())
        RegenerateMipLevels(record.Texture, false);
}

void Dx9Renderer::CopyTargetIntoTexture(const Dx9TextureRecord& record) {
    // The top-left corner of the target drawn into, of the texture's size.
    Dx9::Surface level = nullptr;
    // The level's surface comes with a reference, so every path past the check below must reach
    // the ReleaseSurface at the end.
    m_lastResult = m_device->GetSurfaceLevel(record.Texture, 0, &level);
    if (Dx9::FAILED(m_lastResult) || !level) return;
    const Dx9::RECT area = {0, 0, std::int32_t(record.Width), std::int32_t(record.Height)};
    if (record.Source && record.Source->IsOffscreen()) {
        // Target to target: the device copies.
        Dx9::Surface target = nullptr;
        m_lastResult = m_device->GetRenderTarget(0, &target);
        if (Dx9::SUCCEEDED(m_lastResult) && target) {
            // The same rectangle on both sides and no filter give a one-to-one copy that keeps the
            // row order. StretchRect can write to a texture only if it is a render target, hence
            // the test for an offscreen one.
            m_lastResult = m_device->StretchRect(target, &area, level, &area, Dx9::TEXF_NONE);
        }
        if (target) m_device->ReleaseSurface(target);
    } else if (record.Format == R::D3DFMT_A8R8G8B8 || record.Format == R::D3DFMT_X8R8G8B8) {
        // Into memory, then into the texture's rows (top first, as the target's).
        std::vector<std::uint8_t> pixels(std::size_t(record.Width) * record.Height * 4);
        // The buffer holds 4 bytes per pixel, which is why only the two 32-bit formats come this
        // way; a texture of 256 x 128 needs 131072 bytes.
        if (ReadTarget(area, pixels.data())) {
            D3DLOCKED_RECT locked = {};
            m_lastResult = m_device->LockRect(level, &locked, nullptr, 0);
            if (Dx9::SUCCEEDED(m_lastResult)) {
                const std::size_t row = std::size_t(record.Width) * 4;
                if (locked.pBits && locked.Pitch >= 0 && std::size_t(locked.Pitch) >= row) {
                    // Row y of the level takes row Height - 1 - y of the buffer: with a height of
                    // 128, row 0 takes buffer row 127 and row 127 takes buffer row 0.
                    for (UINT y = 0; y < record.Height; ++y) {
                        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) +
                                        std::size_t(y) * std::size_t(locked.Pitch),
                                    &pixels[(record.Height - 1 - y) * row], row);
                    }
                }
                m_lastResult = m_device->UnlockRect(level);
            }
        }
    }
    m_device->ReleaseSurface(level);
    if (record.Source && record.Source->AreMipmapsBuilt())
        RegenerateMipLevels(record.Texture, false);
}

}  // namespace QOR
