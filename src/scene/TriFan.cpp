/*
 * Reads the index buffer as a triangle fan: the first index is a corner of every triangle, and
 * each neighbouring pair after it supplies the other two.
 */
#include "scene/TriFan.h"

#include "graphics/IndexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(TriFan, "QOR.TriFan", Triangles)
QOR_IMPLEMENT_FACTORY(TriFan)
QOR_REGISTER_FACTORY(TriFan)

TriFan::TriFan() { m_type = GT_TRIFAN; }

TriFan::~TriFan() = default;

int TriFan::GetTriangleQuantity() const {
    const IndexBuffer* indices = GetIndices();
    return indices ? indices->GetIndexQuantity() - 2 : 0;
}

bool TriFan::GetTriangle(int i, int& i0, int& i1, int& i2) const {
    // Without an index buffer the quantity is 0, and with fewer than two indices it is negative,
    // so this test also guards the reads below.
    if (i < 0 || i >= GetTriangleQuantity()) return false;
    // Read through a constant buffer: writable access would count as a change.
    const IndexBuffer* indices = GetIndices();
    const int32_t* index = indices->GetIndices();
    i0 = index[0];
    // Indices 7, 4, 5, 6 make triangle 1 (7, 5, 6).
    i1 = index[i + 1];
    i2 = index[i + 2];
    return true;
}

std::unique_ptr<StringTree> TriFan::SaveStrings(const char*) const {
    return DumpOver(TYPE, GetName(), Triangles::SaveStrings(nullptr));
}

void TriFan::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

}  // namespace QOR
