// Lighting effects and the Effect base: passes built from the attached lights, each pass
// bound to its own light while drawing, the emissive colour of the material across passes,
// clones and relinking; Effect::Draw over visible-set ranges and its stream record.
#include "graphics/LightingEffect.h"

#include <gtest/gtest.h>

#include "graphics/Effect.h"
#include "object/StringTree.h"
#include "scene/VisibleObject.h"
#include "support/EffectRenderer.h"
#include "support/EffectTestSupport.h"
#include "support/ImageTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

// The type is a plain int32_t rather than a fixed set of values, so a test can also make a light
// of an unknown type. The name is what the renderer checks use to tell lights apart.
ObjectPointer<Light> NamedLight(int32_t type, const std::string& name) {
    ObjectPointer<Light> light = new Light(type);
    light->SetName(name);
    return light;
}

QOR_STREAM_SAMPLE(Effect) { object.SetName("plain"); }

// Configured for one spot light (the lights themselves are not part of the record).
QOR_STREAM_SAMPLE(LightingEffect) {
    // Attaching must come before Configure(), which builds the passes from the lights attached at
    // that moment.
    object.AttachLight(NamedLight(Light::LT_SPOT, "s"));
    object.Configure();
    object.SetName("lit");
}

// Joins the vertex and pixel shader names of each pass, so one comparison covers the number of
// passes, their order and both shaders.
std::vector<std::string> PassShaders(const LightingEffect& effect) {
    std::vector<std::string> names;
    for (int pass = 0; pass < effect.GetPassQuantity(); ++pass) {
        names.push_back(effect.GetVShader(pass)->GetShaderName() + "/" +
                        effect.GetPShader(pass)->GetShaderName());
    }
    return names;
}

TEST(LightingEffect, ConfigureBuildsOnePassPerLightByType) {
    ObjectPointer<LightingEffect> effect = new LightingEffect;
    // A new effect already has one pass before it is configured, and configuring it without lights
    // leaves a single material pass.
    EXPECT_EQ(effect->GetPassQuantity(), 1);
    effect->Configure();
    EXPECT_EQ(PassShaders(*effect), (std::vector<std::string>{"Material/PassThrough4"}));

    ObjectPointer<Light> point1 = NamedLight(Light::LT_POINT, "p1");
    ObjectPointer<Light> directional = NamedLight(Light::LT_DIRECTIONAL, "d");
    ObjectPointer<Light> point2 = NamedLight(Light::LT_POINT, "p2");
    effect->AttachLight(point1);
    effect->AttachLight(directional);
    effect->AttachLight(point1);  // listed once
    effect->AttachLight(point2);
    EXPECT_EQ(effect->GetLightQuantity(), 3);
    effect->Configure();
    // Passes are ordered by light type first and by attachment within a type. The lights were
    // attached as p1, d, p2, and the passes come out as d, p1, p2.
    EXPECT_EQ(
        PassShaders(*effect),
        (std::vector<std::string>{"L1d/PassThrough4", "L1p/PassThrough4", "L1p/PassThrough4"}));
    // Each pass belongs to the light it was built for.
    EXPECT_EQ(effect->GetPassLight(0), directional.Get());
    EXPECT_EQ(effect->GetPassLight(1), point1.Get());
    EXPECT_EQ(effect->GetPassLight(2), point2.Get());
    // Later passes add onto the first.
    for (int pass = 1; pass < 3; ++pass) {
        // Source and destination both count fully, so each further light is summed onto what the
        // earlier passes left in the frame.
        EXPECT_EQ(effect->GetBlending(pass)->SrcBlend, AlphaState::SBF_ONE);
        EXPECT_EQ(effect->GetBlending(pass)->DstBlend, AlphaState::DBF_ONE);
    }
    EXPECT_EQ(effect->GetBlending(0)->SrcBlend, AlphaState::SBF_SRC_ALPHA);

    // A light of no known type gets no pass.
    ObjectPointer<Light> odd = NamedLight(9, "odd");
    // Configure() replaces the earlier passes instead of adding to them: three become one. The
    // unknown light stays out of the passes, and with no usable light the effect falls back to the
    // material pass.
    effect->DetachAllLights();
    effect->AttachLight(odd);
    effect->Configure();
    EXPECT_EQ(PassShaders(*effect), (std::vector<std::string>{"Material/PassThrough4"}));
}

TEST(LightingEffect, DrawingBindsEachPassToItsLightAndRestoresEmission) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::ProgramCatalogScope catalogs;
    QOR::Test::CatalogScope textures;
    QOR::Test::StateScope services;
    // Programs under the names the effect's shaders use.
    for (const char* name : {"L1d", "L1p"}) {
        auto* vertex = new VertexProgram;
        vertex->SetName(name);
        catalogs.Vertex.Insert(vertex);
    }
    ObjectPointer<PixelProgram> pixel = new PixelProgram;
    pixel->SetName("PassThrough4");
    catalogs.Pixel.Insert(pixel);

    QOR::Test::EffectRenderer renderer;
    renderer.Alpha = new AlphaState;
    renderer.Material = new MaterialState;
    // The three channels differ from each other and from black, so a lost or swapped channel would
    // show. All are exact binary fractions, which makes the equality checks below reliable.
    renderer.Material->Emissive = ColorRGB(0.5f, 0.25f, 0.125f);

    ObjectPointer<LightingEffect> effect = new LightingEffect;
    ObjectPointer<Light> point = NamedLight(Light::LT_POINT, "p");
    ObjectPointer<Light> directional = NamedLight(Light::LT_DIRECTIONAL, "d");
    effect->AttachLight(point);  // attached out of type order
    effect->AttachLight(directional);
    effect->AttachLight(NamedLight(Light::LT_POINT, "q"));
    effect->Configure();

    // Emission per pass, observed when each pass draws.
    std::vector<ColorRGB> emission;
    std::vector<std::string> lights;
    for (int pass = 0; pass < effect->GetPassQuantity(); ++pass) {
        // Setting and restoring go in pairs, in pass order, as in real drawing. The colour and the
        // light are read between the two calls, because the restore empties the light slot again.
        effect->SetGlobalState(pass, &renderer, true);
        emission.push_back(renderer.Material->Emissive);
        lights.push_back(renderer.LightSlot ? renderer.LightSlot->GetName() : "none");
        effect->RestoreGlobalState(pass, &renderer, true);
        EXPECT_EQ(renderer.LightSlot.Get(), nullptr);
    }
    // Only the first pass may emit. The passes are summed, so emitting in all three would turn a
    // red value of 0.5 into 1.5.
    EXPECT_EQ(emission[0], ColorRGB(0.5f, 0.25f, 0.125f));
    EXPECT_EQ(emission[1], ColorRGB::BLACK);
    EXPECT_EQ(emission[2], ColorRGB::BLACK);
    // The effect changes the renderer's own material while it draws, so the original colour has to
    // be back once the last pass is restored.
    EXPECT_EQ(renderer.Material->Emissive, ColorRGB(0.5f, 0.25f, 0.125f));
    // The directional pass lights with the directional light, the point passes with theirs.
    EXPECT_EQ(lights, (std::vector<std::string>{"d", "p", "q"}));

    // Through the drawing path: three passes drawn, the light slot set and emptied each time.
    renderer.Clear();
    bool primary = true;
    effect->Apply(&renderer, nullptr, primary);
    // The recorder was emptied just before Apply, so these counts leave out the calls made by the
    // loop above.
    EXPECT_EQ(renderer.Count("DrawElements"), 3);
    EXPECT_EQ(renderer.Count("SetLight none"), 3);
    EXPECT_EQ(renderer.Count("SetLight d"), 1);
    // The first pass touches no alpha state, which leaves two passes with two calls each.
    EXPECT_EQ(renderer.Count("SetAlphaState"), 4);  // passes 1 and 2, each set and restored
    EXPECT_EQ(renderer.Material->Emissive, ColorRGB(0.5f, 0.25f, 0.125f));
}

TEST(LightingEffect, StreamsAsAShaderEffectAndClonesItsLights) {
    QOR::Test::EnsureEffectsStarted();
    QOR::Test::CatalogScope textures;
    ObjectPointer<LightingEffect> effect = new LightingEffect;
    ObjectPointer<Light> spot = NamedLight(Light::LT_SPOT, "s");
    effect->AttachLight(spot);
    effect->Configure();
    effect->SetName("lit");

    QOR::Test::RecordLoader loader;
    auto* loaded = DynamicCast<LightingEffect>(loader.Load(QOR::Test::SaveRecords({effect})));
    ASSERT_NE(loaded, nullptr);
    // The record holds the configured pass but not the lights. The loaded effect therefore has its
    // shaders and no light until new ones are attached.
    EXPECT_EQ(loaded->GetLightQuantity(), 0);
    ASSERT_EQ(loaded->GetPassQuantity(), 1);
    EXPECT_EQ(loaded->GetVShader(0)->GetShaderName(), "L1s");
    EXPECT_EQ(loaded->SaveStrings()->GetLine(0), "De4.LightingEffect <lit>");

    // A clone shares the lights and is configured from them.
    ObjectPointer<Object> clone;
    Object::Clone(effect, clone);
    auto* copy = DynamicCast<LightingEffect>(clone.Get());
    ASSERT_NE(copy, nullptr);
    // The light is the same object in both effects, while the shaders are the clone's own, so
    // changing a shader of one does not reach the other.
    EXPECT_EQ(copy->GetLight(0), spot.Get());
    EXPECT_EQ(copy->GetVShader(0)->GetShaderName(), "L1s");
    EXPECT_NE(copy->GetVShader(0), effect->GetVShader(0));

    // Relinking swaps in lights cloned in the same operation.
    ObjectPointer<Object> spotClone;
    Object::Clone(spot, spotClone);
    // The map leads from each original to its clone. RelinkClone looks up the lights the copy
    // still shares and replaces those it finds.
    CloneMap map(1024);
    map.Insert(spot.Get(), spotClone.Get());
    copy->RelinkClone(&map);
    EXPECT_EQ(copy->GetLight(0), spotClone.Get());
    // The light bound to the pass has to follow too, not just the list of lights; otherwise the
    // pass would go on drawing with the original.
    EXPECT_EQ(copy->GetPassLight(0), spotClone.Get());
}

// ---- Effect::Draw ------------------------------------------------------------------------

// Records the attach, draw and detach calls that Draw makes through the services.
struct DrawLog {
    // The list is a static local because the service hooks below capture nothing and have no
    // object to write to. All scopes share it.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
};

// Swaps in recording hooks for the length of a test. The services in force are saved before the
// new ones are installed and put back by the destructor, so a test that ends early does not leave
// the hooks behind.
class DrawScope {
public:
    DrawScope() : m_previous(EffectServices::Get()) {
        EffectServices services;
        services.AttachEffect = [](Spatial* s, Effect*) { Add("attach", s); };
        services.DetachEffect = [](Spatial* s, Effect*) { Add("detach", s); };
        services.DrawGeometry = [](Renderer*, Spatial* s, int flag) {
            // Any flag other than 0 gets a different word, so an unexpected flag makes the
            // comparison with the expected lines fail.
            Add(flag == 0 ? "draw" : "draw?", s);
        };
        EffectServices::Install(services);
        // Lines recorded under an earlier scope would otherwise still be in the shared list.
        DrawLog::Lines().clear();
    }
    ~DrawScope() { EffectServices::Install(m_previous); }

private:
    static void Add(const char* what, Spatial* s) {
        DrawLog::Lines().push_back(std::string(what) + " " +
                                   std::to_string(reinterpret_cast<uintptr_t>(s) / 8 % 1000));
    }
    EffectServices m_previous;
};

TEST(Effect, DrawVisitsGeometryEntriesInRange) {
    DrawScope scope;
    ObjectPointer<Effect> effect = new Effect;
    // Stand-ins for spatials: only their addresses are passed around.
    alignas(8) static char a[8], b[8], node[8];
    auto* sa = reinterpret_cast<Spatial*>(a);
    auto* sb = reinterpret_cast<Spatial*>(b);
    auto* sn = reinterpret_cast<Spatial*>(node);
    // Two of the five entries are not geometry to draw: the one that carries an effect and the one
    // with no object. The first spatial is listed twice and has to be drawn twice.
    const VisibleObject items[] = {
        {sa, nullptr}, {sn, effect}, {sb, nullptr}, {nullptr, nullptr}, {sa, nullptr}};
    // Must use the same formula as DrawScope::Add, or the expected lines would not match the
    // recorded ones.
    auto tag = [](Spatial* s) { return std::to_string(reinterpret_cast<uintptr_t>(s) / 8 % 1000); };

    // The last index is inclusive, so 0 to 4 covers all five entries. Each object is attached,
    // drawn and detached before the next one is touched.
    effect->Draw(nullptr, nullptr, 0, 4, items, 5);
    const std::vector<std::string> expected = {
        "attach " + tag(sa), "draw " + tag(sa), "detach " + tag(sa),
        "attach " + tag(sb), "draw " + tag(sb), "detach " + tag(sb),
        "attach " + tag(sa), "draw " + tag(sa), "detach " + tag(sa)};
    EXPECT_EQ(DrawLog::Lines(), expected);

    struct Case {
        int first, last, count;
    };
    // In turn: first after last, first below 0, last equal to the count and therefore one past the
    // end, and a count of 0. A bad range draws nothing at all; it is not clipped, so -1 to 2 does
    // not draw entries 0 to 2.
    for (const Case& c : {Case{3, 2, 5}, Case{-1, 2, 5}, Case{0, 5, 5}, Case{0, 0, 0}}) {
        DrawLog::Lines().clear();
        effect->Draw(nullptr, nullptr, c.first, c.last, items, c.count);
        EXPECT_TRUE(DrawLog::Lines().empty()) << c.first << ".." << c.last;
    }
    // A null list is refused even though the range fits the count. The log is still empty from the
    // last case above, so it needs no clearing.
    effect->Draw(nullptr, nullptr, 0, 0, nullptr, 1);
    EXPECT_TRUE(DrawLog::Lines().empty());
}

TEST(Effect, StreamsAsItsObjectRecord) {
    QOR::Test::EnsureEffectsStarted();
    ObjectPointer<Effect> effect = new Effect;
    effect->SetName("plain");
    // Beyond the fixed 16 bytes only the two strings count: 10 characters of type name and 5 of
    // "plain", 31 in all. Effect adds no bytes of its own.
    EXPECT_EQ(effect->GetDiskUsed(StreamVersion()), 16 + std::strlen("QOR.Effect") + 5);
    QOR::Test::RecordLoader loader;
    Object* loaded = loader.Load(QOR::Test::SaveRecords({effect}));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsExactly(Effect::TYPE));
    EXPECT_EQ(loaded->GetName(), "plain");
    const std::unique_ptr<StringTree> tree = effect->SaveStrings();
    EXPECT_EQ(tree->GetLine(0), "QOR.Effect <plain>");
    EXPECT_EQ(tree->GetChildQuantity(), 1);
}

}  // namespace
}  // namespace QOR
