// Dense triangle lists on the OpenGL back end (Mesa's software rasteriser on a surfaceless EGL
// context): a lit mesh of some 15 triangles to a pixel, seen at a slant, draws the same pixels
// bit for bit with the triangles that cover no pixel centre left out as with every triangle,
// and most of its triangles are left out; a frame where a triangle may cover a pixel without
// covering its centre (multisampled, wireframe), a vertex program of its own that places the
// vertices, or a list of large triangles is drawn whole.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/CullState.h"
#include "graphics/MaterialState.h"
#include "graphics/WireframeState.h"
#include "scene/Culler.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/StandardMesh.h"
#include "shading/DefaultAtom.h"
#include "shading/LightingAtom.h"
#include "support/OpenGLTestSupport.h"

namespace QOR {
namespace {

// A vertex program that places vertices itself (as the fixed transform would, but the
// renderer cannot know that).
constexpr const char* OWN_PLACEMENT =
    "!!ARBvp1.0\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "DP4 result.position.x, mvp[0], vertex.position;\n"
    "DP4 result.position.y, mvp[1], vertex.position;\n"
    "DP4 result.position.z, mvp[2], vertex.position;\n"
    "DP4 result.position.w, mvp[3], vertex.position;\n"
    "MOV result.color, vertex.normal;\n"
    "END\n";

enum Variation {
    PLAIN,
    WIREFRAME,
    OWN_PROGRAM,
    COARSE,
    MANY
};

struct Case {
    const char* name;
    Variation variation;
    int multisampling;
    bool dropsTriangles;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The camera 5 units up the z axis looking at the origin (the fixture's), a 2 x 2 mesh
// turned away about the x axis so that depth and light change across it.
ObjectPointer<Node> MakeScene(Variation variation) {
    ObjectPointer<Node> root = new Node;
    ObjectPointer<MaterialState> material = new MaterialState;
    material->Diffuse = ColorRGB(0.8f, 0.6f, 0.2f);
    root->AttachGlobalState(material);
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    StandardMesh shapes(layout);
    // 128, 80,000 or 1,280,000 triangles
    const int samples = variation == COARSE ? 9 : variation == MANY ? 801 : 201;
    ObjectPointer<TriMesh> mesh = shapes.Rectangle(samples, samples, 1.0f, 1.0f);
    mesh->Local.SetRotate(Matrix3f(Vector3f(1, 0, 0), -0.6f));
    root->AttachChild(mesh);
    ObjectPointer<Light> light = new Light(Light::LT_POINT);
    light->Diffuse = ColorRGB(1, 1, 1);
    light->Position = Vector3f(0.5f, 0.5f, 1.0f);
    root->AttachLight(light);
    root->AttachShadingAtom(new LightingAtom("lamp", light));
    if (variation == WIREFRAME) {
        ObjectPointer<WireframeState> wire = new WireframeState;
        wire->Enabled = true;
        root->AttachGlobalState(wire);
    }
    if (variation == OWN_PROGRAM) {
        ObjectPointer<DefaultAtom> own = new DefaultAtom("own");
        own->SetVertexProgramText(OWN_PLACEMENT);
        mesh->AttachShadingAtom(own);
    }
    root->UpdateGS(0.0, true);
    root->UpdateRS();
    return root;
}

class UncoveredTriangles : public QOR::Test::GLFixture, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        if (HasFatalFailure()) return;
        if (GetParam().multisampling > 0) {
            window->SetCamera(nullptr, false);
            window = std::make_unique<QOR::Test::GLWindowRenderer>(master.get(), SIZE, SIZE,
                                                                   GetParam().multisampling);
            ASSERT_TRUE(window->IsContextCreated());
            window->MakeCurrent(true);
            window->Activate();
            window->EnsureResources();
            window->SetCamera(camera, true);
            window->SetBackgroundColor(ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f));
        }
        window->SetCullState(new CullState);
    }

    // One frame as the 3D view draws it, read back.
    std::vector<uint8_t> DrawFrame(Spatial* root) {
        Culler culler(0, 0, camera, true);
        culler.ComputeVisibleSet(root);
        window->ClearBuffers();
        window->DrawBuckets(culler.Buckets.get(), false, true, false);
        glFinish();
        return ReadAll();
    }
};

TEST_P(UncoveredTriangles, LeavesOutOnlyTrianglesThatDrawNothing) {
    const Case& c = GetParam();
    ObjectPointer<Node> root = MakeScene(c.variation);

    window->SetDropUncoveredTriangles(false);
    const std::vector<uint8_t> whole = DrawFrame(root);
    ASSERT_EQ(window->GetDroppedTriangles(), 0u);

    window->SetDropUncoveredTriangles(true);
    const std::vector<uint8_t> kept = DrawFrame(root);
    // The picture is the mesh's, not the background alone.
    size_t differing = 0;
    for (size_t i = 0; i + 4 <= whole.size(); i += 4)
        differing += whole[i] != whole[0] || whole[i + 1] != whole[1];
    EXPECT_GT(differing, size_t(SIZE * SIZE / 10));
    EXPECT_TRUE(kept == whole) << "the frame changed";
    if (c.dropsTriangles) {
        // At this density only about one triangle in ten holds a pixel centre in its box.
        EXPECT_GT(window->GetDroppedTriangles(), 40000u);
        // Some 80,000 triangles are kept from the largest list: several draws' worth.
        if (c.variation == MANY)
            EXPECT_GT(2u * 800u * 800u - window->GetDroppedTriangles(), 65536u);
    } else {
        EXPECT_EQ(window->GetDroppedTriangles(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, UncoveredTriangles,
                         testing::Values(Case{"FilledSingleSampled", PLAIN, 0, true},
                                         Case{"Multisampled", PLAIN, 4, false},
                                         Case{"Wireframe", WIREFRAME, 0, false},
                                         Case{"OwnVertexProgram", OWN_PROGRAM, 0, false},
                                         Case{"LargeTriangles", COARSE, 0, false},
                                         Case{"ManyKeptTriangles", MANY, 0, true}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace QOR
