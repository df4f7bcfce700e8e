// The seven global-state kinds from native code: type numbers and registration, defaults,
// equality, stream records (current and older versions, damaged values), string trees,
// clones and the default table.
#include "graphics/GlobalState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/MaterialState.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/StencilState.h"
#include "graphics/WireframeState.h"
#include "graphics/ZBufferState.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "support/LogCapture.h"
#include "support/RecordBytes.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using Test::LoadObjects;
using Test::LogCapture;
using Test::RecordBytes;
using Test::SaveObjects;

// Runs the start-up list once per process, unless another test has done so already.
void EnsureStarted() {
    // The lookup uses the short name, without the "QOR." prefix. Only AlphaState is probed: if its
    // factory is registered, the whole start-up list is taken as done and is not run a second
    // time.
    if (!Object::FindFactory("AlphaState")) Main::Initialize();
}

// ---- A stand-in controller, so that clones of states with controllers can be checked ----

constinit const RuntimeType CONTROLLER_BASE(Object::CONTROLLER_TYPE_NAME, &Object::TYPE);

// Adds no fields of its own, so the record inherited from Object is all it needs to be saved and
// loaded. Its base in the type chain is CONTROLLER_BASE, which carries the controller type name,
// rather than Object::TYPE directly.
class StateTestController : public Object {
public:
    static const RuntimeType TYPE;
    const RuntimeType* GetType() const override { return &TYPE; }
    static Object* Factory(Stream& stream) {
        // The object has to exist before Load, because the link passed to Load is created from its
        // address.
        auto* controller = new StateTestController;
        controller->Load(stream, stream.CreateLink(controller));
        return controller;
    }
};
// Both type records are constinit, so they are complete before any dynamic initialisation runs,
// and code that runs during static initialisation can already use them. The chain from here is
// StateTestController, then the controller type, then Object.
constinit const RuntimeType StateTestController::TYPE("QOR.StateTestController", &CONTROLLER_BASE);

// The name makes the sample differ from a freshly constructed controller, so there is something to
// compare after a load.
QOR_STREAM_SAMPLE(StateTestController) { object.SetName("controller"); }

// ---- The table of kinds ----------------------------------------------------------------

struct Kind {
    // Full name with the "QOR." prefix, as it stands in stream headers and string trees. Factories
    // are looked up under the short name instead.
    const char* typeName;
    // Also the index into GlobalState::Default and into the create and release lists of the last
    // test, so those lists must keep the order of these numbers.
    int32_t typeNumber;
    // Returns a new object that nothing references yet; the callers put it into an ObjectPointer
    // at once.
    std::function<GlobalState*()> make;
    // Each changes exactly one field away from its default, in record order.
    std::vector<std::function<void(GlobalState&)>> changes;
    // A bool takes one byte, an enumerated value, integer or float four, and a colour four per
    // channel. For AlphaState that is 1 + 4 + 4 + 1 + 4 + 4 + 16 = 34; for StencilState it is 1 +
    // 7 * 4 = 29.
    uint64_t recordBytes;  // after Object's record, in the current version
};

// Wraps a setter for one concrete kind so that setters of different kinds fit in the same list. T
// has to be written out at the call, since it can't be deduced from a lambda. The cast is
// unchecked, so a change may only be applied to a state made by the same table entry.
template <class T> std::function<void(GlobalState&)> Change(std::function<void(T&)> f) {
    return [f](GlobalState& s) { f(static_cast<T&>(s)); };
}

// The table is a function-local static because STATE_SAMPLES below needs it during static
// initialisation; it is built on the first call. It is const, so references to its elements stay
// valid, and the sample lambdas keep such references. A new field in a state needs a new change
// here and a new byte count, or the equality and size tests no longer cover it.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"QOR.AlphaState",
         0,
         [] { return new AlphaState; },
         {Change<AlphaState>([](auto& s) { s.BlendEnabled = false; }),
          Change<AlphaState>([](auto& s) { s.SrcBlend = AlphaState::SBF_CONSTANT_ALPHA; }),
          Change<AlphaState>([](auto& s) { s.DstBlend = AlphaState::DBF_ZERO; }),
          Change<AlphaState>([](auto& s) { s.TestEnabled = true; }),
          Change<AlphaState>([](auto& s) { s.Test = AlphaState::TF_GEQUAL; }),
          Change<AlphaState>([](auto& s) { s.Reference = 0.25f; }),
          Change<AlphaState>([](auto& s) { s.ConstantColor.r = 0.5f; }),
          Change<AlphaState>([](auto& s) { s.ConstantColor.a = -1.0f; })},
         34},
        {"QOR.CullState",
         1,
         [] { return new CullState; },
         {Change<CullState>([](auto& s) { s.Enabled = false; }),
          Change<CullState>([](auto& s) { s.FrontFace = CullState::FT_CW; }),
          Change<CullState>([](auto& s) { s.CullFace = CullState::CT_FRONT; })},
         9},
        {"QOR.MaterialState",
         2,
         [] { return new MaterialState; },
         {Change<MaterialState>([](auto& s) { s.Emissive.g = 0.5f; }),
          Change<MaterialState>([](auto& s) { s.Ambient.b = 0.0f; }),
          Change<MaterialState>([](auto& s) { s.Diffuse.r = 1.0f; }),
          Change<MaterialState>([](auto& s) { s.Specular.b = 2.0f; }),
          Change<MaterialState>([](auto& s) { s.Alpha = 0.5f; }),
          Change<MaterialState>([](auto& s) { s.Shininess = 64.0f; }),
          Change<MaterialState>([](auto& s) { s.Refraction = 1.33f; }),
          Change<MaterialState>([](auto& s) { s.Dispersion = 0.02f; }),
          Change<MaterialState>([](auto& s) { s.Reflectance = 0.3f; }),
          Change<MaterialState>([](auto& s) { s.Fresnel = 5.0f; }),
          Change<MaterialState>([](auto& s) { s.RefractWobble = 0.0f; }),
          Change<MaterialState>([](auto& s) { s.RefractFalloff = 7.0f; }),
          Change<MaterialState>([](auto& s) { s.RefractColor.g = 0.25f; }),
          Change<MaterialState>([](auto& s) { s.ReflectWobble = 0.75f; }),
          Change<MaterialState>([](auto& s) { s.ReflectFalloff = -3.0f; }),
          Change<MaterialState>([](auto& s) { s.ReflectColor.b = 0.125f; })},
         112},
        {"QOR.PolygonOffsetState",
         3,
         [] { return new PolygonOffsetState; },
         {Change<PolygonOffsetState>([](auto& s) { s.FillEnabled = true; }),
          Change<PolygonOffsetState>([](auto& s) { s.LineEnabled = true; }),
          Change<PolygonOffsetState>([](auto& s) { s.PointEnabled = true; }),
          Change<PolygonOffsetState>([](auto& s) { s.Scale = -1.5f; }),
          Change<PolygonOffsetState>([](auto& s) { s.Bias = 2.5f; })},
         11},
        {"QOR.StencilState",
         4,
         [] { return new StencilState; },
         {Change<StencilState>([](auto& s) { s.Enabled = true; }),
          Change<StencilState>([](auto& s) { s.Compare = StencilState::CF_ALWAYS; }),
          Change<StencilState>([](auto& s) { s.Reference = 0x80000001u; }),
          Change<StencilState>([](auto& s) { s.Mask = 0x0F; }),
          Change<StencilState>([](auto& s) { s.WriteMask = 0; }),
          Change<StencilState>([](auto& s) { s.OnFail = StencilState::OT_INVERT; }),
          Change<StencilState>([](auto& s) { s.OnZFail = StencilState::OT_DECREMENT; }),
          Change<StencilState>([](auto& s) { s.OnZPass = StencilState::OT_REPLACE; })},
         29},
        {"QOR.WireframeState",
         5,
         [] { return new WireframeState; },
         {Change<WireframeState>([](auto& s) { s.Enabled = true; })},
         1},
        {"QOR.ZBufferState",
         6,
         [] { return new ZBufferState; },
         {Change<ZBufferState>([](auto& s) { s.Enabled = false; }),
          Change<ZBufferState>([](auto& s) { s.Writable = false; }),
          Change<ZBufferState>([](auto& s) { s.Compare = ZBufferState::CF_GREATER; })},
         6},
    };
    return kinds;
}

// Every kind as a stream sample: its default, and one with every field changed.
[[maybe_unused]] const bool STATE_SAMPLES = [] {
    for (const Kind& kind : Kinds()) {
        // "QOR.AlphaState" becomes "AlphaState".
        const std::string name = std::string(kind.typeName).substr(std::strlen("QOR."));
        Test::RegisterStreamSample(
            name, [&kind] { return ObjectPointer<Object>(kind.make()); },
            [&kind] {
                // Held in an ObjectPointer from the start, so the state has an owner while it is
                // being changed.
                ObjectPointer<GlobalState> state(kind.make());
                // The changes add up on one object here, unlike in the equality test, which
                // applies each one to a fresh state.
                for (const auto& change : kind.changes) change(*state);
                state->SetName("changed");
                return ObjectPointer<Object>(state);
            });
    }
    // The value itself means nothing; initialising the constant is what makes the registrations
    // run before main.
    return true;
}();

// Factories and the default table exist only after start-up, so every test below uses this fixture
// and can also be run on its own.
class GlobalStateTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureStarted(); }
};

TEST_F(GlobalStateTest, KindsHaveTheirTypeNumbersRecordsAndFactories) {
    EXPECT_STREQ(GlobalState::TYPE.GetName(), "QOR.GlobalState");
    EXPECT_EQ(GlobalState::TYPE.GetBaseType(), &Object::TYPE);
    // An assertion that stops the test, because the factory is called through this pointer two
    // lines further down.
    ASSERT_NE(Object::FindFactory("GlobalState"), nullptr);
    Stream stream;
    EXPECT_EQ(Object::FindFactory("GlobalState")(stream), nullptr) << "the base creates nothing";

    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.typeName);
        ObjectPointer<GlobalState> state(kind.make());
        EXPECT_EQ(state->GetStateType(), kind.typeNumber);
        EXPECT_STREQ(state->GetType()->GetName(), kind.typeName);
        // Every kind derives directly from GlobalState, with no type between them.
        EXPECT_EQ(state->GetType()->GetBaseType(), &GlobalState::TYPE);
        EXPECT_NE(Object::FindFactory(state->GetType()->GetShortName()), nullptr);
        EXPECT_TRUE(state->CompareNames);
    }
}

// Enumerated defaults are compared with plain numbers on purpose. Those numbers are what the
// records store, so renumbering an enumeration fails here even where tests that use the constant
// names would still pass. For example SrcBlend 4 is SBF_SRC_ALPHA and Test 7 is TF_ALWAYS.
TEST_F(GlobalStateTest, DefaultsOfEachKind) {
    const AlphaState alpha;
    EXPECT_TRUE(alpha.BlendEnabled);
    EXPECT_EQ(alpha.SrcBlend, 4);
    EXPECT_EQ(alpha.DstBlend, 5);
    EXPECT_FALSE(alpha.TestEnabled);
    EXPECT_EQ(alpha.Test, 7);
    EXPECT_EQ(alpha.Reference, 0.0f);
    EXPECT_EQ(alpha.ConstantColor, ColorRGBA(0, 0, 0, 0));

    const CullState cull;
    EXPECT_TRUE(cull.Enabled);
    EXPECT_EQ(cull.FrontFace, 0);
    EXPECT_EQ(cull.CullFace, 1);

    const MaterialState material;
    EXPECT_EQ(material.Emissive, ColorRGB(0, 0, 0));
    EXPECT_EQ(material.Ambient, ColorRGB(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(material.Diffuse, ColorRGB(0.8f, 0.8f, 0.8f));
    EXPECT_EQ(material.Specular, ColorRGB(0, 0, 0));
    EXPECT_EQ(material.Alpha, 1.0f);
    EXPECT_EQ(material.Shininess, 1.0f);
    EXPECT_EQ(material.Refraction, 1.0f);
    EXPECT_EQ(material.Dispersion, 0.0f);
    EXPECT_EQ(material.Reflectance, 0.0f);
    EXPECT_EQ(material.Fresnel, 0.0f);
    // Exact comparison works because both sides are the same float; a double literal 0.1 would not
    // compare equal.
    EXPECT_EQ(material.RefractWobble, 0.1f);
    EXPECT_EQ(material.RefractFalloff, 0.0f);
    EXPECT_EQ(material.RefractColor, ColorRGB(1, 1, 1));
    EXPECT_EQ(material.ReflectWobble, 0.1f);
    EXPECT_EQ(material.ReflectFalloff, 0.0f);
    EXPECT_EQ(material.ReflectColor, ColorRGB(1, 1, 1));

    const PolygonOffsetState offset;
    EXPECT_FALSE(offset.FillEnabled || offset.LineEnabled || offset.PointEnabled);
    EXPECT_EQ(offset.Scale, 0.0f);
    EXPECT_EQ(offset.Bias, 0.0f);

    const StencilState stencil;
    EXPECT_FALSE(stencil.Enabled);
    EXPECT_EQ(stencil.Compare, 0);
    EXPECT_EQ(stencil.Reference, 0u);
    // All 32 bits are set, so by default neither mask excludes a bit.
    EXPECT_EQ(stencil.Mask, 0xFFFFFFFFu);
    EXPECT_EQ(stencil.WriteMask, 0xFFFFFFFFu);
    EXPECT_EQ(stencil.OnFail, 0);
    EXPECT_EQ(stencil.OnZFail, 0);
    EXPECT_EQ(stencil.OnZPass, 0);

    EXPECT_FALSE(WireframeState().Enabled);

    const ZBufferState depth;
    EXPECT_TRUE(depth.Enabled);
    EXPECT_TRUE(depth.Writable);
    EXPECT_EQ(depth.Compare, 3);
}

// Changes one field at a time, so a field that IsEqual leaves out shows up as a failure with its
// index in the kind's list of changes. SetDefaults then has to undo exactly that change, which
// also catches a field it forgets to reset.
TEST_F(GlobalStateTest, EveryFieldTakesPartInEqualityAndSetDefaultsRestoresIt) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.typeName);
        ObjectPointer<GlobalState> reference(kind.make());
        for (size_t i = 0; i < kind.changes.size(); ++i) {
            SCOPED_TRACE("field change " + std::to_string(i));
            ObjectPointer<GlobalState> changed(kind.make());
            // Without this starting point the inequality below could come from something other
            // than the changed field.
            ASSERT_TRUE(changed->IsEqual(reference));
            kind.changes[i](*changed);
            EXPECT_FALSE(changed->IsEqual(reference));
            // Asked from both sides, so the answer must not depend on which state holds the
            // default value.
            EXPECT_FALSE(reference->IsEqual(changed));
            changed->SetDefaults();
            EXPECT_TRUE(changed->IsEqual(reference));
        }
    }
}

TEST_F(GlobalStateTest, EqualityNeedsTheExactKindAndWhileComparingNamesEqualNames) {
    AlphaState a, b;
    CullState cull;
    // A null argument is a valid question with the answer false.
    EXPECT_FALSE(a.IsEqual(nullptr));
    // Both states are of unrelated kinds, so the type has to be checked before any field of the
    // other state is read.
    EXPECT_FALSE(a.IsEqual(&cull));
    EXPECT_FALSE(cull.IsEqual(&a));

    a.SetName("glass");
    b.SetName("water");
    EXPECT_FALSE(a.IsEqual(&b));
    // The flag is cleared only on the state that is asked; b still has it set. So the flag of the
    // left-hand state alone is enough to switch off the comparison of names.
    a.CompareNames = false;
    EXPECT_TRUE(a.IsEqual(&b));
    a.CompareNames = true;
    b.SetName("glass");
    EXPECT_TRUE(a.IsEqual(&b));
}

// NaN compares unequal to itself, so comparing field by field gives false even for two states with
// the same NaN. The comparison of a state with itself can only be true because identity is settled
// before the fields are looked at.
TEST_F(GlobalStateTest, ANaNFieldIsEqualOnlyToItsOwnState) {
    AlphaState a, b;
    a.Reference = b.Reference = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(a.IsEqual(&a));
    EXPECT_FALSE(a.IsEqual(&b));
}

TEST_F(GlobalStateTest, EveryKindRoundTripsThroughTheObjectFile) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.typeName);
        ObjectPointer<GlobalState> state(kind.make());
        state->SetName("saved");
        // With every field away from its default, a field that is not written or not read back
        // comes out as its default and breaks the equality check at the end.
        for (const auto& change : kind.changes) change(*state);

        const std::string bytes = SaveObjects({state});
        // Default-constructed, this is the current version, the one recordBytes is given for.
        const StreamVersion version;
        // The compress flag, the top-level marker, Object's record, then the kind's fields.
        const uint64_t objectBytes = state->Object::GetDiskUsed(version);
        // The qualified Object:: call above bypasses the virtual call and gives only the base
        // part, so the difference is the kind's own fields, such as 9 bytes for CullState.
        EXPECT_EQ(state->GetDiskUsed(version), objectBytes + kind.recordBytes);
        EXPECT_EQ(bytes.size(),
                  1 + Stream::GetDiskUsed(Stream::TOP_LEVEL) + objectBytes + kind.recordBytes);

        const auto loaded = LoadObjects(bytes);
        ASSERT_EQ(loaded.size(), 1u);
        auto* copy = DynamicCast<GlobalState>(loaded[0].Get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetName(), "saved");
        // The flag is not part of the record, so the copy has it from construction. It must be
        // set, or the comparison below would ignore the names.
        EXPECT_TRUE(copy->CompareNames);
        EXPECT_TRUE(copy->IsEqual(state));
    }
}

// Pins the layout itself; a round trip would not notice a change made to both saving and loading.
// The first byte is the compress flag. After the header come bools as single bytes and enumerated
// values as four-byte integers.
TEST_F(GlobalStateTest, AlphaRecordIsByteExact) {
    AlphaState state;
    state.TestEnabled = true;
    state.Test = AlphaState::TF_GREATER;
    state.Reference = 0.5f;
    state.ConstantColor = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
    const std::string expected = RecordBytes()
                                     .U8(1)
                                     .TopLevelHeader("QOR.AlphaState", 1)
                                     .U8(1)
                                     .I32(4)
                                     .I32(5)
                                     .U8(1)
                                     .I32(4)
                                     .F32(0.5f)
                                     .F32(0.25f)
                                     .F32(0.5f)
                                     .F32(0.75f)
                                     .F32(1.0f)
                                     .data;
    EXPECT_EQ(SaveObjects({&state}), expected);
}

TEST_F(GlobalStateTest, StencilRecordIsByteExact) {
    StencilState state;
    state.Enabled = true;
    state.Compare = StencilState::CF_NOTEQUAL;
    // Four different bytes, so a wrong byte order would show in the record.
    state.Reference = 0x12345678u;
    // Mask keeps its default 0xFFFFFFFF, which is the -1 in the expected record: the same 32 bits
    // seen as a signed number.
    state.WriteMask = 0xFFu;
    state.OnZPass = StencilState::OT_INCREMENT;
    const std::string expected = RecordBytes()
                                     .U8(1)
                                     .TopLevelHeader("QOR.StencilState", 1)
                                     .U8(1)
                                     .I32(5)
                                     .I32(0x12345678)
                                     .I32(-1)
                                     .I32(0xFF)
                                     .I32(0)
                                     .I32(0)
                                     .I32(3)
                                     .data;
    EXPECT_EQ(SaveObjects({&state}), expected);
}

TEST_F(GlobalStateTest, AlphaStateFromA410FileHasNoConstantColor) {
    // Version 4.10: no compress byte, and the record ends after Reference (18 bytes).
    const std::string bytes = RecordBytes()
                                  .TopLevelHeader("QOR.AlphaState", 1, "old")
                                  .U8(0)
                                  .I32(1)
                                  .I32(7)
                                  .U8(1)
                                  .I32(2)
                                  .F32(0.75f)
                                  .TopLevelHeader("QOR.WireframeState", 2)
                                  .U8(1)
                                  .data;
    // The version is passed separately because these bytes carry only the records and no version
    // of their own.
    const StreamVersion v410(4, 10);
    const auto loaded = LoadObjects(bytes, v410);
    ASSERT_EQ(loaded.size(), 2u);
    auto* alpha = DynamicCast<AlphaState>(loaded[0].Get());
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetName(), "old");
    EXPECT_FALSE(alpha->BlendEnabled);
    EXPECT_EQ(alpha->SrcBlend, AlphaState::SBF_ONE);
    EXPECT_EQ(alpha->DstBlend, AlphaState::DBF_ONE_MINUS_DST_ALPHA);
    EXPECT_TRUE(alpha->TestEnabled);
    EXPECT_EQ(alpha->Test, AlphaState::TF_EQUAL);
    EXPECT_EQ(alpha->Reference, 0.75f);
    EXPECT_EQ(alpha->ConstantColor, ColorRGBA(0, 0, 0, 0));
    // 1 + 4 + 4 + 1 + 4 + 4 = 18, which is 16 less than the current 34, the four floats of
    // ConstantColor.
    EXPECT_EQ(alpha->GetDiskUsed(v410) - alpha->Object::GetDiskUsed(v410), 18u);
    auto* wire = DynamicCast<WireframeState>(loaded[1].Get());
    ASSERT_NE(wire, nullptr);
    // The second record only loads if the first one took exactly its 18 bytes; reading
    // ConstantColor as well would have eaten into this header.
    EXPECT_TRUE(wire->Enabled);
}

TEST_F(GlobalStateTest, MaterialStateFromA409FileKeepsTheReflectionDefaults) {
    RecordBytes bytes;
    bytes.TopLevelHeader("QOR.MaterialState", 1);
    // Four colours of three floats in the order Emissive, Ambient, Diffuse, Specular. All twelve
    // differ, so a swapped channel or colour is visible: Emissive gets 0.1 to 0.3 and Specular 1.0
    // to 1.2.
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f})
        bytes.F32(v);
    // Alpha and Shininess end the 4.9 record: 12 * 4 + 2 * 4 = 56 bytes.
    bytes.F32(0.5f).F32(32.0f);
    // A following record with values that are all away from CullState's defaults, which shows that
    // the reader stopped at the right byte.
    bytes.TopLevelHeader("QOR.CullState", 2).U8(0).I32(1).I32(0);
    const StreamVersion v409(4, 9);
    const auto loaded = LoadObjects(bytes.data, v409);
    ASSERT_EQ(loaded.size(), 2u);
    auto* material = DynamicCast<MaterialState>(loaded[0].Get());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->Emissive, ColorRGB(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(material->Specular, ColorRGB(1.0f, 1.1f, 1.2f));
    EXPECT_EQ(material->Alpha, 0.5f);
    EXPECT_EQ(material->Shininess, 32.0f);
    EXPECT_EQ(material->Refraction, 1.0f);
    EXPECT_EQ(material->RefractWobble, 0.1f);
    EXPECT_EQ(material->ReflectWobble, 0.1f);
    EXPECT_EQ(material->RefractColor, ColorRGB(1, 1, 1));
    EXPECT_EQ(material->ReflectColor, ColorRGB(1, 1, 1));
    EXPECT_EQ(material->Dispersion + material->Reflectance + material->Fresnel +
                  material->RefractFalloff + material->ReflectFalloff,
              0.0f);
    EXPECT_EQ(material->GetDiskUsed(v409) - material->Object::GetDiskUsed(v409), 56u);
    // Version 4.10 already has the full material record, though its alpha record is still the
    // short one. The base size subtracted is that of 4.9, so this also relies on Object's record
    // having the same size in both versions.
    EXPECT_EQ(material->GetDiskUsed(StreamVersion(4, 10)) - material->Object::GetDiskUsed(v409),
              112u);

    auto* cull = DynamicCast<CullState>(loaded[1].Get());
    ASSERT_NE(cull, nullptr);
    EXPECT_FALSE(cull->Enabled);
    EXPECT_EQ(cull->FrontFace, CullState::FT_CW);
    EXPECT_EQ(cull->CullFace, CullState::CT_FRONT);
}

TEST_F(GlobalStateTest, AnOutOfRangeEnumeratedValueKeepsTheDefaultAndTheRecordStaysInStep) {
    // One damaged record, with the checks to run on the loaded state and a piece of text expected
    // in the first log message.
    struct Case {
        std::string record;  // after the top-level header
        const char* type;
        std::function<void(GlobalState&)> check;
        // Part of the first message only. Where a record has two bad values, as with SrcBlend 99
        // and Test -1, the first in record order is the one matched.
        const char* logged;
    };
    const std::vector<Case> cases = {
        {RecordBytes()
             .U8(1)
             .I32(99)
             .I32(2)
             .U8(1)
             .I32(-1)
             .F32(0.5f)
             .F32(1)
             .F32(2)
             .F32(3)
             .F32(4)
             .data,
         "QOR.AlphaState",
         [](GlobalState& s) {
             auto& a = static_cast<AlphaState&>(s);
             EXPECT_EQ(a.SrcBlend, AlphaState::SBF_SRC_ALPHA);
             // The 2 right after the bad SrcBlend still lands in DstBlend: a refused value is read
             // in full, and only its assignment is dropped.
             EXPECT_EQ(a.DstBlend, AlphaState::DBF_SRC_COLOR);
             EXPECT_EQ(a.Test, AlphaState::TF_ALWAYS);
             EXPECT_EQ(a.Reference, 0.5f);
             EXPECT_EQ(a.ConstantColor, ColorRGBA(1, 2, 3, 4));
         },
         "SrcBlend 99, which is no SBF_ value; it keeps SBF_SRC_ALPHA"},
        {RecordBytes().U8(0).I32(2).I32(1).data, "QOR.CullState",
         [](GlobalState& s) {
             auto& c = static_cast<CullState&>(s);
             // The good values around the bad one are taken over, so Enabled becomes false
             // although FrontFace 2 is refused.
             EXPECT_FALSE(c.Enabled);
             EXPECT_EQ(c.FrontFace, CullState::FT_CCW);
             EXPECT_EQ(c.CullFace, CullState::CT_BACK);
         },
         "FrontFace 2, which is no FT_ value; it keeps FT_CCW"},
        {RecordBytes().U8(1).I32(8).I32(1).I32(2).I32(3).I32(6).I32(5).I32(4).data,
         "QOR.StencilState",
         [](GlobalState& s) {
             auto& t = static_cast<StencilState&>(s);
             // Compare 8 lies just past the largest accepted value, and OnFail 6 is likewise one
             // above OT_INVERT, which is 5. These catch a range check that is off by one.
             EXPECT_EQ(t.Compare, StencilState::CF_NEVER);
             EXPECT_EQ(t.Reference, 1u);
             EXPECT_EQ(t.WriteMask, 3u);
             EXPECT_EQ(t.OnFail, StencilState::OT_KEEP);
             EXPECT_EQ(t.OnZFail, StencilState::OT_INVERT);
             EXPECT_EQ(t.OnZPass, StencilState::OT_DECREMENT);
         },
         "Compare 8, which is no CF_ value; it keeps CF_NEVER"},
        {RecordBytes().U8(0).U8(0).I32(-3).data, "QOR.ZBufferState",
         [](GlobalState& s) {
             auto& z = static_cast<ZBufferState&>(s);
             EXPECT_FALSE(z.Writable);
             // A negative value has to be refused as well, so checking the upper bound alone is
             // not enough.
             EXPECT_EQ(z.Compare, ZBufferState::CF_LEQUAL);
         },
         "Compare -3, which is no CF_ value; it keeps CF_LEQUAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LogCapture log;
        RecordBytes bytes;
        // TopLevelHeader returns the builder itself, so the damaged fields are appended directly
        // to its data.
        bytes.U8(1).TopLevelHeader(c.type, 1, "damaged").data += c.record;
        // An intact record after the damaged one; it loads only if the bad values did not shift
        // the reading position.
        bytes.TopLevelHeader("QOR.WireframeState", 2).U8(1);
        const auto loaded = LoadObjects(bytes.data);
        ASSERT_EQ(loaded.size(), 2u) << "the rest of the file still loads";
        auto* state = DynamicCast<GlobalState>(loaded[0].Get());
        ASSERT_NE(state, nullptr);
        c.check(*state);
        EXPECT_TRUE(static_cast<WireframeState*>(loaded[1].Get())->Enabled);
        // Must stop the test when nothing was logged, since front() on an empty list is undefined.
        ASSERT_FALSE(LogCapture::Entries().empty());
        const std::string line = LogCapture::Entries().front();
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
        // The message also has to name the object, so that a damaged state can be found in a large
        // file.
        EXPECT_NE(line.find("\"damaged\""), std::string::npos) << line;
    }
}

TEST_F(GlobalStateTest, ATruncatedRecordFailsTheLoad) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.typeName);
        ObjectPointer<GlobalState> state(kind.make());
        const std::string bytes = SaveObjects({state});
        LogCapture log;
        // One missing byte always cuts into the last field of the kind, even for WireframeState
        // with its single byte. The load then returns no objects at all rather than a partly read
        // state.
        EXPECT_TRUE(LoadObjects(bytes.substr(0, bytes.size() - 1)).empty());
    }
}

TEST_F(GlobalStateTest, StringTreesNameTheConstantsAndEndWithTheBaseTrees) {
    StencilState stencil;
    stencil.SetName("mask");
    stencil.OnZFail = StencilState::OT_INVERT;
    stencil.OnZPass = 17;  // a value set natively outside the family prints as its number
    auto tree = stencil.SaveStrings();
    const std::vector<std::string> lines = {
        "QOR.StencilState <mask>", "enabled = false",       "compare = CF_NEVER",
        "reference = 0",           "mask = 4294967295",     "write mask = 4294967295",
        "on fail = OT_KEEP",       "on z-fail = OT_INVERT", "on z-pass = 17"};
    // Stops the test on a different count, so the loop below does not ask for lines that don't
    // exist.
    ASSERT_EQ(tree->GetLineQuantity(), int(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(tree->GetLine(int(i)), lines[i]);
    ASSERT_EQ(tree->GetChildQuantity(), 1);
    // Each base class adds its tree as a child of the derived one, so the nesting follows the
    // class chain from StencilState over GlobalState to Object, and each level repeats the
    // object's name.
    const StringTree* base = tree->GetChild(0);
    EXPECT_EQ(base->GetLine(0), "QOR.GlobalState <mask>");
    ASSERT_EQ(base->GetChildQuantity(), 1);
    EXPECT_EQ(base->GetChild(0)->GetLine(0), "QOR.Object <mask>");

    // The labels with their trailing blanks print two spaces before the value.
    auto depth = ZBufferState().SaveStrings();
    EXPECT_EQ(depth->GetLine(2), "writable =  true");
    EXPECT_EQ(depth->GetLine(3), "compare =  CF_LEQUAL");
    auto alpha = AlphaState().SaveStrings();
    // One heading line and six fields, so src is at index 2 and the test function at index 5.
    ASSERT_EQ(alpha->GetLineQuantity(), 7) << "ConstantColor has no line";
    EXPECT_EQ(alpha->GetLine(2), "src =  SBF_SRC_ALPHA");
    EXPECT_EQ(alpha->GetLine(3), "dst =  DBF_ONE_MINUS_SRC_ALPHA");
    EXPECT_EQ(alpha->GetLine(5), "test func =  TF_ALWAYS");
    auto cull = CullState().SaveStrings();
    EXPECT_EQ(cull->GetLine(2), "front face =  FT_CCW");
    EXPECT_EQ(cull->GetLine(3), "cull face =  CT_BACK");
    auto material = MaterialState().SaveStrings();
    // The heading and 16 fields, which makes index 16 the last line.
    ASSERT_EQ(material->GetLineQuantity(), 17);
    // rfind with position 0 can only match at the start, so this checks the label and leaves the
    // format of the colour open.
    EXPECT_EQ(material->GetLine(16).rfind("reflectColor = ", 0), 0u);
}

TEST_F(GlobalStateTest, ClonesAreEqualIndependentAndEnteredInTheMap) {
    // This type belongs to the test alone, so its factory has to be registered here by hand.
    Object::InsertFactory(StateTestController::TYPE.GetShortName(), &StateTestController::Factory);
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.typeName);
        ObjectPointer<GlobalState> state(kind.make());
        state->SetName("original");
        for (const auto& change : kind.changes) change(*state);
        state->AttachController(new StateTestController);
        // A second state built in the same way but without a controller. It records what the
        // original should still look like after its clone has been changed, and it compares equal
        // because controllers take no part in IsEqual.
        ObjectPointer<GlobalState> expected(kind.make());
        expected->SetName("original");
        for (const auto& change : kind.changes) change(*expected);

        for (const bool cloneAttributes : {true, false}) {
            // A process-wide setting, not one of the state or the map, which is why it is put back
            // after the loop.
            Object::SetCloneAttributes(cloneAttributes);
            // A new map for each pass, so the entry found below can only come from this clone and
            // not from the earlier one.
            CloneMap map(1024);
            ObjectPointer<Object> clone;
            state->CreateClone(clone, &map);
            auto* copy = DynamicCast<GlobalState>(clone.Get());
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, state.Get());
            EXPECT_EQ(copy->GetName(), "original");
            EXPECT_TRUE(copy->IsEqual(state));
            Object** entry = map.Find(state.Get());
            ASSERT_NE(entry, nullptr);
            // The key is the original and the entry points to its clone. Find returns a pointer to
            // the slot, null if the key is missing.
            EXPECT_EQ(*entry, copy);
            EXPECT_EQ(copy->GetControllerQuantity(), cloneAttributes ? 1 : 0);
            if (cloneAttributes) {
                // The controller is cloned too; sharing one between both states would fail here.
                EXPECT_NE(copy->GetController(0), state->GetController(0));
            }

            // Every kind has at least one change applied, so resetting the clone must make it
            // differ from the original, and the original must not follow.
            copy->SetDefaults();
            EXPECT_FALSE(copy->IsEqual(state));
            EXPECT_TRUE(state->IsEqual(expected)) << "changing the clone leaves the original";
        }
        Object::SetCloneAttributes(true);
    }
}

TEST_F(GlobalStateTest, DefaultTableHoldsOneDefaultOfEachKind) {
    // In type-number order, as is the release list, since both are indexed with typeNumber.
    const std::vector<std::function<void()>> create = {
        &AlphaState::CreateDefault,    &CullState::CreateDefault,
        &MaterialState::CreateDefault, &PolygonOffsetState::CreateDefault,
        &StencilState::CreateDefault,  &WireframeState::CreateDefault,
        &ZBufferState::CreateDefault};
    const std::vector<std::function<void()>> release = {
        &AlphaState::ReleaseDefault,    &CullState::ReleaseDefault,
        &MaterialState::ReleaseDefault, &PolygonOffsetState::ReleaseDefault,
        &StencilState::ReleaseDefault,  &WireframeState::ReleaseDefault,
        &ZBufferState::ReleaseDefault};
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.typeName);
        const int32_t k = kind.typeNumber;
        ObjectPointer<GlobalState> fresh(kind.make());
        // After start-up each entry holds a state of its kind with its defaults.
        ASSERT_NE(GlobalState::Default[k].Get(), nullptr);
        EXPECT_EQ(GlobalState::Default[k]->GetStateType(), k);
        EXPECT_TRUE(GlobalState::Default[k]->IsEqual(fresh));

        // A default still referenced elsewhere outlives its release.
        ObjectPointer<GlobalState> held = GlobalState::Default[k];
        // Counts the reference of the table as well as this one, so the release below must lower
        // it by exactly one: with no other holder, from 2 to 1.
        const int heldReferences = held->GetReferences();
        release[size_t(k)]();
        EXPECT_EQ(GlobalState::Default[k].Get(), nullptr);
        EXPECT_EQ(held->GetReferences(), heldReferences - 1);
        release[size_t(k)]();  // releasing an empty entry does nothing
        EXPECT_EQ(GlobalState::Default[k].Get(), nullptr);

        create[size_t(k)]();
        ASSERT_NE(GlobalState::Default[k].Get(), nullptr);
        // Because held keeps the old default alive, its address can't be reused, so a different
        // pointer proves that a new object was created.
        EXPECT_NE(GlobalState::Default[k].Get(), held.Get());
        // The table is the only owner of a newly created default.
        EXPECT_EQ(GlobalState::Default[k]->GetReferences(), 1);
        // Each pass ends with the entry filled again, so later tests find the same table as after
        // start-up.
        EXPECT_TRUE(GlobalState::Default[k]->IsEqual(fresh));
    }
}

}  // namespace
}  // namespace QOR
