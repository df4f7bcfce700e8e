// OpenGLTextureFont: the OpenGL form of the texture font. Glyph bitmaps are written into the
// atlas textures with glTexSubImage2D, and each glyph is one display list drawing its
// textured quad at the current matrix, which the drawing then moves by the glyph's advance.
#pragma once

#include <string>
#include <vector>

#include "renderer/text/TextureFont.h"

namespace QOR {

class OpenGLRenderer;

class OpenGLTextureFont : public TextureFont {
public:
    OpenGLTextureFont(Renderer* renderer, const std::string& face, int size, bool bold,
                      bool italic);
    ~OpenGLTextureFont() override;

    bool UploadGlyph(TextureGlyph* glyph, const std::vector<uint8_t>& pixels) override;
    bool DrawGlyph(TextureGlyph* glyph, const Vector3f& kerning) override;
    bool GetScissorRect(float rectangle[4]) const override;

protected:
    void DeleteDrawables() override;

private:
    OpenGLRenderer* m_glRenderer;
    std::vector<uint32_t> m_lists;
};

}  // namespace QOR
