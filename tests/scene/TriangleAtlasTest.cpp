// Texture-coordinate atlases: box projection and planar charts packed through a shelf
// packer installed in the hook (coordinates inside the unit square, triangles apart), the
// direction groups and their axes, seams after the weld, gutters, the passes without a
// packer, meshes without area, and refused meshes.
#include <gtest/gtest.h>
#include <deque>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/VertexBuffer.h"
#include "scene/RectanglePacker.h"
#include "scene/StandardMesh.h"
#include "support/LogCapture.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeTriMesh;

// The rectangles the packer saw last (scaled, before placing), and its strategy.
std::deque<PackingRectangle> g_packed;
int g_strategy = -1;

// Shelves left to right on a sheet as wide as given: sizes rounded up to whole numbers,
// rectangles side by side without gaps.
bool ShelfPacker(std::deque<PackingRectangle>& rectangles, int32_t& width, int32_t& height,
                 int32_t strategy) {
    if (strategy < 0 || strategy > 2) return false;
    g_packed = rectangles;
    g_strategy = strategy;
    float x = 0, y = 0, row = 0;
    for (PackingRectangle& r : rectangles) {
        r.width = std::ceil(r.width);
        r.height = std::ceil(r.height);
        if (x > 0 && x + r.width > float(width)) {
            x = 0;
            y += row;
            row = 0;
        }
        r.x = x;
        r.y = y;
        x += r.width;
        row = std::max(row, r.height);
    }
    height = int(y + row);
    return true;
}

class TriangleAtlasTest : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureSceneInitialized();
        RectanglePacker = &ShelfPacker;
        g_packed.clear();
        g_strategy = -1;
    }
    void TearDown() override { RectanglePacker = nullptr; }
};

struct UV {
    float u, v;
};

// The coordinates of the corners of each triangle.
std::vector<std::array<UV, 3>> CornersOf(const Triangles& mesh) {
    std::vector<std::array<UV, 3>> corners;
    VertexBuffer& v = *mesh.GetVertices();
    for (int t = 0; t < mesh.GetTriangleQuantity(); ++t) {
        int i[3];
        EXPECT_TRUE(mesh.GetVertexTriangle(t, i[0], i[1], i[2]));
        std::array<UV, 3> c{};
        for (int k = 0; k < 3; ++k) c[size_t(k)] = {v.TCoord(0, i[k])[0], v.TCoord(0, i[k])[1]};
        corners.push_back(c);
    }
    return corners;
}

// Whether two triangles' interiors overlap: no edge normal of either separates them by
// more than touching.
bool Overlap(const std::array<UV, 3>& a, const std::array<UV, 3>& b) {
    for (const auto* t : {&a, &b}) {
        for (int k = 0; k < 3; ++k) {
            const UV& p = (*t)[size_t(k)];
            const UV& q = (*t)[size_t((k + 1) % 3)];
            const float nx = q.v - p.v, ny = p.u - q.u;
            float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
            for (const UV& c : a) {
                minA = std::min(minA, nx * c.u + ny * c.v);
                maxA = std::max(maxA, nx * c.u + ny * c.v);
            }
            for (const UV& c : b) {
                minB = std::min(minB, nx * c.u + ny * c.v);
                maxB = std::max(maxB, nx * c.u + ny * c.v);
            }
            const float slack = 1e-5f * std::sqrt(nx * nx + ny * ny);
            if (maxA <= minB + slack || maxB <= minA + slack) return false;
        }
    }
    return true;
}

void ExpectInsideTheSquareAndApart(const Triangles& mesh) {
    const auto corners = CornersOf(mesh);
    for (size_t t = 0; t < corners.size(); ++t) {
        for (const UV& c : corners[t]) {
            EXPECT_GE(c.u, 0.0f) << t;
            EXPECT_LE(c.u, 1.0f) << t;
            EXPECT_GE(c.v, 0.0f) << t;
            EXPECT_LE(c.v, 1.0f) << t;
        }
        for (size_t s = 0; s < t; ++s)
            EXPECT_FALSE(Overlap(corners[s], corners[t])) << s << " " << t;
    }
}

TEST_F(TriangleAtlasTest, BothPassesMapASphereInsideTheSquareWithoutOverlap) {
    StandardMesh generator(QOR::Test::FullLayout());
    for (const bool unwrap : {false, true}) {
        SCOPED_TRACE(unwrap ? "unwrap" : "project");
        ObjectPointer<TriMesh> sphere = generator.Sphere(7, 9, 2);
        const int triangles = sphere->GetTriangleQuantity();
        ASSERT_TRUE(unwrap ? sphere->UnwrapTCoords(0, 2)
                           : sphere->ProjectTCoords(0, 2, true, true));
        EXPECT_EQ(g_strategy, unwrap ? 0 : 2);
        EXPECT_EQ(sphere->GetTriangleQuantity(), triangles);
        ExpectInsideTheSquareAndApart(*sphere);
    }
}

TEST_F(TriangleAtlasTest, TheCubeSplitsAlongItsFaceSeamsOnly) {
    StandardMesh generator(QOR::Test::FullLayout());
    for (const bool unwrap : {false, true}) {
        SCOPED_TRACE(unwrap ? "unwrap" : "project");
        ObjectPointer<TriMesh> cube = generator.Box(1, 1, 1, true);
        ASSERT_TRUE(unwrap ? cube->UnwrapTCoords(0, 2) : cube->ProjectTCoords(0, 2, false, false));
        // Six equal rectangles: one per group, or one chart per face.
        ASSERT_EQ(g_packed.size(), 6u);
        for (const PackingRectangle& r : g_packed) {
            EXPECT_NEAR(r.width, g_packed[0].width, 1e-2f);
            EXPECT_NEAR(r.height, g_packed[0].width, 1e-2f);
        }
        // The two triangles of a face share their diagonal again.
        EXPECT_EQ(cube->GetVertices()->GetVertexQuantity(), 24);
        ExpectInsideTheSquareAndApart(*cube);
    }
}

// A square of two triangles with the given corners (counterclockwise seen from outside).
ObjectPointer<TriMesh> Square(const Vector3f& a, const Vector3f& b, const Vector3f& c,
                              const Vector3f& d) {
    return MakeTriMesh({a, b, c, d}, {0, 1, 2, 0, 2, 3}, true, 1);
}

TEST_F(TriangleAtlasTest, GroupsTakeTheirAxesFromTheDominantDirection) {
    // Facing +Z: u along +X, v along +Y. Facing +Y: u along -X, v along +Z.
    struct Case {
        ObjectPointer<TriMesh> mesh;
        float u[4], v[4];
    };
    Case cases[] = {
        {Square({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}), {0, 1, 1, 0}, {0, 0, 1, 1}},
        {Square({0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}), {1, 1, 0, 0}, {0, 1, 1, 0}},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.mesh->ProjectTCoords(0, 2, false, false));
        VertexBuffer& v = *c.mesh->GetVertices();
        ASSERT_EQ(v.GetVertexQuantity(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v.TCoord(0, i)[0], c.u[i], 1e-6f) << i;
            EXPECT_NEAR(v.TCoord(0, i)[1], c.v[i], 1e-6f) << i;
        }
    }
    // A tie between x and y goes to x: only the +X group has a rectangle.
    const Vector3f n(0.6f, 0.6f, 0.52915f);
    const Vector3f e1 = Vector3f(0, 0, 1).Cross(n), e2 = n.Cross(e1);
    ObjectPointer<TriMesh> tied = MakeTriMesh({{0, 0, 0}, e1, e2}, {0, 1, 2}, false, 1);
    ASSERT_TRUE(tied->ProjectTCoords(0, 2, false, false));
    ASSERT_EQ(g_packed.size(), 6u);
    EXPECT_GT(g_packed[0].width * g_packed[0].height, 0.0f);
    for (size_t g = 1; g < 6; ++g) EXPECT_EQ(g_packed[g].width * g_packed[g].height, 0.0f) << g;
}

TEST_F(TriangleAtlasTest, AFlatGridUnwrapsIntoOneChartKeepingItsProportion) {
    StandardMesh generator(QOR::Test::FullLayout());
    ObjectPointer<TriMesh> grid = generator.Rectangle(5, 3, 2, 1);
    ASSERT_TRUE(grid->UnwrapTCoords(0, 2));
    EXPECT_EQ(g_packed.size(), 1u);
    EXPECT_FLOAT_EQ(grid->AtlasAspect, 2.0f);
    VertexBuffer& v = *grid->GetVertices();
    EXPECT_EQ(v.GetVertexQuantity(), 15);
    for (int i = 0; i < v.GetVertexQuantity(); ++i) {
        const Vector3f p = v.GetPosition(i);
        EXPECT_NEAR(v.TCoord(0, i)[0], (p.x + 2) / 4, 1e-5f) << i;
        EXPECT_NEAR(v.TCoord(0, i)[1], (p.y + 1) / 4, 1e-5f) << i;
    }
}

TEST_F(TriangleAtlasTest, ChartsKeepAGutterOfTheMapSide) {
    StandardMesh generator(QOR::Test::FullLayout());
    // The smallest distance between the coordinate boxes of two faces of the cube.
    auto closest = [](const TriMesh& cube) {
        std::vector<std::array<float, 4>> faces;  // per face: min u, min v, max u, max v
        const auto corners = CornersOf(cube);
        for (size_t t = 0; t < corners.size(); t += 2) {
            std::array<float, 4> box = {2, 2, -1, -1};
            for (size_t k = t; k < t + 2; ++k) {
                for (const UV& c : corners[k]) {
                    box[0] = std::min(box[0], c.u);
                    box[1] = std::min(box[1], c.v);
                    box[2] = std::max(box[2], c.u);
                    box[3] = std::max(box[3], c.v);
                }
            }
            faces.push_back(box);
        }
        float gap = 2.0f;
        for (size_t a = 0; a < faces.size(); ++a) {
            for (size_t b = 0; b < a; ++b) {
                const float du = std::max(faces[a][0] - faces[b][2], faces[b][0] - faces[a][2]);
                const float dv = std::max(faces[a][1] - faces[b][3], faces[b][1] - faces[a][3]);
                gap = std::min(gap, std::max(du, dv));
            }
        }
        return gap;
    };
    // The unwelded box: face k is triangles 2k and 2k + 1. Without a gutter the shelves
    // put the charts side by side (apart only by rounding their sizes up).
    ObjectPointer<TriMesh> touching = generator.Box(1, 1, 1, false);
    const int32_t none = 0;
    touching->SetAOParameter(Geometry::AO_MAP_SIDE, &none);
    ASSERT_TRUE(touching->UnwrapTCoords(0, 2));
    EXPECT_LT(closest(*touching), 1e-3f);

    // Side 16 (the default): each 2-unit chart grows by 4 x sqrt(24) / 16 = 1.22 units,
    // about a seventh of the 8.45 units of the atlas's longer side.
    ObjectPointer<TriMesh> apart = generator.Box(1, 1, 1, false);
    ASSERT_TRUE(apart->UnwrapTCoords(0, 2));
    EXPECT_GT(closest(*apart), 0.12f);
}

TEST_F(TriangleAtlasTest, WithoutAPackerTheCoordinatesStayAsLaidOut) {
    RectanglePacker = nullptr;
    ObjectPointer<TriMesh> square = Square({0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2, 0});
    ASSERT_TRUE(square->ProjectTCoords(0, 2, false, false));
    VertexBuffer& v = *square->GetVertices();
    ASSERT_EQ(v.GetVertexQuantity(), 6) << "unshared, not welded";
    EXPECT_EQ(v.TCoord(0, 1)[0], 3.0f);
    EXPECT_EQ(v.TCoord(0, 2)[1], 2.0f);
    // Unwrapped: each triangle flat at its first corner, joined to its neighbour.
    ObjectPointer<TriMesh> flat = Square({0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2, 0});
    flat->Local.SetTranslate(Vector3f(5, 5, 5));
    ASSERT_TRUE(flat->UnwrapTCoords(0, 0));
    EXPECT_EQ(flat->GetVertices()->GetVertexQuantity(), 6);
    EXPECT_EQ(flat->AtlasAspect, 1.0f);
}

TEST_F(TriangleAtlasTest, MeshesWithoutAreaAndRefusedMeshes) {
    // Every triangle degenerate: nothing to scale; the mesh is welded back and stays finite.
    for (const bool unwrap : {false, true}) {
        ObjectPointer<TriMesh> line =
            MakeTriMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {0, 1, 2, 1, 2, 3}, false, 1);
        EXPECT_TRUE(unwrap ? line->UnwrapTCoords(0, 2) : line->ProjectTCoords(0, 2, true, false));
        VertexBuffer& v = *line->GetVertices();
        for (int i = 0; i < v.GetVertexQuantity(); ++i) {
            EXPECT_TRUE(std::isfinite(v.TCoord(0, i)[0]) && std::isfinite(v.TCoord(0, i)[1]));
        }
    }
    QOR::Test::LogCapture log;
    ObjectPointer<TriMesh> noUnit = MakeTriMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    EXPECT_FALSE(noUnit->ProjectTCoords(0, 2, false, false));
    EXPECT_FALSE(noUnit->UnwrapTCoords(3, 2));
    EXPECT_NE(QOR::Test::LogCapture::Last().find("fewer than two channels"), std::string::npos);
    EXPECT_EQ(noUnit->GetVertices()->GetVertexQuantity(), 3) << "refused before unsharing";
}

}  // namespace
}  // namespace QOR
