/*
 * Builds line geometry that starts as a segment list with all its indices active, then carries the
 * line settings through streaming, cloning and string dumps. Load, Save and GetDiskUsed follow one
 * field order after the Geometry record, so a change to the record has to be made in all three.
 * Each override calls its Geometry counterpart for the base part, and SaveStrings nests that part
 * as a child.
 */
#include "renderer/text/TextPolyline.h"

#include "graphics/IndexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(TextPolyline, "QOR.TextPolyline", Geometry)
QOR_IMPLEMENT_FACTORY(TextPolyline)
QOR_REGISTER_FACTORY(TextPolyline)

namespace {

// The first version whose record holds the width and smoothing.
constexpr StreamVersion WIDTH_VERSION(4, 23);

}  // namespace

TextPolyline::TextPolyline() { m_type = GT_POLYLINE_SEGMENTS; }

TextPolyline::TextPolyline(VertexBuffer* vertices, IndexBuffer* indices)
    : Geometry(vertices, indices) {
    m_type = GT_POLYLINE_SEGMENTS;
    m_activeQuantity = indices ? indices->GetIndexQuantity() : 0;
}

TextPolyline::~TextPolyline() = default;

void TextPolyline::SetActiveQuantity(int quantity) {
    const int indices = GetIndices() ? GetIndices()->GetIndexQuantity() : 0;
    // With 10 indices, 4 stays 4 and 0 stays 0, while 11 and -1 both select 10. Without an index
    // buffer the result is 0 for any quantity.
    m_activeQuantity = quantity >= 0 && quantity <= indices ? quantity : indices;
}

void TextPolyline::Load(Stream& stream, StreamLink* link) {
    Geometry::Load(stream, link);
    if (stream.HasFailed()) return;
    if (!stream.ReadInt(m_activeQuantity) || !stream.ReadBool(m_closed) ||
        !stream.ReadBool(m_contiguous)) {
        return;
    }
    // An older record ends before these two fields, and reading them would take bytes that belong
    // to what follows. The members then keep their values, 1 and false on a newly constructed
    // line.
    if (stream.GetVersion().IsAtLeast(WIDTH_VERSION)) {
        stream.ReadInt(m_width);
        stream.ReadBool(m_smooth);
    }
    m_type = GT_POLYLINE_SEGMENTS;
}

void TextPolyline::Save(Stream& stream) const {
    Geometry::Save(stream);
    stream.WriteValue(m_activeQuantity);
    stream.WriteBool(m_closed);
    stream.WriteBool(m_contiguous);
    stream.WriteValue(m_width);
    stream.WriteBool(m_smooth);
}

uint64_t TextPolyline::GetDiskUsed(const StreamVersion& version) const {
    uint64_t size =
        Geometry::GetDiskUsed(version) + Stream::SizeOf(m_activeQuantity, m_closed, m_contiguous);
    if (version.IsAtLeast(WIDTH_VERSION)) size += Stream::SizeOf(m_width, m_smooth);
    return size;
}

std::unique_ptr<StringTree> TextPolyline::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("active quantity =", m_activeQuantity));
    tree->Append(StringTree::FormatFloat("width = ", m_width));
    tree->Append(StringTree::FormatBool("smooth = ", m_smooth));
    tree->AppendChild(Geometry::SaveStrings(nullptr));
    return tree;
}

void TextPolyline::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

void TextPolyline::CloneData(Object* clone, CloneMap* map) const {
    Geometry::CloneData(clone, map);
    auto* copy = DynamicCast<TextPolyline>(clone);
    // A clone of another kind has its Geometry part copied by now and gets no line fields.
    if (!copy) return;
    copy->m_width = m_width;
    copy->m_smooth = m_smooth;
    copy->m_activeQuantity = m_activeQuantity;
}

}  // namespace QOR
