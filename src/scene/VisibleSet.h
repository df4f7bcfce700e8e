// VisibleSet: the growable list of entries that a culler fills: a geometry as (object, no
// effect); a node that carries an effect brackets its subtree with an opening entry (node,
// effect) and a closing entry (no object, no effect). The renderer hands the geometry inside
// a bracket to the bracket's effect. Entries point at objects the scene holds: a set is
// valid until the scene changes.
//
// The array grows by Growth entries at a time and keeps its storage between frames (Clear
// only resets the count), so a steady scene allocates nothing per frame.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/VisibleObject.h"

namespace QOR {

class Camera;

class VisibleSet {
public:
    // Capacity and growth of 0 or less mean 32.
    explicit VisibleSet(int capacity = 0, int growth = 0);
    VisibleSet(const VisibleSet&) = delete;
    VisibleSet& operator=(const VisibleSet&) = delete;
    virtual ~VisibleSet();

    // A new empty array of the capacity.
    void Resize(int capacity, int growth);
    void Insert(Spatial* object, Effect* effect);
    void Clear() { m_quantity = 0; }

    int GetQuantity() const { return m_quantity; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowth() const { return m_growth; }
    const VisibleObject* GetEntries() const { return m_entries.get(); }
    const VisibleObject& GetEntry(int i) const { return m_entries[size_t(i)]; }

    // Orders a set of plain geometry entries nearest first by the centre of each world bound:
    // the squared distance to the camera's location, or the depth along its view direction.
    // Equal keys keep their order. False (the set unchanged, Sorted false) for a set that
    // holds a bracket, or without a camera.
    bool Sort(const Camera* camera, bool squared);

    // True after a successful Sort: the renderer draws the entries one by one.
    bool Sorted = false;

private:
    int32_t m_capacity = 0;
    int32_t m_growth = 0;
    int32_t m_quantity = 0;
    std::unique_ptr<VisibleObject[]> m_entries;
};

}  // namespace QOR
