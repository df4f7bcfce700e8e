// OpenGLTextureFont: the OpenGL form of the texture font. Glyph bitmaps are written into the
// atlas textures with glTexSubImage2D, and each glyph keeps its textured quad. A text drawn
// between BeginBatch and EndBatch is gathered and drawn as one primitive for each run of
// glyphs on one atlas; a glyph drawn outside a batch is drawn at the current
// matrix at once, which the drawing then moves by the glyph's advance.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "renderer/text/TextureFont.h"

namespace QOR {

class OpenGLRenderer;

class OpenGLTextureFont : public TextureFont {
public:
    // Glyphs and rectangles are gathered as quads of four vertices.
    static constexpr size_t VERTICES_PER_QUAD = 4;

    OpenGLTextureFont(Renderer* renderer, const std::string& face, int size, bool bold,
                      bool italic);
    ~OpenGLTextureFont() override;

    bool UploadGlyph(TextureGlyph* glyph, const std::vector<uint8_t>& pixels) override;
    bool DrawGlyph(TextureGlyph* glyph, const Vector3f& kerning) override;
    bool GetScissorRect(float rectangle[4]) const override;

    // Glyphs drawn from here on are placed along the pen from (x, y) of the current matrix
    // and drawn together at EndBatch, which leaves the current matrix as it was. A colour,
    // when given, goes with the glyphs' vertices (and so becomes the current colour once
    // a glyph is drawn): a colour set between draws would make the driver draw what it holds.
    void BeginBatch(float x = 0.0f, float y = 0.0f, const float* color = nullptr);
    void EndBatch();
    // Whether the batch's colour went to the driver with a glyph, or goes with the gathered
    // glyphs of the texts kept together.
    bool SentColor() const { return m_colorSent; }
    // While kept, the glyphs of successive batches (texts sharing the state they are drawn
    // with) stay gathered, each text's colour with its own glyphs, and go to the driver as
    // one draw at the next Flush, when the atlas changes or when keeping ends. Nothing that
    // draws may come between the texts and that flush.
    void KeepBatches(bool keep);
    void Flush() { FlushBatch(); }
    // A plain rectangle gathered with the glyphs: the quad from (left, bottom) to (right,
    // top), relative to where the batch began, samples an opaque white texel that each atlas
    // keeps in its padding, so that the texture's modulation leaves the colour as it is.
    // False when there is no atlas yet.
    bool AddRectangle(float left, float bottom, float right, float top, const float rgba[4]);
    // The GL name of the first atlas and the coordinates of its white texel; false without it.
    bool WhiteTexel(uint32_t& name, float& u, float& v);
    size_t GatheredVertices() const { return m_batch.size() / FLOATS_PER_VERTEX; }
    // The box (left, bottom, right, top) of the gathered vertices from the index on, in the
    // batch's coordinates; false when there are none.
    bool GatheredBox(size_t first, float box[4]) const;
    // Cuts the quads gathered from the index on to the box (left, bottom, right, top, in the
    // batch's coordinates) as a scissor of it cuts their pixels: each corner moves into the
    // box, its texture coordinate with it, and a quad outside the box keeps no area. False,
    // with nothing changed, where the cut could sample other texels than the scissor leaves:
    // a quad that is not upright on whole pixels, or whose texels are not one to a pixel
    // from a texel's edge (the atlas samples the nearest texel).
    bool ClipGathered(size_t first, const int box[4]);
    // Draws the gathered vertices before the index; the later ones stay gathered.
    void FlushBefore(size_t vertex) { FlushVertices(vertex, false); }

protected:
    void DeleteDrawables() override;

private:
    // A glyph's quad, relative to the pen: x y z and u v for each corner (top left, bottom
    // left, bottom right, top right), gathered as four vertices and drawn as two triangles.
    struct Quad {
        std::array<float, 4> x, y, u, v;
    };
    static constexpr int FLOATS_PER_VERTEX = 5;
    static constexpr int QUAD_TRIANGLES[6] = {0, 1, 2, 0, 2, 3};

    void FlushBatch() { FlushVertices(m_batch.size() / FLOATS_PER_VERTEX, true); }
    // Draws the first count gathered vertices and the colours sent before them (all colours
    // when trailing is set) and keeps the rest.
    void FlushVertices(size_t count, bool trailing);
    // Draws the first count gathered vertices from arrays, each in the colour of the last of
    // the first marks colour marks at or before it; false when the driver has no buffer
    // objects to set aside, and nothing was drawn.
    bool DrawArrays(size_t count, size_t marks);
    // Writes the opaque white texel at (0, 0) of the atlas once; false without the atlas.
    bool EnsureWhiteTexel(int atlas);

    OpenGLRenderer* m_glRenderer;
    // The quads of the uploaded glyphs; a glyph's Drawable is its index here plus one.
    std::vector<Quad> m_quads;
    // A colour sent before the gathered vertex of the index (a text's colour), or after
    // the last one.
    struct ColorMark {
        size_t vertex;
        float rgba[4];
    };
    // The colour of each vertex drawn, and the triangles' indices into the gathered quads
    // (grown as needed, the same for every draw).
    std::vector<float> m_colors;
    std::vector<uint32_t> m_indices;
    // The positions and texture coordinates of the vertices drawn, each in an array of its
    // own as the picture run's are: the driver then takes the same vertex layout for every
    // draw of both (interleaved arrays it joins or not by how often they changed), and
    // prepares one vertex stage for them.
    std::vector<float> m_positions;
    std::vector<float> m_coordinates;

    // The gathered vertices (position, texture coordinate), the atlas they use and the
    // pen's offset from where the batch began.
    std::vector<float> m_batch;
    std::vector<ColorMark> m_colorMarks;
    // The atlases (by texture and GL name) whose white texel is written.
    std::vector<std::pair<const void*, uint32_t>> m_whiteTexels;
    bool m_keep = false;
    int m_batchAtlas = -1;
    float m_offsetX = 0.0f, m_offsetY = 0.0f, m_offsetZ = 0.0f;
    bool m_batching = false;
    bool m_hasColor = false, m_colorSent = false;
    float m_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace QOR
