// Bound: a triangle mesh in the shape of an oriented box that marks a region of a scene. It
// is never drawn with the scene and never widens its parent's bound: a culler collects it
// into its bound set when asked, the viewer tests positions against its world box to raise
// the script events EnterBound and ExitBound, and the picker picks it when asked. Its model
// bound is a BoxBV whose box is the region, as given (never refitted to the vertices).
//
// Record: the Triangles record with nothing added. Script class QOR.Bound: BoundScript.cpp.
#pragma once

#include "math/Box3.h"
#include "scene/TriMesh.h"

namespace QOR {

class Bound : public TriMesh {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Bound)

public:
    // No mesh (the stream factory's object).
    Bound();
    // The welded box mesh of the box (positions only: 8 vertices, 12 triangles).
    explicit Bound(const Box3f& box);
    ~Bound() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    // Into the culler's bound set when it collects bounds; never into the visible set.
    void CollectVisible(Culler& culler, bool noCull) override;

    // Whether the model box / the world box contains the point. A model or world bound that
    // is not a box answers false.
    bool HasModelPoint(const Vector3f& point) const;
    bool HasWorldPoint(const Vector3f& point) const;
    // Copies of the boxes (the default box when a bound is not one).
    Box3f GetModelBox() const;
    Box3f GetWorldBox() const;
};

}  // namespace QOR
