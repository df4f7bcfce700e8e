/*
 * Keeps one set of blending and alpha-test settings and moves it between memory, streams and text.
 * The constructor fills the fields through SetDefaults, and Load then overwrites them from a
 * record. Load, Save and GetDiskUsed share one record layout, with GlobalState's part first and
 * the fields in a fixed order, so a change to one must be matched in the other two.
 */
#include "graphics/AlphaState.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(AlphaState, "QOR.AlphaState", GlobalState)
QOR_IMPLEMENT_FACTORY(AlphaState)
QOR_IMPLEMENT_STATE_DEFAULT(AlphaState, ALPHA)

AlphaState::AlphaState() { SetDefaults(); }

AlphaState::~AlphaState() = default;

// The factors give ordinary transparency: a source alpha of 0.25 mixes a quarter of the source
// with three quarters of the destination. TF_ALWAYS passes everything, so setting TestEnabled
// alone rejects nothing.
void AlphaState::SetDefaults() {
    BlendEnabled = true;
    SrcBlend = SBF_SRC_ALPHA;
    DstBlend = DBF_ONE_MINUS_SRC_ALPHA;
    TestEnabled = false;
    Test = TF_ALWAYS;
    Reference = 0.0f;
    ConstantColor = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
}

bool AlphaState::IsEqual(const GlobalState* other) const {
    if (other == this) return true;
    // This must precede the cast, which is unchecked and relies on the base comparison to have
    // refused null and other state types.
    if (!GlobalState::IsEqual(other)) return false;
    const auto& state = static_cast<const AlphaState&>(*other);
    // Floats are compared exactly, so a NaN in Reference makes two separate states differ.
    return BlendEnabled == state.BlendEnabled && SrcBlend == state.SrcBlend &&
           DstBlend == state.DstBlend && TestEnabled == state.TestEnabled && Test == state.Test &&
           Reference == state.Reference && ConstantColor.r == state.ConstantColor.r &&
           ConstantColor.g == state.ConstantColor.g && ConstantColor.b == state.ConstantColor.b &&
           ConstantColor.a == state.ConstantColor.a;
}

void AlphaState::Load(Stream& stream, StreamLink* link) {
    GlobalState::Load(stream, link);
    stream.ReadBool(BlendEnabled);
    LoadEnumerated(stream, "SrcBlend", SRC_BLEND, SrcBlend);
    LoadEnumerated(stream, "DstBlend", DST_BLEND, DstBlend);
    stream.ReadBool(TestEnabled);
    LoadEnumerated(stream, "Test", TEST, Test);
    stream.ReadInt(Reference);
    // Older records end before this field, and reading it would consume the bytes that follow.
    // ConstantColor then keeps its earlier value.
    if (stream.GetVersion().IsAtLeast(CONSTANT_COLOR_VERSION)) stream.ReadColorRGBA(ConstantColor);
}

void AlphaState::Save(Stream& stream) const {
    GlobalState::Save(stream);
    stream.WriteBool(BlendEnabled);
    stream.WriteValue(SrcBlend);
    stream.WriteValue(DstBlend);
    stream.WriteBool(TestEnabled);
    stream.WriteValue(Test);
    stream.WriteValue(Reference);
    stream.WriteColorRGBA(ConstantColor);
}

uint64_t AlphaState::GetDiskUsed(const StreamVersion& version) const {
    // The six other fields take 1 + 4 + 4 + 1 + 4 + 4 = 18 bytes; the colour's 16 make it 34 from
    // version 4.11 on.
    const uint64_t color =
        version.IsAtLeast(CONSTANT_COLOR_VERSION) ? Stream::SizeOf(ConstantColor) : 0;
    return GlobalState::GetDiskUsed(version) +
           Stream::SizeOf(BlendEnabled, SrcBlend, DstBlend, TestEnabled, Test, Reference) + color;
}

std::unique_ptr<StringTree> AlphaState::SaveStrings(const char*) const {
    auto tree = MakeTree(TYPE);
    tree->Append(StringTree::FormatBool("blend =", BlendEnabled));
    tree->Append(SRC_BLEND.Format("src = ", SrcBlend));
    tree->Append(DST_BLEND.Format("dst = ", DstBlend));
    tree->Append(StringTree::FormatBool("test =", TestEnabled));
    tree->Append(TEST.Format("test func = ", Test));
    tree->Append(StringTree::FormatFloat("test ref =", Reference));
    AppendBaseTree(*tree);
    return tree;
}

}  // namespace QOR
