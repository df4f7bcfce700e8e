/*
 * Turns a text into a triangle mesh of filled glyphs, with optional back faces, depth and bevel.
 * The constructors that take a text fill the text state and call Update, which passes the current
 * options to the state's rebuild. The setters only store values, so a change shows after the next
 * Update. Loading, saving and cloning treat the mesh first, then the text state, then the three
 * options.
 */
#include "renderer/text/SolidText.h"

#include "graphics/Attributes.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "renderer/text/VectorFont.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(SolidText, "QOR.SolidText", TriMesh)
QOR_IMPLEMENT_FACTORY(SolidText)
QOR_REGISTER_FACTORY(SolidText)

SolidText::SolidText() = default;

SolidText::SolidText(const std::string& text, Renderer* renderer, const std::string& face, int size,
                     bool bold, bool italic) {
    m_state.Describe(text, renderer, face, size, bold, italic);
    Update();
}

SolidText::SolidText(const std::string& text, Renderer* renderer, Font* font) {
    m_state.Describe(text, renderer, font);
    Update();
}

SolidText::~SolidText() = default;

bool SolidText::Update() {
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    layout.SetTChannels(0, 2);
    // Unlike the outlines, the glyphs also get a texture coordinate set with two channels. A
    // negative result leaves the method before the steps that follow a rebuild.
    if (m_state.Rebuild(*this, layout, OutlineGlyph::VFRM_POLYGON, m_backFaces, m_extrudeDepth,
                        m_bevelRadius) < 0) {
        return false;
    }
    ResetTCoordChannels();
    UpdateMS(false);
    return true;
}

void SolidText::Load(Stream& stream, StreamLink* link) {
    TriMesh::Load(stream, link);
    // If the mesh or the text state cannot be read, the three options keep the values they had.
    // Otherwise they are read in the order in which Save writes them, which has to stay the same
    // on both sides.
    if (stream.HasFailed() || !m_state.Load(stream)) return;
    stream.ReadBool(m_backFaces);
    stream.ReadInt(m_extrudeDepth);
    stream.ReadInt(m_bevelRadius);
}

void SolidText::Save(Stream& stream) const {
    TriMesh::Save(stream);
    m_state.Save(stream);
    stream.WriteBool(m_backFaces);
    stream.WriteValue(m_extrudeDepth);
    stream.WriteValue(m_bevelRadius);
}

uint64_t SolidText::GetDiskUsed(const StreamVersion& version) const {
    // The options add 9 bytes to the record: 1 for the back faces and 4 for each of the two
    // floats. A field added to Save must be counted here too.
    return TriMesh::GetDiskUsed(version) + m_state.GetDiskUsed() +
           Stream::SizeOf(m_backFaces, m_extrudeDepth, m_bevelRadius);
}

std::unique_ptr<StringTree> SolidText::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    m_state.AppendStrings(*tree, "scale = ");
    tree->Append(StringTree::FormatBool("back faces = ", m_backFaces));
    tree->Append(StringTree::FormatFloat("extrude depth = ", m_extrudeDepth));
    tree->Append(StringTree::FormatFloat("bevel radius = ", m_bevelRadius));
    tree->AppendChild(TriMesh::SaveStrings(nullptr));
    return tree;
}

void SolidText::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

void SolidText::CloneData(Object* clone, CloneMap* map) const {
    {
        const DeepBufferCopies ownBuffers;
        TriMesh::CloneData(clone, map);
    }
    auto* copy = DynamicCast<SolidText>(clone);
    // A clone of another type has received the mesh data by now but gets no text state or options.
    if (!copy) return;
    copy->m_state.CopyFrom(m_state);
    copy->m_backFaces = m_backFaces;
    copy->m_extrudeDepth = m_extrudeDepth;
    copy->m_bevelRadius = m_bevelRadius;
}

}  // namespace QOR
