/*
 * Turns a text into line geometry made of the glyph outlines of a vector font. The two
 * constructors that take a text fill the text state and then call Update, which has the state
 * rebuild the buffers of this object. Loading, saving and cloning handle the Polyline part first
 * and the text state second.
 */
#include "renderer/text/OutlineText.h"

#include "graphics/Attributes.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "renderer/text/VectorFont.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(OutlineText, "QOR.OutlineText", Polyline)
QOR_IMPLEMENT_FACTORY(OutlineText)
QOR_REGISTER_FACTORY(OutlineText)

OutlineText::OutlineText() = default;

OutlineText::OutlineText(const std::string& text, Renderer* renderer, const std::string& face,
                         int size, bool bold, bool italic) {
    m_state.Describe(text, renderer, face, size, bold, italic);
    Update();
}

OutlineText::OutlineText(const std::string& text, Renderer* renderer, Font* font) {
    m_state.Describe(text, renderer, font);
    Update();
}

OutlineText::~OutlineText() = default;

bool OutlineText::Update() {
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    // The last three arguments are the places where SolidText passes back faces, extrude depth and
    // bevel radius; outlines use none of them.
    const int indices =
        m_state.Rebuild(*this, layout, OutlineGlyph::VFRM_OUTLINE, false, 0.0f, 0.0f);
    // A negative count means that nothing was rebuilt, so the active quantity stays as it was.
    // Zero is not a failure.
    if (indices < 0) return false;
    SetActiveQuantity(indices);
    UpdateMS(false);
    return true;
}

void OutlineText::Load(Stream& stream, StreamLink* link) {
    Polyline::Load(stream, link);
    // The text state follows the line record in the stream, so it is read only if that record was
    // read without failure.
    if (!stream.HasFailed()) m_state.Load(stream);
}

void OutlineText::Save(Stream& stream) const {
    Polyline::Save(stream);
    m_state.Save(stream);
}

uint64_t OutlineText::GetDiskUsed(const StreamVersion& version) const {
    return Polyline::GetDiskUsed(version) + m_state.GetDiskUsed();
}

std::unique_ptr<StringTree> OutlineText::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    m_state.AppendStrings(*tree, "scale =");
    tree->AppendChild(Polyline::SaveStrings(nullptr));
    return tree;
}

void OutlineText::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

void OutlineText::CloneData(Object* clone, CloneMap* map) const {
    {
        // The inner block limits this object to the copying of the Polyline part; it is gone
        // before the text state is copied.
        const DeepBufferCopies ownBuffers;
        Polyline::CloneData(clone, map);
    }
    if (auto* copy = DynamicCast<OutlineText>(clone)) copy->m_state.CopyFrom(m_state);
}

}  // namespace QOR
