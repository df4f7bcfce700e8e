/*
 * Keeps the depth-test settings as a global state that can be compared, streamed and listed as
 * text, with each override combining the GlobalState part with its own three fields.
 */
#include "graphics/ZBufferState.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ZBufferState, "QOR.ZBufferState", GlobalState)
QOR_IMPLEMENT_FACTORY(ZBufferState)
QOR_IMPLEMENT_STATE_DEFAULT(ZBufferState, ZBUFFER)

ZBufferState::ZBufferState() { SetDefaults(); }

ZBufferState::~ZBufferState() = default;

// The constructor relies on this to set all three fields, which have no initializers of their own.
void ZBufferState::SetDefaults() {
    Enabled = true;
    Writable = true;
    // Less-or-equal lets a surface drawn again at the same depth still pass.
    Compare = CF_LEQUAL;
}

bool ZBufferState::IsEqual(const GlobalState* other) const {
    if (other == this) return true;
    if (!GlobalState::IsEqual(other)) return false;
    // The cast needs a non-null ZBufferState, so the base comparison has to come first.
    const auto& s = static_cast<const ZBufferState&>(*other);
    return Enabled == s.Enabled && Writable == s.Writable && Compare == s.Compare;
}

void ZBufferState::Load(Stream& stream, StreamLink* link) {
    GlobalState::Load(stream, link);
    // Fields are read in the order Save writes them; changing one side alone misreads the record.
    stream.ReadBool(Enabled);
    stream.ReadBool(Writable);
    LoadEnumerated(stream, "Compare", COMPARE, Compare);
}

void ZBufferState::Save(Stream& stream) const {
    GlobalState::Save(stream);
    stream.WriteBool(Enabled);
    stream.WriteBool(Writable);
    stream.WriteValue(Compare);
}

uint64_t ZBufferState::GetDiskUsed(const StreamVersion& version) const {
    // Adds 1 + 1 + 4 = 6 bytes to the base size, matching what Save writes.
    return GlobalState::GetDiskUsed(version) + Stream::SizeOf(Enabled, Writable, Compare);
}

std::unique_ptr<StringTree> ZBufferState::SaveStrings(const char*) const {
    auto tree = MakeTree(TYPE);
    tree->Append(StringTree::FormatBool("enabled =", Enabled));
    tree->Append(StringTree::FormatBool("writable = ", Writable));
    tree->Append(COMPARE.Format("compare = ", Compare));
    AppendBaseTree(*tree);
    return tree;
}

}  // namespace QOR
