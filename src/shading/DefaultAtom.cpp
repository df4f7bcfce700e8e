/*
 * Stores and streams a pair of program texts with four constant lists. Load and Save follow one
 * fixed order, and GetDiskUsed adds up the same fields, so a change to the record has to be made
 * in all three. The text getters substitute the defaults on reading, so the stored strings stay
 * empty and are saved that way.
 */
#include "shading/DefaultAtom.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(DefaultAtom, "QOR.DefaultAtom", ShadingAtom)
QOR_IMPLEMENT_FACTORY(DefaultAtom)
QOR_REGISTER_FACTORY(DefaultAtom)

namespace {

// Reads a count and that many elements in place; a count beyond the data fails the load.
template <class Element>
bool LoadList(Stream& stream, std::vector<Element>& list, uint64_t elementSize) {
    int32_t count = 0;
    if (!stream.ReadCount(count, elementSize, "a default atom's constant list exceeds the data"))
        return false;
    // Old contents are dropped only once the count is accepted. If an element then fails to load,
    // the list keeps its full length, with default elements after the failure.
    list.assign(size_t(count), Element());
    for (Element& element : list) {
        if (!element.Load(stream)) return false;
    }
    return true;
}

template <class Element> void SaveList(Stream& stream, const std::vector<Element>& list) {
    stream.WriteValue(int32_t(list.size()));
    for (const Element& element : list) element.Save(stream);
}

}  // namespace

DefaultAtom::~DefaultAtom() = default;

std::string DefaultAtom::GetVertexProgramText() const {
    return VertexProgramText.empty() ? DEFAULT_VERTEX_TEXT : VertexProgramText;
}

std::string DefaultAtom::GetPixelProgramText() const {
    return PixelProgramText.empty() ? DEFAULT_PIXEL_TEXT : PixelProgramText;
}

void DefaultAtom::Load(Stream& stream, StreamLink* link) {
    ShadingAtom::Load(stream, link);
    if (stream.HasFailed()) return;
    // Each step returns at the first failure, so later members keep the values they had before the
    // load.
    if (!stream.ReadString(VertexProgramText) || !stream.ReadString(PixelProgramText)) return;
    if (!LoadList(stream, VNCs, TaggedVector4::DISK_USED)) return;
    if (!LoadList(stream, VRCs, ProgramConstant::DISK_SIZE)) return;
    if (!LoadList(stream, PNCs, TaggedVector4::DISK_USED)) return;
    LoadList(stream, PRCs, ProgramConstant::DISK_SIZE);
}

void DefaultAtom::Save(Stream& stream) const {
    ShadingAtom::Save(stream);
    stream.WriteString(VertexProgramText);
    stream.WriteString(PixelProgramText);
    SaveList(stream, VNCs);
    SaveList(stream, VRCs);
    SaveList(stream, PNCs);
    SaveList(stream, PRCs);
}

// The four counts take 16 bytes. Two VNCs and one VRC add 40 and 76, making 132 besides the base
// record and the strings.
uint64_t DefaultAtom::GetDiskUsed(const StreamVersion& version) const {
    return ShadingAtom::GetDiskUsed(version) + Stream::SizeOf(VertexProgramText, PixelProgramText) +
           4 * sizeof(int32_t) + TaggedVector4::DISK_USED * (VNCs.size() + PNCs.size()) +
           uint64_t(ProgramConstant::DISK_SIZE) * (VRCs.size() + PRCs.size());
}

// Shows the stored texts, so an atom using the defaults lists empty ones.
std::unique_ptr<StringTree> DefaultAtom::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ShadingAtom::SaveStrings(nullptr));
    tree->Append(StringTree::FormatString("VP =", VertexProgramText.c_str()));
    tree->Append(StringTree::FormatString("FP =", PixelProgramText.c_str()));
    tree->Append(StringTree::FormatInt("VNCs =", GetVNCQuantity()));
    tree->Append(StringTree::FormatInt("VRCs =", GetVRCQuantity()));
    tree->Append(StringTree::FormatInt("PNCs =", GetPNCQuantity()));
    tree->Append(StringTree::FormatInt("PRCs =", GetPRCQuantity()));
    return tree;
}

}  // namespace QOR
