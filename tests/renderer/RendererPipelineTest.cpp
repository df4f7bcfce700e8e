// The draw pipeline on a recording back end: the order of buckets, global states, programs,
// constants, light slots, texture matrices and draws for a table of scenes; the depth-only
// pre-pass; the sky after the fence bucket; global effects of a visible set; core effects
// compiled once, retried per vertex and replaced by the checker; effects enabled for a
// sequence of geometries; the state presets, enables and stacks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/VertexBuffer.h"
#include "graphics/ZBufferState.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SkyBoxBackground.h"
#include "scene/TriMesh.h"
#include "scene/VisibleSet.h"
#include "shading/LightingAtom.h"
#include "shading/TextureAtom.h"
#include "support/PipelineTestSupport.h"

namespace QOR {
namespace {

using Lines = std::vector<std::string>;
using QOR::Test::MakeCore;
using QOR::Test::MakeMesh;

// A scene of named meshes under one root, with their render states updated.
struct Scene {
    // Root of every mesh added here, directly or through a parent node, so a single update at this
    // node reaches them all.
    ObjectPointer<Node> root = new Node;
    // Kept in the order of the Add calls, so tests can pick a mesh by index: meshes[0] is the
    // first one added. The references also keep the raw pointers that Add returns usable for as
    // long as the Scene lives.
    std::vector<ObjectPointer<Geometry>> meshes;

    // With no parent given the mesh hangs directly under the root. A given parent has to be
    // attached to the root by the caller, otherwise Update does not reach the mesh.
    Geometry* Add(const std::string& name, Node* parent = nullptr) {
        ObjectPointer<Geometry> mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, name).Get();
        (parent ? parent : root.Get())->AttachChild(mesh);
        meshes.push_back(mesh);
        return mesh;
    }
    // Call this after the tree and its global states are complete and before MakeCore. States
    // attached to a node reach the geometry below it only through the render-state update, and
    // that update can also reset the name of a core effect, after which the next draw compiles it
    // anew.
    void Update() {
        root->UpdateGS(0.0, true);
        root->UpdateRS();
    }
    // A mesh that carries a texture atom, and the core effect its render-state update gives it.
    CoreEffect* AddTextured(const std::string& name) {
        Geometry* mesh = Add(name);
        // The atom has to be attached before the update, since the update builds the core effect
        // from the atoms it finds.
        mesh->AttachShadingAtom(new TextureAtom("t", "t.png", 0));
        Update();
        // The cast gives null if effect 0 is not a core effect, so callers assert on the result
        // before they use it.
        return DynamicCast<CoreEffect>(mesh->GetEffect(0));
    }
};

// The name is what identifies the state in the trace: a material called "red" shows as
// "SetMaterialState red", while putting the default back shows as "SetMaterialState" alone. The
// alpha of 0.5 does not make a geometry transparent: the "opaque" case still draws its red mesh
// from bucket 1.
ObjectPointer<MaterialState> NamedMaterial(const std::string& name) {
    ObjectPointer<MaterialState> material = new MaterialState;
    material->SetName(name);
    material->Alpha = 0.5f;
    return material;
}

// Enabled blending is what sends a geometry to bucket 4, the transparent one. A geometry without
// it stays in an earlier bucket.
ObjectPointer<AlphaState> Blending(const std::string& name) {
    ObjectPointer<AlphaState> alpha = new AlphaState;
    alpha->SetName(name);
    alpha->BlendEnabled = true;
    return alpha;
}

// Sets position, direction and linear attenuation for every type, so the trace shows which of them
// a type uses. A directional light sends (0, 0, -1, 0) as its position and keeps the attenuation
// at (1, 0, 0), whereas a point light sends (1, 2, 3, 1) and (1, 0.5, 0). Ambient is left at its
// default and is expected as black.
ObjectPointer<Light> MakeLight(int type, const std::string& name, const ColorRGB& diffuse) {
    ObjectPointer<Light> light = new Light(type);
    light->SetName(name);
    light->Diffuse = diffuse;
    light->Specular = ColorRGB(0.25f, 0.25f, 0.25f);
    light->Position = Vector3f(1, 2, 3);
    light->DVector = Vector3f(0, 0, -1);
    light->Linear = 0.5f;
    return light;
}

class Pipeline : public QOR::Test::PipelineFixture {
protected:
    // The trace of a draw: buckets, states, programs, constants, light slots, texture
    // matrices, the sky and the geometry drawn ("draw <name>").
    Lines Drawing(std::initializer_list<std::string> prefixes) const {
        // Trace keeps the log's own order and uses the prefixes only to filter, so the order of
        // the prefixes has no meaning.
        Lines lines = Trace(prefixes);
        size_t drawn = 0;
        for (std::string& line : lines) {
            // The n-th draw call takes the n-th name in Drawn. This holds only while the log and
            // Drawn start together, hence the Clear before a traced part. More draw calls than
            // names give "draw ?", which fails the comparison instead of reading past the end.
            if (line == "DrawElements")
                line = "draw " + (drawn < renderer.Drawn.size() ? renderer.Drawn[drawn++] : "?");
        }
        return lines;
    }
};

// "SetLight" is a prefix that covers all the light slot calls, from SetLightAmbient to
// SetLightSpotCutoff. Passing this list by value copies no strings; the array behind it lives as
// long as this constant, so it can be reused for each case.
const std::initializer_list<std::string> ORDER = {"SetBucketStates",
                                                  "SetAlphaState",
                                                  "SetMaterialState",
                                                  "SetZBufferState",
                                                  "SetColorMask",
                                                  "OnEnableVertexProgram",
                                                  "OnEnablePixelProgram",
                                                  "SetVertexProgramConstants",
                                                  "SetPixelProgramConstants",
                                                  "SetLight",
                                                  "LoadTextureMatrix",
                                                  "DrawSkyBackground",
                                                  "DrawElements"};

TEST_F(Pipeline, ScenesDrawInTheOrderOfBucketsStatesConstantsAndDraws) {
    // One row of the table: the function builds a scene, fills the buckets and draws, and the
    // expected lines are the complete filtered trace, so an additional call fails a case just as a
    // missing one does.
    struct Case {
        const char* name;
        std::function<void(Scene&, BucketManager&)> draw;
        Lines expected;
    };
    // Gives a geometry one vertex and one pixel constant. The last two arguments are the first
    // register and the register count, so the matrix entry (0, 4) is traced as
    // "SetVertexProgramConstants 0 0 4" and the colour entry (0, 1) as "SetPixelProgramConstants 0
    // 0 1".
    const auto lit = [](Geometry* g) {
        CoreEffect* core = MakeCore(*g, "lit");
        core->VRCs.emplace_back(ProgramConstant::MatrixType(5, 0), 0, 4);  // WVPMatrix
        core->PRCs.emplace_back(ProgramConstant::MATERIAL_DIFFUSE, 0, 1);
        return core;
    };
    const Case cases[] = {
        {"opaque",
         [&](Scene& s, BucketManager& b) {
             Geometry* a = s.Add("a");
             Geometry* c = s.Add("b");
             // Only the first mesh has a material, so the trace shows it being put back after
             // "draw a" and no material call around "draw b". The programs are enabled again for
             // the second mesh although both effects carry the same label, because each mesh has
             // its own effect.
             a->AttachGlobalState(NamedMaterial("red"));
             s.Update();
             lit(a);
             lit(c);
             b.Insert(a);
             b.Insert(c);
             renderer.DrawBuckets(&b, false, false, false);
         },
         {"SetBucketStates 1", "SetMaterialState red", "VP lit", "PP lit",
          "SetVertexProgramConstants 0 0 4", "SetPixelProgramConstants 0 0 1", "draw a",
          "SetMaterialState", "VP lit", "PP lit", "SetVertexProgramConstants 0 0 4",
          "SetPixelProgramConstants 0 0 1", "draw b"}},
        {"transparent, walked backwards after the opaque geometry",
         [&](Scene& s, BucketManager& b) {
             ObjectPointer<Node> glass = new Node;
             s.root->AttachChild(glass);
             // The state sits on the node, not on the meshes; t1 and t2 receive it through the
             // update below. It is set and put back around each of the two draws, not once for the
             // bucket.
             glass->AttachGlobalState(Blending("blend"));
             Geometry* o = s.Add("o");
             Geometry* t1 = s.Add("t1", glass);
             Geometry* t2 = s.Add("t2", glass);
             s.Update();
             // Inserted as o, t1, t2 but drawn as o, t2, t1: bucket 1 is walked forwards and
             // bucket 4 from its end.
             for (Geometry* g : {o, t1, t2}) {
                 MakeCore(*g, "plain");
                 b.Insert(g);
             }
             // After the buckets come three switches: the depth-only pre-pass, the sky, and
             // whether depth is already in place. The last one adds "depth" to the bucket state
             // lines.
             renderer.DrawBuckets(&b, false, false, false);
         },
         {"SetBucketStates 1", "VP plain", "PP plain", "draw o", "SetBucketStates 4",
          "SetAlphaState blend", "VP plain", "PP plain", "draw t2", "SetAlphaState",
          "SetAlphaState blend", "VP plain", "PP plain", "draw t1", "SetAlphaState"}},
        {"sky between the fence and the transparent bucket",
         [&](Scene& s, BucketManager& b) {
             Geometry* o = s.Add("o");
             Geometry* w = s.Add("w");
             w->AttachGlobalState(Blending("blend"));
             s.Update();
             MakeCore(*o, "plain");
             MakeCore(*w, "plain");
             b.Insert(o);
             b.Insert(w);
             ObjectPointer<SkyBackground> sky = SkyBackground::LoadSkyBackground("sky-cube");
             b.SetSkyBackground(sky, true);
             // Nothing was inserted between buckets 1 and 4, yet the sky is still drawn there. An
             // empty bucket gets no SetBucketStates line, but it does not suppress the sky that
             // follows it.
             renderer.DrawBuckets(&b, false, true, false);
         },
         {"SetBucketStates 1", "VP plain", "PP plain", "draw o", "DrawSkyBackground",
          "LoadTextureMatrix -1", "SetBucketStates 4", "SetAlphaState blend", "VP plain",
          "PP plain", "draw w", "SetAlphaState"}},
        {"no sky when the fence bucket cannot be walked",
         [&](Scene& s, BucketManager& b) {
             Geometry* o = s.Add("o");
             s.Update();
             MakeCore(*o, "plain");
             b.Insert(o);
             ObjectPointer<SkyBackground> sky = SkyBackground::LoadSkyBackground("sky-cube");
             b.SetSkyBackground(sky, true);
             // Set after the insertions and before the draw. The sky is tied to the walk over this
             // bucket, so although a sky is present and asked for, skipping the walk skips the sky
             // too; the opaque mesh is still drawn.
             b.Iterable[BucketManager::FENCE] = false;
             renderer.DrawBuckets(&b, false, true, false);
         },
         {"SetBucketStates 1", "VP plain", "PP plain", "draw o"}},
        {"depth-only pre-pass without blending or material, then colour with depth tested",
         [&](Scene& s, BucketManager& b) {
             Geometry* o = s.Add("o");
             o->AttachGlobalState(NamedMaterial("red"));
             ObjectPointer<AlphaState> plain = new AlphaState;
             plain->SetName("plain");
             // Blending is explicitly off, so the mesh stays in bucket 1 while its alpha state
             // still has a name to look for. Both that name and "red" are absent between the
             // colour masks 0000 and 1111, which shows that the pre-pass applies neither state.
             plain->BlendEnabled = false;
             o->AttachGlobalState(plain);
             s.Update();
             lit(o);
             b.Insert(o);
             // The mesh is drawn twice. AuxZOnly is enabled once, ahead of the bucket states, and
             // replaces the mesh's own effect for the first walk. The second walk opens with
             // "SetBucketStates 1 depth", because the depth is by then in the buffer.
             renderer.DrawBuckets(&b, true, false, false);
         },
         {"SetColorMask 0000", "VP AuxZOnly", "PP AuxZOnly", "SetBucketStates 1", "draw o",
          "SetColorMask 1111", "SetBucketStates 1 depth", "SetAlphaState plain",
          "SetMaterialState red", "VP lit", "PP lit", "SetVertexProgramConstants 0 0 4",
          "SetPixelProgramConstants 0 0 1", "draw o", "SetAlphaState", "SetMaterialState"}},
        {"several lights",
         [&](Scene& s, BucketManager& b) {
             Geometry* g = s.Add("g");
             s.Update();
             CoreEffect* core = MakeCore(*g, "lights");
             const ObjectPointer<Light> lights[] = {
                 MakeLight(Light::LT_DIRECTIONAL, "sun", ColorRGB(1, 1, 1)),
                 MakeLight(Light::LT_POINT, "lamp", ColorRGB(1, 0.5f, 0)),
                 MakeLight(Light::LT_SPOT, "spot", ColorRGB(0, 0, 1))};
             // The order of the atoms gives the slots: sun 0, lamp 1, spot 2. Sun and lamp send
             // seven values each and the spot eight, the extra one being its direction, which is
             // sent negated: (0, 0, -1) becomes (-0, -0, 1). All slots are filled before the
             // programs are enabled.
             for (const ObjectPointer<Light>& light : lights)
                 core->AddAtom(new LightingAtom(light->GetName(), light));
             core->VRCs.emplace_back(ProgramConstant::LightType(1, 5), 0, 1);  // Light1Diffuse
             core->VRCs.emplace_back(ProgramConstant::LightType(2, 8), 1, 1);  // Attenuation
             // The two light constants above use one register each, so they appear as "0 0 1" and
             // "0 1 1", after the programs.
             b.Insert(g);
             renderer.DrawBuckets(&b, false, false, false);
         },
         {"SetBucketStates 1",
          "SetLightAmbient 0 (0, 0, 0)",
          "SetLightDiffuse 0 (1, 1, 1)",
          "SetLightSpecular 0 (0.25, 0.25, 0.25)",
          "SetLightAttenuation 0 (1, 0, 0)",
          "SetLightPosition 0 (0, 0, -1, 0)",
          "SetLightSpotExponent 0 (0)",
          "SetLightSpotCutoff 0 (180)",
          "SetLightAmbient 1 (0, 0, 0)",
          "SetLightDiffuse 1 (1, 0.5, 0)",
          "SetLightSpecular 1 (0.25, 0.25, 0.25)",
          "SetLightAttenuation 1 (1, 0.5, 0)",
          "SetLightPosition 1 (1, 2, 3, 1)",
          "SetLightSpotExponent 1 (0)",
          "SetLightSpotCutoff 1 (180)",
          "SetLightAmbient 2 (0, 0, 0)",
          "SetLightDiffuse 2 (0, 0, 1)",
          "SetLightSpecular 2 (0.25, 0.25, 0.25)",
          "SetLightAttenuation 2 (1, 0.5, 0)",
          "SetLightPosition 2 (1, 2, 3, 1)",
          "SetLightSpotDirection 2 (-0, -0, 1)",
          "SetLightSpotExponent 2 (1)",
          "SetLightSpotCutoff 2 (30)",
          "VP lights",
          "PP lights",
          "SetVertexProgramConstants 0 0 1",
          "SetVertexProgramConstants 0 1 1",
          "draw g"}},
        {"projector",
         [&](Scene& s, BucketManager& b) {
             Geometry* g = s.Add("g");
             s.Update();
             CoreEffect* core = MakeCore(*g, "projector");
             ObjectPointer<LightingAtom> atom =
                 new LightingAtom("proj", MakeLight(Light::LT_POINT, "lamp", ColorRGB(1, 1, 1)));
             ObjectPointer<Camera> camera = new Camera(true);
             camera->SetFrame(Vector3f(0, 0, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                              Vector3f(1, 0, 0));
             // The projection gives the lighting atom a texture as well, so the effect has a
             // texture slot in addition to its light slot. That slot accounts for the
             // LoadTextureMatrix line in this case.
             atom->SetProjection(camera, "slide");
             core->AddAtom(atom);
             // Has to follow AddAtom, which adds the slot. It makes the pixel shader hold as many
             // textures as the effect has slots.
             core->GetPShader(0)->SetTextureQuantity(core->GetTextureSlotQuantity());
             core->VRCs.emplace_back(ProgramConstant::PROJECTOR_MATRIX, 0, 4);
             // The projector matrix constant is taken from the renderer's current projector, so
             // this has to be in place before the draw. It is taken away again afterwards because
             // the following cases and checks share the same renderer.
             renderer.SetProjector(camera);
             b.Insert(g);
             renderer.DrawBuckets(&b, false, false, false);
             renderer.SetProjector(nullptr);
         },
         {"SetBucketStates 1", "SetLightAmbient 0 (0, 0, 0)", "SetLightDiffuse 0 (1, 1, 1)",
          "SetLightSpecular 0 (0.25, 0.25, 0.25)", "SetLightAttenuation 0 (1, 0.5, 0)",
          "SetLightPosition 0 (1, 2, 3, 1)", "SetLightSpotExponent 0 (0)",
          "SetLightSpotCutoff 0 (180)", "LoadTextureMatrix -1", "VP projector", "PP projector",
          "SetVertexProgramConstants 0 0 4", "draw g"}},
    };
    for (const Case& c : cases) {
        // Scene and buckets are new for each case, while the renderer is shared. Clearing its
        // records first keeps one case's calls out of the next trace.
        Scene scene;
        BucketManager buckets;
        renderer.Clear();
        c.draw(scene, buckets);
        EXPECT_EQ(Drawing(ORDER), c.expected) << c.name;
        // Every push made during a draw must have been popped, and no geometry or effect may stay
        // current. The scene is destroyed at the end of this round, so a geometry left behind
        // would be a dangling pointer for the next case.
        EXPECT_EQ(renderer.GetStateEnableDepth(), 0) << c.name;
        EXPECT_EQ(renderer.GetBucketStackDepth(), 0) << c.name;
        EXPECT_EQ(renderer.GetCurrentGeometry(), nullptr) << c.name;
        EXPECT_EQ(renderer.GetEnabledEffect(), nullptr) << c.name;
    }
}

TEST_F(Pipeline, TheStateInForceIsNotSetAgain) {
    ObjectPointer<ZBufferState> mine = new ZBufferState;
    mine->SetName("mine");
    renderer.SetZBufferState(mine);
    renderer.SetZBufferState(mine);
    // Applying a known preset returns true even if it is already in force and nothing is sent;
    // false means only that the name is unknown. Five calls therefore leave two lines in the log.
    EXPECT_TRUE(renderer.ApplyNamedState("ZOff"));
    EXPECT_TRUE(renderer.ApplyNamedState("ZOff"));
    EXPECT_FALSE(renderer.ApplyNamedState("ZNowhere"));
    EXPECT_EQ(renderer.Lines("SetZBufferState"),
              (Lines{"SetZBufferState mine", "SetZBufferState ZOff"}));
    const auto* off = renderer.GetZBufferState();
    EXPECT_FALSE(off->Enabled);
    EXPECT_FALSE(off->Writable);
    EXPECT_EQ(off->Compare, GlobalState::CF_LEQUAL);

    // A disabled kind ignores new states until the enables are popped.
    renderer.PushGlobalStateEnables();
    // The enables are pushed first so that the pop restores this one. While the kind is disabled,
    // a new state is dropped and the current one stays null.
    renderer.SetStateEnable(GlobalState::ALPHA, false);
    renderer.SetAlphaState(Blending("ignored"));
    EXPECT_EQ(renderer.GetAlphaState(), nullptr);
    renderer.PopGlobalStateEnables();
    EXPECT_TRUE(renderer.GetStateEnable(GlobalState::ALPHA));
    // Held in a variable so that its address can be compared with the state in force.
    ObjectPointer<AlphaState> taken = Blending("taken");
    renderer.SetAlphaState(taken);
    EXPECT_EQ(renderer.GetAlphaState(), taken.Get());
    // Popping an empty stack changes nothing.
    renderer.SetStateEnable(GlobalState::CULL, false);
    renderer.PopGlobalStateEnables();
    renderer.PopBucketState();
    EXPECT_FALSE(renderer.GetStateEnable(GlobalState::CULL));
}

TEST_F(Pipeline, PresetsBelongToTheRendererThatOwnsTheProfile) {
    // A renderer built on another one shares its profile and, through it, the presets and
    // auxiliary effects: looking up a name in either gives the same object.
    QOR::Test::RecordingRenderer window(&renderer);
    EXPECT_EQ(window.GetCaps(), renderer.GetCaps());
    window.EnsureResources();
    EXPECT_EQ(window.FindNamedState("AlphaTransparency"),
              renderer.FindNamedState("AlphaTransparency"));
    EXPECT_EQ(window.FindAuxiliaryEffect("AuxZOnly"), renderer.FindAuxiliaryEffect("AuxZOnly"));
    // The window does not own the presets, so releasing its resources must leave the owner's
    // intact.
    window.ReleaseResources();
    EXPECT_NE(renderer.FindNamedState("ZLEqual"), nullptr);

    // The lookup returns a general state and the cast is unchecked, so the name has to belong to a
    // stencil state.
    const auto* write = static_cast<StencilState*>(renderer.FindNamedState("StencilWrite"));
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->Compare, GlobalState::CF_ALWAYS);
    EXPECT_EQ(write->OnZPass, StencilState::OT_REPLACE);
    EXPECT_EQ(write->Reference, 1u);
    const auto* blend = static_cast<AlphaState*>(renderer.FindNamedState("AlphaTransparency"));
    EXPECT_EQ(blend->SrcBlend, AlphaState::SBF_SRC_ALPHA);
    EXPECT_EQ(blend->DstBlend, AlphaState::DBF_ONE_MINUS_SRC_ALPHA);
    for (const char* name :
         {"AuxEmpty", "AuxChecker", "AuxZOnly", "AuxPlanarReflectionIntersectionPixel"}) {
        EXPECT_NE(renderer.FindAuxiliaryEffect(name), nullptr) << name;
    }
    // Released by the owner, the presets and auxiliary effects are gone and lookups give null.
    // This comes last because the checks above need them.
    renderer.ReleaseResources();
    EXPECT_EQ(renderer.FindNamedState("ZLEqual"), nullptr);
    EXPECT_EQ(renderer.FindAuxiliaryEffect("AuxEmpty"), nullptr);
}

TEST_F(Pipeline, EmptyBucketsSetNoStatesAndDepthReadyTestsEveryBucket) {
    Scene scene;
    Geometry* o = scene.Add("o");
    Geometry* f = scene.Add("f");
    ObjectPointer<AlphaState> test = new AlphaState;
    // Alpha testing without blending puts the mesh in bucket 3 instead of the transparent bucket
    // 4. The trace then has lines for buckets 1 and 3 only, both with "depth".
    test->BlendEnabled = false;
    test->TestEnabled = true;
    f->AttachGlobalState(test);
    scene.Update();
    MakeCore(*o, "plain");
    MakeCore(*f, "plain");
    BucketManager buckets;
    buckets.Insert(o);
    buckets.Insert(f);
    renderer.DrawBuckets(&buckets, false, false, true);
    EXPECT_EQ(renderer.Lines("SetBucketStates"),
              (Lines{"SetBucketStates 1 depth", "SetBucketStates 3 depth"}));
    EXPECT_EQ(renderer.Drawn, (Lines{"o", "f"}));
}

TEST_F(Pipeline, AFlatVisibleSetWithADepthPassDrawsEveryGeometryTwice) {
    Scene scene;
    VisibleSet set;
    for (const char* name : {"a", "b"}) scene.Add(name);
    scene.Update();
    for (const ObjectPointer<Geometry>& g : scene.meshes) {
        MakeCore(*g, "plain");
        set.Insert(g, nullptr);
    }
    ObjectPointer<ZBufferState> mine = new ZBufferState;
    mine->SetName("mine");
    // Set before the Clear, so the one later line with this name can only come from the draw
    // putting it back.
    renderer.SetZBufferState(mine);
    renderer.Clear();
    // The whole set is drawn with AuxZOnly first, enabled once, and then each mesh with its own
    // program: two meshes, four draws. ZLEqual is in force from before the first pass until after
    // the second.
    renderer.DrawVisibleSet(set, true);
    EXPECT_EQ(Drawing({"SetZBufferState", "OnEnableVertexProgram", "DrawElements"}),
              (Lines{"SetZBufferState ZLEqual", "VP AuxZOnly", "draw a", "draw b", "VP plain",
                     "draw a", "VP plain", "draw b", "SetZBufferState mine"}));
    EXPECT_EQ(renderer.GetZBufferState(), mine.Get());
}

// A global effect that notes the ranges it is handed and draws them with its own pass.
class ScopeEffect : public ShaderEffect {
public:
    // One pass, with the label built into both shader texts so that the trace tells the effects
    // apart as "VP outer" and "VP inner".
    explicit ScopeEffect(const std::string& label) : ShaderEffect(1) {
        SetVShader(0, new VertexShader(QOR::Test::VertexText(label)));
        SetPShader(0, new PixelShader(QOR::Test::PixelText(label)));
    }
    // Both ends of the range are inclusive indices into the items. The range is noted before the
    // base class draws, so it is recorded whatever the base does with it.
    void Draw(Renderer* renderer, Spatial* node, int first, int last, const VisibleObject* items,
              int count) override {
        Ranges.emplace_back(first, last);
        ShaderEffect::Draw(renderer, node, first, last, items, count);
    }
    std::vector<std::pair<int, int>> Ranges;
};

TEST_F(Pipeline, GlobalEffectsDrawTheGeometryOfTheirScopes) {
    Scene scene;
    for (const char* name : {"g0", "g1", "g2", "g3", "g4"}) scene.Add(name);
    scene.Update();
    ObjectPointer<ScopeEffect> outer = new ScopeEffect("outer");
    ObjectPointer<ScopeEffect> inner = new ScopeEffect("inner");
    ObjectPointer<Node> n1 = new Node, n2 = new Node;
    VisibleSet set;
    set.Insert(scene.meshes[0], nullptr);
    // An entry with an effect opens a scope, and an entry with neither object nor effect closes
    // the innermost open one. The indices run: g0 0, outer opens 1, g1 2, inner opens 3, g2 4,
    // close 5, g3 6, close 7, g4 8. Outer therefore gets 2 to 6 and inner 4 to 4.
    set.Insert(n1, outer);
    set.Insert(scene.meshes[1], nullptr);
    set.Insert(n2, inner);
    set.Insert(scene.meshes[2], nullptr);
    set.Insert(nullptr, nullptr);
    set.Insert(scene.meshes[3], nullptr);
    set.Insert(nullptr, nullptr);
    set.Insert(scene.meshes[4], nullptr);
    renderer.DrawVisibleSet(set, false);
    EXPECT_EQ(inner->Ranges, (std::vector<std::pair<int, int>>{{4, 4}}));
    // After the inner closing entry the outer scope continues behind it.
    EXPECT_EQ(outer->Ranges, (std::vector<std::pair<int, int>>{{2, 6}}));
    // The inner scope draws when it closes, before the outer one, so g2 comes ahead of g1. It is
    // then drawn again as part of the outer range, whose opening and closing entries are skipped.
    // g0 and g4 lie outside any scope and are drawn with AuxEmpty.
    EXPECT_EQ(renderer.Drawn, (Lines{"g0", "g2", "g1", "g2", "g3", "g4"}));
    EXPECT_EQ(Drawing({"OnEnableVertexProgram"}), (Lines{"VP AuxEmpty", "VP inner", "VP outer",
                                                         "VP outer", "VP outer", "VP AuxEmpty"}));
    // The global effects were detached again.
    for (const ObjectPointer<Geometry>& mesh : scene.meshes)
        EXPECT_EQ(mesh->GetEffectQuantity(), 0);
}

TEST_F(Pipeline, GlobalEffectsNestWithoutAFixedDepth) {
    Scene scene;
    scene.Add("core");
    scene.Update();
    const int depth = 200;
    std::vector<ObjectPointer<ScopeEffect>> effects;
    std::vector<ObjectPointer<Node>> nodes;
    VisibleSet set;
    for (int i = 0; i < depth; ++i) {
        effects.push_back(new ScopeEffect("scope"));
        nodes.push_back(new Node);
        set.Insert(nodes.back(), effects.back());
    }
    set.Insert(scene.meshes[0], nullptr);
    // One closing entry for each opening one. Openings take indices 0 to 199, the mesh 200 and the
    // closings 201 to 400, so the innermost range is 200 to 200 and the outermost 1 to 399, which
    // is 2 * 200 - 1.
    for (int i = 0; i < depth; ++i) set.Insert(nullptr, nullptr);
    renderer.DrawVisibleSet(set, false);
    EXPECT_EQ(effects.back()->Ranges, (std::vector<std::pair<int, int>>{{depth, depth}}));
    EXPECT_EQ(effects.front()->Ranges, (std::vector<std::pair<int, int>>{{1, 2 * depth - 1}}));
    // Each of the 200 scopes contains the mesh and draws it once.
    EXPECT_EQ(int(renderer.Drawn.size()), depth);
}

TEST_F(Pipeline, AGeometryWithoutEffectsIsDrawnWithAuxEmpty) {
    Scene scene;
    Geometry* bare = scene.Add("bare");
    scene.Update();
    renderer.DrawGeometry(bare, false);
    EXPECT_EQ(Drawing({"OnEnableVertexProgram", "DrawElements"}),
              (Lines{"VP AuxEmpty", "draw bare"}));
    // A null geometry is accepted and draws nothing, so the count stays at one.
    renderer.DrawGeometry(nullptr, false);
    EXPECT_EQ(renderer.Drawn.size(), 1u);
}

TEST_F(Pipeline, AMeshOverTheVertexLimitIsDrawnPartByPart) {
    // Two triangles of three vertices each under a limit of three: two parts, each drawn
    // with its own buffers, and the mesh's own buffers back afterwards.
    Attributes layout;
    layout.SetPChannels(3);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(layout, 6);
    for (int i = 0; i < 6; ++i) {
        float* p = vertices->Position3(i);
        p[0] = float(i), p[1] = float(i % 2), p[2] = 0.0f;
    }
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(6);
    // Each vertex is used once: triangles (0, 1, 2) and (3, 4, 5) share none, so each fills a part
    // of three exactly and two parts are enough.
    for (int i = 0; i < 6; ++i) indices->GetIndices()[i] = i;
    ObjectPointer<TriMesh> mesh = new TriMesh(vertices, indices);
    mesh->SetName("big");
    ObjectPointer<Node> root = new Node;
    root->AttachChild(mesh);
    root->UpdateGS(0.0, true);
    root->UpdateRS();
    MakeCore(*mesh, "big");
    QOR::Test::RecordingRenderer limited;
    // The limit belongs to the profile, so it is set before the renderer is activated and its
    // resources are made. The Clear that follows removes the calls of this setup from the log.
    limited.FillProfile(AT_FULL, 3);
    limited.Activate();
    limited.EnsureResources();
    limited.Clear();

    limited.DrawGeometry(mesh, false);
    EXPECT_EQ(mesh->GetPartQuantity(), 2);
    // Both parts are recorded under the name of the mesh, since it is the mesh that is drawn with
    // exchanged buffers.
    EXPECT_EQ(limited.Drawn, (Lines{"big", "big"}));
    EXPECT_EQ(limited.Lines("DrawElements").size(), 2u);
    EXPECT_EQ(limited.Lines("OnEnableIndexBuffer").size(), 2u);
    EXPECT_EQ(limited.Lines("OnDisableIndexBuffer").size(), 2u);
    EXPECT_EQ(mesh->GetVertices(), vertices.Get());
    EXPECT_EQ(mesh->GetIndices(), indices.Get());

    // Under a limit the mesh fits, it is drawn whole.
    ObjectPointer<TriMesh> small = new TriMesh(vertices, indices);
    small->SetName("small");
    root->AttachChild(small);
    root->UpdateGS(0.0, true);
    root->UpdateRS();
    MakeCore(*small, "small");
    renderer.DrawGeometry(small, false);
    EXPECT_EQ(renderer.Drawn, (Lines{"small"}));
}

TEST_F(Pipeline, ACoreEffectIsCompiledOnceUntilItsNameIsReset) {
    Scene scene;
    CoreEffect* core = scene.AddTextured("g");
    ASSERT_NE(core, nullptr);
    Geometry* g = scene.meshes[0];
    // An empty name marks an effect that still has to be compiled; the draw below fills it in.
    EXPECT_EQ(core->GetName(), "");
    renderer.DrawGeometry(g, false);
    const std::string compiled = core->GetName();
    EXPECT_EQ(compiled, "CoreFX_g_" + std::to_string(g->GetID()));
    EXPECT_EQ(core->OwnerRenderer, &renderer);
    EXPECT_EQ(core->GetTextureSlotQuantity(), 1);
    // Drawing again does not compile: a list entry made meanwhile survives.
    core->VNCs.emplace_back(7, Vector4f(1, 2, 3, 4));
    renderer.DrawGeometry(g, false);
    EXPECT_EQ(core->VNCs.size(), 1u);
    // The render-state update resets the name, and the next draw compiles again.
    scene.Update();
    EXPECT_EQ(core->GetName(), "");
    renderer.DrawGeometry(g, false);
    // The name is built from the mesh's name and ID, so it comes out the same and does not prove a
    // second compilation. The emptied list does.
    EXPECT_EQ(core->GetName(), compiled);
    EXPECT_TRUE(core->VNCs.empty());
}

TEST_F(Pipeline, AnEffectWhoseProgramFailsIsDrawnWithTheCheckerAndNotTriedAgain) {
    Scene scene;
    Geometry* g = scene.Add("g");
    g->AttachGlobalState(NamedMaterial("red"));
    scene.Update();
    CoreEffect* core = MakeCore(*g, "failing");
    // Rules out the per-vertex retry, so the failure leads straight to the checker.
    core->PerPixel = false;
    renderer.Refused.insert(QOR::Test::PixelText("failing"));
    // Only the first draw tries the program. The effect is invalid afterwards, so the next two go
    // to the checker without another load.
    for (int frame = 0; frame < 3; ++frame) renderer.DrawGeometry(g, false);
    EXPECT_FALSE(core->IsValid());
    EXPECT_EQ(renderer.Count("OnLoadPixelProgram refused"), 1);
    // The failed effect puts its states back before the checker draws.
    const Lines frame = {"SetMaterialState red", "VP AuxChecker", "draw g", "SetMaterialState"};
    // The first draw has three extra lines: the vertex program is enabled before the pixel program
    // is refused, and the material is put back. Then come three checker draws of four lines,
    // fifteen in all.
    Lines expected = {"SetMaterialState red", "VP failing", "SetMaterialState"};
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(Drawing({"OnEnableVertexProgram", "SetMaterialState", "DrawElements"}), expected);
}

TEST_F(Pipeline, AFailedPerPixelEffectIsRetriedOncePerVertex) {
    Scene scene;
    CoreEffect* core = scene.AddTextured("g");
    ASSERT_NE(core, nullptr);
    Geometry* g = scene.meshes[0];
    // Without this draw the effect would have no name, and the next draw would compile it and
    // replace the programs given below.
    renderer.DrawGeometry(g, false);  // compiled, named
    QOR::Test::GivePrograms(*core, "perpixel");
    renderer.Refused.insert(QOR::Test::PixelText("perpixel"));
    renderer.Clear();
    renderer.DrawGeometry(g, false);
    // The pixel program failed: per-vertex lighting from now on, compiled again at once and
    // drawn in the same draw.
    EXPECT_FALSE(core->PerPixel);
    EXPECT_TRUE(core->PerPixelLocked);
    EXPECT_FALSE(core->RetryPending);
    EXPECT_TRUE(core->IsValid());
    EXPECT_EQ(renderer.Count("OnLoadPixelProgram refused"), 1);
    EXPECT_EQ(renderer.Drawn, (Lines{"g"}));
    // A further draw must not try the refused program again, so the count stays at one.
    renderer.DrawGeometry(g, false);
    EXPECT_EQ(renderer.Count("OnLoadPixelProgram refused"), 1);
}

TEST_F(Pipeline, AnEnabledEffectDrawsEveryGeometryWithItsPrograms) {
    Scene scene;
    Geometry* a = scene.Add("a");
    Geometry* b = scene.Add("b");
    a->AttachGlobalState(NamedMaterial("red"));
    scene.Update();
    MakeCore(*a, "own");
    ObjectPointer<CoreEffect> shared = new CoreEffect("shared", nullptr);
    QOR::Test::GivePrograms(*shared, "shared");
    // The programs are enabled here, once. The draws that follow change only global states, so
    // neither a's own effect nor AuxEmpty for b appears in the trace.
    EXPECT_TRUE(renderer.EnableEffect(shared, false));
    EXPECT_FALSE(renderer.EnableAuxEffect("AuxZOnly", true));  // another effect is enabled
    renderer.DrawGeometry(a, false);
    renderer.DrawGeometry(b, false);
    EXPECT_TRUE(renderer.DisableEffect());
    EXPECT_FALSE(renderer.DisableEffect());
    EXPECT_EQ(Drawing({"OnEnableVertexProgram", "SetMaterialState", "DrawElements"}),
              (Lines{"VP shared", "SetMaterialState red", "draw a", "SetMaterialState", "draw b"}));

    // An invalid effect enables the checker instead; an unknown auxiliary name nothing.
    renderer.Clear();
    // True from EnableEffect means that some effect is now enabled, not necessarily the one passed
    // in: here it is the checker.
    shared->Valid = false;
    EXPECT_TRUE(renderer.EnableEffect(shared, false));
    EXPECT_EQ(renderer.GetEnabledEffect(), renderer.FindAuxiliaryEffect("AuxChecker"));
    // Needed before the next check, which would otherwise fail because an effect is still enabled
    // and not because the name is unknown.
    renderer.DisableEffect();
    EXPECT_FALSE(renderer.EnableAuxEffect("AuxNowhere", false));
    EXPECT_EQ(Trace({"OnEnableVertexProgram"}), (Lines{"VP AuxChecker"}));
}

TEST_F(Pipeline, TheReducedFormDrawsTheFencePrograms) {
    Scene scene;
    Geometry* g = scene.Add("g");
    scene.Update();
    CoreEffect* core = MakeCore(*g, "main");
    core->HasFencePrograms = true;
    core->FenceVertexShader = new VertexShader(QOR::Test::VertexText("fence"));
    core->FencePixelShader = new PixelShader(QOR::Test::PixelText("fence"));
    core->HasFenceConstant = true;
    core->FenceConstant = ProgramConstant(253, 0, 1);
    // The second argument asks for the reduced form. The fence shaders and the fence constant then
    // stand in for the main programs, and the flag for this pass is off again after the draw.
    renderer.DrawGeometry(g, true);
    EXPECT_EQ(Drawing({"OnEnableVertexProgram", "OnEnablePixelProgram", "SetPixelProgramConstants",
                       "DrawElements"}),
              (Lines{"VP fence", "PP fence", "SetPixelProgramConstants 0 0 1", "draw g"}));
    EXPECT_FALSE(renderer.IsFencePass());
}

TEST_F(Pipeline, TheSkyTakesItsTextureAndTheCameraRotation) {
    ObjectPointer<Camera> camera = new Camera(true);
    // The arguments are location, direction, up and right. Right (0, 0, -1) becomes the first row
    // of the expected matrix, up (0, 1, 0) the second and direction (1, 0, 0) the third.
    camera->SetFrame(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    renderer.SetCamera(camera, false);
    ObjectPointer<SkyBackground> sky = SkyBackground::LoadSkyBackground("sky-cube");
    renderer.DrawSkyBackground(sky, true);
    ASSERT_EQ(renderer.TextureMatrices.size(), 1u);
    const Matrix4f& m = renderer.TextureMatrices[0];
    // Rows right, up, direction of the camera; no translation.
    EXPECT_EQ(m, Matrix4f(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_EQ(renderer.GetTextureUnit(), -1);
    // The camera is local to this test and the renderer outlives it, so it is detached before it
    // goes.
    renderer.SetCamera(nullptr, false);
}

}  // namespace
}  // namespace QOR
