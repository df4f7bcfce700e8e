/*
 * Keeps a point set's active quantity in step with its buffers. The constructor builds an index
 * buffer as long as the vertex buffer, and SetActiveQuantity later shortens or restores the range
 * in use. Streaming and cloning let Geometry do its part first and then add the quantity.
 */
#include "scene/Polypoint.h"

#include <algorithm>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Polypoint, "QOR.Polypoint", Geometry)
QOR_IMPLEMENT_FACTORY(Polypoint)
QOR_REGISTER_FACTORY(Polypoint)

Polypoint::Polypoint() { m_type = GT_POLYPOINT; }

Polypoint::Polypoint(VertexBuffer* vertices) : Geometry(vertices, nullptr) {
    m_type = GT_POLYPOINT;
    m_activeQuantity = vertices ? vertices->GetVertexQuantity() : 0;
    // As many slots as vertices, so the indices never wrap: 4 vertices give 0, 1, 2, 3. Null
    // vertices give an empty buffer.
    SetIndices(MakeLoopIndices(m_activeQuantity, m_activeQuantity));
}

Polypoint::~Polypoint() = default;

void Polypoint::SetActiveQuantity(int quantity) {
    const int vertices = GetVertices() ? GetVertices()->GetVertexQuantity() : 0;
    // With 10 vertices, 4 stays 4, while -1 and 11 both become 10.
    m_activeQuantity = quantity >= 0 && quantity <= vertices ? quantity : vertices;
    if (IndexBuffer* indices = GetIndices()) {
        // The index buffer has the last word: the quantity it answers is the one kept.
        m_activeQuantity = indices->SetIndexQuantity(m_activeQuantity);
    }
}

void Polypoint::Load(Stream& stream, StreamLink* link) {
    Geometry::Load(stream, link);
    if (!stream.HasFailed()) stream.ReadInt(m_activeQuantity);
}

void Polypoint::Save(Stream& stream) const {
    Geometry::Save(stream);
    stream.WriteValue(m_activeQuantity);
}

uint64_t Polypoint::GetDiskUsed(const StreamVersion& version) const {
    return Geometry::GetDiskUsed(version) + Stream::SizeOf(m_activeQuantity);
}

std::unique_ptr<StringTree> Polypoint::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("active quantity =", m_activeQuantity));
    tree->AppendChild(Geometry::SaveStrings(nullptr));
    return tree;
}

void Polypoint::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

void Polypoint::CloneData(Object* clone, CloneMap* map) const {
    Geometry::CloneData(clone, map);
    // Must follow the Geometry part, because the setter limits the quantity to the buffers the
    // clone has by then; without vertices it would become 0.
    if (auto* copy = DynamicCast<Polypoint>(clone)) copy->SetActiveQuantity(m_activeQuantity);
}

}  // namespace QOR
