/*
 * Turns glyph bitmaps into atlas texels and textured quads, then gathers the quads of a text, and
 * plain rectangles with them, into one vertex list that is drawn together. UploadGlyph has to
 * store a glyph's quad before DrawGlyph can copy it to the pen's place in m_batch; colours travel
 * beside the vertices as marks holding the vertex index from which they apply. Drawing goes
 * through FlushVertices, which uses client arrays where it can and glBegin otherwise, then removes
 * what it drew. The gathered vertices all belong to m_batchAtlas, so a change of atlas flushes
 * first.
 */
#include "renderer/opengl/OpenGLTextureFont.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "graphics/Texture.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"

namespace QOR {

// The cast gives null for a renderer of another kind; the methods that need OpenGL test
// m_glRenderer and then return false or draw nothing.
OpenGLTextureFont::OpenGLTextureFont(Renderer* renderer, const std::string& face, int size,
                                     bool bold, bool italic)
    : TextureFont(renderer, face, size, bold, italic),
      m_glRenderer(dynamic_cast<OpenGLRenderer*>(renderer)) {}

// Glyphs still gathered are drawn here, so the renderer and the atlases must still exist when the
// font is destroyed.
OpenGLTextureFont::~OpenGLTextureFont() { DeleteDrawables(); }

void OpenGLTextureFont::DeleteDrawables() {
    // Gathered glyphs are drawn while their atlas still holds them.
    FlushBatch();
    // Drawable indices held by glyphs point past the emptied list, and the range check in
    // DrawGlyph skips them until quads are uploaded again.
    m_quads.clear();
}

// Writes the bitmap into the glyph's place in its atlas and stores its quad relative to the pen.
// It fails only without an OpenGL renderer or an atlas: a glyph with no bitmap, or with too few
// pixels for its size, skips the texture write but still gets a quad.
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
        // A row is w * 4 bytes, a multiple of four for any width, so this alignment adds no
        // padding between rows.
        cache->PixelStore(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, glyph->AtlasX, glyph->AtlasY, w, r, GL_RGBA,
                        GL_UNSIGNED_BYTE, pixels.data());
    }
    // Texels become fractions of the atlas: in one 256 wide, a glyph 16 wide at AtlasX 64 gets uL
    // = 0.25 and du = 0.0625, so its right edge is at 0.3125.
    const float width = float(GetTextureWidth()), height = float(GetTextureHeight());
    const float uL = float(glyph->AtlasX) / width, vT = float(glyph->AtlasY) / height;
    const float du = float(w) / width, dv = float(r) / height;
    const float L = float(glyph->Left), T = float(glyph->Top);
    // Top left, bottom left, bottom right, top right.
    Quad quad;
    quad.x = {L, L, L + float(w), L + float(w)};
    // y falls from Top to the bottom row while v grows, because the bitmap's first row is its top
    // one.
    quad.y = {T, T - float(r), T - float(r), T};
    quad.u = {uL, uL, uL + du, uL + du};
    quad.v = {vT, vT + dv, vT + dv, vT};
    m_quads.push_back(quad);
    // The size after the push is the index plus one, which leaves 0 to mean that the glyph has no
    // quad.
    glyph->Drawable = m_quads.size();
    return true;
}

void OpenGLTextureFont::BeginBatch(float x, float y, const float* color) {
    if (!m_keep) {
        FlushBatch();
        // The flush returns early when no vertices are gathered and then leaves the marks, so
        // colours that never got a glyph are dropped here.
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
        // The mark takes effect at the next vertex gathered: with two quads waiting its index is
        // 8, and the quads before it keep their earlier colour.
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

// Turning keeping on draws nothing, so glyphs already gathered join the texts that follow; turning
// it off draws everything that waits.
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
    // FlushBefore may pass an index beyond the gathered vertices, which then means all of them.
    count = std::min(count, vertices);
    if (count == 0) return;
    // The colours sent with the vertices drawn: those before the first kept vertex, or all.
    auto end = m_colorMarks.begin();
    while (end != m_colorMarks.end() && (trailing || end->vertex < count)) ++end;
    // Without an atlas or an OpenGL renderer nothing is drawn, but the vertices and their marks
    // are still removed below, so they cannot pile up.
    if (Texture* atlas = GetTexture(m_batchAtlas); m_glRenderer && atlas) {
        GetRenderer()->EnableTexture(atlas);
        // Arrays need a colour for every vertex, so the first mark must sit at vertex 0. When a
        // text moves to another atlas, its colour may already have gone out with the earlier
        // flush; its next glyphs then have no mark and take the glBegin path, which uses the
        // current colour. A mark at 0 also ensures that end is past the first mark.
        if (!m_colorMarks.empty() && m_colorMarks.front().vertex == 0 &&
            DrawArrays(count, size_t(end - m_colorMarks.begin()))) {
            // The arrays leave the current colour undefined: it is the last one sent.
            glColor4fv(std::prev(end)->rgba);
        } else {
            // Glyphs before any colour take the current one, which only the driver holds.
            auto mark = m_colorMarks.begin();
            glBegin(GL_TRIANGLES);
            for (size_t quad = 0; quad < count; quad += VERTICES_PER_QUAD) {
                for (; mark != end && mark->vertex == quad; ++mark) glColor4fv(mark->rgba);
                for (int corner : QUAD_TRIANGLES) {
                    const float* p = &m_batch[(quad + size_t(corner)) * FLOATS_PER_VERTEX];
                    glTexCoord2f(p[3], p[4]);
                    glVertex3f(p[0], p[1], p[2]);
                }
            }
            // Colours after the last quad have no vertex here but must still become the current
            // colour; glColor is allowed between glBegin and glEnd.
            for (; mark != end; ++mark) glColor4fv(mark->rgba);
            glEnd();
        }
        if (m_hasColor) m_colorSent = true;
    }
    m_batch.erase(m_batch.begin(), m_batch.begin() + std::ptrdiff_t(count * FLOATS_PER_VERTEX));
    m_colorMarks.erase(m_colorMarks.begin(), end);
    // Indices count from the start of m_batch, which has just moved: after drawing 8 vertices, a
    // mark at 12 becomes 4. Marks left here are at or beyond count, so the subtraction cannot
    // wrap.
    for (ColorMark& kept : m_colorMarks) kept.vertex -= count;
}

// Splits the interleaved vertices into separate arrays and draws them in one indexed call. The
// caller guarantees a mark at vertex 0; each false return comes before any GL state is touched, so
// the caller can still draw the vertices itself.
bool OpenGLTextureFont::DrawArrays(size_t count, size_t marks) {
    if (!m_glRenderer || (!GL::Has(GL::ARB_vertex_buffer_object) && GL::GetGLVersion() < 15))
        return false;
    const size_t quads = count / VERTICES_PER_QUAD;
    if (quads * 6 > size_t(UINT32_MAX)) return false;
    // Each vertex's colour: the last one sent before it.
    m_colors.resize(count * 4);
    size_t mark = 0;
    const float* rgba = m_colorMarks[0].rgba;
    for (size_t v = 0; v < count; ++v) {
        // Marks are in vertex order, so one pass finds them all. With marks at 0 and 4 and 8
        // vertices, the first quad takes the first colour and the second quad the other; of
        // several marks at one vertex, the last wins. Marks at count are not reached, and the
        // caller sends the last of them afterwards.
        for (; mark < marks && m_colorMarks[mark].vertex == v; ++mark)
            rgba = m_colorMarks[mark].rgba;
        std::copy(rgba, rgba + 4, &m_colors[v * 4]);
    }
    // The same two triangles of each quad, in the same order, as drawn one vertex at a time.
    for (size_t quad = m_indices.size() / 6; quad < quads; ++quad)
        for (int corner : QUAD_TRIANGLES)
            m_indices.push_back(uint32_t(quad * VERTICES_PER_QUAD + size_t(corner)));
    m_positions.resize(count * 3);
    m_coordinates.resize(count * 2);
    for (size_t v = 0; v < count; ++v) {
        const float* p = &m_batch[v * FLOATS_PER_VERTEX];
        std::copy(p, p + 3, &m_positions[v * 3]);
        std::copy(p + 3, p + 5, &m_coordinates[v * 2]);
    }
    m_glRenderer->PushBatchClientArrays();
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, m_coordinates.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m_positions.data());
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, m_colors.data());
    // The driver reads client arrays before this call returns, so the vectors can be refilled by
    // the next draw.
    glDrawElements(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_INT, m_indices.data());
    glPopClientAttrib();
    return true;
}

bool OpenGLTextureFont::EnsureWhiteTexel(int index) {
    Texture* atlas = GetTexture(index);
    if (!m_glRenderer || !atlas) return false;
    m_glRenderer->LoadTexture(atlas);
    const uint32_t name = OpenGLRenderer::GetTextureName(atlas->GetIdentifier(m_glRenderer));
    // The key holds the GL name as well as the texture, so an atlas that gets a new name has its
    // texel written again.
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

bool OpenGLTextureFont::WhiteTexel(uint32_t& name, float& u, float& v) {
    if (!EnsureWhiteTexel(0)) return false;
    name = OpenGLRenderer::GetTextureName(GetTexture(0)->GetIdentifier(m_glRenderer));
    // Half a texel in is the centre of texel (0, 0): 0.5 / 256 = 0.001953125 for an atlas 256
    // wide.
    u = 0.5f / float(GetTextureWidth());
    v = 0.5f / float(GetTextureHeight());
    return true;
}

bool OpenGLTextureFont::AddRectangle(float left, float bottom, float right, float top,
                                     const float rgba[4]) {
    // Staying on the batch's atlas avoids a flush between glyphs and rectangle; atlas 0 serves
    // when the batch has none.
    const int atlas = GetTexture(m_batchAtlas) ? m_batchAtlas : 0;
    if (!EnsureWhiteTexel(atlas)) return false;
    // The flush has to come before m_batchAtlas changes, since it draws with that atlas, and
    // before the mark is made, since it empties the list the mark's index counts.
    if (atlas != m_batchAtlas) FlushBatch();
    m_batchAtlas = atlas;
    ColorMark mark{m_batch.size() / FLOATS_PER_VERTEX, {}};
    std::copy(rgba, rgba + 4, mark.rgba);
    m_colorMarks.push_back(mark);
    // The centre of texel (0, 0); the corners in the order of a glyph's quad.
    const float u = 0.5f / float(GetTextureWidth()), v = 0.5f / float(GetTextureHeight());
    // The corners go in as given, without the pen's offset. The rectangle's colour also holds for
    // later glyphs until another mark follows.
    m_batch.insert(m_batch.end(), {left,  top,    0.0f, u, v, left,  bottom, 0.0f, u, v,
                                   right, bottom, 0.0f, u, v, right, top,    0.0f, u, v});
    return true;
}

bool OpenGLTextureFont::GatheredBox(size_t first, float box[4]) const {
    const size_t vertices = m_batch.size() / FLOATS_PER_VERTEX;
    if (first >= vertices) return false;
    // Starting from the first vertex instead of zero keeps the origin out of a box that does not
    // contain it.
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

// Checks every quad in a first pass and cuts in a second, so a refusal leaves all of them
// untouched. The box must have left <= right and bottom <= top, as std::clamp requires.
bool OpenGLTextureFont::ClipGathered(size_t first, const int box[4]) {
    const size_t vertices = m_batch.size() / FLOATS_PER_VERTEX;
    if (first >= vertices) return true;
    // An index inside a quad would pair corners of two different quads.
    if (first % VERTICES_PER_QUAD != 0) return false;
    const float width = float(GetTextureWidth()), height = float(GetTextureHeight());
    const auto whole = [](float value) {
        // Infinity equals its own floor, so the finite test is needed to refuse it.
        return std::isfinite(value) && std::floor(value) == value;
    };
    // A texel edge at a whole pixel, one texel to a pixel: the texel sampled at each pixel
    // centre is half a texel from either edge, far beyond any rounding of the cut.
    const auto edge = [](float texels) { return std::fabs(texels - std::round(texels)) < 1e-3f; };
    const auto same = [](float texels, float pixels) { return std::fabs(texels - pixels) < 1e-3f; };
    for (size_t quad = first; quad < vertices; quad += VERTICES_PER_QUAD) {
        // Top left, bottom left, bottom right, top right.
        const float* c[4];
        for (size_t corner = 0; corner < VERTICES_PER_QUAD; ++corner)
            c[corner] = &m_batch[(quad + corner) * FLOATS_PER_VERTEX];
        const bool upright = c[0][0] == c[1][0] && c[2][0] == c[3][0] && c[0][1] == c[3][1] &&
                             c[1][1] == c[2][1] && c[0][0] <= c[3][0] && c[1][1] <= c[0][1] &&
                             whole(c[0][0]) && whole(c[3][0]) && whole(c[0][1]) && whole(c[1][1]) &&
                             c[0][2] == c[1][2] && c[0][2] == c[2][2] && c[0][2] == c[3][2];
        if (!upright || c[0][3] != c[1][3] || c[2][3] != c[3][3] || c[0][4] != c[3][4] ||
            c[1][4] != c[2][4])
            return false;
        // One texture coordinate for all corners, as in AddRectangle's quads, samples the same
        // texel however the quad is cut, so its scale does not matter.
        const bool flat = c[0][3] == c[3][3] && c[0][4] == c[1][4];
        // In an atlas 256 wide, u from 0.25 to 0.3125 starts on texel 64 and spans 16 texels,
        // which passes for a quad 16 pixels wide but not for one of 32.
        if (!flat && !(edge(c[0][3] * width) && edge(c[0][4] * height) &&
                       same((c[3][3] - c[0][3]) * width, c[3][0] - c[0][0]) &&
                       same((c[1][4] - c[0][4]) * height, c[0][1] - c[1][1])))
            return false;
    }
    const float left = float(box[0]), bottom = float(box[1]), right = float(box[2]),
                top = float(box[3]);
    for (size_t quad = first; quad < vertices; quad += VERTICES_PER_QUAD) {
        float* c = &m_batch[quad * FLOATS_PER_VERTEX];
        constexpr size_t TR = 3 * FLOATS_PER_VERTEX, BL = FLOATS_PER_VERTEX;
        // The old edges are copied before any corner is overwritten, because the interpolation
        // below still needs them.
        const float x0 = c[0], x1 = c[TR], y0 = c[BL + 1], y1 = c[1];
        const float u0 = c[3], u1 = c[TR + 3], vTop = c[4], vBottom = c[BL + 4];
        // A quad wholly to one side has both edges clamped to the same value, so it stays in the
        // list without area and later vertex and mark indices still hold.
        const float cx0 = std::clamp(x0, left, right), cx1 = std::clamp(x1, left, right);
        const float cy0 = std::clamp(y0, bottom, top), cy1 = std::clamp(y1, bottom, top);
        // A corner that stays keeps its coordinate as it was.
        const auto u = [&](float x) {
            // With x from 10 to 26, u from 0.25 to 0.3125 and a box starting at 14, the new left
            // edge gets 0.25 + 0.0625 * 4 / 16 = 0.265625, four texels further in an atlas 256
            // wide.
            return x == x0 ? u0 : x == x1 ? u1 : u0 + (u1 - u0) * (x - x0) / (x1 - x0);
        };
        const auto v = [&](float y) {
            return y == y1   ? vTop
                   : y == y0 ? vBottom
                             : vTop + (vBottom - vTop) * (y1 - y) / (y1 - y0);
        };
        const float xs[4] = {cx0, cx0, cx1, cx1}, ys[4] = {cy1, cy0, cy0, cy1};
        for (size_t corner = 0; corner < VERTICES_PER_QUAD; ++corner) {
            float* p = c + corner * FLOATS_PER_VERTEX;
            p[0] = xs[corner];
            p[1] = ys[corner];
            p[3] = u(xs[corner]);
            p[4] = v(ys[corner]);
        }
    }
    return true;
}

bool OpenGLTextureFont::DrawGlyph(TextureGlyph* glyph, const Vector3f& kerning) {
    const Vector3f step = GlyphStep(*glyph, kerning);
    // A negative result stops before the pen moves and returns false; zero skips the quad but
    // still advances; a positive one draws and advances.
    const int clip = ClipGlyph(step.x);
    if (clip < 0) return false;
    if (clip > 0 && glyph->Drawable && glyph->Drawable <= m_quads.size() &&
        GetTexture(glyph->TextureIndex)) {
        // Glyphs gathered so far read from the old atlas and must be drawn before the index
        // changes.
        if (glyph->TextureIndex != m_batchAtlas) FlushBatch();
        m_batchAtlas = glyph->TextureIndex;
        const Quad& quad = m_quads[glyph->Drawable - 1];
        for (size_t corner = 0; corner < VERTICES_PER_QUAD; ++corner) {
            m_batch.insert(m_batch.end(), {quad.x[corner] + m_offsetX, quad.y[corner] + m_offsetY,
                                           m_offsetZ, quad.u[corner], quad.v[corner]});
        }
        if (!m_batching) FlushBatch();
    }
    if (m_batching) {
        // Inside a batch the advance is summed here and added to each corner, so the matrix stays
        // put and one draw can hold many glyphs.
        m_offsetX += step.x;
        m_offsetY += step.y;
        m_offsetZ += step.z;
    } else {
        glTranslatef(step.x, step.y, step.z);
    }
    // The clipping pen advances in both modes, also for glyphs that were not drawn, so that it
    // keeps pace with the text.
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
