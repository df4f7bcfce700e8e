/*
 * Holds the stencil settings as plain public fields, and compares, streams and prints them. The
 * constructor fills them through SetDefaults, and Load then overwrites them in the order in which
 * Save wrote them. Load, Save and GetDiskUsed must name the same fields, or records and their
 * computed sizes drift apart. Each of these methods calls its base version first, while
 * SaveStrings appends the base tree last.
 */
#include "graphics/StencilState.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(StencilState, "QOR.StencilState", GlobalState)
QOR_IMPLEMENT_FACTORY(StencilState)
QOR_IMPLEMENT_STATE_DEFAULT(StencilState, STENCIL)

StencilState::StencilState() { SetDefaults(); }

StencilState::~StencilState() = default;

// The header gives the fields no initial values and the constructor does nothing else, so a new
// field has to be set here or it starts undefined.
void StencilState::SetDefaults() {
    Enabled = false;
    Compare = CF_NEVER;
    Reference = 0;
    // All 32 bits are set in both masks, so by default the test compares whole values and updates
    // may change every bit.
    Mask = 0xFFFFFFFFu;
    WriteMask = 0xFFFFFFFFu;
    OnFail = OT_KEEP;
    OnZFail = OT_KEEP;
    OnZPass = OT_KEEP;
}

bool StencilState::IsEqual(const GlobalState* other) const {
    if (other == this) return true;
    // The cast below is reached only after the base comparison has accepted the other state, so
    // this check has to stay ahead of it.
    if (!GlobalState::IsEqual(other)) return false;
    const auto& s = static_cast<const StencilState&>(*other);
    return Enabled == s.Enabled && Compare == s.Compare && Reference == s.Reference &&
           Mask == s.Mask && WriteMask == s.WriteMask && OnFail == s.OnFail &&
           OnZFail == s.OnZFail && OnZPass == s.OnZPass;
}

void StencilState::Load(Stream& stream, StreamLink* link) {
    GlobalState::Load(stream, link);
    stream.ReadBool(Enabled);
    // Enumerated fields go through LoadEnumerated with their family's table, while Reference and
    // the masks are read as plain integers.
    LoadEnumerated(stream, "Compare", COMPARE, Compare);
    stream.ReadInt(Reference);
    stream.ReadInt(Mask);
    stream.ReadInt(WriteMask);
    LoadEnumerated(stream, "OnFail", OPERATION, OnFail);
    LoadEnumerated(stream, "OnZFail", OPERATION, OnZFail);
    LoadEnumerated(stream, "OnZPass", OPERATION, OnZPass);
}

void StencilState::Save(Stream& stream) const {
    GlobalState::Save(stream);
    stream.WriteBool(Enabled);
    stream.WriteValue(Compare);
    stream.WriteValue(Reference);
    stream.WriteValue(Mask);
    stream.WriteValue(WriteMask);
    stream.WriteValue(OnFail);
    stream.WriteValue(OnZFail);
    stream.WriteValue(OnZPass);
}

// Beyond the base part this comes to 29 bytes: 1 for Enabled and 4 for each of the seven other
// fields.
uint64_t StencilState::GetDiskUsed(const StreamVersion& version) const {
    return GlobalState::GetDiskUsed(version) +
           Stream::SizeOf(Enabled, Compare, Reference, Mask, WriteMask, OnFail, OnZFail, OnZPass);
}

std::unique_ptr<StringTree> StencilState::SaveStrings(const char*) const {
    auto tree = MakeTree(TYPE);
    tree->Append(StringTree::FormatBool("enabled =", Enabled));
    tree->Append(COMPARE.Format("compare =", Compare));
    tree->Append(StringTree::FormatUnsigned("reference =", Reference));
    tree->Append(StringTree::FormatUnsigned("mask =", Mask));
    tree->Append(StringTree::FormatUnsigned("write mask =", WriteMask));
    tree->Append(OPERATION.Format("on fail =", OnFail));
    tree->Append(OPERATION.Format("on z-fail =", OnZFail));
    tree->Append(OPERATION.Format("on z-pass =", OnZPass));
    AppendBaseTree(*tree);
    return tree;
}

}  // namespace QOR
