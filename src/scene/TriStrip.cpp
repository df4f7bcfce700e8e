#include "scene/TriStrip.h"

#include "graphics/IndexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(TriStrip, "QOR.TriStrip", Triangles)
QOR_IMPLEMENT_FACTORY(TriStrip)
QOR_REGISTER_FACTORY(TriStrip)

TriStrip::TriStrip() { m_type = GT_TRISTRIP; }

TriStrip::~TriStrip() = default;

int TriStrip::GetTriangleQuantity() const {
    const IndexBuffer* indices = GetIndices();
    return indices ? indices->GetIndexQuantity() - 2 : 0;
}

bool TriStrip::GetTriangle(int i, int& i0, int& i1, int& i2) const {
    if (i < 0 || i >= GetTriangleQuantity()) return false;
    // Read through a constant buffer: writable access would count as a change.
    const IndexBuffer* indices = GetIndices();
    const int32_t* index = indices->GetIndices() + i;
    i0 = index[0];
    // Odd triangles swap their last two indices, keeping the winding of the first.
    i1 = index[1 + (i & 1)];
    i2 = index[2 - (i & 1)];
    return i0 != i1 && i0 != i2 && i1 != i2;
}

std::unique_ptr<StringTree> TriStrip::SaveStrings(const char*) const {
    return DumpOver(TYPE, GetName(), Triangles::SaveStrings(nullptr));
}

void TriStrip::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

}  // namespace QOR
