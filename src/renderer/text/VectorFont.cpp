/*
 * Turns FreeType outlines into flattened contours and fills them with triangles. MakeGlyph loads
 * an outline and has BuildContours walk its tagged points, replacing arcs by short segments
 * through FlattenConic and FlattenCubic. Tessellate later hands the contours to the polygon
 * tessellator, whose callbacks reach CapBuilder and write triangles back into the glyph. Contours
 * and triangles hold indices into the glyph's one Points list, so its order must not change once
 * they are built. BuildContours has to run before Tessellate and resets its result.
 */
#include "renderer/text/VectorFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>

#include "platform/PolygonTessellator.h"
#include "renderer/text/TextureFont.h"

namespace QOR {

// ---- Cache ----------------------------------------------------------------------------------

FontCache& VectorFont::Cache() {
    // Separate from the texture fonts' cache, so both kinds can exist for one face and size, and
    // the cast in FindInCache holds.
    static auto* cache = new FontCache;
    return *cache;
}

VectorFont* VectorFont::FindInCache(const Renderer* renderer, const char* face, int size, bool bold,
                                    bool italic) {
    return static_cast<VectorFont*>(
        Cache().Find(renderer, GetID(face ? face : "", size, bold, italic)));
}

VectorFont* VectorFont::Create(Renderer* renderer, const char* face, int size, bool bold,
                               bool italic) {
    if (VectorFont* cached = FindInCache(renderer, face, size, bold, italic)) return cached;
    const FileLookup file(face, bold, italic);
    if (!file.Found()) return nullptr;
    // The constructor enters the font in the cache at once. If the face did not open, deleting the
    // font also removes it from there.
    auto* font = new VectorFont(renderer, face, size, bold, italic);
    if (font->HasFace()) return font;
    delete font;
    return nullptr;
}

VectorFont::VectorFont(Renderer* renderer, const std::string& face, int size, bool bold,
                       bool italic)
    : Font(renderer, face, size, bold, italic) {
    Cache().Insert(this);
}

VectorFont::VectorFont(Renderer* renderer, const std::string& face, int size, bool bold,
                       bool italic, const std::string& filePath, int faceIndex)
    : Font(renderer, face, size, bold, italic, filePath, faceIndex) {
    Cache().Insert(this);
}

VectorFont::~VectorFont() { Cache().Remove(this); }

bool VectorFont::SetCurveSteps(int steps) {
    // A refused count leaves the old one in place. Existing glyphs do not change, since their arcs
    // were flattened when they were made.
    if (steps < 1 || steps > MAX_CURVE_STEPS) return false;
    m_curveSteps = steps;
    return true;
}

// ---- Glyphs ---------------------------------------------------------------------------------

Glyph* VectorFont::CreateGlyph(uint32_t glyphIndex) { return MakeGlyph(*this, glyphIndex); }

// The index counts in the other font's face, but the arcs are flattened with this font's curve
// steps.
Glyph* VectorFont::CreateGlyphFrom(Font* other, uint32_t glyphIndex) {
    if (!other || other->GetFontType() != FT_VECTOR) return nullptr;
    return MakeGlyph(*other, glyphIndex);
}

Glyph* VectorFont::MakeGlyph(Font& source, uint32_t glyphIndex) {
    FT_Face face = source.GetFace();
    if (!face || FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_HINTING) != 0) return nullptr;
    auto* glyph = new OutlineGlyph(face->glyph);
    // The outline lives in the face's glyph slot and is overwritten by the next load, so it is
    // copied into the glyph now. A glyph in another format, such as a bitmap, keeps its measures
    // and has no contours.
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        glyph->BuildContours(face->glyph->outline, m_curveSteps);
    return glyph;
}

// True means that there was a glyph, not that it has triangles.
bool VectorFont::Tessellate(OutlineGlyph* glyph) {
    if (!glyph) return false;
    glyph->Tessellate();
    return true;
}

// ---- Outlines -------------------------------------------------------------------------------

OutlineGlyph::OutlineGlyph(const FT_GlyphSlotRec_* slot) : Glyph(slot) {}
OutlineGlyph::~OutlineGlyph() = default;

void OutlineGlyph::AppendPoint(std::vector<int>& contour, const Vector3d& point) {
    // Repeats are found by exact comparison. This lets BuildContours visit an arc's end point
    // again without listing it twice.
    if (!contour.empty() && Points[size_t(contour.back())] == point) return;
    contour.push_back(int(Points.size()));
    Points.push_back(point);
}

void OutlineGlyph::FlattenConic(const Vector3d& p0, const Vector3d& c, const Vector3d& p2,
                                int steps) {
    std::vector<int>& contour = Contours.back();
    // Starts at 1 because p0 is either listed already or is the contour's start, which the closing
    // segment reaches. At k = steps, s is 0 and the result is p2 itself, so the repeat test in
    // AppendPoint recognises it. From (0, 0) over (64, 128) to (128, 0) in 2 steps, the points are
    // (64, 64) and (128, 0).
    for (int k = 1; k <= steps; ++k) {
        // Single precision, as the points were always computed.
        const float t = float(k) / float(steps), s = 1.0f - t;
        const float q0x = s * float(p0.x) + t * float(c.x), q0y = s * float(p0.y) + t * float(c.y);
        const float q1x = s * float(c.x) + t * float(p2.x), q1y = s * float(c.y) + t * float(p2.y);
        AppendPoint(contour, Vector3d(s * q0x + t * q1x, s * q0y + t * q1y, 0.0));
    }
}

void OutlineGlyph::FlattenCubic(const Vector3d& p0, const Vector3d& c1, const Vector3d& c2,
                                const Vector3d& p3, int steps) {
    std::vector<int>& contour = Contours.back();
    for (int k = 1; k <= steps; ++k) {
        const float t = float(k) / float(steps), s = 1.0f - t;
        // The cubic Bernstein weights, which sum to 1. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8,
        // so heights 0, 64, 64, 0 give 48.
        const float a = s * s * s, b = 3.0f * s * s * t, d = 3.0f * s * t * t, e = t * t * t;
        const float x = a * float(p0.x) + b * float(c1.x) + d * float(c2.x) + e * float(p3.x);
        const float y = a * float(p0.y) + b * float(c1.y) + d * float(c2.y) + e * float(p3.y);
        AppendPoint(contour, Vector3d(x, y, 0.0));
    }
}

void OutlineGlyph::BuildContours(const FT_Outline_& outline, int steps) {
    // A glyph can be built again: old indices would point into a list that no longer exists, and
    // the cleared flags let Tessellate run once more.
    Contours.clear();
    Points.clear();
    CapTriangles.clear();
    m_tessellated = m_sidesPrepared = false;
    EvenOdd = (outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
    // Unlike SetCurveSteps, this accepts 0; arcs then add no points and just the on-curve points
    // remain.
    steps = std::clamp(steps, 0, VectorFont::MAX_CURVE_STEPS);
    const int count = outline.n_points;
    // An outline without points, as a space has, is a valid glyph with no contours.
    if (count <= 0 || outline.n_contours <= 0 || !outline.points || !outline.tags ||
        !outline.contours) {
        m_contourPoints = 0;
        return;
    }
    auto point = [&outline](int i) {
        return Vector3d(double(outline.points[i].x), double(outline.points[i].y), 0.0);
    };
    // The macro keeps the low two bits, which tell the kind of point; the tag byte can carry other
    // flags above them.
    auto tag = [&outline](int i) { return FT_CURVE_TAG(outline.tags[i]); };
    auto middle = [](const Vector3d& a, const Vector3d& b) { return (a + b) * 0.5; };

    int s = 0;
    for (int k = 0; k < outline.n_contours; ++k) {
        // FreeType stores the index of a contour's last point, so e is inclusive and the next
        // contour starts at e + 1.
        const int e = outline.contours[k];
        // Contour ends run upwards inside the points; a damaged outline ends here.
        if (e < s || e >= count) break;
        Contours.emplace_back();
        std::vector<int>& contour = Contours.back();
        // A single point is kept as a contour of one, whatever its tag.
        if (s == e) {
            contour.push_back(int(Points.size()));
            Points.push_back(point(s));
            s = e + 1;
            continue;
        }
        // Where the contour starts and closes: its first on-curve point, else the last one,
        // else the middle between two conic controls.
        Vector3d start = point(s);
        // With both ends off the curve, at (0, 0) and (64, 0) say, the contour starts at (32, 0).
        // The start is not listed here; the walk adds it when it gets back to it.
        if (tag(s) != FT_CURVE_TAG_ON)
            start = tag(e) == FT_CURVE_TAG_ON ? point(e) : middle(point(s), point(e));
        // The pen of the walk: the last listed point, or the start while nothing is listed yet.
        auto from = [&]() { return contour.empty() ? start : Points[size_t(contour.back())]; };

        int i = s;
        while (i <= e) {
            const int t = tag(i);
            if (t == FT_CURVE_TAG_ON) {
                AppendPoint(contour, point(i));
                ++i;
            } else if (t == FT_CURVE_TAG_CONIC) {
                // Follows a run of conic controls. For on-curve A, controls B and C and on-curve
                // D, it makes one arc from A over B to the middle of B and C, and one from there
                // over C to D.
                Vector3d p0 = from(), c = point(i);
                for (;;) {
                    // The last point is a control, so its arc closes the contour at the start.
                    if (i == e) {
                        FlattenConic(p0, c, start, steps);
                        i = e + 1;
                        break;
                    }
                    if (tag(i + 1) == FT_CURVE_TAG_CONIC) {
                        // Two controls in a row meet at an implied on-curve point.
                        const Vector3d m = middle(c, point(i + 1));
                        FlattenConic(p0, c, m, steps);
                        p0 = m;
                        c = point(++i);
                        continue;
                    }
                    FlattenConic(p0, c, point(i + 1), steps);
                    // Moves to the arc's end point without passing it. The outer loop handles that
                    // point by its own tag, and AppendPoint drops the repeat.
                    ++i;
                    break;
                }
            } else if (t == FT_CURVE_TAG_CUBIC && i < e && tag(i + 1) == FT_CURVE_TAG_CUBIC) {
                // A pair of controls at the end of the contour closes on the start. With e = 5 and
                // i = 4, the end would be point 6, so the start is used and i becomes 6, which
                // ends the walk.
                const Vector3d end = i + 2 > e ? start : point(i + 2);
                FlattenCubic(from(), point(i), point(i + 1), end, steps);
                i = i + 2 > e ? e + 1 : i + 2;
            } else {
                ++i;  // a lone cubic control or an unknown tag
            }
        }
        // The walk may close on the contour's first point: it is listed once.
        if (contour.size() >= 2 && Points[size_t(contour.back())] == Points[size_t(contour[0])]) {
            // The contour's last index is also the last of Points, so removing both keeps the
            // indices valid. The size test spares a contour of one point.
            Points.pop_back();
            contour.pop_back();
        }
        // Happens when no point was listed, for example when the contour holds just unknown tags.
        if (contour.empty()) Contours.pop_back();
        s = e + 1;
    }
    // Counted before any tessellation, which appends crossing points behind the contour points.
    m_contourPoints = int(Points.size());
}

// ---- Tessellation -------------------------------------------------------------------------

namespace {

// Turns the tessellator's triangles, fans and strips into triangles that keep the winding of
// the first triangle of each primitive; crossing points join the glyph's points.
class CapBuilder : public Platform::TessellationSink {
public:
    explicit CapBuilder(OutlineGlyph& glyph) : m_glyph(glyph) {}

    void Begin(Primitive primitive) override {
        m_primitive = primitive;
        m_count = 0;
    }
    void Vertex(int index) override {
        std::vector<int>& out = m_glyph.CapTriangles;
        switch (m_primitive) {
            case TRIANGLES:
                out.push_back(index);
                break;
            case TRIANGLE_FAN:
                // A fan's later triangles share its first vertex: 0, 1, 2, 3 becomes (0, 1, 2) and
                // (0, 2, 3).
                if (m_count == 0) m_first = index;
                if (m_count < 3) {
                    out.push_back(index);
                } else {
                    out.insert(out.end(), {m_first, m_last, index});
                }
                break;
            case TRIANGLE_STRIP:
                if (m_count < 3) {
                    // In a strip each further vertex forms a triangle with the two before it, and
                    // every second one is turned. The vertices 0 to 4 give (0, 1, 2), (2, 1, 3)
                    // and (2, 3, 4), all wound the same way.
                    out.push_back(index);
                } else if (m_count % 2 == 1) {
                    out.insert(out.end(), {m_last, m_beforeLast, index});
                } else {
                    out.insert(out.end(), {m_beforeLast, m_last, index});
                }
                break;
            default:
                return;
        }
        // The old last vertex has to be passed on before it is replaced.
        m_beforeLast = m_last;
        m_last = index;
        ++m_count;
    }
    int Combine(const double point[3]) override {
        // The returned index is what the tessellator uses for the new vertex from now on, so
        // points must be appended and never inserted.
        m_glyph.Points.emplace_back(point[0], point[1], point[2]);
        return int(m_glyph.Points.size()) - 1;
    }

private:
    OutlineGlyph& m_glyph;
    Primitive m_primitive = OTHER;
    int m_count = 0;
    int m_first = 0, m_last = 0, m_beforeLast = 0;
};

// Makes a separate flat copy, so Points can grow in Combine while the tessellator still reads its
// input.
std::vector<double> Coordinates(const std::vector<Vector3d>& points) {
    std::vector<double> coordinates;
    coordinates.reserve(3 * points.size());
    for (const Vector3d& p : points) coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
    return coordinates;
}

}  // namespace

void OutlineGlyph::Tessellate() {
    if (m_tessellated) return;
    // Set before the work, so a glyph without contours or with a failed fill is not tried again
    // until BuildContours clears the flag.
    m_tessellated = true;
    if (Contours.empty()) return;
    CapBuilder builder(*this);
    Platform::TessellatePolygon(Coordinates(Points), Contours, EvenOdd, builder);
    // A polygon given up half way may leave a partial triangle.
    CapTriangles.resize(CapTriangles.size() - CapTriangles.size() % 3);
}

}  // namespace QOR
