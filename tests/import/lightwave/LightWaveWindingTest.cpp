// The faces of imported LightWave objects turn outward: with z negated (the default) and
// without, every triangle's winding (counter-clockwise seen from its front, as the renderer
// culls) agrees with its vertex normals, and on the closed models of the Assimp library's
// test models (Debian's assimp-testmodels) both point away from the model's middle.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LightWaveImportFixtures.h"
#include "graphics/VertexBuffer.h"
#include "scene/TriMesh.h"

namespace QOR {
namespace {

const std::string MODELS = "/usr/share/assimp/models/";

struct Faces {
    int triangles = 0;
    int againstNormals = 0;  // winding opposite to the mean of the corner normals
    int inward = 0;          // winding pointing to the middle of the geometry's vertices
};

Faces SurveyFaces(Node* root) {
    Faces faces;
    for (Geometry* geometry : Test::GeometriesOf(root)) {
        auto* mesh = DynamicCast<TriMesh>(geometry);
        if (!mesh) continue;
        VertexBuffer* vertices = mesh->GetVertices();
        Vector3f middle(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < vertices->GetVertexQuantity(); ++i) middle += vertices->GetPosition(i);
        middle = middle * (1.0f / float(std::max(1, vertices->GetVertexQuantity())));
        for (int t = 0; t < mesh->GetTriangleQuantity(); ++t) {
            int i0 = 0, i1 = 0, i2 = 0;
            if (!mesh->GetTriangle(t, i0, i1, i2)) continue;
            const Vector3f a = vertices->GetPosition(i0), b = vertices->GetPosition(i1),
                           c = vertices->GetPosition(i2);
            const Vector3f winding = (b - a).Cross(c - a);
            if (winding.Length() < 1e-9f) continue;
            ++faces.triangles;
            const auto normalOf = [vertices](int i) {
                const float* n = vertices->Normal3(i);
                return Vector3f(n[0], n[1], n[2]);
            };
            const Vector3f normal = normalOf(i0) + normalOf(i1) + normalOf(i2);
            if (winding.Dot(normal) <= 0.0f) ++faces.againstNormals;
            if (winding.Dot((a + b + c) * (1.0f / 3.0f) - middle) < 0.0f) ++faces.inward;
        }
    }
    return faces;
}

// The object imported with z swapped or not; null (with the importer's error) on failure.
ObjectPointer<Node> ImportSwappingZ(const std::string& path, bool swap) {
    MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", swap);
    LightWaveObjectImporter importer(path, false, false);
    ImportError error;
    ObjectPointer<Node> root = importer.Load(nullptr, &error);
    EXPECT_TRUE(root) << error.Describe();
    return root;
}

class LightWaveWinding : public Test::LightWaveImportTest,
                         public testing::WithParamInterface<const char*> {};

TEST_P(LightWaveWinding, FacesTurnOutwardWithAndWithoutSwappedZ) {
    const std::string path = MODELS + GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "assimp-testmodels is not installed";
    for (bool swap : {true, false}) {
        ObjectPointer<Node> root = ImportSwappingZ(path, swap);
        ASSERT_TRUE(root);
        const Faces faces = SurveyFaces(root);
        ASSERT_GT(faces.triangles, 0);
        EXPECT_EQ(faces.againstNormals, 0) << "swap " << swap;
        EXPECT_EQ(faces.inward, 0) << "swap " << swap;
    }
}

// One flat polygon of 14 corners that crosses itself, its first corner a reflex one: the
// ear clipping refuses it, and the normal of its first two edges points to its back.
using LightWaveCrossingOutline = Test::LightWaveImportTest;

TEST_F(LightWaveCrossingOutline, FacesOneWayAndUp) {
    const std::string path = MODELS + "LWO/LWO2/concave_self_intersecting.lwo";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "assimp-testmodels is not installed";
    for (bool swap : {false, true}) {
        ObjectPointer<Node> root = ImportSwappingZ(path, swap);
        ASSERT_TRUE(root);
        const Faces faces = SurveyFaces(root);
        EXPECT_GE(faces.triangles, 8) << "swap " << swap;
        EXPECT_EQ(faces.againstNormals, 0) << "swap " << swap;

        const std::vector<Geometry*> geometries = QOR::Test::GeometriesOf(root);
        ASSERT_EQ(geometries.size(), 1u);
        auto* mesh = DynamicCast<TriMesh>(geometries[0]);
        ASSERT_NE(mesh, nullptr);
        VertexBuffer* vertices = mesh->GetVertices();
        // The polygon's area turns around +y: its front faces up, in the file's order and in
        // the mirrored one, which the swap reverses.
        for (int i = 0; i < vertices->GetVertexQuantity(); ++i)
            EXPECT_NEAR(vertices->Normal3(i)[1], 1.0f, 1e-5f) << "swap " << swap;
    }
}

// Boxes (one with texts that read only from outside), a sphere inside a box, a smoothed
// subdivided cage and an older-format object with a cylindrical texture.
INSTANTIATE_TEST_SUITE_P(PackageModels, LightWaveWinding,
                         testing::Values("LWO/LWO2/boxuv.lwo", "LWO/LWO2/uvtest.lwo",
                                         "LWO/LWO2/box_2uv_1unused.lwo",
                                         "LWO/LWO2/box_2vc_1unused.lwo", "LWO/LWO2/hierarchy.lwo",
                                         "LWO/LWO2/shader_test/CellShader.lwo",
                                         "LWO/LWOB/MappingModes/bluewithcylindrictexz.lwo"));

}  // namespace
}  // namespace QOR
