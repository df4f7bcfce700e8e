// Dx9TextureFont: the Direct3D 9 form of the texture font. Glyph bitmaps are written into the
// atlas texture through a lock of its first level, and each glyph is a vertex buffer of four
// vertices (position, texture coordinates) drawn as a triangle strip with the world matrix
// moved to the pen. A quad covers exactly the pixels of its bitmap, with texture coordinates
// on texel centres (pixel centres lie on whole coordinates on this device), so that every
// pixel of the glyph takes one texel and no padding texel is drawn (which additive text
// would show).
//
// Drawing expects the fixed-function stage 0 to modulate the texture with the text colour and
// the pixel space of the 2D mode (the renderer's DrawTextA and DrawTextW set both).
#pragma once

#include <string>
#include <vector>

#include "renderer/text/TextureFont.h"

namespace QOR {

class Dx9Renderer;

class Dx9TextureFont : public TextureFont {
public:
    Dx9TextureFont(Renderer* renderer, const std::string& face, int size, bool bold, bool italic);
    ~Dx9TextureFont() override;

    bool UploadGlyph(TextureGlyph* glyph, const std::vector<uint8_t>& pixels) override;
    bool DrawGlyph(TextureGlyph* glyph, const Vector3f& kerning) override;
    bool GetScissorRect(float rectangle[4]) const override;

    // Glyph quads held on the device (one buffer each).
    int GetQuadQuantity() const { return int(m_quads.size()); }

    // A vertex of a glyph quad.
    struct QuadVertex {
        float x, y, z, u, v;
    };
    // The four vertices (bottom left, bottom right, top left, top right) of a glyph's quad
    // whose bitmap sits at (atlasX, atlasY) of an atlas of width × height texels.
    static void MakeQuad(const TextureGlyph& glyph, int atlasWidth, int atlasHeight,
                         QuadVertex quad[4]);

protected:
    void DeleteDrawables() override;

private:
    // The renderer while it lives as a Direct3D 9 renderer with a device; else null.
    Dx9Renderer* Dx9() const;
    bool WriteBitmap(Dx9Renderer& renderer, const TextureGlyph& glyph,
                     const std::vector<uint8_t>& pixels);

    std::vector<void*> m_quads;
    void* m_declaration = nullptr;
};

}  // namespace QOR
