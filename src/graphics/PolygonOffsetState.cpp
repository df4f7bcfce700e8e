/*
 * Holds the depth-offset settings as plain fields and gives them defaults, comparison, a stream
 * record and a string tree. The constructor goes through SetDefaults, so new and reset states
 * agree. Load, Save and GetDiskUsed describe one record and must change together.
 */
#include "graphics/PolygonOffsetState.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PolygonOffsetState, "QOR.PolygonOffsetState", GlobalState)
QOR_IMPLEMENT_FACTORY(PolygonOffsetState)
QOR_IMPLEMENT_STATE_DEFAULT(PolygonOffsetState, POLYGONOFFSET)

PolygonOffsetState::PolygonOffsetState() { SetDefaults(); }

PolygonOffsetState::~PolygonOffsetState() = default;

// The fields have no initializers in the class, so this is where each gets its first value; a new
// field needs a line here.
void PolygonOffsetState::SetDefaults() {
    FillEnabled = false;
    LineEnabled = false;
    PointEnabled = false;
    Scale = 0.0f;
    Bias = 0.0f;
}

bool PolygonOffsetState::IsEqual(const GlobalState* other) const {
    if (other == this) return true;
    if (!GlobalState::IsEqual(other)) return false;
    // The cast checks nothing itself, so the base comparison must come first. Floats are compared
    // exactly: a NaN in Scale or Bias makes the state unequal to any other, though still equal to
    // itself through the identity test.
    const auto& s = static_cast<const PolygonOffsetState&>(*other);
    return FillEnabled == s.FillEnabled && LineEnabled == s.LineEnabled &&
           PointEnabled == s.PointEnabled && Scale == s.Scale && Bias == s.Bias;
}

void PolygonOffsetState::Load(Stream& stream, StreamLink* link) {
    GlobalState::Load(stream, link);
    stream.ReadBool(FillEnabled);
    stream.ReadBool(LineEnabled);
    stream.ReadBool(PointEnabled);
    stream.ReadInt(Scale);
    stream.ReadInt(Bias);
}

void PolygonOffsetState::Save(Stream& stream) const {
    GlobalState::Save(stream);
    stream.WriteBool(FillEnabled);
    stream.WriteBool(LineEnabled);
    stream.WriteBool(PointEnabled);
    stream.WriteValue(Scale);
    stream.WriteValue(Bias);
}

// Adds 3 * 1 + 2 * 4 = 11 bytes to the base size.
uint64_t PolygonOffsetState::GetDiskUsed(const StreamVersion& version) const {
    return GlobalState::GetDiskUsed(version) +
           Stream::SizeOf(FillEnabled, LineEnabled, PointEnabled, Scale, Bias);
}

std::unique_ptr<StringTree> PolygonOffsetState::SaveStrings(const char*) const {
    auto tree = MakeTree(TYPE);
    tree->Append(StringTree::FormatBool("fill enabled =", FillEnabled));
    tree->Append(StringTree::FormatBool("line enabled =", LineEnabled));
    tree->Append(StringTree::FormatBool("point enabled =", PointEnabled));
    tree->Append(StringTree::FormatFloat("scale =", Scale));
    tree->Append(StringTree::FormatFloat("bias =", Bias));
    AppendBaseTree(*tree);
    return tree;
}

}  // namespace QOR
