// Effect: the base of everything that changes how scene objects are drawn beyond their
// render states: shader effects with passes, lighting effects, the generated core effect.
// Attached to a leaf geometry an effect is local, and the renderer applies it while drawing
// that geometry. Attached to a node it is global: the culler brackets the node's subtree in
// the visible set, and the renderer hands the entries between the brackets to Draw.
//
// Effect adds no fields and no record of its own: it streams as its Object record.
#pragma once

#include "object/Object.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class Geometry;
class Renderer;
class Spatial;
struct VisibleObject;

class Effect : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Effect)

public:
    Effect() = default;
    ~Effect() override;

    // The type line of "QOR.Effect"; the Object tree as the only child.
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // ---- Effect's own operations, after Object's ----------------------------------------

    // For each entry first..last (inclusive, in order) that has an object and no effect:
    // attach this effect to the object, have the renderer draw it with all its effects, and
    // detach the effect again. Brackets are skipped; node is not used. Nothing happens
    // without entries or with a range outside 0..count-1 (count as given). The caller holds
    // a reference to the effect, which detaching releases.
    virtual void Draw(Renderer* renderer, Spatial* node, int first, int last,
                      const VisibleObject* items, int count);
    // Load or free the effect's renderer-side resources for a geometry; nothing here.
    virtual void LoadResources(Renderer* renderer, Geometry* geometry);
    virtual void ReleaseResources(Renderer* renderer, Geometry* geometry);
};

}  // namespace QOR
