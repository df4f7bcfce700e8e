// Welding and unsharing: the cube taken apart and welded back, what each attribute must
// match, means of merged vertices, the vertex hash deciding which vertices are compared
// (with its exact integer conversion of out-of-range quotients), welding by position,
// fans and strips, and layouts of units narrower or wider than a colour triple and a
// texture pair.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/StandardMesh.h"
#include "scene/TriFan.h"
#include "scene/TriStrip.h"
#include "support/LogCapture.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::MakeIndices;
using Test::MakeTriMesh;
using Test::MakeVertices;
using Test::ModelTriangles;

class TriangleWeldTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

Vector3f Normal(VertexBuffer& v, int i) {
    const float* n = v.Normal3(i);
    return Vector3f(n[0], n[1], n[2]);
}

// The welded box with normals and one texture unit of two channels.
ObjectPointer<TriMesh> Cube() {
    StandardMesh generator(QOR::Test::FullLayout());
    return generator.Box(1, 1, 1, true);
}

TEST_F(TriangleWeldTest, UnsharingAndWeldingTheCube) {
    ObjectPointer<TriMesh> cube = Cube();
    const auto triangles = ModelTriangles(*cube);
    const ObjectPointer<VertexBuffer> kept = cube->GetVertices();
    cube->UnshareVertices();
    VertexBuffer& unshared = *cube->GetVertices();
    ASSERT_EQ(unshared.GetVertexQuantity(), 36);
    for (int k = 0; k < 36; ++k) EXPECT_EQ(cube->GetIndices()->GetIndices()[k], k);
    // Corner 2 of triangle 0 is the old vertex 1.
    EXPECT_EQ(unshared.GetPosition(2), kept->GetPosition(1));
    EXPECT_EQ(Normal(unshared, 2), Normal(*kept, 1));
    EXPECT_EQ(unshared.TCoord(0, 2)[0], kept->TCoord(0, 1)[0]);
    EXPECT_EQ(ModelTriangles(*cube), triangles);

    cube->WeldVertices(FLT_EPSILON);
    VertexBuffer& welded = *cube->GetVertices();
    ASSERT_EQ(welded.GetVertexQuantity(), 8);
    // Numbered as the triangles first use them: 0, 2, 1, 3, 5, 4, 7, 6.
    const int firstUse[8] = {0, 2, 1, 3, 5, 4, 7, 6};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(welded.GetPosition(k), kept->GetPosition(firstUse[k])) << k;
        EXPECT_EQ(welded.TCoord(0, k)[1], kept->TCoord(0, firstUse[k])[1]) << k;
    }
    EXPECT_EQ(ModelTriangles(*cube), triangles);

    // Two faces that meet at corner 0 with other coordinates there keep it split.
    cube->UnshareVertices();
    cube->GetVertices()->TCoord(0, 0)[0] = 0.5f;  // corner 0 of triangle 0 (face -z)
    cube->GetVertices()->TCoord(0, 3)[0] = 0.5f;  // corner 0 of triangle 1 (face -z)
    cube->WeldVertices(FLT_EPSILON);
    EXPECT_EQ(cube->GetVertices()->GetVertexQuantity(), 9);
}

// Without a tolerance, a cube whose faces have normals of their own keeps each corner once
// for each face (three vertices at one position): each slot finds the one vertex equal to
// its own, numbered in the order of first use.
TEST_F(TriangleWeldTest, ZeroToleranceKeepsEachCornerOfEachFace) {
    ObjectPointer<TriMesh> cube = Cube();
    cube->UnshareVertices();
    const ObjectPointer<VertexBuffer> unshared = cube->GetVertices();
    for (int s = 0; s < 36; ++s) {
        const int face = s / 6;  // a unit normal of its own, kept by the mean of two copies
        for (int k = 0; k < 3; ++k) unshared->Normal3(s)[k] = 0.0f;
        unshared->Normal3(s)[face / 2] = face % 2 ? 1.0f : -1.0f;
    }
    cube->WeldVertices(0.0f);
    VertexBuffer& welded = *cube->GetVertices();
    ASSERT_EQ(welded.GetVertexQuantity(), 24);
    const int size = welded.GetVertexSize();
    int next = 0;
    for (int s = 0; s < 36; ++s) {
        const int k = cube->GetIndices()->GetIndices()[s];
        ASSERT_LE(k, next) << s;
        if (k == next) ++next;
        EXPECT_EQ(std::memcmp(welded.GetData() + k * size, unshared->GetData() + s * size,
                              sizeof(float) * size_t(size)),
                  0)
            << s;
    }
}

TEST_F(TriangleWeldTest, WhatEachAttributeMustMatchAtZeroTolerance) {
    struct Case {
        const char* what;
        int colorA, colorB;         // bits of the colours' red channel
        uint32_t tcoordA, tcoordB;  // bits of the first texture coordinate
        float normalB;              // y of the second normal (the first is 1)
        bool merged;
    };
    constexpr uint32_t ZERO = 0x00000000u, NEGATIVE_ZERO = 0x80000000u;
    const Case cases[] = {
        {"identical", 0, 0, ZERO, ZERO, 1.0f, true},
        {"colours compare as values", 0, 1, ZERO, ZERO, 1.0f, true},
        {"texture coordinates by their bits", 0, 0, ZERO, NEGATIVE_ZERO, 1.0f, false},
        {"normals by their bytes", 0, 0, ZERO, ZERO, 0.99999994f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attributes layout;
        layout.SetPChannels(3);
        layout.SetNChannels(3);
        layout.SetCChannels(0, 3);
        layout.SetTChannels(0, 2);
        ObjectPointer<VertexBuffer> v = new VertexBuffer(layout, 3);
        for (int i = 0; i < 3; ++i) v->Normal3(i)[1] = 1.0f;
        v->Position3(2)[0] = 1.0f;
        v->Normal3(1)[1] = c.normalB;
        v->Color3(0, 0)[0] = c.colorA ? -0.0f : 0.0f;
        v->Color3(0, 1)[0] = c.colorB ? -0.0f : 0.0f;
        std::memcpy(v->TCoord(0, 0), &c.tcoordA, 4);
        std::memcpy(v->TCoord(0, 1), &c.tcoordB, 4);
        ObjectPointer<TriMesh> mesh = new TriMesh(v, MakeIndices({0, 1, 2}));
        mesh->WeldVertices(0.0f);
        EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), c.merged ? 2 : 3);
    }
}

// Without colours, every channel is compared by its bits: a vertex that differs from another
// only in the sign of a zero in any one channel stays apart.
TEST_F(TriangleWeldTest, EveryChannelByItsBitsWithoutColours) {
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    layout.SetTChannels(0, 2);
    const int size = layout.GetChannelQuantity();
    for (int channel = -1; channel < size; ++channel) {
        SCOPED_TRACE(channel < 0 ? std::string("identical") : "channel " + std::to_string(channel));
        ObjectPointer<VertexBuffer> v = new VertexBuffer(layout, 3);
        v->Position3(2)[0] = 1.0f;
        if (channel >= 0) v->GetData()[size + channel] = -0.0f;
        ObjectPointer<TriMesh> mesh = new TriMesh(v, MakeIndices({0, 1, 2}));
        mesh->WeldVertices(0.0f);
        EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), channel < 0 ? 2 : 3);
    }
}

// Every slot and every value of the welded buffers is written: the weld's own slots, a slot
// outside the old buffer, the trailing slots of a list, and each channel of each vertex.
TEST_F(TriangleWeldTest, EverySlotAndValueOfTheNewBuffersIsWritten) {
    // Vertex 3 repeats vertex 1; vertex 4 is used by no triangle.
    ObjectPointer<TriMesh> mesh =
        MakeTriMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {5, 5, 5}},
                    {0, 3, 9, 1, 2, 0, 4, 1}, false, 1);
    VertexBuffer* old = mesh->GetVertices();
    for (int i = 0; i < 5; ++i) {
        old->TCoord(0, i)[0] = 0.25f * old->Position3(i)[0];
        old->TCoord(0, i)[1] = -0.5f;
    }
    mesh->WeldVertices(0.0f);
    IndexBuffer* indices = mesh->GetIndices();
    ASSERT_EQ(indices->GetIndexQuantity(), 8);
    EXPECT_EQ(std::vector<int32_t>(indices->GetIndices(), indices->GetIndices() + 8),
              (std::vector<int32_t>{0, 1, 9, 1, 2, 0, 0, 0}));
    VertexBuffer* v = mesh->GetVertices();
    ASSERT_EQ(v->GetVertexQuantity(), 3);
    // Position and texture coordinates of each new vertex.
    const std::vector<float> expected = {0, 0, 0, 0,     -0.5f,  //
                                         1, 0, 0, 0.25f, -0.5f,  //
                                         1, 1, 0, 0.25f, -0.5f};
    EXPECT_EQ(std::vector<float>(v->GetData(), v->GetData() + expected.size()), expected);
}

TEST_F(TriangleWeldTest, MergedVerticesTakeTheMeansAndUnusedOnesDisappear) {
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    layout.SetCChannels(0, 3);
    layout.SetTChannels(0, 2);
    ObjectPointer<VertexBuffer> v = new VertexBuffer(layout, 4);
    const float values[2][8] = {{0.8f, 0.6f, 0.2f, 0.4f, 0.6f, 0.1f, 0.2f, 0.0f},
                                {0.6f, 0.8f, 0.4f, 0.6f, 0.8f, 0.3f, 0.4f, 1e-8f}};
    for (int i = 0; i < 2; ++i) {
        v->Normal3(i)[0] = values[i][0];
        v->Normal3(i)[1] = values[i][1];
        for (int k = 0; k < 3; ++k) v->Color3(0, i)[k] = values[i][2 + k];
        v->TCoord(0, i)[0] = values[i][5];
        v->TCoord(0, i)[1] = values[i][6];
        v->Position3(i)[0] = values[i][7];
    }
    v->Position3(2)[1] = 1.0f;
    v->Position3(3)[2] = 7.0f;  // used by no triangle
    ObjectPointer<TriMesh> mesh = new TriMesh(v, MakeIndices({0, 1, 2}));
    mesh->WeldVertices(0.5f);
    VertexBuffer& w = *mesh->GetVertices();
    ASSERT_EQ(w.GetVertexQuantity(), 2);
    EXPECT_FLOAT_EQ(w.Position3(0)[0], 0.5e-8f);
    EXPECT_FLOAT_EQ(w.Color3(0, 0)[0], 0.3f);
    EXPECT_FLOAT_EQ(w.Color3(0, 0)[2], 0.7f);
    EXPECT_FLOAT_EQ(w.TCoord(0, 0)[0], 0.2f);
    EXPECT_FLOAT_EQ(w.TCoord(0, 0)[1], 0.3f);
    EXPECT_FLOAT_EQ(w.Normal3(0)[0], std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(w.Normal3(0)[1], std::sqrt(0.5f));
    // A vertex that merged with nothing keeps its values.
    EXPECT_EQ(w.GetPosition(1), Vector3f(0, 1, 0));
    EXPECT_EQ(mesh->GetIndices()->GetIndices()[1], 0);
}

// A grid of quads whose triangles each have vertices of their own, welded back: every
// channel of a new vertex must be, bit for bit, the sum of its distinct old vertices
// started from +0 in the order of the old vertices, times the inverse of their number (the
// normal the normalised sum). Layouts whose key leaves a channel out (a fourth position
// channel) and tolerances that merge unequal vertices sum values that differ; colours
// merge across the sign of a zero.
TEST_F(TriangleWeldTest, MeansAreSummedInTheOrderOfTheOldVertices) {
    struct Case {
        const char* what;
        int positionChannels;
        float tolerance;
    };
    const Case cases[] = {{"no tolerance", 3, 0.0f},
                          {"a fourth position channel", 4, 0.0f},
                          {"a tolerance", 3, 1e-3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attributes layout;
        layout.SetPChannels(c.positionChannels);
        layout.SetNChannels(3);
        layout.SetCChannels(0, 3);
        layout.SetTChannels(0, 2);
        constexpr int columns = 7, rows = 5, corners = 6 * columns * rows;
        ObjectPointer<VertexBuffer> v = new VertexBuffer(layout, corners);
        std::vector<int> slots;
        const auto point = [&](int i, int x, int y) {
            // Values whose means of three or more copies round away from them.
            const float f = 0.1f + 0.0123f * float(x + columns * y);
            float* p = v->Position3(i);
            p[0] = float(x);
            p[1] = float(y);
            if (c.positionChannels == 4) p[3] = 1.0f + 0.37f * float(i % 5);
            v->Normal3(i)[0] = f;
            v->Normal3(i)[2] = 1.0f - f;
            v->Color3(0, i)[0] = (x + y) % 2 ? f : (i % 2 ? -0.0f : 0.0f);
            v->Color3(0, i)[1] = c.tolerance > 0 ? f + 1e-4f * float(i % 3) : f;
            v->TCoord(0, i)[0] = f / 3.0f;
            v->TCoord(0, i)[1] = 1.0f / (f + 0.7f);
            slots.push_back(i);
        };
        int i = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                const int quad[6][2] = {{x, y}, {x + 1, y},     {x + 1, y + 1},
                                        {x, y}, {x + 1, y + 1}, {x, y + 1}};
                for (const auto& corner : quad) point(i++, corner[0], corner[1]);
            }
        }
        ObjectPointer<TriMesh> mesh = new TriMesh(v, MakeIndices(slots));
        mesh->WeldVertices(c.tolerance);
        VertexBuffer& w = *mesh->GetVertices();
        ASSERT_EQ(w.GetVertexQuantity(), (columns + 1) * (rows + 1));

        // Each old vertex (slot s held old vertex s) belongs to the first new vertex a
        // slot gives it.
        const int size = v->GetVertexSize();
        std::vector<int> first(corners, -1);
        const int32_t* welded = mesh->GetIndices()->GetIndices();
        for (int s = 0; s < corners; ++s) {
            if (first[size_t(s)] < 0) first[size_t(s)] = welded[s];
        }
        std::vector<int> single(size_t(w.GetVertexQuantity()));
        for (int m = 0; m < corners; ++m) single[size_t(first[size_t(m)])] = m;
        std::vector<std::vector<float>> sums(size_t(w.GetVertexQuantity()),
                                             std::vector<float>(size_t(size), 0.0f));
        std::vector<int> members(size_t(w.GetVertexQuantity()), 0);
        for (int m = 0; m < corners; ++m) {
            std::vector<float>& sum = sums[size_t(first[size_t(m)])];
            ++members[size_t(first[size_t(m)])];
            for (int k = 0; k < size; ++k) sum[size_t(k)] += v->GetData()[m * size + k];
        }
        for (int k = 0; k < w.GetVertexQuantity(); ++k) {
            std::vector<float>& mean = sums[size_t(k)];
            Vector3f normal(mean[size_t(layout.GetNOffset())],
                            mean[size_t(layout.GetNOffset()) + 1],
                            mean[size_t(layout.GetNOffset()) + 2]);
            for (float& value : mean) value *= 1.0f / float(members[size_t(k)]);
            normal.Normalize();
            for (int n = 0; n < 3; ++n) mean[size_t(layout.GetNOffset() + n)] = normal[n];
            if (members[size_t(k)] == 1) {  // kept exactly
                const float* own = v->GetData() + single[size_t(k)] * size;
                mean.assign(own, own + size);
            }
            ASSERT_EQ(std::memcmp(mean.data(), w.GetData() + k * size, sizeof(float) * size), 0)
                << "new vertex " << k << " of " << members[size_t(k)] << " members";
        }
    }
}

TEST_F(TriangleWeldTest, TheHashDecidesWhichVerticesAreCompared) {
    // Three vertices, so three buckets: a pair merges (tolerance 1000) only when its hashes
    // fall into one bucket. A position quotient (x / 2^-23) outside the int range counts as
    // -2^31.
    struct Case {
        float a, b;
        bool merged;
    };
    const float step = 1.1920929e-7f;
    const Case cases[] = {
        {0.0f, 1e-8f, true},       // both quotients truncate to 0
        {0.0f, step, false},       // hashes 0 and 1: buckets 0 and 1
        {0.0f, 3 * step, true},    // hashes 0 and 3: bucket 0
        {400.0f, -256.0f, true},   // out of range, and exactly -2^31: both -2^31
        {400.0f, -255.0f, false},  // -2^31 (bucket 2) and -255 x 2^23 (bucket 0)
        {-1e30f, 1e30f, false},    // one bucket, but 2e30 apart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        ObjectPointer<TriMesh> mesh =
            MakeTriMesh({{c.a, 0, 0}, {c.b, 0, 0}, {0, 0, 5000}}, {0, 1, 2});
        mesh->WeldVertices(1000.0f);
        EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), c.merged ? 2 : 3);
    }
    // Normals count in the hash rounded to thousandths.
    ObjectPointer<TriMesh> turned =
        MakeTriMesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 5000}}, {0, 1, 2}, true);
    turned->GetVertices()->Normal3(0)[0] = 0.0004f;
    turned->GetVertices()->Normal3(1)[0] = 0.0006f;
    turned->WeldVertices(1.0f);
    EXPECT_EQ(turned->GetVertices()->GetVertexQuantity(), 3);
}

TEST_F(TriangleWeldTest, ThousandsOfCellsInOneBucketWeldPairwise) {
    // Every position beyond 256 units hashes alike, so 1,500 pairs 2 units apart share one
    // bucket and the table of cells grows past its first size: each pair still merges, and
    // no two pairs do. The slots are listed twice, so every cell is looked up again after
    // the table has grown.
    struct Case {
        float tolerance, offset;
    };
    const int pairs = 1500;
    for (const Case c : {Case{0.01f, 0.004f}, Case{0.0f, 0.0f}}) {
        SCOPED_TRACE(c.tolerance);
        std::vector<Vector3f> positions;
        std::vector<int> slots;
        for (int i = 0; i < pairs; ++i) {
            const float x = 300.0f + 2.0f * float(i);
            positions.emplace_back(x, 0.0f, 0.0f);
            positions.emplace_back(x + c.offset, 0.0f, 0.0f);
            slots.push_back(2 * i);
            slots.push_back(2 * i + 1);
        }
        const std::vector<int> once = slots;
        slots.insert(slots.end(), once.begin(), once.end());
        ObjectPointer<TriMesh> mesh = MakeTriMesh(positions, slots);
        mesh->WeldVertices(c.tolerance);
        ASSERT_EQ(mesh->GetVertices()->GetVertexQuantity(), pairs);
        const int32_t* welded = mesh->GetIndices()->GetIndices();
        for (int i = 0; i < 2 * pairs; ++i) {
            ASSERT_EQ(welded[2 * i], i % pairs);
            ASSERT_EQ(welded[2 * i + 1], i % pairs);
        }
    }
}

// A mesh of over a million index slots, whose weld tables are as large as the mesh and
// are held apart from the heap: each welds back to its grid, every slot to a vertex at its
// old position, with and without a tolerance.
TEST_F(TriangleWeldTest, AMillionSlotsWeldBackToTheirGrid) {
    constexpr int SIDE = 419;  // quads a side: 2 * 419 * 419 triangles, 1,053,366 slots
    Attributes layout;
    layout.SetPChannels(3);
    const int corners = 6 * SIDE * SIDE;
    ObjectPointer<VertexBuffer> unshared = new VertexBuffer(layout, corners);
    ObjectPointer<IndexBuffer> slots = new IndexBuffer(corners);
    int k = 0;
    const auto corner = [&](int x, int y) {
        float* p = unshared->Position3(k);
        p[0] = float(x);
        p[1] = float(y);
        slots->GetIndices()[k] = k;
        ++k;
    };
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            corner(x, y), corner(x + 1, y), corner(x + 1, y + 1);
            corner(x, y), corner(x + 1, y + 1), corner(x, y + 1);
        }
    }
    for (const float tolerance : {0.0f, 0.25f}) {
        SCOPED_TRACE(tolerance);
        ObjectPointer<TriMesh> mesh = new TriMesh(unshared, slots);
        mesh->WeldVertices(tolerance);
        VertexBuffer* welded = mesh->GetVertices();
        ASSERT_EQ(welded->GetVertexQuantity(), (SIDE + 1) * (SIDE + 1));
        const int32_t* newSlots = mesh->GetIndices()->GetIndices();
        int moved = 0;
        for (int s = 0; s < corners; ++s) {
            const float* was = unshared->GetData() + 3 * size_t(s);
            const float* is = welded->GetData() + 3 * size_t(newSlots[s]);
            moved += std::memcmp(was, is, 3 * sizeof(float)) != 0;
        }
        EXPECT_EQ(moved, 0);
    }
}

TEST_F(TriangleWeldTest, WeldingByPosition) {
    // Vertex 3 lies 1e-5 from vertex 2; vertex 6 is used by no triangle.
    const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1e-5f, 1, 0},
                                             {1, 1, 0}, {1, 2, 0}, {9, 9, 9}};
    for (const float tolerance : {0.0001f, 0.0f}) {
        SCOPED_TRACE(tolerance);
        ObjectPointer<TriMesh> mesh = MakeTriMesh(positions, {0, 1, 2, 3, 4, 5}, false, 1);
        mesh->GetVertices()->TCoord(0, 1)[0] = 0.5f;
        ObjectPointer<Object> clone;
        Object::Clone(mesh, clone);
        IndexBuffer* shared = mesh->GetIndices();
        mesh->WeldPositions(tolerance);
        VertexBuffer& w = *mesh->GetVertices();
        const Attributes& layout = w.GetAttributes();
        EXPECT_EQ(layout.GetChannelQuantity(), 6) << "positions and normals only";
        EXPECT_EQ(layout.GetMaxTCoords(), 0);
        EXPECT_FALSE(mesh->HasTCoordChannels());
        ASSERT_EQ(w.GetVertexQuantity(), tolerance > 0 ? 6 : 7);
        if (tolerance > 0) {
            // The merged vertex sits where the later triangle put it, with the normalised
            // sum of both unit face normals.
            EXPECT_EQ(w.GetPosition(2), Vector3f(1e-5f, 1, 0));
            EXPECT_EQ(mesh->GetIndices()->GetIndices()[3], 2);
        }
        EXPECT_EQ(Normal(w, 0), Vector3f(0, 0, 1));
        // The unused vertex's own entry stays at the origin with a zero normal.
        EXPECT_EQ(w.GetPosition(w.GetVertexQuantity() - 1), Vector3f(0, 0, 0));
        EXPECT_EQ(Normal(w, w.GetVertexQuantity() - 1), Vector3f(0, 0, 0));
        // The clone keeps its buffers and its triangles.
        auto* copy = DynamicCast<TriMesh>(clone.Get());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(mesh->GetIndices(), shared);
        EXPECT_EQ(copy->GetIndices()->GetIndices()[3], 3);
        EXPECT_EQ(copy->GetVertices()->GetPosition(3), Vector3f(1e-5f, 1, 0));
    }
}

TEST_F(TriangleWeldTest, FansAndStripsKeepTheirSlots) {
    // Vertex 4 repeats vertex 1: welding renumbers the slots, drawing the same triangles.
    const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}};
    ObjectPointer<TriFan> fan = new TriFan;
    fan->SetVertices(MakeVertices(positions));
    fan->SetIndices(MakeIndices({0, 4, 2, 3}));
    ObjectPointer<TriStrip> strip = new TriStrip;
    strip->SetVertices(MakeVertices(positions));
    strip->SetIndices(MakeIndices({4, 2, 0, 3}));
    for (Triangles* kind :
         {static_cast<Triangles*>(fan.Get()), static_cast<Triangles*>(strip.Get())}) {
        SCOPED_TRACE(kind->GetType()->GetName());
        const auto triangles = ModelTriangles(*kind);
        kind->WeldVertices(0.0f);
        EXPECT_EQ(kind->GetVertices()->GetVertexQuantity(), 4);
        EXPECT_EQ(kind->GetIndices()->GetIndexQuantity(), 4);
        EXPECT_EQ(ModelTriangles(*kind), triangles);
        kind->WeldPositions(0.0f);
        EXPECT_EQ(ModelTriangles(*kind), triangles);
        EXPECT_EQ(Normal(*kind->GetVertices(), 0), Vector3f(0, 0, 1));

        // A fan or strip cannot give its triangles vertices of their own.
        QOR::Test::LogCapture log;
        IndexBuffer* indices = kind->GetIndices();
        kind->UnshareVertices();
        EXPECT_EQ(kind->GetIndices(), indices);
        EXPECT_NE(QOR::Test::LogCapture::Last().find("cannot have vertices of their own"),
                  std::string::npos);
        EXPECT_FALSE(kind->ProjectTCoords(0, 2, false, false));
    }
}

TEST_F(TriangleWeldTest, NarrowAndWideUnitsCarryEveryChannel) {
    // A colour unit of two channels, one of four, a texture unit of one channel: each
    // channel is copied, compared and averaged, none beyond its unit.
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetCChannels(0, 2);
    layout.SetCChannels(1, 4);
    layout.SetTChannels(0, 1);
    ObjectPointer<VertexBuffer> v = new VertexBuffer(layout, 3);
    for (int i = 0; i < 3; ++i) {
        v->Position3(i)[0] = float(i);
        v->Color3(0, i)[1] = 0.25f;
        v->Color3(1, i)[3] = 0.5f + float(i);  // alpha
        v->TCoord(0, i)[0] = 0.75f;
    }
    ObjectPointer<TriMesh> mesh = new TriMesh(v, MakeIndices({2, 1, 0}));
    mesh->UnshareVertices();
    VertexBuffer& u = *mesh->GetVertices();
    ASSERT_EQ(u.GetVertexQuantity(), 3);
    EXPECT_EQ(u.Color3(0, 0)[1], 0.25f);
    EXPECT_EQ(u.Color3(1, 0)[3], 2.5f);
    EXPECT_EQ(u.TCoord(0, 2)[0], 0.75f);
    mesh->WeldVertices(FLT_EPSILON);
    VertexBuffer& w = *mesh->GetVertices();
    ASSERT_EQ(w.GetVertexQuantity(), 3);
    EXPECT_EQ(w.Color3(1, 0)[3], 2.5f);
    EXPECT_EQ(w.Color3(0, 2)[1], 0.25f);
    EXPECT_EQ(w.TCoord(0, 1)[0], 0.75f);
    // Alphas apart keep the vertices apart.
    mesh->GetVertices()->Position3(1)[0] = 2.0f;
    mesh->WeldVertices(FLT_EPSILON);
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 3);
}

}  // namespace
}  // namespace QOR
