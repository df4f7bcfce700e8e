// EnvironmentTargets: what the reflection and refraction twins that render their own
// images point to. A cubic atom renders a scene around an origin object (or, when it is not
// dynamic, samples a fixed cube image); a planar atom renders a scene mirrored in, or seen
// through, a plane geometry. The links hold no references and forget objects that die.
#pragma once

#include "object/Object.h"
#include "scene/SpatialLink.h"

namespace QOR {

class Triangles;

struct CubicTargets {
    bool IsDynamic() const { return Dynamic; }
    // Fixed at construction and by loading.
    bool Dynamic = true;
    // The cube is drawn only while this is false; drawing sets it.
    bool UpToDate = true;
    SpatialLink Scene;
    SpatialLink Origin;
};

struct PlanarTargets {
    Triangles* GetPlane() const;
    // Refuses (keeping the plane as it was) a Triangles without triangles; null clears.
    bool SetPlane(Triangles* plane);
    SpatialLink Scene;
    SpatialLink Plane;
};

// The CreateClone of an environment atom class: a new atom of the class with the same name
// and image name, filled by CloneData.
template <class Atom>
void CloneEnvironmentAtom(const Atom& atom, ObjectPointer<Object>& clone, CloneMap* map) {
    ObjectPointer<Atom> copy = new Atom(atom.GetName(), atom.ImageName);
    atom.CloneData(copy, map);
    clone = copy.Get();
}

}  // namespace QOR
