/*
 * Keeps one flag, off by default, and compares, streams and prints it together with the
 * GlobalState part. Load, Save and GetDiskUsed have to agree on the record: the base part first,
 * then the flag.
 */
#include "graphics/WireframeState.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(WireframeState, "QOR.WireframeState", GlobalState)
QOR_IMPLEMENT_FACTORY(WireframeState)
QOR_IMPLEMENT_STATE_DEFAULT(WireframeState, WIREFRAME)

WireframeState::WireframeState() { SetDefaults(); }

WireframeState::~WireframeState() = default;

void WireframeState::SetDefaults() { Enabled = false; }

bool WireframeState::IsEqual(const GlobalState* other) const {
    if (other == this) return true;
    // The cast below is valid only for a non-null WireframeState, so the base comparison has to
    // pass first.
    if (!GlobalState::IsEqual(other)) return false;
    return Enabled == static_cast<const WireframeState&>(*other).Enabled;
}

void WireframeState::Load(Stream& stream, StreamLink* link) {
    GlobalState::Load(stream, link);
    stream.ReadBool(Enabled);
}

void WireframeState::Save(Stream& stream) const {
    GlobalState::Save(stream);
    stream.WriteBool(Enabled);
}

uint64_t WireframeState::GetDiskUsed(const StreamVersion& version) const {
    // A field added to Save has to be counted here too, or the size no longer matches the bytes
    // written.
    return GlobalState::GetDiskUsed(version) + Stream::SizeOf(Enabled);
}

std::unique_ptr<StringTree> WireframeState::SaveStrings(const char*) const {
    auto tree = MakeTree(TYPE);
    tree->Append(StringTree::FormatBool("enabled =", Enabled));
    AppendBaseTree(*tree);
    return tree;
}

}  // namespace QOR
