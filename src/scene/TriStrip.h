// TriStrip: the triangle strip: with indices i[0..Q-1], triangle t is (i[t], i[t+1], i[t+2]) for
// even t and (i[t], i[t+2], i[t+1]) for odd t, so every triangle keeps the winding of the
// first. A triangle that repeats an index (the joints between strip runs) is absent:
// GetTriangle writes it and answers false.
//
// Both kinds exist so that scenes stored with fans and strips load, draw, pick and update like
// any other triangle mesh. Record: the Triangles record with nothing added; the kind is told
// by the type name alone. Script class QOR.TriStrip (indexing only): TriMeshScript.cpp.
#pragma once

#include "scene/Triangles.h"

namespace QOR {

class TriStrip : public Triangles {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(TriStrip)

public:
    TriStrip();
    ~TriStrip() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;

    // The index count minus 2 (0 or less for two indices or fewer).
    int GetTriangleQuantity() const override;
    bool GetTriangle(int i, int& i0, int& i1, int& i2) const override;
};

}  // namespace QOR
