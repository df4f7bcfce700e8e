#include "renderer/opengl/OpenGLTextureFont.h"

#include <GL/gl.h>

#include <algorithm>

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
    // Gathered glyphs are drawn while their atlas still holds them.
    FlushBatch();
    m_quads.clear();
}

bool OpenGLTextureFont::UploadGlyph(TextureGlyph* glyph, const std::vector<uint8_t>& pixels) {
    Texture* atlas = GetTexture(glyph->TextureIndex);
    if (!m_glRenderer || !atlas) return false;
    const int w = glyph->BitmapWidth, r = glyph->BitmapRows;
    if (w > 0 && r > 0 && pixels.size() >= size_t(w) * size_t(r) * 4) {
        // Gathered glyphs stay gathered: the new bitmap goes where none of them reads, and the
        // flush binds their atlas again.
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
    // Top left, bottom left, bottom right, top right.
    Quad quad;
    quad.x = {L, L, L + float(w), L + float(w)};
    quad.y = {T, T - float(r), T - float(r), T};
    quad.u = {uL, uL, uL + du, uL + du};
    quad.v = {vT, vT + dv, vT + dv, vT};
    m_quads.push_back(quad);
    glyph->Drawable = m_quads.size();
    return true;
}

void OpenGLTextureFont::BeginBatch(float x, float y, const float* color) {
    if (!m_keep) {
        FlushBatch();
        m_colorMarks.clear();
    }
    m_batching = true;
    m_offsetX = x;
    m_offsetY = y;
    m_offsetZ = 0.0f;
    m_hasColor = color != nullptr;
    m_colorSent = false;
    if (color) {
        // Sent before the text's first glyph: glyphs gathered already keep their own.
        ColorMark mark{m_batch.size() / FLOATS_PER_VERTEX, {}};
        std::copy(color, color + 4, mark.rgba);
        m_colorMarks.push_back(mark);
    }
}

void OpenGLTextureFont::EndBatch() {
    // A kept text's colour goes with the gathered glyphs, the last one sent.
    if (m_keep && m_hasColor && !m_batch.empty()) m_colorSent = true;
    if (!m_keep) {
        FlushBatch();
        m_colorMarks.clear();
    }
    m_batching = false;
    m_hasColor = false;
}

void OpenGLTextureFont::KeepBatches(bool keep) {
    if (!keep) {
        FlushBatch();
        m_colorMarks.clear();
    }
    m_keep = keep;
}

void OpenGLTextureFont::FlushVertices(size_t count, bool trailing) {
    // Colours waiting for glyphs stay for them.
    const size_t vertices = m_batch.size() / FLOATS_PER_VERTEX;
    count = std::min(count, vertices);
    if (count == 0) return;
    auto mark = m_colorMarks.begin();
    if (Texture* atlas = GetTexture(m_batchAtlas); m_glRenderer && atlas) {
        GetRenderer()->EnableTexture(atlas);
        // One primitive for the run: no vertex array of the renderer's is touched, and the
        // driver takes the vertices as one draw.
        glBegin(GL_TRIANGLES);
        for (size_t v = 0; v < count; ++v) {
            for (; mark != m_colorMarks.end() && mark->vertex == v; ++mark) glColor4fv(mark->rgba);
            const float* p = &m_batch[v * FLOATS_PER_VERTEX];
            glTexCoord2f(p[3], p[4]);
            glVertex3f(p[0], p[1], p[2]);
        }
        if (trailing)
            for (; mark != m_colorMarks.end(); ++mark) glColor4fv(mark->rgba);
        glEnd();
        if (m_hasColor) m_colorSent = true;
    } else {
        while (mark != m_colorMarks.end() && (trailing || mark->vertex < count)) ++mark;
    }
    m_batch.erase(m_batch.begin(), m_batch.begin() + std::ptrdiff_t(count * FLOATS_PER_VERTEX));
    m_colorMarks.erase(m_colorMarks.begin(), mark);
    for (ColorMark& kept : m_colorMarks) kept.vertex -= count;
}

bool OpenGLTextureFont::EnsureWhiteTexel(int index) {
    Texture* atlas = GetTexture(index);
    if (!m_glRenderer || !atlas) return false;
    m_glRenderer->LoadTexture(atlas);
    const uint32_t name = OpenGLRenderer::GetTextureName(atlas->GetIdentifier(m_glRenderer));
    const std::pair<const void*, uint32_t> key(atlas, name);
    if (std::find(m_whiteTexels.begin(), m_whiteTexels.end(), key) != m_whiteTexels.end())
        return true;
    // Glyphs start PADDING texels in: nothing else reads (0, 0).
    OpenGLStateCache* cache = m_glRenderer->GetStateCache();
    cache->BindTexture(GL_TEXTURE_2D, name, false);
    cache->PixelStore(GL_UNPACK_ALIGNMENT, 4);
    static constexpr uint8_t WHITE[4] = {255, 255, 255, 255};
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, WHITE);
    m_whiteTexels.push_back(key);
    return true;
}

bool OpenGLTextureFont::AddRectangle(float left, float bottom, float right, float top,
                                     const float rgba[4]) {
    const int atlas = GetTexture(m_batchAtlas) ? m_batchAtlas : 0;
    if (!EnsureWhiteTexel(atlas)) return false;
    if (atlas != m_batchAtlas) FlushBatch();
    m_batchAtlas = atlas;
    ColorMark mark{m_batch.size() / FLOATS_PER_VERTEX, {}};
    std::copy(rgba, rgba + 4, mark.rgba);
    m_colorMarks.push_back(mark);
    // The centre of texel (0, 0); the corners in the order of a glyph's quad.
    const float u = 0.5f / float(GetTextureWidth()), v = 0.5f / float(GetTextureHeight());
    const float x[4] = {left, left, right, right}, y[4] = {top, bottom, bottom, top};
    for (int corner : {0, 1, 2, 0, 2, 3})
        m_batch.insert(m_batch.end(), {x[corner], y[corner], 0.0f, u, v});
    return true;
}

bool OpenGLTextureFont::GatheredBox(size_t first, float box[4]) const {
    const size_t vertices = m_batch.size() / FLOATS_PER_VERTEX;
    if (first >= vertices) return false;
    box[0] = box[2] = m_batch[first * FLOATS_PER_VERTEX];
    box[1] = box[3] = m_batch[first * FLOATS_PER_VERTEX + 1];
    for (size_t v = first + 1; v < vertices; ++v) {
        const float* p = &m_batch[v * FLOATS_PER_VERTEX];
        box[0] = std::min(box[0], p[0]);
        box[1] = std::min(box[1], p[1]);
        box[2] = std::max(box[2], p[0]);
        box[3] = std::max(box[3], p[1]);
    }
    return true;
}

bool OpenGLTextureFont::DrawGlyph(TextureGlyph* glyph, const Vector3f& kerning) {
    const Vector3f step = GlyphStep(*glyph, kerning);
    const int clip = ClipGlyph(step.x);
    if (clip < 0) return false;
    if (clip > 0 && glyph->Drawable && glyph->Drawable <= m_quads.size() &&
        GetTexture(glyph->TextureIndex)) {
        if (glyph->TextureIndex != m_batchAtlas) FlushBatch();
        m_batchAtlas = glyph->TextureIndex;
        const Quad& quad = m_quads[glyph->Drawable - 1];
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            m_batch.insert(m_batch.end(),
                           {quad.x[size_t(corner)] + m_offsetX, quad.y[size_t(corner)] + m_offsetY,
                            m_offsetZ, quad.u[size_t(corner)], quad.v[size_t(corner)]});
        }
        if (!m_batching) FlushBatch();
    }
    if (m_batching) {
        m_offsetX += step.x;
        m_offsetY += step.y;
        m_offsetZ += step.z;
    } else {
        glTranslatef(step.x, step.y, step.z);
    }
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
