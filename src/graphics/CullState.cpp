/*
 * Holds the three culling settings and carries them through defaults, comparison, streaming and
 * the text dump. Load, Save and GetDiskUsed describe one record and must change together: base
 * part first, then Enabled, FrontFace and CullFace. Each method hands the base part of its work to
 * GlobalState.
 */
#include "graphics/CullState.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CullState, "QOR.CullState", GlobalState)
QOR_IMPLEMENT_FACTORY(CullState)
QOR_IMPLEMENT_STATE_DEFAULT(CullState, CULL)

CullState::CullState() { SetDefaults(); }

CullState::~CullState() = default;

// The constructor relies on this to give the fields their first values, so a new field must be set
// here too.
void CullState::SetDefaults() {
    Enabled = true;
    FrontFace = FT_CCW;
    CullFace = CT_BACK;
}

bool CullState::IsEqual(const GlobalState* other) const {
    if (other == this) return true;
    // The base comparison must accept the other state before the cast below treats it as a
    // CullState.
    if (!GlobalState::IsEqual(other)) return false;
    const auto& state = static_cast<const CullState&>(*other);
    return Enabled == state.Enabled && FrontFace == state.FrontFace && CullFace == state.CullFace;
}

void CullState::Load(Stream& stream, StreamLink* link) {
    GlobalState::Load(stream, link);
    stream.ReadBool(Enabled);
    LoadEnumerated(stream, "FrontFace", FRONT_FACE, FrontFace);
    LoadEnumerated(stream, "CullFace", CULL_FACE, CullFace);
}

void CullState::Save(Stream& stream) const {
    GlobalState::Save(stream);
    stream.WriteBool(Enabled);
    stream.WriteValue(FrontFace);
    stream.WriteValue(CullFace);
}

uint64_t CullState::GetDiskUsed(const StreamVersion& version) const {
    // Adds 1 + 4 + 4 = 9 bytes to the base size, matching the three writes in Save.
    return GlobalState::GetDiskUsed(version) + Stream::SizeOf(Enabled, FrontFace, CullFace);
}

std::unique_ptr<StringTree> CullState::SaveStrings(const char*) const {
    auto tree = MakeTree(TYPE);
    tree->Append(StringTree::FormatBool("enabled =", Enabled));
    tree->Append(FRONT_FACE.Format("front face = ", FrontFace));
    tree->Append(CULL_FACE.Format("cull face = ", CullFace));
    AppendBaseTree(*tree);
    return tree;
}

}  // namespace QOR
