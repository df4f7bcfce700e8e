// SubtreeDetacher: prepares a copied subtree (Object::Copy) to be saved or exported on its
// own. The copy carries references that point out of the subtree (a scene object's target,
// a geometry's ambient-occlusion scene, the scenes, planes and origins of the atoms that
// render extra passes); they are plain links, so the outside objects that the copy brought
// along are held by nothing. The detacher walks the subtree once, points every outside
// reference at the subtree's root, the owning object or nothing, and deletes each outside
// object that is then left without references (once). It also gives the root its world
// orientation as its local one, so that it keeps its orientation without its parent.
//
// The root is a scene object or a shading atom (then every reference counts as outside);
// anything else is left alone. An object is inside when the root finds it by ID.
//
// The outside objects are deleted after every reference has been rewritten: a reference
// never names a deleted object, and each reference to the same outside object is found
// outside and rewritten, whichever is met first.
#pragma once

#include <deque>
#include <unordered_set>

#include "scene/SpatialLink.h"

namespace QOR {

class Object;
class ShadingAtom;
class Spatial;

class SubtreeDetacher {
public:
    // Runs at once when root is not null.
    explicit SubtreeDetacher(Object* root);

    void DetachSpatial(Spatial* spatial, Spatial* root);
    void DetachAtom(ShadingAtom* atom, Spatial* owner, Spatial* root);
    // Deletes x when it is not null, not deleted already and holds no reference.
    void DropIfOrphan(Object* x);

private:
    bool IsOutside(const Object* x) const;
    // Rewrites an outside link and keeps the old object for the end of the run.
    void Replace(SpatialLink& link, Spatial* replacement);
    void DropPending();

    Object* m_root = nullptr;
    std::unordered_set<const Object*> m_dropped;
    // Links that forget an object deleted meanwhile (a pending node deletes its children).
    std::deque<SpatialLink> m_pending;
};

}  // namespace QOR
