/*
 * Keeps a line's primitive type, active quantity and index quantity in step with its closed and
 * contiguous flags. The setters change a flag or the active quantity and pass through
 * UpdatePrimitiveType or ApplyIndexQuantity, which derive the rest, so m_type and the index
 * quantity should not be set on their own. Load, Save and GetDiskUsed describe the same record and
 * must change together. Cloning copies the flags and then derives the index quantity anew on the
 * copy's buffers.
 */
#include "scene/Polyline.h"

#include <algorithm>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Polyline, "QOR.Polyline", Geometry)
QOR_IMPLEMENT_FACTORY(Polyline)
QOR_REGISTER_FACTORY(Polyline)

namespace {

// The first version whose record holds the width and smoothing.
constexpr StreamVersion WIDTH_VERSION(4, 23);

}  // namespace

Polyline::Polyline() { m_type = GT_POLYLINE_SEGMENTS; }

// The buffer is made with room for n + 1 indices whatever the flags, so a later closing needs no
// new buffer. With 4 vertices a closed contiguous line uses 5 indices, the others 4. The type and
// active quantity are set before ApplyIndexQuantity, which works from the active quantity.
Polyline::Polyline(VertexBuffer* vertices, bool closed, bool contiguous)
    : Geometry(vertices, nullptr), m_closed(closed), m_contiguous(contiguous) {
    const int n = vertices ? vertices->GetVertexQuantity() : 0;
    m_type = TypeOfFlags();
    m_activeQuantity = n;
    SetIndices(MakeLoopIndices(n, n + 1));
    ApplyIndexQuantity();
}

Polyline::Polyline(VertexBuffer* vertices, IndexBuffer* indices) : Geometry(vertices, indices) {
    m_type = GT_POLYLINE_SEGMENTS;
    m_activeQuantity = indices ? indices->GetIndexQuantity() : 0;
}

Polyline::~Polyline() = default;

// The closed flag has no effect on a segment list but stays stored, and takes effect once the line
// becomes contiguous.
int32_t Polyline::TypeOfFlags() const {
    if (!m_contiguous) return GT_POLYLINE_SEGMENTS;
    return m_closed ? GT_POLYLINE_CLOSED : GT_POLYLINE_OPEN;
}

void Polyline::ApplyIndexQuantity() {
    IndexBuffer* indices = GetIndices();
    if (!indices) return;
    // An empty line gets no closing index, as there is no first vertex to return to.
    const int closing = IsLoop() && m_activeQuantity > 0 ? 1 : 0;
    const int wanted = m_activeQuantity + closing;
    if (wanted > indices->GetIndexCapacity()) {
        // Room for the closing index, which returns to the line's first vertex.
        ObjectPointer<IndexBuffer> grown = new IndexBuffer(wanted);
        // A full buffer of 4 indices on a line that closes wants 5: the 4 are copied and slot 4
        // repeats slot 0. The copy must be done before SetIndices lets go of the old buffer.
        const int kept = indices->GetIndexCapacity();
        std::copy(indices->GetIndices(), indices->GetIndices() + kept, grown->GetIndices());
        grown->GetIndices()[wanted - 1] = grown->GetIndices()[0];
        SetIndices(grown);
        indices = grown;
    }
    indices->SetIndexQuantity(wanted);
}

void Polyline::UpdatePrimitiveType() {
    const int32_t previous = m_type;
    m_type = TypeOfFlags();
    // Only the closed type carries the extra index, so a change between segments and an open line
    // leaves the index buffer alone.
    if ((previous == GT_POLYLINE_CLOSED) == (m_type == GT_POLYLINE_CLOSED)) return;
    if (!GetIndices()) return;
    ApplyIndexQuantity();
    // Fetched again, because ApplyIndexQuantity may have put a new buffer in place.
    GetIndices()->Release();
}

void Polyline::SetClosed(bool closed) {
    m_closed = closed;
    UpdatePrimitiveType();
}

void Polyline::SetContiguous(bool contiguous) {
    m_contiguous = contiguous;
    UpdatePrimitiveType();
}

// With 8 vertices both -1 and 12 select 8; without a vertex buffer the result is 0. The index
// capacity then limits it further.
void Polyline::SetActiveQuantity(int quantity) {
    const int vertices = GetVertices() ? GetVertices()->GetVertexQuantity() : 0;
    m_activeQuantity = quantity >= 0 && quantity <= vertices ? quantity : vertices;
    if (const IndexBuffer* indices = GetIndices())
        m_activeQuantity = std::min(m_activeQuantity, indices->GetIndexCapacity());
    ApplyIndexQuantity();
}

// With 5 active, separate segments give 2 and leave the odd one over, an open line gives 4 and a
// closed one 5. The lower limit keeps an empty open line from giving -1.
int Polyline::GetSegmentQuantity() const {
    if (!m_contiguous) return m_activeQuantity / 2;
    return m_closed ? m_activeQuantity : std::max(m_activeQuantity - 1, 0);
}

bool Polyline::GetSegment(int k, Vector3f& end0, Vector3f& end1) const {
    const VertexBuffer* vertices = GetVertices();
    if (!vertices || k < 0 || k >= GetSegmentQuantity()) return false;
    int a = 2 * k, b = 2 * k + 1;
    if (m_contiguous) {
        a = k;
        // Only a closed line reaches the wrap: with 4 active, its segment 3 joins vertices 3 and
        // 0, whereas an open line ends at segment 2, joining 2 and 3.
        b = k + 1 == m_activeQuantity ? 0 : k + 1;
    }
    end0 = vertices->GetPosition(a);
    end1 = vertices->GetPosition(b);
    return true;
}

// ---- Stream, dump, clone ------------------------------------------------------------------

void Polyline::Load(Stream& stream, StreamLink* link) {
    Geometry::Load(stream, link);
    if (stream.HasFailed()) return;
    if (!stream.ReadInt(m_activeQuantity) || !stream.ReadBool(m_closed) ||
        !stream.ReadBool(m_contiguous)) {
        return;
    }
    // Older records end before these two fields, which then keep the values they already had.
    if (stream.GetVersion().IsAtLeast(WIDTH_VERSION) &&
        (!stream.ReadInt(m_width) || !stream.ReadBool(m_smooth))) {
        return;
    }
    // The buffers are linked later and bring their own index quantity.
    UpdatePrimitiveType();
}

void Polyline::Save(Stream& stream) const {
    Geometry::Save(stream);
    stream.WriteValue(m_activeQuantity);
    stream.WriteBool(m_closed);
    stream.WriteBool(m_contiguous);
    stream.WriteValue(m_width);
    stream.WriteBool(m_smooth);
}

// Six bytes beyond the Geometry record for the quantity and two flags, and five more from
// WIDTH_VERSION on.
uint64_t Polyline::GetDiskUsed(const StreamVersion& version) const {
    uint64_t size =
        Geometry::GetDiskUsed(version) + Stream::SizeOf(m_activeQuantity, m_closed, m_contiguous);
    if (version.IsAtLeast(WIDTH_VERSION)) size += Stream::SizeOf(m_width, m_smooth);
    return size;
}

std::unique_ptr<StringTree> Polyline::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("active quantity =", m_activeQuantity));
    tree->Append(StringTree::FormatBool("closed =", m_closed));
    tree->Append(StringTree::FormatBool("contiguous =", m_contiguous));
    tree->Append(StringTree::FormatFloat("width = ", m_width));
    tree->Append(StringTree::FormatBool("smooth = ", m_smooth));
    tree->AppendChild(Geometry::SaveStrings(nullptr));
    return tree;
}

void Polyline::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

void Polyline::CloneData(Object* clone, CloneMap* map) const {
    // Has to come first: SetActiveQuantity below limits the quantity by the copy's own buffers,
    // and without vertices it would end at 0.
    Geometry::CloneData(clone, map);
    auto* copy = DynamicCast<Polyline>(clone);
    if (!copy) return;
    copy->m_closed = m_closed;
    copy->m_contiguous = m_contiguous;
    copy->m_width = m_width;
    copy->m_smooth = m_smooth;
    // Set directly, since the SetActiveQuantity call that follows brings the index quantity into
    // line. The flags must already be copied by then, because they decide on the closing index.
    copy->m_type = copy->TypeOfFlags();
    copy->SetActiveQuantity(m_activeQuantity);
}

}  // namespace QOR
