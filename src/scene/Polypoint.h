// Polypoint: the point set, a geometry whose every vertex is one point (GT_POLYPOINT).
// Importers make point sets for point primitives and the point controller moves their
// points. The active quantity, the number of points drawn counting from the first, is
// mirrored into the index quantity of the index buffer the renderer draws from; it never
// exceeds the vertices nor the indices that exist (after a larger vertex buffer replaced
// the one the set was built on, the indices limit it).
//
// Record (after the Geometry record): the active quantity (int32). Script class
// QOR.Polypoint: PolypointScript.cpp.
#pragma once

#include "scene/Geometry.h"

namespace QOR {

class Polypoint : public Geometry {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Polypoint)

public:
    // The stream factory's and the clone's empty set.
    Polypoint();
    // With an index buffer of the indices 0 .. n - 1, all of them active.
    explicit Polypoint(VertexBuffer* vertices);
    ~Polypoint() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    // A quantity outside 0 .. the vertex quantity selects all points.
    void SetActiveQuantity(int quantity);
    int GetActiveQuantity() const { return m_activeQuantity; }

private:
    int32_t m_activeQuantity = 0;
};

}  // namespace QOR
