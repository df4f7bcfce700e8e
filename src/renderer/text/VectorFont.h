// VectorFont: a font whose glyphs are outlines. Each glyph's outline is flattened into closed
// contours (quadratic and cubic arcs become a fixed number of straight segments, the curve
// steps), filled once by the polygon tessellator, and prepared once for side walls and
// bevels; CreateTextGeometry (TextGeometry.cpp) lays the glyphs out along a pen and builds
// outline, filled, extruded and bevelled text geometry. The tessellator needs no graphics
// device, so every back end uses this one class.
//
// Coordinates stay in FreeType's 26.6 units (64 to the pixel at the font's size): a 12-point
// glyph spans up to about 768 units; the 3D text classes scale them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/Vector3.h"
#include "renderer/text/Font.h"

struct FT_Outline_;

namespace QOR {

class Attributes;
class Geometry;

// A glyph of a vector font: its flattened contours, the triangles filling them, and the side
// and bevel data of extruded text (PrepareSides).
class OutlineGlyph : public Glyph {
public:
    explicit OutlineGlyph(const FT_GlyphSlotRec_* slot);
    ~OutlineGlyph() override;

    // Text geometry modes.
    enum Mode : int {
        VFRM_OUTLINE = 0,
        VFRM_POLYGON = 1
    };

    // Flattens the outline with `steps` segments per arc. Points with an unknown tag, contour
    // ends out of order or past the points, and non-finite coordinates end the walk: what was
    // read is kept. Each contour lists its points once (a last point equal to the first, or
    // to its predecessor, is dropped).
    void BuildContours(const FT_Outline_& outline, int steps);
    // Appends the quadratic arc from p0 over c to p2 as `steps` points (p2 included, p0 not).
    void FlattenConic(const Vector3d& p0, const Vector3d& c, const Vector3d& p2, int steps);
    void FlattenCubic(const Vector3d& p0, const Vector3d& c1, const Vector3d& c2,
                      const Vector3d& p3, int steps);
    // Fills the cap triangles once (later calls do nothing). Crossing edges get points of
    // their own, appended after the contour points.
    void Tessellate();
    // Fills the side and bevel lists once.
    void PrepareSides();
    // Appends this glyph at the pen (see TextGeometry.cpp) and advances the pen by the glyph's
    // advance plus the kerning.
    struct Output {
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        std::vector<int32_t> indices;
    };
    void AppendGeometry(Vector3f& pen, const Vector3f& kerning, int mode, bool backFaces,
                        float depth, float radius, Output& output) const;

    bool IsTessellated() const { return m_tessellated; }
    bool AreSidesPrepared() const { return m_sidesPrepared; }
    // Points that belong to contours (the first ones of Points); crossing points follow.
    int GetContourPointQuantity() const { return m_contourPoints; }

    std::vector<std::vector<int>> Contours;
    std::vector<int> CapTriangles;
    std::vector<Vector3d> Points;
    std::vector<Vector3f> SidePositions;
    std::vector<Vector3f> SideNormals;
    std::vector<int> SideIndices;
    std::vector<Vector3f> BevelDirections;
    std::vector<int> BevelIndicesFlat;   // bevelled, not extruded
    std::vector<int> BevelIndicesDepth;  // bevelled and extruded
    // The outline's fill rule: even-odd (else non-zero).
    bool EvenOdd = false;

private:
    // Appends a point to the contour unless it repeats the contour's last one.
    void AppendPoint(std::vector<int>& contour, const Vector3d& point);

    bool m_tessellated = false;
    bool m_sidesPrepared = false;
    int m_contourPoints = 0;
};

class VectorFont : public Font {
public:
    static constexpr int DEFAULT_CURVE_STEPS = 4;
    // Curve steps a font accepts.
    static constexpr int MAX_CURVE_STEPS = 256;

    // The renderer's font: the cached one of that face and style, else a new font when a font
    // file is found for the face and FreeType opens it; null otherwise. Adds no reference.
    static VectorFont* Create(Renderer* renderer, const char* face, int size, bool bold,
                              bool italic);
    // The cached font, or null; never creates and adds no reference.
    static VectorFont* FindInCache(const Renderer* renderer, const char* face, int size, bool bold,
                                   bool italic);
    static FontCache& Cache();

    VectorFont(Renderer* renderer, const std::string& face, int size, bool bold, bool italic);
    // A font of a given file (see Font).
    VectorFont(Renderer* renderer, const std::string& face, int size, bool bold, bool italic,
               const std::string& filePath, int faceIndex);
    ~VectorFont() override;

    int GetFontType() const override { return FT_VECTOR; }
    Glyph* CreateGlyph(uint32_t glyphIndex) override;
    Glyph* CreateGlyphFrom(Font* other, uint32_t glyphIndex) override;
    // Fills the glyph's cap triangles once.
    virtual bool Tessellate(OutlineGlyph* glyph);

    // Multiplies the texture coordinates (x and y) of built geometry.
    bool SetScale(const Vector3f& scale) {
        m_scale = scale;
        return true;
    }
    const Vector3f& GetScale() const { return m_scale; }
    // Applies to glyphs made afterwards; counts outside 1..MAX_CURVE_STEPS are refused.
    bool SetCurveSteps(int steps);
    int GetCurveSteps() const { return m_curveSteps; }

    // The geometry of a text (TextGeometry.cpp): mode VFRM_OUTLINE a segment list of the glyph
    // outlines, VFRM_POLYGON a triangle mesh of the filled glyphs, extruded to depth, bevelled
    // by radius and closed at the back when asked; null for other modes. attributes tells only
    // whether normals and texture coordinates (unit 0) are wanted.
    Geometry* CreateTextGeometry(const char* text, const Attributes& attributes, int mode,
                                 bool backFaces, float depth, float radius);
    Geometry* CreateTextGeometry(const char16_t* text, const Attributes& attributes, int mode,
                                 bool backFaces, float depth, float radius);

private:
    Glyph* MakeGlyph(Font& source, uint32_t glyphIndex);
    template <class Char>
    Geometry* BuildText(const Char* text, const Attributes& attributes, int mode, bool backFaces,
                        float depth, float radius);

    Vector3f m_scale{1.0f, 1.0f, 1.0f};
    int m_curveSteps = DEFAULT_CURVE_STEPS;
};

}  // namespace QOR
