// Dx9Renderer's helper geometry and helper drawing over a recording device: what the owner's
// meshes and named shapes hold, which meshes each helper draws with which colour and world
// matrix, and what is left out when a mesh is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graphics/Image.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/Texture.h"
#include "math/Plane3.h"
#include "renderer/d3d9/HelperMesh.h"
#include "scene/BoxBV.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/Node.h"
#include "scene/SkyBackground.h"
#include "scene/SphereBV.h"
#include "shading/RenderingCaps.h"
#include "support/BackendPair.h"
#include "support/Dx9TestSupport.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

namespace R = D3D9;
using QOR::Test::CountCalls;

using Floats = std::vector<float>;

// Reads the whole vertex buffer back as plain floats, whatever the vertex format, so the caller
// must know how many floats make up a vertex. A null mesh gives an empty list, which ExpectNear
// then reports as a size mismatch instead of crashing.
Floats MeshFloats(Dx9::Dx9TraceDevice& device, const HelperMesh* mesh) {
    if (!mesh) return {};
    const std::vector<std::uint8_t> bytes = device.BufferBytes(mesh->GetVertexBuffer());
    Floats floats(bytes.size() / 4);
    std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
    return floats;
}

// Vertex i of a mesh of three floats a vertex.
std::vector<float> Vertex(const Floats& floats, std::size_t i) {
    // Vertex 12, for example, is floats 36 to 38. The index is not checked, so the list must be
    // known to be long enough.
    return {floats[3 * i], floats[3 * i + 1], floats[3 * i + 2]};
}

// The assert leaves this helper, not the test that called it, so a wrong size skips the component
// loop while the test goes on.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected,
                const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

// An owner and a window over the recording device, with or without an editing context, the
// resources loaded.
class Dx9HelpersTest : public QOR::Test::Dx9Fixture {
protected:
    // The script is written and its directory registered before the fixture's SetUp and
    // LoadResources run, so the answer is in place whichever of them reads it. Editing() can be
    // virtual here because SetUp runs on the finished object, not from a constructor. The closing
    // Take() discards the calls recorded while loading, so a test sees its own calls alone.
    void SetUp() override {
        m_folder.Write("editingcontext.lua", Editing() ? "return true" : "return false");
        System::InsertDirectory(m_folder.Path().c_str());
        QOR::Test::Dx9Fixture::SetUp();
        m_owner->LoadResources();
        m_window->MakeCurrent(false);
        Take();
    }
    // The renderers go first, while the directory is still registered; the folder itself lives on
    // until the fixture is destroyed.
    void TearDown() override {
        QOR::Test::Dx9Fixture::TearDown();
        System::RemoveDirectory(m_folder.Path().c_str());
    }
    virtual bool Editing() const { return true; }

    // Taking the calls empties the recording, so a second Draws() in a row returns nothing, and
    // the calls that are not draws are lost with it. Keep the result in a variable when more than
    // one check needs it.
    std::vector<std::string> Draws() {
        std::vector<std::string> draws;
        for (const std::string& line : Take())
            if (line.rfind("Draw", 0) == 0) draws.push_back(line);
        return draws;
    }
    // This is the device's current state, not a recorded call: after a helper that draws several
    // parts it shows the colour set last. It can be read after Draws().
    Dx9::DWORD TextureFactor() const { return m_device->GetState(R::D3DRS_TEXTUREFACTOR); }
    // The 16 floats are copied in the same order, so the translation is found in row 3, as in
    // World()(3, 0) for x, and the scale on the diagonal.
    Matrix4f World() const {
        const Dx9::D3DMATRIX m = m_device->GetTransform(R::D3DTS_WORLD);
        Matrix4f result;
        std::memcpy(result.Data(), m.m, sizeof m.m);
        return result;
    }

    QOR::Test::TempDir m_folder;
};

// Runs the same fixture with the script returning false, which is the one difference from the
// tests of the base class.
class Dx9HelpersWithoutEditingTest : public Dx9HelpersTest {
protected:
    bool Editing() const override { return false; }
};

TEST_F(Dx9HelpersWithoutEditingTest, TheOwnerHoldsOnlyTheFixedMeshes) {
    // An assert, because the counts below hold only if the script was really read as false.
    ASSERT_EQ(m_owner->GetCaps()->GetCapability(CT_EDITINGCONTEXT), 0);
    // The test leans on the order of the enum: ids before HM_CUBE_PREVIEW_CROSS have a mesh
    // without an editing context, that id and those after it do not. A new id must go on the right
    // side of it.
    for (int id = 0; id < Dx9Renderer::HM_QUANTITY; ++id) {
        EXPECT_EQ(m_window->GetHelperMesh(Dx9Renderer::HelperMeshId(id)) != nullptr,
                  id < Dx9Renderer::HM_CUBE_PREVIEW_CROSS)
            << id;
    }
    EXPECT_EQ(m_window->GetHelperShapeCount(), 0u);
    // An exact count, which makes the 0 after ReleaseResources at the end of the test mean
    // something.
    EXPECT_EQ(m_device->LiveBuffers(), 14);
    // A window renderer builds nothing of its own.
    m_window->CreateHelperGeometry();
    EXPECT_EQ(CountCalls(Take(), "CreateVertexBuffer"), 0);

    // Helpers whose meshes are missing draw nothing.
    ObjectPointer<Node> node = new Node;
    // The bound is a complete box with a non-zero extent, so the missing mesh is what keeps
    // DrawBoundingVolume from drawing.
    node->WorldBound = new BoxBV;
    static_cast<BoxBV*>(node->WorldBound.Get())->GetBox().Extent[0] = 1.0f;
    m_window->DrawBoundingVolume(node);
    m_window->DrawUnitCube(true, 1.0f);
    m_window->DrawHelperShape("RotateToolX", ColorRGBA(1, 1, 1, 1));
    // A row count of -1 asks for the origin marker, which the grid test below sees as one draw of
    // 18 lines. Here even that is left out.
    m_window->DrawGrid(0, -1, nullptr, Matrix3f::IDENTITY, false, 1.0f, ColorRGBA(1, 1, 1, 1),
                       false, false, ColorRGBA(0, 0, 0, 0), ColorRGBA(0, 0, 0, 0), Plane3f());
    EXPECT_TRUE(Draws().empty());

    m_owner->ReleaseResources();
    EXPECT_EQ(m_device->LiveBuffers(), 0);
}

// Checks the built geometry by counts and a few telling vertices read back from the device's
// buffers, not by comparing whole meshes.
TEST_F(Dx9HelpersTest, MeshesHoldTheirShapes) {
    const auto mesh = [&](Dx9Renderer::HelperMeshId id) { return m_window->GetHelperMesh(id); };
    const HelperMesh* grid = mesh(Dx9Renderer::HM_GRID_LINES);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetVertexCount(), 44u);
    EXPECT_EQ(grid->GetPrimitiveCount(), 22u);
    const Floats lines = MeshFloats(*m_device, grid);
    ExpectNear(Vertex(lines, 42), {0, 0, 1}, "last grid line");
    const HelperMesh* quad = mesh(Dx9Renderer::HM_UNIT_QUAD);
    EXPECT_EQ(quad->GetFVF(), R::D3DFVF_XYZ | R::D3DFVF_TEX1);
    // Four vertices of five floats (three for the position, two for the texture coordinates) at
    // four bytes each: 80 bytes.
    EXPECT_EQ(quad->GetByteSize(), 4u * 5 * 4);
    const HelperMesh* sky = mesh(Dx9Renderer::HM_SKY_UNFOLDED);
    EXPECT_EQ(sky->GetVertexCount(), 34u);
    // Six floats a vertex, so Vertex(), which steps by three, does not fit this mesh.
    EXPECT_EQ(HelperMesh::FloatsPerVertex(sky->GetFVF()), 6u);
    EXPECT_EQ(mesh(Dx9Renderer::HM_CUBE_PREVIEW_CROSS)->GetVertexCount(), 36u);
    EXPECT_EQ(mesh(Dx9Renderer::HM_GRID_CROSS)->GetVertexCount(), 36u);

    // The bounding sphere is the other back end's: 32 slices and 16 stacks of the unit sphere.
    const HelperMesh* sphere = mesh(Dx9Renderer::HM_BOUND_SPHERE);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->GetPrimitiveType(), Dx9::DWORD(R::D3DPT_TRIANGLELIST));
    // 32 slices by 16 stacks by two triangles is 1024, the count that the bounding volume test
    // expects in its draw call.
    EXPECT_EQ(sphere->GetPrimitiveCount(), 32u * 16 * 2);
    // The mesh is read as bare positions, three floats a vertex. Each must lie at distance 1 from
    // the origin, since DrawBoundingVolume turns the radius into a scale. A failure prints the
    // vertex number, i / 3.
    const Floats ball = MeshFloats(*m_device, sphere);
    for (std::size_t i = 0; i < ball.size(); i += 3)
        ASSERT_NEAR(std::hypot(ball[i], ball[i + 1], ball[i + 2]), 1.0f, 1e-5f) << i / 3;
}

TEST_F(Dx9HelpersTest, NamedShapesArePlacedAsTheirNamesSay) {
    // Gives null both for an unknown name and for an index past the last part. MeshFloats accepts
    // that null; the checks that call a method on the part directly need the part to exist.
    const auto part = [&](const char* name, std::size_t index) -> const HelperMesh* {
        const Dx9Renderer::HelperShape* shape = m_window->FindHelperShape(name);
        return shape && index < shape->size() ? (*shape)[index].get() : nullptr;
    };
    const Floats ring = MeshFloats(*m_device, part("RotateToolX", 0));
    // 49 points make 48 segments, the last point lying on the first to close the ring. The assert
    // protects Vertex(ring, 48), which reads floats 144 to 146.
    ASSERT_EQ(ring.size(), 49u * 3);
    ExpectNear(Vertex(ring, 0), {0, 1, 0}, "ring start");
    ExpectNear(Vertex(ring, 48), {0, 1, 0}, "ring end");
    // Point 12 of 48 is a quarter turn, so the ring about X runs from +Y towards +Z.
    ExpectNear(Vertex(ring, 12), {0, 0, 1}, "a quarter round");

    // Part 3 of a translate tool axis is its shaft, a single line of six floats from 0.2 to 1
    // along the axis. Part 0 is the head, whose apex at 1.1 lies beyond the shaft's end.
    const Floats shaft = MeshFloats(*m_device, part("TranslateToolY", 3));
    ExpectNear(shaft, {0, 0.2f, 0, 0, 1, 0}, "translate Y shaft");
    const Floats head = MeshFloats(*m_device, part("TranslateToolY", 0));
    ExpectNear(Vertex(head, 0), {0, 1.1f, 0}, "translate Y apex");
    const Floats tab = MeshFloats(*m_device, part("TranslateToolXZ", 0));
    ExpectNear(Vertex(tab, 0), {1, 0, 1}, "XZ tab corner");
    const Floats zShaft = MeshFloats(*m_device, part("TranslateToolZ", 3));
    ExpectNear(zShaft, {0, 0, 0.2f, 0, 0, 1}, "translate Z shaft");

    const Dx9Renderer::HelperShape* scalar = m_window->FindHelperShape("ScaleToolSCALAR");
    ASSERT_NE(scalar, nullptr);
    EXPECT_EQ(scalar->size(), 2u);
    // Every coordinate is 0.1 or -0.1, so the vertices are corners of a cube of side 0.2 about the
    // origin. The loop would pass on an empty list, which is why the shape is looked up and its
    // parts counted first.
    for (float v : MeshFloats(*m_device, part("ScaleToolSCALAR", 0)))
        EXPECT_NEAR(std::fabs(v), 0.1f, 1e-6f);

    // The arrow points down -z: its shaft runs from -0.6 to -1 and its apex lies at -1.05.
    const Floats arrow = MeshFloats(*m_device, part("DirLight", 4));
    ExpectNear(Vertex(arrow, 0), {0, 0, -1.05f}, "directional arrow apex");
    ExpectNear(MeshFloats(*m_device, part("DirLight", 7)), {0, 0, -0.6f, 0, 0, -1},
               "directional arrow shaft");
    EXPECT_EQ(part("UnitCube", 1)->GetVertexCount(), 72u);
    EXPECT_EQ(part("UnitZCone", 0)->GetVertexCount(), 34u);
    EXPECT_EQ(part("Camera", 3)->GetVertexCount(), 34u);
    EXPECT_GT(part("UnitLightSphere", 0)->GetPrimitiveCount(), 0u);
    EXPECT_EQ(m_window->FindHelperShape("NoSuchShape"), nullptr);

    const int live = m_device->LiveBuffers();
    // A lower bound, not an exact count, so adding a shape does not break the test; it shows that
    // there was something to release.
    EXPECT_GT(live, 60);
    m_owner->ReleaseHelperGeometry();
    EXPECT_EQ(m_device->LiveBuffers(), 0);
    // The shapes are asked for through the window but released through the owner: the window holds
    // no copies that would outlive them.
    EXPECT_EQ(m_window->GetHelperShapeCount(), 0u);
}

TEST_F(Dx9HelpersTest, ToolsDrawTheirAxesInTheirColours) {
    // Only Y's ring, in the given colour.
    m_window->DrawRotateTool(2, ColorRGBA(1, 0, 0, 1), true);
    // The recorded numbers are primitive type, start vertex and primitive count: a line strip (3)
    // of 48 segments, the 49-point ring.
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawPrimitive(3,0,48)"});
    EXPECT_EQ(TextureFactor(), 0xFFFF0000u);
    m_window->DrawRotateTool(2, ColorRGBA(1, 0, 0, 1), false);
    // With the last argument false the three rings are drawn, and the given colour goes to the
    // chosen axis alone. Z comes last, so its own colour is what remains in the texture factor.
    EXPECT_EQ(Draws().size(), 3u);
    EXPECT_EQ(TextureFactor(), Dx9::ToD3DColor(0.25f, 0.5f, 1, 1)) << "Z in its own colour";

    // No plane: the three axes; the centred tool moves by half a unit.
    m_window->DrawTranslateTool(-1, true, 0, ColorRGBA(1, 1, 1, 1), ColorRGBA(1, 1, 1, 1), true);
    // A line list (2) with one line for each axis.
    EXPECT_EQ(Draws(), std::vector<std::string>(3, "DrawPrimitive(2,0,1)"));
    EXPECT_FLOAT_EQ(World()(3, 0), -0.5f);
    m_window->DrawTranslateTool(1, false, 4, ColorRGBA(0, 0, 0, 1), ColorRGBA(1, 1, 1, 0.5f),
                                false);
    const std::vector<std::string> draws = Draws();
    // Stops here on a wrong count, because draws[0] is read next. The four are the plane's tab, a
    // strip of two triangles, and one draw for each axis.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0], "DrawPrimitive(5,0,2)") << "the XZ plane first";
    // In the rotate tool 2 picked Y; here 4 picks Z, the last axis drawn, so the factor left over
    // is the given opaque black.
    EXPECT_EQ(TextureFactor(), 0xFF000000u) << "Z in the given colour";
}

TEST_F(Dx9HelpersTest, LightSymbolsTakeTheirShapeScaleAndAlpha) {
    // One row for each light type. Angle is used for the spot light alone; Factor is the expected
    // texture factor and Parts the expected number of draw calls.
    struct Case {
        int Type;
        float Angle;
        bool Highlighted;
        Dx9::DWORD Factor;
        float ScaleX, ScaleZ;
        std::size_t Parts;
    };
    // The colour is the light's diffuse, or yellow when highlighted. The alpha is 0.33 except for
    // the spot's cone, with 0.25. The spot's angle is 45 degrees, whose tangent is 1, in keeping
    // with equal scales across and along the cone. The directional light's 8 draws fit the
    // DirLight shape, whose shaft is part 7.
    const Case cases[] = {
        {Light::LT_POINT, 0.0f, false, Dx9::ToD3DColor(0.5f, 0.25f, 1, 0.33f), 2, 2, 3},
        {Light::LT_SPOT, 0.78539816f, false, Dx9::ToD3DColor(0.5f, 0.25f, 1, 0.25f), 2, 2, 3},
        {Light::LT_DIRECTIONAL, 0.0f, true, Dx9::ToD3DColor(1, 1, 0, 0.33f), 2, 2, 8},
        {Light::LT_AMBIENT, 0.0f, false, Dx9::ToD3DColor(0.5f, 0.25f, 1, 0.33f), 2, 2, 2},
    };
    for (const Case& c : cases) {
        ObjectPointer<Light> light = new Light(c.Type);
        light->Diffuse = ColorRGB(0.5f, 0.25f, 1);
        if (c.Type == Light::LT_SPOT) light->SetAngle(c.Angle);
        ObjectPointer<LightNode> node = new LightNode(light);
        // The node itself is at scale 1, so the expected scale of 2 agrees with the last argument
        // of DrawLightSymbol and not with the node.
        node->World.SetUniformScale(1.0f);
        m_window->DrawLightSymbol(node, c.Highlighted, 1.0f, 2.0f);
        EXPECT_EQ(Draws().size(), c.Parts) << c.Type;
        EXPECT_EQ(TextureFactor(), c.Factor) << c.Type;
        EXPECT_NEAR(World()(0, 0), c.ScaleX, 1e-5f) << c.Type;
        EXPECT_NEAR(World()(2, 2), c.ScaleZ, 1e-5f) << c.Type;
    }
    // A light node made without a light has no symbol to draw.
    m_window->DrawLightSymbol(new LightNode, false, 1.0f, 1.0f);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(Dx9HelpersTest, BoundsDrawTheirMeshPlaced) {
    ObjectPointer<Node> node = new Node;
    // A raw pointer only until it is assigned to WorldBound below, which then keeps the box alive;
    // the sphere assigned later replaces it.
    auto* box = new BoxBV;
    box->GetBox().Center = Vector3f(1, 2, 3);
    box->GetBox().Extent[0] = 2.0f;
    box->GetBox().Extent[1] = 0.0f;
    box->GetBox().Extent[2] = 4.0f;
    node->WorldBound = box;
    m_window->DrawBoundingVolume(node);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawPrimitive(5,0,19)"}) << "the solid box";
    // The extents become the scale of a unit box. An extent of 0 would flatten the matrix and make
    // it singular, so float's epsilon stands in for it.
    EXPECT_FLOAT_EQ(World()(1, 1), 1.1920929e-7f) << "a flat box keeps a tiny extent";
    EXPECT_FLOAT_EQ(World()(3, 2), 3.0f);

    node->WorldBound = new SphereBV(Sphere3f(Vector3f(0, 1, 0), 2.0f));
    m_window->DrawBoundingVolume(node);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawPrimitive(4,0,1024)"}) << "the sphere";
    // The radius 2 is the scale of the unit sphere, and the centre's y of 1 ends up in the
    // translation row.
    EXPECT_FLOAT_EQ(World()(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(World()(3, 1), 1.0f);
}

TEST_F(Dx9HelpersTest, GridsDrawCellsMarkersAndAxisLines) {
    // A colour with alpha 0 switches off the part it is given for, as the calls below do for an
    // axis line.
    const ColorRGBA white(1, 1, 1, 1), none(0, 0, 0, 0), red(1, 0, 0, 1);
    // The origin marker alone.
    m_window->DrawGrid(0, -1, nullptr, Matrix3f::IDENTITY, false, 1.0f, white, false, false, red,
                       red, Plane3f());
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawPrimitive(2,0,18)"});
    m_window->DrawGrid(0, -3, nullptr, Matrix3f::IDENTITY, false, 1.0f, white, false, false, red,
                       red, Plane3f());
    // A row count of -3 draws nothing at all, not even the marker that -1 asks for.
    EXPECT_TRUE(Draws().empty());

    // Three rows from -2, the frame's normal up (U = y, V = z, origin 0): the X axis line
    // spans row -1's columns, stretched over them.
    const Matrix3f frame(Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0), true);
    // One pair for each row, the first column and the one after the last: row -2 has column 0, row
    // -1 columns -3 to 1, row 0 columns -1 to 3. That is 1 + 5 + 5 cells.
    const int ranges[] = {0, 1, -3, 2, -1, 4};
    m_window->DrawGrid(-2, 3, ranges, frame, true, 2.0f, white, false, false, red, none, Plane3f());
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawPrimitive(2,0,1)"});
    // Columns -3 to 1 are five cells of size 2, so the line is 10 long and starts at -3 × 2 = -6.
    EXPECT_FLOAT_EQ(World()(0, 0), 10.0f) << "five columns of cell size 2";
    EXPECT_FLOAT_EQ(World()(3, 0), -6.0f) << "from column -3";
    EXPECT_EQ(TextureFactor(), 0xFFFF0000u);

    // Cells under a saved polygon offset are drawn as grid lines at half the cell alpha.
    auto* preset = DynamicCast<PolygonOffsetState>(m_window->FindNamedState("PolygonOffset"));
    ASSERT_NE(preset, nullptr);
    const Vector3f offset(0, 0, 1);
    m_window->BeginWireframeOverlay(true, false, true, true, &offset, &white);
    Take();
    m_window->DrawGrid(-2, 3, ranges, frame, false, 1.0f, white, false, false, none, none,
                       Plane3f());
    // Both axis colours are off, so the draws are the cells alone: 11 times the whole 22-line grid
    // mesh.
    EXPECT_EQ(Draws(), std::vector<std::string>(1 + 5 + 5, "DrawPrimitive(2,0,22)"));
    // White's alpha of 1 halved is 0.5, and 0.5 × 255 = 127.5 is cut to 127.
    EXPECT_EQ(TextureFactor() >> 24, 127u);
    m_window->EndWireframeOverlay();
}

// ---- Both back ends -----------------------------------------------------------------------

class Dx9HelperPixelsTest : public QOR::Test::BackendPair {};

TEST_F(Dx9HelperPixelsTest, ToolsMatchTheOtherBackEnd) {
    // Callers draw tools with the programs off.
    const Matrix4f scale(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    // Draw runs the lambda for both back ends, so it must use nothing but the renderer it is
    // handed. Begin and End, and Push and Pop, are paired inside it to leave each renderer as it
    // was found.
    const Frames frames = Draw([&](Renderer& r) {
        r.BeginSolidColorDrawing(false, true, false, false, nullptr, false, false, true);
        r.PushTransformation(&scale);
        r.DrawTranslateTool(2, true, 2, ColorRGBA(1, 1, 1, 1), ColorRGBA(1, 1, 0, 0.5f), false);
        r.PopTransformation();
        r.EndSolidColorDrawing();
    });
    ExpectAlike(frames, "translate_tool");
}

TEST_F(Dx9HelperPixelsTest, GridCellsMatchTheOtherBackEnd) {
    // Two cells of size 3 facing the camera (normal +z), their lines a few pixels apart:
    // cell (c, r) covers x from -3c - 3 to -3c, y from 3r to 3r + 3.
    const Matrix3f frame(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(0, 0, 0), true);
    // Rows -1 and 0 with column 0 each: both cells cover x from -3 to 0, one with y from -3 to 0,
    // the other from 0 to 3.
    const int ranges[] = {0, 1, 0, 1};
    // Smooth lines cover pixels by their distance from the line's centre, which the two
    // rasterisers place half a pixel apart: the cells are compared as plain lines.
    const ColorRGBA colour(0.5f, 1, 0.5f, 1);
    // The camera a quarter pixel off the axes: a line through the centre of the view would
    // lie exactly between two pixel rows, a tie each rasteriser breaks its own way.
    SetFrame(Vector3f(0.013f, 0.017f, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    const Frames frames = Draw([&](Renderer& r) {
        r.BeginSolidColorDrawing(false, false, false, false, &colour, false, false, true);
        r.DrawGrid(-1, 2, ranges, frame, false, 3.0f, colour, false, false, ColorRGBA(0, 0, 0, 0),
                   ColorRGBA(0, 0, 0, 0), Plane3f());
        r.EndSolidColorDrawing();
    });
    ExpectAlike(frames, "grid");
}

TEST_F(Dx9HelperPixelsTest, BoundsMatchTheOtherBackEnd) {
    ObjectPointer<Node> node = new Node;
    auto* box = new BoxBV;
    box->GetBox().Center = Vector3f(-0.5f, 0.3f, 0);
    box->GetBox().Extent[0] = 0.8f;
    box->GetBox().Extent[1] = 0.5f;
    box->GetBox().Extent[2] = 0.6f;
    ObjectPointer<Node> ball = new Node;
    // Ball and box overlap slightly: the box's corner (0.3, -0.2) in the plane z = 0 is about 0.64
    // from the ball's centre, inside its radius of 0.7. The comparison thus covers a place where
    // both are drawn.
    ball->WorldBound = new SphereBV(Sphere3f(Vector3f(0.8f, -0.6f, 0), 0.7f));
    node->WorldBound = box;
    const ColorRGBA colour(1, 0.5f, 0.25f, 1);
    const Frames frames = Draw([&](Renderer& r) {
        r.BeginWireframeOverlay(false, false, true, false, nullptr, &colour);
        r.DrawBoundingVolume(node);
        r.DrawBoundingVolume(ball);
        r.EndWireframeOverlay();
    });
    ExpectAlike(frames, "bounds");
}

TEST_F(Dx9HelperPixelsTest, AxesBoxesMatchTheOtherBackEnd) {
    const ColorRGBA colour(0.25f, 0.5f, 1, 1);
    const Frames frames = Draw([&](Renderer& r) {
        // DrawUnitCube takes no colour, so the one handed over here is what the box is drawn with.
        r.BeginSolidColorDrawing(true, false, false, false, &colour, false, false, false);
        r.DrawUnitCube(true, 0.0f);
        r.EndSolidColorDrawing();
    });
    ExpectAlike(frames, "axes_box");
}

TEST_F(Dx9HelperPixelsTest, TheSkyMatchesTheOtherBackEnd) {
    // A cube image whose faces each show four colours, so that a face turned or mirrored
    // shows.
    constexpr int EDGE = 2;
    // A sky of each back end's own (a texture is not shared between back ends).
    ObjectPointer<SkyBackground> skies[2];
    // Holds the images for the whole test, since the skies are loaded by image name alone.
    ObjectPointer<Image> images[2];
    for (int which = 0; which < 2; ++which) {
        // 6 faces of 2 × 2 texels at 3 bytes, 72 bytes in all. The array is handed to the Image
        // and not freed here.
        auto* data = new unsigned char[6 * EDGE * EDGE * 3];
        for (int face = 0; face < 6; ++face) {
            for (int texel = 0; texel < EDGE * EDGE; ++texel) {
                unsigned char* p = data + (face * EDGE * EDGE + texel) * 3;
                // Red tells the face, from 20 for face 0 to 220 for face 5. Green follows bit 0 of
                // the texel (its column) and blue bit 1 (its row), so the four texels of a face
                // differ and its orientation can be seen.
                p[0] = static_cast<unsigned char>(40 * face + 20);
                p[1] = static_cast<unsigned char>(texel & 1 ? 230 : 30);
                p[2] = static_cast<unsigned char>(texel & 2 ? 230 : 30);
            }
        }
        // Both images exist at once and are looked up by name, so they need different names.
        const std::string name = which ? "n71bSkyD3D" : "n71bSkyGL";
        images[which] = new Image(Image::IT_CUBE_RGB888, EDGE, EDGE, data, name, true);
        skies[which] = SkyBackground::LoadSkyBackground(name);
        ASSERT_NE(skies[which], nullptr);
        ASSERT_NE(skies[which]->GetTexture(false), nullptr);
        // Nearest filtering keeps the texels as blocks of pure colour, so the comparison does not
        // depend on how each back end interpolates.
        skies[which]->GetTexture(false)->SetFilterType(Texture::NEAREST);
    }
    // D is the view direction and U the up vector. They must be unit length and perpendicular: for
    // sky_up, 0.36 + 0.64 = 1 and -0.6 × 0.8 + 0.8 × 0.6 = 0.
    const struct {
        const char* Name;
        Vector3f D, U;
    } views[] = {{"sky_front", {0, 0, 1}, {0, 1, 0}},
                 {"sky_side", {0.6f, 0, 0.8f}, {0, 1, 0}},
                 {"sky_up", {0, -0.6f, 0.8f}, {0, 0.8f, 0.6f}}};
    for (const auto& [name, d, u] : views) {
        SetFrame(Vector3f(0, 0, 5), d, u);
        const Frames frames = Draw([&](Renderer& r) {
            // The cast tells the back ends apart: index 1 is the Direct3D sky, index 0 the OpenGL
            // one, the order in which they were filled and are released below.
            r.DrawSkyBackground(skies[dynamic_cast<Dx9Renderer*>(&r) ? 1 : 0], false);
        });
        ExpectAlike(frames, name);
    }
    // Each texture is released by the renderer that drew with it, while both renderers still
    // exist.
    m_gl->ReleaseTexture(skies[0]->GetTexture(false));
    m_d3d->ReleaseTexture(skies[1]->GetTexture(false));
}

}  // namespace
}  // namespace QOR
