// The abstract renderer's own behaviour: construction, the flags and modes its base slots
// keep, the projection edits, the process-wide names and the helper-resource lifecycle.
#include "renderer/Renderer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "graphics/VertexBuffer.h"
#include "renderer/text/Font.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "shading/RenderingCaps.h"
#include "shading/ShadingAtom.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderer.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using Test::RecordingRenderer;
using Lines = std::vector<std::string>;

// The vtable entry a pointer to a virtual member function names: under the Itanium C++ ABI it
// holds 1 + the entry's byte offset; -1 for a function that is not virtual.
template <class Member> std::ptrdiff_t VtableIndex(Member member) {
    // A pointer to member spans two words here, the function word and the adjustment to this. The
    // size is checked at compile time because the memcpy below reads exactly that much.
    static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    // Function addresses are even, so a clear low bit marks a non-virtual function. For a virtual
    // one with 8-byte pointers, entry 3 lies at byte 24 and is stored as 25, and (25 - 1) / 8
    // gives 3 back.
    if ((words[0] & 1) == 0) return -1;
    return (words[0] - 1) / std::ptrdiff_t(sizeof(void*));
}

// Callers that go through the vtable depend on the order of the operations, so inserting, removing
// or moving one in the list has to fail here. The expected index comes from an operation's
// position in the list, the actual one from the compiled class.
TEST(Renderer, OperationsKeepTheirSlots) {
    struct Slot {
        const char* name;
        std::ptrdiff_t vtableIndex;
    };
    // The included list expands through the three macros into one initialiser per operation, in
    // list order. C++ does not allow taking a destructor's address, so its row carries -1 and only
    // holds the place.
    const Slot slots[] = {
#define QOR_RENDERER_OP(result, name, parameters, ...) {#name, VtableIndex(&Renderer::name)},
#define QOR_RENDERER_BASE_OP QOR_RENDERER_OP
#define QOR_RENDERER_DESTRUCTOR() {"~Renderer", -1},
#include "renderer/RendererOperations.inc"
    };
    // This is an ASSERT because the anchors below index the array up to 165, and a shorter list
    // would be read past its end.
    ASSERT_EQ(std::size(slots), 166u);
    // The destructor's one slot is two vtable entries under this ABI (the complete-object and
    // the deleting destructor), so every later operation sits one entry further on.
    EXPECT_STREQ(slots[1].name, "~Renderer");
    // Slot 0 is entry 0, slot 2 is entry 3 and slot 165 is entry 166. Slot 1 is skipped because
    // its -1 is a placeholder.
    for (std::ptrdiff_t slot = 0; slot < std::ssize(slots); ++slot) {
        if (slot == 1) continue;
        EXPECT_EQ(slots[slot].vtableIndex, slot < 1 ? slot : slot + 1) << slots[slot].name;
    }
    // The first operation of each group keeps its published slot.
    const std::pair<std::ptrdiff_t, const char*> anchors[] = {{0, "Activate"},
                                                              {2, "GetType"},
                                                              {19, "ClearBackBufferRect"},
                                                              {45, "SetAlphaState"},
                                                              {69, "OnLoadVertexProgram"},
                                                              {95, "SetLightAmbient"},
                                                              {103, "BeginTextureMatrices"},
                                                              {112, "SetFont"},
                                                              {129, "DrawRectangle"},
                                                              {145, "SetObliqueNearPlane"},
                                                              {158, "ForgetVertexProgram"},
                                                              {165, "DetectCapabilities"}};
    for (const auto& [slot, name] : anchors) EXPECT_STREQ(slots[slot].name, name) << slot;
}

TEST(Renderer, NewRendererStartsPlain) {
    RecordingRenderer master;
    // A renderer built on another one reports that one as its shared renderer and does not own the
    // capabilities, so its own DetectCapabilities returns false.
    RecordingRenderer window(&master);
    EXPECT_EQ(master.GetBackgroundColor(), ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(master.GetProjectionMatrix(), Matrix4f::IDENTITY);
    EXPECT_EQ(master.GetViewMatrix(), Matrix4f::IDENTITY);
    EXPECT_EQ(master.GetDrawingMode(), 0);
    EXPECT_EQ(master.GetTextureUnit(), -1);
    EXPECT_EQ(master.GetSharedRenderer(), &master);
    EXPECT_TRUE(master.OwnsCaps());
    EXPECT_TRUE(master.DetectCapabilities());
    EXPECT_EQ(window.GetSharedRenderer(), &master);
    EXPECT_FALSE(window.OwnsCaps());
    EXPECT_FALSE(window.DetectCapabilities());
}

// A renderer caches program constants by its own API, whichever renderer (alive or already
// destroyed) was activated before it was made: OpenGL caches, Direct3D 9 does not.
TEST(Renderer, ConstantCachingFollowsTheRenderersOwnApi) {
    struct Direct3DKind : QOR::Test::RecordingDevice {
        Direct3DKind() : RecordingDevice({2, 2, 1, 1, 0, 64, 64, nullptr, RA_D3D}) {}
    };
    {
        // The block destroys this renderer after activating it, so the current API is still
        // Direct3D 9 when the next one is made, with no live renderer behind it.
        Direct3DKind gone;
        gone.Activate();
    }
    RecordingRenderer openGL;
    EXPECT_TRUE(openGL.CachesConstants()) << "made while Direct3D 9 was the current API";
    openGL.Activate();
    {
        RecordingRenderer gone;
        gone.Activate();
    }
    Direct3DKind direct3D;
    EXPECT_FALSE(direct3D.CachesConstants()) << "made while OpenGL was the current API";
    // Constructing the Direct3D renderer leaves the current API alone. Only Activate changes it
    // here, and the last call came from an OpenGL renderer.
    EXPECT_EQ(Renderer::GetCurrentAPI(), RA_OPENGL);
}

TEST(Renderer, BaseSlotsKeepFlagsAndModes) {
    RecordingRenderer r;
    // The return value is the state after the toggle: true on the first call, false on the second.
    EXPECT_TRUE(r.ToggleFullscreen());
    EXPECT_FALSE(r.ToggleFullscreen());
    r.SetVerticalSync(true);
    EXPECT_TRUE(r.GetVerticalSync());

    // Begin and end are called through member pointers, so each pair runs the same checks: begin
    // sets the mode, end puts it back to 0.
    struct Mode {
        bool (Renderer::*begin)();
        void (Renderer::*end)();
        int mode;
    };
    const Mode modes[] = {{&Renderer::BeginScreenSpace, &Renderer::EndScreenSpace, 1},
                          {&Renderer::Begin2D, &Renderer::End2D, 2}};
    for (const Mode& m : modes) {
        EXPECT_TRUE((r.*m.begin)());
        EXPECT_EQ(r.GetDrawingMode(), m.mode);
        (r.*m.end)();
        EXPECT_EQ(r.GetDrawingMode(), 0);
    }
    // BeginTriangles takes an argument, so it does not fit the table above and is checked by hand.
    r.BeginTriangles(0);
    EXPECT_EQ(r.GetDrawingMode(), 3);
    r.EndTriangles();

    // The values alternate, so a mix-up between neighbouring channels would show.
    r.SetColorMask(true, false, true, false);
    bool red, green, blue, alpha;
    r.GetColorMask(red, green, blue, alpha);
    EXPECT_EQ((std::vector<bool>{red, green, blue, alpha}),
              (std::vector<bool>{true, false, true, false}));

    // The log is compared as a whole below, so entries from earlier calls have to go first.
    r.Clear();
    r.MakeCurrent(true);
    r.Resize(320, 200);
    r.MakeCurrent(false);
    // MakeCurrent(true) adds only its own entry and Resize adds a viewport change.
    // MakeCurrent(false) adds two, its own and another viewport change.
    EXPECT_EQ(r.Log,
              (Lines{"MakeCurrent keep", "OnViewportChange", "MakeCurrent", "OnViewportChange"}));
    EXPECT_EQ(r.GetWidth(), 320);
    EXPECT_EQ(r.CreateFontByType(7, "Tahoma", 11, false, false), nullptr);
    // FreeType has to be initialised before the vector font, type 1, is requested. The unknown
    // type 7 above yields null without it.
    ASSERT_TRUE(Font::InitializeFreeType());
    Font* vector = r.CreateFontByType(1, "Tahoma", 11, false, false);
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->GetFontType(), Font::FT_VECTOR);
}

TEST(Renderer, ObliqueNearPlaneIsUndoneExactly) {
    RecordingRenderer r;
    r.SetProjectionForTest();
    // This is a copy, so it keeps the original values while the renderer's matrix is edited.
    const Matrix4f before = r.GetProjectionMatrix();
    const float plane[4] = {0.0f, 0.6f, -0.8f, -2.0f};  // Cx = 0 uses qx = 0
    r.SetObliqueNearPlane(plane, false, false);
    const Matrix4f& m = r.GetProjectionMatrix();
    // q = (0, 1/M5, -1, (M10 + 1) / M14); the third column becomes (2/d) C + (0, 0, 1, 0).
    const float qy = 1.0f / before(1, 1);
    const float qw = (before(2, 2) + 1.0f) / before(3, 2);
    // d is the dot product of the plane C and q. The middle term is -0.8 times -1, hence the plus
    // sign.
    const float d = 0.6f * qy + 0.8f + -2.0f * qw;
    const float a = 2.0f / d;
    EXPECT_FLOAT_EQ(m(0, 2), 0.0f);
    EXPECT_FLOAT_EQ(m(1, 2), a * 0.6f);
    EXPECT_FLOAT_EQ(m(2, 2), a * -0.8f + 1.0f);
    EXPECT_FLOAT_EQ(m(3, 2), a * -2.0f);
    EXPECT_EQ(m(0, 0), before(0, 0));
    r.RestoreProjection();
    EXPECT_EQ(r.GetProjectionMatrix(), before);
}

TEST(Renderer, NamesAndHelperResources) {
    EXPECT_STREQ(Renderer::GetTypeName(RA_UNKNOWN), "(unknown)");
    EXPECT_STREQ(Renderer::GetTypeName(RA_OPENGL), "OpenGL");
    EXPECT_STREQ(Renderer::GetTypeName(RA_D3D), "Direct3D 9");
    EXPECT_STREQ(Renderer::GetTypeName(3), "");
    // Negative zero compares equal to zero, so either zero passes, but a result taken from the
    // sign bit alone would give -1 and fail.
    EXPECT_EQ(Renderer::SignOf(-0.0f), 0.0f);
    EXPECT_EQ(Renderer::SignOf(-2.0f), -1.0f);

    RecordingRenderer r;
    r.Activate();
    EXPECT_EQ(Renderer::GetCurrentAPI(), RA_OPENGL);
    r.ReleaseResources();  // nothing loaded yet
    EXPECT_TRUE(r.Log.empty());
    // The result tells whether this call did the loading, so the second call returns false. The
    // log below shows that the helper geometry was created once, after the context was made
    // current.
    EXPECT_TRUE(r.EnsureResources());
    EXPECT_FALSE(r.EnsureResources());
    r.ReleaseResources();
    EXPECT_FALSE(r.AreResourcesLoaded());
    EXPECT_EQ(r.Log, (Lines{"MakeCurrent keep", "CreateHelperGeometry", "ReleaseHelperGeometry"}));
}

TEST(Renderer, DepthAndInfiniteProjectionsAreUndoneByRestore) {
    RecordingRenderer r;
    ObjectPointer<Camera> camera = new Camera(true);
    camera->SetFrustumExtents(-1, 1, -1, 1, 2, 10);
    r.SetCamera(camera, false);
    const Matrix4f before = r.GetProjectionMatrix();
    // The lambdas capture nothing, so they convert to plain function pointers and fit in one
    // table.
    struct Case {
        const char* name;
        void (*edit)(Renderer&);
        float m10, m14;
    };
    const float largest = 3.402823466e38f;
    // The first two rows are orthographic depth terms, -2 / (f - n) and -(f + n) / (f - n). A far
    // plane at 6 with near at 2 gives -2/4 and -8/4; a near plane at 4 with far at 10 gives -2/6
    // and -14/6. When no depth range is left, the terms are finite limits and m14 takes the sign
    // of the depth. The infinite row is the perspective limit, -1 and -2n = -4.
    const Case cases[] = {
        {"far side", [](Renderer& x) { x.SetProjectionDepth(6, false); }, -2.0f / 4, -8.0f / 4},
        {"near side", [](Renderer& x) { x.SetProjectionDepth(4, true); }, -2.0f / 6, -14.0f / 6},
        {"nothing between", [](Renderer& x) { x.SetProjectionDepth(1, false); }, -largest, largest},
        {"nothing between, negative", [](Renderer& x) { x.SetProjectionDepth(-1, false); },
         -largest, -largest},
        {"infinite (OpenGL)", [](Renderer& x) { x.SetInfiniteProjection(true); }, -1, -4},
    };
    RecordingRenderer::SetCapabilities(false, false);
    r.Activate();
    for (const Case& c : cases) {
        c.edit(r);
        EXPECT_FLOAT_EQ(r.GetProjectionMatrix()(2, 2), c.m10) << c.name;
        EXPECT_FLOAT_EQ(r.GetProjectionMatrix()(3, 2), c.m14) << c.name;
        // Restoring inside the loop makes every case start from the camera's own projection.
        r.RestoreProjection();
        EXPECT_EQ(r.GetProjectionMatrix(), before) << c.name;
    }
    // The camera pointer is declared after the renderer and so is destroyed first; the renderer
    // lets go of the camera while both still exist.
    r.SetCamera(nullptr, false);
}

TEST(Renderer, ActivationCopiesTheProfileFlags) {
    QOR::Test::LogCapture log;
    RecordingRenderer r;
    r.GetCaps()->SetCapability(CT_TEXRECT, 1);
    r.GetCaps()->SetCapability(CT_ANISO, 16);
    r.GetCaps()->SetCapability(CT_MULTISAMPLE_MAX, 4);
    r.FillProfile(AT_PARTIAL);
    log.Lines();
    // The Supports queries are static, so they reflect the capabilities set above only once
    // Activate has copied them.
    r.Activate();
    EXPECT_TRUE(Renderer::SupportsRectTextures());
    EXPECT_TRUE(Renderer::SupportsAnisotropy());
    EXPECT_FALSE(Renderer::SupportsNonPowerOfTwoTextures());
    EXPECT_FALSE(Renderer::SupportsFragmentShadows());
    EXPECT_TRUE(r.IsMultisamplingAvailable());
    EXPECT_EQ(Renderer::GetActive(), &r);
    EXPECT_NE(log.Lines().back().find("*** Rendering API is now set on OpenGL (Partial)\n"),
              std::string::npos);
    // Those flags are shared by the whole process, so they are reset here to keep them from
    // reaching later tests.
    RecordingRenderer::SetCapabilities(false, false);

    std::string text = "a.b a.b";
    // The replacement contains the searched text, so the search has to go on behind what was
    // inserted. Otherwise it would find the same place again and never reach a count of 2.
    EXPECT_EQ(Renderer::ReplaceText(text, "a.b", "a.b.c"), 2);
    EXPECT_EQ(text, "a.b.c a.b.c");
    EXPECT_EQ(Renderer::ReplaceText(text, "x", "x"), 0);
}

// An atom that keeps something for a renderer until told to release it.
class KeepingAtom : public ShadingAtom {
public:
    // Unregistering from inside the callback changes the renderer's set of atoms while ReleaseAll
    // is still working through it.
    void ReleaseResources(Renderer* renderer) override {
        Released.push_back(renderer);
        renderer->UnregisterAtomResources(this);
    }
    // These pointers may outlive their renderer, so they are only for comparing and counting.
    std::vector<Renderer*> Released;
};

TEST(Renderer, ReleasingEverythingReleasesAtomsAndGeometry) {
    QOR::Test::EnsureSceneInitialized();
    ObjectPointer<KeepingAtom> atom = new KeepingAtom;
    ObjectPointer<Geometry> mesh = QOR::Test::MakeMesh({{0, 0, 0}}, "m").Get();
    {
        RecordingRenderer r;
        r.RegisterAtomResources(atom);
        // Registering twice must count as one, which the single entry in Released confirms later.
        r.RegisterAtomResources(atom);
        r.LoadIndexBuffer(mesh->GetIndices());
        r.LoadVertexBuffer(mesh->GetVertices()->GetAttributes(),
                           mesh->GetVertices()->GetAttributes(), mesh->GetVertices());
        r.Clear();
        r.ReleaseGeometryResources(mesh);
        // The numbers follow the load order, indices first and vertices second. Each buffer is
        // forgotten before it is released.
        EXPECT_EQ(r.Log, (Lines{"ForgetIndexBuffer 1", "OnReleaseIndexBuffer 1",
                                "ForgetVertexBuffer 2", "OnReleaseVertexBuffer delete 2"}));
        EXPECT_TRUE(r.GetBoundResources().empty());
        EXPECT_TRUE(r.ReleaseAll());
        ASSERT_EQ(atom->Released.size(), 1u);
        EXPECT_EQ(atom->Released[0], &r);
        EXPECT_TRUE(r.GetAtomResources().empty());
    }
    // The renderer has been destroyed by now, and the count is still 1 because the atom was no
    // longer registered with it.
    EXPECT_EQ(atom->Released.size(), 1u);
}

}  // namespace
}  // namespace QOR
