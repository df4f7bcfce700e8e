#include "renderer/opengl/OpenGLTextureFont.h"

#include <GL/gl.h>

#include "graphics/Texture.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"

namespace QOR {

OpenGLTextureFont::OpenGLTextureFont(Renderer* renderer, const std::string& face, int size,
                                     bool bold, bool italic)
    : TextureFont(renderer, face, size, bold, italic),
      m_glRenderer(dynamic_cast<OpenGLRenderer*>(renderer)) {}

OpenGLTextureFont::~OpenGLTextureFont() { DeleteDrawables(); }

void OpenGLTextureFont::DeleteDrawables() {
    for (uint32_t list : m_lists) glDeleteLists(list, 1);
    m_lists.clear();
}

bool OpenGLTextureFont::UploadGlyph(TextureGlyph* glyph, const std::vector<uint8_t>& pixels) {
    Texture* atlas = GetTexture(glyph->TextureIndex);
    if (!m_glRenderer || !atlas) return false;
    const int w = glyph->BitmapWidth, r = glyph->BitmapRows;
    if (w > 0 && r > 0 && pixels.size() >= size_t(w) * size_t(r) * 4) {
        m_glRenderer->LoadTexture(atlas);
        const uint32_t name = OpenGLRenderer::GetTextureName(atlas->GetIdentifier(m_glRenderer));
        OpenGLStateCache* cache = m_glRenderer->GetStateCache();
        cache->BindTexture(GL_TEXTURE_2D, name, false);
        cache->PixelStore(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, glyph->AtlasX, glyph->AtlasY, w, r, GL_RGBA,
                        GL_UNSIGNED_BYTE, pixels.data());
    }
    const float width = float(GetTextureWidth()), height = float(GetTextureHeight());
    const float uL = float(glyph->AtlasX) / width, vT = float(glyph->AtlasY) / height;
    const float du = float(w) / width, dv = float(r) / height;
    const float L = float(glyph->Left), T = float(glyph->Top);
    const uint32_t list = glGenLists(1);
    m_lists.push_back(list);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(uL, vT);
    glVertex3f(L, T, 0);
    glTexCoord2f(uL, vT + dv);
    glVertex3f(L, T - float(r), 0);
    glTexCoord2f(uL + du, vT + dv);
    glVertex3f(L + float(w), T - float(r), 0);
    glTexCoord2f(uL + du, vT);
    glVertex3f(L + float(w), T, 0);
    glEnd();
    glEndList();
    glyph->Drawable = list;
    return true;
}

bool OpenGLTextureFont::DrawGlyph(TextureGlyph* glyph, const Vector3f& kerning) {
    const Vector3f step = GlyphStep(*glyph, kerning);
    const int clip = ClipGlyph(step.x);
    if (clip < 0) return false;
    if (clip > 0 && glyph->Drawable) {
        if (Texture* atlas = GetTexture(glyph->TextureIndex)) GetRenderer()->EnableTexture(atlas);
        glCallList(GLuint(glyph->Drawable));
    }
    glTranslatef(step.x, step.y, step.z);
    if (m_clipping) {
        m_penX += step.x;
        m_penY += step.y;
    }
    return true;
}

bool OpenGLTextureFont::GetScissorRect(float rectangle[4]) const {
    return m_glRenderer && m_glRenderer->GetScissorRect(rectangle);
}

}  // namespace QOR
