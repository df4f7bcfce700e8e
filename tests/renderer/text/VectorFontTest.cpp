// Vector fonts: outlines flattened into contours (conic and cubic arcs, implied points, tags
// with extra bits, damaged outlines), and the tessellation that fills them without cracks.
#include "renderer/text/VectorFont.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <vector>

#include "support/TextTestSupport.h"

namespace QOR {
namespace {

// An outline of the given points (x, y, tag) and contour ends.
struct TestOutline {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    FT_Outline outline{};

    TestOutline(std::initializer_list<std::array<long, 3>> list, std::vector<short> contourEnds)
        : ends(std::move(contourEnds)) {
        for (const auto& p : list) {
            points.push_back({p[0], p[1]});
            tags.push_back(char(p[2]));
        }
        outline.n_points = short(points.size());
        outline.n_contours = short(ends.size());
        outline.points = points.data();
        outline.tags = tags.data();
        outline.contours = ends.data();
    }
};

constexpr long ON = FT_CURVE_TAG_ON, CONIC = FT_CURVE_TAG_CONIC, CUBIC = FT_CURVE_TAG_CUBIC;

std::vector<Vector3d> ContourPoints(const OutlineGlyph& glyph, size_t contour) {
    std::vector<Vector3d> points;
    for (int index : glyph.Contours[contour]) points.push_back(glyph.Points[size_t(index)]);
    return points;
}

TEST(OutlineGlyph, ArcsBecomeStepsOfStraightSegments) {
    // On, conic control, on: the start, three points inside the arc and the end.
    TestOutline arc({{0, 0, ON}, {64, 128, CONIC}, {128, 0, ON}}, {2});
    OutlineGlyph glyph(nullptr);
    glyph.BuildContours(arc.outline, 4);
    const std::vector<Vector3d> expected = {
        {0, 0, 0}, {32, 48, 0}, {64, 64, 0}, {96, 48, 0}, {128, 0, 0}};
    ASSERT_EQ(glyph.Contours.size(), 1u);
    EXPECT_EQ(ContourPoints(glyph, 0), expected);

    // Two controls in a row meet at their middle, an on-curve point of the contour.
    TestOutline twice({{0, 0, ON}, {0, 100, CONIC}, {100, 100, CONIC}, {100, 0, ON}}, {3});
    glyph.BuildContours(twice.outline, 2);
    const std::vector<Vector3d> split = {
        {0, 0, 0}, {12.5, 75, 0}, {50, 100, 0}, {87.5, 75, 0}, {100, 0, 0}};
    EXPECT_EQ(ContourPoints(glyph, 0), split);

    // A contour that ends with a control closes on its first point without repeating it.
    TestOutline closing({{0, 0, ON}, {100, 0, ON}, {100, 100, ON}, {0, 100, CONIC}}, {3});
    glyph.BuildContours(closing.outline, 4);
    EXPECT_EQ(glyph.Contours[0].size(), 6u);
    EXPECT_EQ(glyph.Points.front(), Vector3d(0, 0, 0));
    EXPECT_NE(glyph.Points.back(), Vector3d(0, 0, 0));

    // Cubic arcs take the same number of steps.
    TestOutline cubic({{0, 0, ON}, {0, 90, CUBIC}, {90, 90, CUBIC}, {90, 0, ON}}, {3});
    glyph.BuildContours(cubic.outline, 3);
    ASSERT_EQ(glyph.Contours[0].size(), 4u);
    EXPECT_NEAR(glyph.Points[1].x, 70.0 / 3.0, 1e-4);
    EXPECT_NEAR(glyph.Points[1].y, 60.0, 1e-4);
    EXPECT_EQ(glyph.Points[3], Vector3d(90, 0, 0));
}

TEST(OutlineGlyph, TagsAreReadByTheirCurveBitsOnly) {
    // Dropout and scan-mode bits above the curve bits leave the points what they are.
    TestOutline tagged({{0, 0, ON | 0x04}, {64, 128, CONIC | 0x20}, {128, 0, ON | 0xe0}}, {2});
    OutlineGlyph glyph(nullptr);
    glyph.BuildContours(tagged.outline, 4);
    ASSERT_EQ(glyph.Contours.size(), 1u);
    EXPECT_EQ(glyph.Contours[0].size(), 5u);
}

TEST(OutlineGlyph, ContoursOfOnlyControlsCloseAtTheImpliedStart) {
    // Four controls: a circle whose on-curve points are all implied.
    TestOutline circle({{0, 100, CONIC}, {100, 100, CONIC}, {100, 0, CONIC}, {0, 0, CONIC}}, {3});
    OutlineGlyph glyph(nullptr);
    glyph.BuildContours(circle.outline, 4);
    ASSERT_EQ(glyph.Contours.size(), 1u);
    EXPECT_EQ(glyph.Contours[0].size(), 16u);
    // Quadratic arcs between the midpoints bulge a little beyond the inscribed circle.
    for (const Vector3d& p : glyph.Points) {
        EXPECT_GE(std::hypot(p.x - 50, p.y - 50), 49.99);
        EXPECT_LE(std::hypot(p.x - 50, p.y - 50), 53.1);
    }
    // The midpoints between the controls lie on it.
    bool found = false;
    for (const Vector3d& p : glyph.Points) found = found || p == Vector3d(0, 50, 0);
    EXPECT_TRUE(found);
}

TEST(OutlineGlyph, DamagedOutlinesKeepWhatWasRead) {
    OutlineGlyph glyph(nullptr);
    // The second contour ends past the points; the third runs backwards.
    TestOutline past({{0, 0, ON}, {10, 0, ON}, {10, 10, ON}, {20, 20, ON}}, {2, 9});
    glyph.BuildContours(past.outline, 4);
    EXPECT_EQ(glyph.Contours.size(), 1u);
    EXPECT_EQ(glyph.Points.size(), 3u);
    TestOutline backwards({{0, 0, ON}, {10, 0, ON}, {10, 10, ON}, {20, 20, ON}}, {2, 1});
    glyph.BuildContours(backwards.outline, 4);
    EXPECT_EQ(glyph.Contours.size(), 1u);
    // Repeated points and a closing copy of the first point are listed once.
    TestOutline repeated({{0, 0, ON}, {0, 0, ON}, {10, 0, ON}, {10, 10, ON}, {0, 0, ON}}, {4});
    glyph.BuildContours(repeated.outline, 4);
    EXPECT_EQ(glyph.Contours[0].size(), 3u);
    // Unknown tags are passed over; a single point is a contour of its own.
    TestOutline odd({{0, 0, ON}, {5, 5, 3}, {10, 0, ON}, {7, 7, ON}}, {2, 3});
    glyph.BuildContours(odd.outline, 4);
    ASSERT_EQ(glyph.Contours.size(), 2u);
    EXPECT_EQ(glyph.Contours[0].size(), 2u);
    EXPECT_EQ(glyph.Contours[1].size(), 1u);
    FT_Outline empty{};
    glyph.BuildContours(empty, 4);
    EXPECT_TRUE(glyph.Contours.empty());
    glyph.Tessellate();
    EXPECT_TRUE(glyph.CapTriangles.empty());
}

// Twice the signed area of a contour (positive counter-clockwise).
double SignedArea(const OutlineGlyph& glyph, const std::vector<int>& contour) {
    double area = 0.0;
    for (size_t i = 0; i < contour.size(); ++i) {
        const Vector3d& a = glyph.Points[size_t(contour[i])];
        const Vector3d& b = glyph.Points[size_t(contour[(i + 1) % contour.size()])];
        area += a.x * b.y - b.x * a.y;
    }
    return area;
}

// The triangles cover the filled region exactly once, all turning one way: their areas add
// up to the region's area (no cracks, no overlaps).
void ExpectFilledExactly(const OutlineGlyph& glyph, double regionArea) {
    ASSERT_EQ(glyph.CapTriangles.size() % 3, 0u);
    ASSERT_FALSE(glyph.CapTriangles.empty());
    double sum = 0.0;
    for (size_t t = 0; t < glyph.CapTriangles.size(); t += 3) {
        int index[3];
        for (int k = 0; k < 3; ++k) {
            index[k] = glyph.CapTriangles[t + size_t(k)];
            ASSERT_GE(index[k], 0);
            ASSERT_LT(size_t(index[k]), glyph.Points.size());
        }
        const Vector3d& a = glyph.Points[size_t(index[0])];
        const Vector3d& b = glyph.Points[size_t(index[1])];
        const Vector3d& c = glyph.Points[size_t(index[2])];
        const double twice = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        EXPECT_GE(twice, -1e-6) << "triangle " << t / 3 << " turns the other way";
        sum += twice;
    }
    EXPECT_NEAR(sum / 2.0, regionArea, 1e-6 * regionArea);
}

class VectorFontTest : public ::QOR::Test::TextTest {};

TEST_F(VectorFontTest, GlyphsWithHolesTessellateWithoutCracks) {
    Font* font = Renderer.CreateVectorFont("DejaVu Sans", 48, false, false);
    ASSERT_NE(font, nullptr);
    auto* vector = static_cast<VectorFont*>(font);
    for (char16_t c : std::u16string(u"oA8B%\u00e9@gQ")) {
        SCOPED_TRACE(int(c));
        auto* glyph = static_cast<OutlineGlyph*>(font->GetGlyph(c));
        ASSERT_NE(glyph, nullptr);
        ASSERT_FALSE(glyph->Contours.empty());
        // TrueType contours do not overlap: the region is the sum of their signed areas.
        double area = 0.0;
        for (const std::vector<int>& contour : glyph->Contours)
            area += SignedArea(*glyph, contour) / 2.0;
        vector->Tessellate(glyph);
        ExpectFilledExactly(*glyph, std::abs(area));
        EXPECT_EQ(glyph->GetContourPointQuantity(), int(glyph->Points.size()));
        const std::vector<int> first = glyph->CapTriangles;
        vector->Tessellate(glyph);
        EXPECT_EQ(glyph->CapTriangles, first);
    }
    // Holes: "o" and "A" have one, "8" and "B" two.
    EXPECT_EQ(static_cast<OutlineGlyph*>(font->GetGlyph('o'))->Contours.size(), 2u);
    EXPECT_EQ(static_cast<OutlineGlyph*>(font->GetGlyph('8'))->Contours.size(), 3u);
}

TEST_F(VectorFontTest, OverlappingContoursFillTheirUnion) {
    // Two squares turning the same way overlap in a quarter of each.
    TestOutline squares({{0, 0, ON},
                         {100, 0, ON},
                         {100, 100, ON},
                         {0, 100, ON},
                         {50, 50, ON},
                         {150, 50, ON},
                         {150, 150, ON},
                         {50, 150, ON}},
                        {3, 7});
    OutlineGlyph glyph(nullptr);
    glyph.BuildContours(squares.outline, 4);
    glyph.Tessellate();
    EXPECT_EQ(glyph.GetContourPointQuantity(), 8);
    EXPECT_EQ(glyph.Points.size(), 10u);  // the two crossings
    ExpectFilledExactly(glyph, 17500.0);
}

TEST_F(VectorFontTest, CurveStepsApplyToGlyphsMadeAfterwards) {
    auto* font =
        static_cast<VectorFont*>(Renderer.CreateVectorFont("DejaVu Sans", 24, false, false));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetCurveSteps(), VectorFont::DEFAULT_CURVE_STEPS);
    const size_t coarse = static_cast<OutlineGlyph*>(font->GetGlyph('o'))->Points.size();
    EXPECT_FALSE(font->SetCurveSteps(0));
    EXPECT_FALSE(font->SetCurveSteps(VectorFont::MAX_CURVE_STEPS + 1));
    EXPECT_TRUE(font->SetCurveSteps(8));
    EXPECT_EQ(static_cast<OutlineGlyph*>(font->GetGlyph('o'))->Points.size(), coarse);
    const size_t fine = static_cast<OutlineGlyph*>(font->GetGlyph('c'))->Points.size();
    font->ClearGlyphs();
    EXPECT_GT(static_cast<OutlineGlyph*>(font->GetGlyph('o'))->Points.size(), coarse);
    EXPECT_GT(fine, 0u);
    EXPECT_EQ(font->GetFontType(), Font::FT_VECTOR);
    EXPECT_EQ(VectorFont::FindInCache(&Renderer, "DejaVu Sans", 24, false, false), font);
}

}  // namespace
}  // namespace QOR
