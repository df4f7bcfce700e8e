/*
 * Writes glyph bitmaps into an atlas texture and draws each glyph as a textured quad on Direct3D
 * 9. UploadGlyph copies the bitmap through WriteBitmap, lays out four vertices with MakeQuad and
 * leaves the buffer's address in the glyph's Drawable; DrawGlyph later binds that buffer and
 * advances the pen. The font owns the buffers through m_quads, so a Drawable is only a borrowed
 * address. Methods look the device up anew through Dx9(), because it may have gone since the last
 * call.
 */
#include "renderer/d3d9/Dx9TextureFont.h"

#include <cstring>

#include "graphics/Texture.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9TextureRecord.h"
#include "system/System.h"

namespace QOR {

namespace R = D3D9;

namespace {

constexpr Dx9::UINT QUAD_STRIDE = sizeof(Dx9TextureFont::QuadVertex);

}  // namespace

Dx9TextureFont::Dx9TextureFont(Renderer* renderer, const std::string& face, int size, bool bold,
                               bool italic)
    : TextureFont(renderer, face, size, bold, italic) {}

// Inside a destructor the virtual call runs this class's version; the base destructor could no
// longer reach it.
Dx9TextureFont::~Dx9TextureFont() { DeleteDrawables(); }

Dx9Renderer* Dx9TextureFont::Dx9() const {
    auto* renderer = dynamic_cast<Dx9Renderer*>(GetRenderer());
    return renderer && renderer->GetDevice() ? renderer : nullptr;
}

void Dx9TextureFont::DeleteDrawables() {
    // Without the device the buffers went with it.
    if (Dx9Renderer* renderer = Dx9()) {
        Dx9::Dx9Device& device = *renderer->GetDevice();
        for (void* quad : m_quads) device.ReleaseBuffer(quad);
        if (m_declaration) device.ReleaseVertexDeclaration(m_declaration);
    }
    // Emptied with or without a device, so a second call, such as the destructor's, releases
    // nothing twice and DrawGlyph builds a new declaration.
    m_quads.clear();
    m_declaration = nullptr;
}

// Positions are relative to the pen with y upwards, while v grows downwards, so the bottom
// vertices take vT + dv. An 8 × 10 bitmap at (16, 32) of a 256 × 128 atlas with Left 1 and Top 9
// spans x 1 to 9, y -1 to 9, u 0.0625 to 0.09375 and v 0.25 to 0.328125.
void Dx9TextureFont::MakeQuad(const TextureGlyph& glyph, int atlasWidth, int atlasHeight,
                              QuadVertex quad[4]) {
    const float width = float(atlasWidth), height = float(atlasHeight);
    const float w = float(glyph.BitmapWidth), r = float(glyph.BitmapRows);
    // The projection puts pixel centres where the other back end has them, so texels are
    // addressed at their edges as there.
    const float uL = float(glyph.AtlasX) / width;
    const float vT = float(glyph.AtlasY) / height;
    const float du = w / width, dv = r / height;
    const float L = float(glyph.Left), T = float(glyph.Top);
    quad[0] = {L, T - r, 0.0f, uL, vT + dv};
    quad[1] = {L + w, T - r, 0.0f, uL + du, vT + dv};
    quad[2] = {L, T, 0.0f, uL, vT};
    quad[3] = {L + w, T, 0.0f, uL + du, vT};
}

bool Dx9TextureFont::WriteBitmap(Dx9Renderer& renderer, const TextureGlyph& glyph,
                                 const std::vector<uint8_t>& pixels) {
    const int w = glyph.BitmapWidth, r = glyph.BitmapRows;
    if (w <= 0 || r <= 0 || pixels.size() < size_t(w) * size_t(r) * 4) return true;
    Texture* atlas = GetTexture(glyph.TextureIndex);
    const Dx9TextureRecord* record = atlas ? Dx9TextureRecord::Of(*atlas, &renderer) : nullptr;
    if (!record || !record->Texture) return false;
    // The atlas holds white texels whose alpha is the coverage: any byte order with alpha
    // last takes the same bytes.
    if (record->Format != R::D3DFMT_A8R8G8B8 && record->Format != R::D3DFMT_A8B8G8R8) {
        System::LogFunction("Dx9TextureFont: the atlas of \"%s\" has no 8-bit alpha format\n",
                            GetFaceName().c_str());
        return false;
    }
    // Checked against the size the device texture was made with, since the copy writes there:
    // AtlasX 250 with a width of 8 needs 258 texels and fails in a 256 texel atlas.
    if (Dx9::UINT(glyph.AtlasX + w) > record->Width || Dx9::UINT(glyph.AtlasY + r) > record->Height)
        return false;
    Dx9::Dx9Device& device = *renderer.GetDevice();
    Dx9::D3DLOCKED_RECT locked = {};
    Dx9::HRESULT result = device.LockTextureRect(record->Texture, 0, &locked, 0);
    renderer.SetLastResult(result);
    if (Dx9::FAILED(result)) return false;
    const size_t row = size_t(w) * 4;
    if (locked.pBits && locked.Pitch >= 0 && size_t(locked.Pitch) >= row) {
        auto* bits = static_cast<uint8_t*>(locked.pBits);
        for (int y = 0; y < r; ++y) {
            // The source rows are packed, but the locked rows lie Pitch bytes apart, which may be
            // more than the atlas width × 4.
            std::memcpy(
                bits + size_t(glyph.AtlasY + y) * size_t(locked.Pitch) + size_t(glyph.AtlasX) * 4,
                &pixels[size_t(y) * row], row);
        }
    }
    // Runs even when the copy was skipped, because the lock succeeded and has to be paired.
    result = device.UnlockTextureRect(record->Texture, 0);
    renderer.SetLastResult(result);
    return Dx9::SUCCEEDED(result);
}

bool Dx9TextureFont::UploadGlyph(TextureGlyph* glyph, const std::vector<uint8_t>& pixels) {
    Dx9Renderer* renderer = Dx9();
    if (!renderer || !glyph || !GetTexture(glyph->TextureIndex)) return false;
    if (!WriteBitmap(*renderer, *glyph, pixels)) return false;
    // A glyph without a bitmap (a space) has nothing to draw: a quad of its own would take the
    // texel where the next glyph goes.
    if (glyph->BitmapWidth <= 0 || glyph->BitmapRows <= 0) return true;
    Dx9::Dx9Device& device = *renderer->GetDevice();
    void* buffer = nullptr;
    // Managed buffers survive a device reset, so the quads need no second upload after one.
    Dx9::HRESULT result =
        device.CreateVertexBuffer(4 * QUAD_STRIDE, R::D3DUSAGE_WRITEONLY,
                                  R::D3DFVF_XYZ | R::D3DFVF_TEX1, R::D3DPOOL_MANAGED, &buffer);
    renderer->SetLastResult(result);
    if (Dx9::FAILED(result) || !buffer) return false;
    // Recorded before the buffer is filled, so that DeleteDrawables also releases it when the lock
    // below fails. Drawable is set only after the copy.
    m_quads.push_back(buffer);
    QuadVertex quad[4];
    MakeQuad(*glyph, GetTextureWidth(), GetTextureHeight(), quad);
    void* data = nullptr;
    result = device.LockBuffer(buffer, 0, 4 * QUAD_STRIDE, &data, 0);
    renderer->SetLastResult(result);
    if (Dx9::FAILED(result) || !data) return false;
    std::memcpy(data, quad, sizeof quad);
    renderer->SetLastResult(device.UnlockBuffer(buffer));
    glyph->Drawable = reinterpret_cast<uintptr_t>(buffer);
    return true;
}

// A negative clip result stops without moving the pen; zero skips the drawing but still advances,
// as does a glyph without a Drawable. The glyph must not be null, as it is read at once.
bool Dx9TextureFont::DrawGlyph(TextureGlyph* glyph, const Vector3f& kerning) {
    const Vector3f step = GlyphStep(*glyph, kerning);
    const int clip = ClipGlyph(step.x);
    if (clip < 0) return false;
    Dx9Renderer* renderer = Dx9();
    if (clip > 0 && glyph->Drawable && renderer) {
        Dx9::Dx9Device& device = *renderer->GetDevice();
        if (!m_declaration) {
            // The offsets mirror QuadVertex: three position floats fill bytes 0 to 11, the texture
            // coordinates start at 12, and the stride is 20.
            const R::D3DVERTEXELEMENT9 elements[] = {
                {0, 0, R::D3DDECLTYPE_FLOAT3, R::D3DDECLMETHOD_DEFAULT, R::D3DDECLUSAGE_POSITION,
                 0},
                {0, 12, R::D3DDECLTYPE_FLOAT2, R::D3DDECLMETHOD_DEFAULT, R::D3DDECLUSAGE_TEXCOORD,
                 0},
                R::D3DDECL_END};
            renderer->SetLastResult(device.CreateVertexDeclaration(elements, &m_declaration));
        }
        const float pen[3] = {m_penX, m_penY, 0.0f};
        // Moving the world matrix instead of the vertices lets one buffer serve every place the
        // glyph appears.
        renderer->SetWorldMatrix(MakeTranslationMatrix(pen), true);
        if (Texture* atlas = GetTexture(glyph->TextureIndex)) renderer->EnableTexture(atlas);
        if (m_declaration) {
            renderer->SetLastResult(device.SetVertexDeclaration(m_declaration));
            renderer->SetLastResult(device.SetStreamSource(
                0, reinterpret_cast<void*>(glyph->Drawable), 0, QUAD_STRIDE));
            renderer->SetLastResult(device.DrawPrimitive(R::D3DPT_TRIANGLESTRIP, 0, 2));
        }
    }
    m_penX += step.x;
    m_penY += step.y;
    return true;
}

bool Dx9TextureFont::GetScissorRect(float rectangle[4]) const {
    Dx9Renderer* renderer = Dx9();
    return renderer && renderer->GetScissorRect(rectangle);
}

}  // namespace QOR
