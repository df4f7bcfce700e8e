// Text geometry: side positions and bevel data of outlines, the blocks and layers of built
// text, and the pen moving by advances and kerning.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>
#include <set>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/ObjectPointer.h"
#include "renderer/text/VectorFont.h"
#include "scene/Polyline.h"
#include "scene/TriMesh.h"
#include "support/TextTestSupport.h"

namespace QOR {
namespace {

// A glyph of one contour through the points, all on the curve.
std::unique_ptr<OutlineGlyph> Polygon(const std::vector<std::array<long, 2>>& corners) {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    for (const auto& c : corners) {
        points.push_back({c[0], c[1]});
        tags.push_back(FT_CURVE_TAG_ON);
    }
    short end = short(points.size() - 1);
    FT_Outline outline{};
    outline.n_points = short(points.size());
    outline.n_contours = 1;
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = &end;
    auto glyph = std::make_unique<OutlineGlyph>(nullptr);
    glyph->BuildContours(outline, 4);
    return glyph;
}

TEST(TextGeometry, CornersGetTwoSidePositionsAndSmoothPointsOne) {
    std::unique_ptr<OutlineGlyph> squareGlyph = Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    OutlineGlyph& square = *squareGlyph;
    square.PrepareSides();
    EXPECT_EQ(square.SidePositions.size(), 8u);
    EXPECT_EQ(square.SideIndices.size(), 24u);
    EXPECT_EQ(square.BevelIndicesFlat.size(), 24u);
    // Each corner's two normals are the left normals of its edges, inside a counter-clockwise
    // outline; the bevel direction is their bisector scaled by the miter length.
    EXPECT_EQ(square.SideNormals[0], Vector3f(1, 0, 0));
    EXPECT_EQ(square.SideNormals[1], Vector3f(0, 1, 0));
    EXPECT_NEAR(square.BevelDirections[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(square.BevelDirections[0].y, 1.0f, 1e-5f);
    // The last corner's wall closes on the contour's first side position.
    const std::vector<int> last(square.SideIndices.end() - 6, square.SideIndices.end());
    EXPECT_EQ(last, (std::vector<int>{15, 14, 1, 1, 14, 0}));

    std::vector<std::array<long, 2>> ring;
    for (int i = 0; i < 48; ++i) {
        const double angle = 2.0 * 3.14159265358979 * i / 48;
        ring.push_back(
            {long(std::lround(1000 * std::cos(angle))), long(std::lround(1000 * std::sin(angle)))});
    }
    std::unique_ptr<OutlineGlyph> circleGlyph = Polygon(ring);
    OutlineGlyph& circle = *circleGlyph;
    circle.PrepareSides();
    EXPECT_EQ(circle.SidePositions.size(), 48u);
    for (size_t i = 0; i < circle.SideNormals.size(); ++i) {
        // Smooth normals bisect the edges: they point along the radius (inwards here).
        const Vector3f radial(-circle.SidePositions[i].x / 1000.0f,
                              -circle.SidePositions[i].y / 1000.0f, 0.0f);
        EXPECT_GT(circle.SideNormals[i].Dot(radial), 0.999f) << i;
    }
}

class TextGeometryTest : public ::QOR::Test::TextTest {
protected:
    void SetUp() override {
        ::QOR::Test::TextTest::SetUp();
        font = static_cast<VectorFont*>(Renderer.CreateVectorFont("DejaVu Sans", 24, false, false));
        ASSERT_NE(font, nullptr);
        layout.SetPChannels(3);
        layout.SetNChannels(3);
        layout.SetTChannels(0, 2);
    }
    OutlineGlyph* GlyphOf(char16_t c) { return static_cast<OutlineGlyph*>(font->GetGlyph(c)); }

    VectorFont* font = nullptr;
    Attributes layout;
};

TEST_F(TextGeometryTest, OutlineModeGivesOneSegmentPerContourPoint) {
    ObjectPointer<Geometry> built = font->CreateTextGeometry("o", layout, 0, false, 0, 0);
    ASSERT_NE(built, nullptr);
    ASSERT_TRUE(DynamicCast<Polyline>(built.Get()));
    const OutlineGlyph* o = GlyphOf('o');
    const int points = o->GetContourPointQuantity();
    EXPECT_EQ(built->GetVertices()->GetVertexQuantity(), points);
    EXPECT_EQ(built->GetIndices()->GetIndexQuantity(), 2 * points);
    EXPECT_EQ(static_cast<Polyline*>(built.Get())->GetActiveQuantity(), 2 * points);
    EXPECT_EQ(font->CreateTextGeometry("o", layout, 2, false, 0, 0), nullptr);
}

// Vertex counts and layers: front cap P, side block 2S (or ring S), back cap P; the front cap
// at z = 0, the rings at -R and -R - D, the back cap at -D - 2R facing -z.
TEST_F(TextGeometryTest, SolidTextBuildsItsLayers) {
    struct Case {
        float depth, radius;
        bool back;
    };
    const Case cases[] = {{0, 0, false}, {0, 0, true}, {50, 0, false}, {50, 0, true},
                          {0, 8, false}, {0, 8, true}, {50, 8, true}};
    for (const char* text : {"o", "A8"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(text) + " depth " + std::to_string(c.depth) + " radius " +
                         std::to_string(c.radius) + (c.back ? " back" : ""));
            ObjectPointer<Geometry> built =
                font->CreateTextGeometry(text, layout, 1, c.back, c.depth, c.radius);
            ASSERT_NE(built, nullptr);
            ASSERT_TRUE(DynamicCast<TriMesh>(built.Get()));
            int vertices = 0, triangles = 0;
            std::set<float> layers;
            for (const char* ch = text; *ch; ++ch) {
                const OutlineGlyph* g = GlyphOf(*ch);
                const int P = int(g->Points.size()), S = int(g->SidePositions.size());
                const int T = int(g->CapTriangles.size()) / 3;
                // Walls and bevels have two triangles per contour point.
                int M = 0;
                for (const std::vector<int>& contour : g->Contours) M += int(contour.size());
                vertices += P + (c.depth > 0 ? 2 * S : (c.radius > 0 ? S : 0)) + (c.back ? P : 0);
                triangles += T + (c.depth > 0 ? 2 * M : 0) + (c.radius > 0 ? 2 * M : 0);
                if (c.back) triangles += T + (c.radius > 0 ? 2 * M : 0);
            }
            const VertexBuffer* vb = built->GetVertices();
            EXPECT_EQ(vb->GetVertexQuantity(), vertices);
            EXPECT_EQ(built->GetIndices()->GetIndexQuantity(), 3 * triangles);
            for (int i = 0; i < vb->GetVertexQuantity(); ++i) layers.insert(vb->GetPosition(i).z);
            std::set<float> expected = {0.0f};
            if (c.radius > 0) expected.insert(-c.radius);
            if (c.depth > 0) expected.insert(-c.radius - c.depth);
            if (c.back) expected.insert(-c.depth - 2 * c.radius);
            EXPECT_EQ(layers, expected);
            for (int i = 0; i < built->GetIndices()->GetIndexQuantity(); ++i)
                ASSERT_LT(built->GetIndices()->GetIndices()[i], vertices);
        }
    }
}

TEST_F(TextGeometryTest, BackCapMirrorsTheFrontCap) {
    ObjectPointer<Geometry> built = font->CreateTextGeometry("o", layout, 1, true, 0, 0);
    const OutlineGlyph* o = GlyphOf('o');
    const int P = int(o->Points.size()), T = int(o->CapTriangles.size());
    VertexBuffer* vb = built->GetVertices();
    const int32_t* indices = built->GetIndices()->GetIndices();
    for (int i = 0; i < P; ++i) {
        EXPECT_EQ(vb->GetPosition(P + i), vb->GetPosition(i));
        EXPECT_EQ(vb->Normal3(P + i)[2], -1.0f);
        EXPECT_EQ(vb->Normal3(i)[2], 1.0f);
    }
    // The back triangles are the front ones reversed.
    for (int k = 0; k < T; ++k) EXPECT_EQ(indices[T + k], indices[T - 1 - k] + P);
    // Texture coordinates are the positions in glyph units, times the font's scale.
    font->SetScale(Vector3f(2, 3, 1));
    ObjectPointer<Geometry> scaled = font->CreateTextGeometry("o", layout, 1, false, 0, 0);
    EXPECT_EQ(scaled->GetVertices()->TCoord(0, 1)[0], 2 * scaled->GetVertices()->Position3(1)[0]);
    EXPECT_EQ(scaled->GetVertices()->TCoord(0, 1)[1], 3 * scaled->GetVertices()->Position3(1)[1]);
}

TEST_F(TextGeometryTest, PenMovesByAdvancesAndKerning) {
    ObjectPointer<Geometry> av = font->CreateTextGeometry("AV", layout, 0, false, 0, 0);
    const OutlineGlyph* a = GlyphOf('A');
    const OutlineGlyph* v = GlyphOf('V');
    const float kerning = font->GetKerning(font->GetCharIndex('A'), font->GetCharIndex('V')).x;
    ASSERT_LT(kerning, 0.0f);
    const Vector3f first = av->GetVertices()->GetPosition(a->GetContourPointQuantity());
    EXPECT_FLOAT_EQ(first.x, float(v->Points[0].x) + a->Advance.x + kerning);
    EXPECT_FLOAT_EQ(first.y, float(v->Points[0].y));
    // Characters without outlines only move the pen; empty texts build empty geometry.
    ObjectPointer<Geometry> spaced = font->CreateTextGeometry("A V", layout, 0, false, 0, 0);
    EXPECT_EQ(spaced->GetVertices()->GetVertexQuantity(), av->GetVertices()->GetVertexQuantity());
    ObjectPointer<Geometry> empty = font->CreateTextGeometry("", layout, 1, true, 10, 2);
    EXPECT_EQ(empty->GetVertices()->GetVertexQuantity(), 0);
}

}  // namespace
}  // namespace QOR
