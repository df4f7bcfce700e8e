// Picker: finds what a ray hits in a scene graph. It walks a subtree, tests world bounds
// first and then the triangles of triangle meshes in their model space (only the ray is
// mapped, once per mesh), and keeps one PickRecord per hit: the object, the ray parameter,
// the triangle and the barycentric weights of its three vertices. In bounds mode it picks
// bounding volumes instead (of meshes, nodes and the helper symbols of cameras, lights and
// bones): such a record has triangle -1 and weights -1, one record per crossing of the
// volume's surface.
//
// The 3D view picks under the pointer with PICK_FIRST_HIT | PICK_CULL_BACK |
// PICK_SKIP_CULLED and takes GetClosestNonnegative. With an orthographic camera a pick
// switches on the flat-box tolerance of the box tests it uses, so that boxes of no thickness
// seen edge-on are hit. A triangle whose indices leave its vertex buffer is passed over.
#pragma once

#include <cstdint>
#include <vector>

#include "math/Vector3.h"
#include "object/ObjectPointer.h"

namespace QOR {

class BoundingVolume;
class Camera;
class Spatial;
class Triangles;

struct PickRecord {
    ObjectPointer<Spatial> Intersected;
    float T = 0.0f;
    int32_t Triangle = 0;
    float B0 = 0.0f;
    float B1 = 0.0f;
    float B2 = 0.0f;
};

class Picker {
public:
    enum Option : uint32_t {
        PICK_BOUNDS = 0x1,
        PICK_FIRST_HIT = 0x2,
        PICK_ALL_HITS = 0x4,
        PICK_SKIP_INSIDE = 0x8,
        PICK_CULL_BACK = 0x10,
        PICK_CULL_FRONT = 0x20,
        PICK_GEOMETRY_BOUNDS = 0x40,
        PICK_CAMERA_HELPERS = 0x80,
        PICK_LIGHT_HELPERS = 0x100,
        PICK_NODE_BOUNDS = 0x200,
        PICK_SKIP_CULLED = 0x400,
        PICK_SKIP_HIDDEN = 0x800,
        PICK_BOUND_OBJECTS = 0x1000,
        PICK_BONE_HELPERS = 0x2000
    };

    Picker();
    Picker(const Picker&) = delete;
    Picker& operator=(const Picker&) = delete;
    ~Picker();

    // The camera whose level choices and projection a pick follows (not needed to pick).
    void SetCamera(Camera* camera);
    // One pick of the ray origin + t direction, tmin <= t <= tmax for triangles; the
    // records start empty. An excluded triangle (index 0 or more) of the excluded geometry
    // is passed over. With eachChild and a node scene, the children are picked one by one.
    void Execute(Spatial* scene, const Vector3f& origin, const Vector3f& direction, float tmin,
                 float tmax, uint32_t options, Spatial* excludedGeometry = nullptr,
                 int excludedTriangle = -1, bool eachChild = false);
    // The record with the smallest parameter that is not negative (the earliest of equals),
    // or the empty record.
    const PickRecord& GetClosestNonnegative() const;
    // The record of no hit: every field zero.
    static const PickRecord& EmptyRecord();

    std::vector<PickRecord> Records;
    // Asked before an object is tested itself (with null for a helper symbol); false leaves
    // it out.
    bool (*Filter)(Spatial* object) = nullptr;

private:
    struct Options {
        bool bounds, firstHit, allHits, skipInside, cullBack, cullFront, meshes;
        bool cameraHelpers, lightHelpers, nodeBounds, skipCulled, skipHidden, boundObjects;
        bool boneHelpers;
    };

    void ExecuteRecursive(Spatial* object);
    bool IsSkipped(const Spatial& object) const;
    // The helper volume of a camera node, light node or bone the options pick, or null.
    BoundingVolume* HelperVolume(Spatial& object) const;
    bool HitsBound(const BoundingVolume* bound) const;
    // The helper symbols and Bound objects below a node whose bound the ray missed.
    void PickOutsideBound(Spatial& node);
    void PickBound(Spatial* object, const BoundingVolume* volume);
    void PickTriangles(Triangles& mesh);

    Vector3f m_origin;
    Vector3f m_direction;
    float m_tmin = 0.0f;
    float m_tmax = 0.0f;
    Options m_options{};
    ObjectPointer<Camera> m_camera;
    Spatial* m_excludedGeometry = nullptr;
    int32_t m_excludedTriangle = -1;
    // Scratch of a mesh's pick: each vertex's offsets across the ray.
    std::vector<float> m_across;
};

}  // namespace QOR
