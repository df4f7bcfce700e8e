// Culler: walks a scene from its root before a frame is drawn and keeps what lies in the
// view of its camera. It builds the six planes of the camera's view volume (near, far,
// bottom, top, left, right; a point X is inside a plane when N . X - c >= 0), tests world
// bounds against them and lets every object that passes put itself into the sets:
//   MainSet    geometry, and the effect brackets of nodes (see VisibleSet);
//   HelperSet  nodes whose helper symbol is visible (camera and light symbols), on request;
//   BoundSet   the visible Bound objects, on request;
//   BoneSet    the visible bones, on request.
// With a BucketManager every collected geometry is also filed into a draw bucket (the
// main set is then filled only when AlsoFillMainSet is on). Only geometry reaches the
// buckets: the node of an effect bracket never does.
//
// PlaneState has bit i set while plane i must still be tested in the current subtree: a
// bound wholly inside a plane clears its bit for the objects below it, and the scene
// objects restore the state around every subtree (Spatial::TestAndCollectVisible).
//
// TestModes: 1 plane tests, 2 exact tests against the volume of BuildExactVolume (a
// frustum for a perspective camera, a box for an orthographic one); both may be set.
//
// A culler lives with its owner (a view, a shading atom, a navigator) and is reused every
// frame; its sets keep their storage. The camera is not held: its owner keeps it alive.
#pragma once

#include <cstdint>
#include <memory>

#include "math/Box3.h"
#include "math/Plane3.h"
#include "numerics/Frustum3.h"
#include "scene/VisibleSet.h"

namespace QOR {

class BoundingVolume;
class BucketManager;
class Camera;

class Culler {
public:
    enum TestMode : int32_t {
        TM_PLANES = 1,
        TM_EXACT = 2
    };
    // The planes the state word can track.
    static constexpr int MAX_PLANES = 32;
    static constexpr uint32_t ALL_PLANES = ~uint32_t(0);

    // The sets of (capacity, growth) and, with withBuckets, a bucket manager of its own.
    Culler(int capacity = 0, int growth = 0, Camera* camera = nullptr, bool withBuckets = false);
    Culler(const Culler&) = delete;
    Culler& operator=(const Culler&) = delete;
    virtual ~Culler();

    // Into MainSet (without buckets, or with AlsoFillMainSet), and a geometry into its bucket.
    virtual void Insert(Spatial* object, Effect* effect);
    virtual void InsertHelper(Spatial* object);
    virtual void InsertBound(Spatial* object);
    virtual void InsertBone(Spatial* object);

    // Empties the buckets and the four sets.
    void ClearVisibleSets();
    // The frustum DMin, DMax, UMin, UMax, RMin, RMax and the six planes from the camera;
    // every plane active. Nothing without a camera.
    void SetFrustum(const float frustum[6]);
    // The exact volume of the camera; false without a camera.
    bool BuildExactVolume();
    // Whether a bound may be seen (see Culler.cpp); clears the bits of the planes the bound
    // lies wholly inside.
    bool IsVisible(const BoundingVolume* bound);
    // IsVisible with every plane active (the helper tests); the state word is put back
    // afterwards when restore is set, else left as the test leaves it.
    bool IsVisibleFromAllPlanes(const BoundingVolume* bound, bool restore);
    // False when every vertex lies outside one plane (the near plane skipped when asked).
    bool IsVisiblePolygon(int count, const Vector3f* vertices, bool ignoreNearPlane) const;
    // The side of the plane the view volume lies on: +1, -1, or 0 across it (and 0
    // without a camera).
    int WhichSide(const Plane3f& plane) const;

    // The entry of every draw pass. The options hold for this call (IgnoreCullingModes,
    // CollectHelpers, CollectBounds, CollectBones) or until the next (AlsoFillMainSet,
    // UseVisibilityModes, UseHelperBounds). With perChild the scene's children are entered
    // one by one (the scene node itself neither tested nor bracketed). Nothing is collected
    // without a camera or a scene.
    void ComputeVisibleSet(Spatial* scene, bool ignoreCullingModes = false,
                           bool collectHelpers = false, bool alsoFillMainSet = false,
                           bool useVisibilityModes = false, bool useHelperBounds = false,
                           bool collectBounds = false, bool perChild = false,
                           bool collectBones = false);

    // PlaneQuantity within 0 .. MAX_PLANES.
    int ActivePlanes() const {
        return PlaneQuantity < 0 ? 0 : PlaneQuantity > MAX_PLANES ? MAX_PLANES : PlaneQuantity;
    }

    Camera* ViewCamera = nullptr;
    // DMin, DMax, UMin, UMax, RMin, RMax as given to SetFrustum.
    float Frustum[6] = {0, 0, 0, 0, 0, 0};
    int32_t PlaneQuantity = 6;
    Plane3f Planes[MAX_PLANES];
    uint32_t PlaneState = ALL_PLANES;
    VisibleSet MainSet;
    VisibleSet HelperSet;
    VisibleSet BoundSet;
    VisibleSet BoneSet;
    bool SortMainSet = false;
    bool SortBySquaredDistance = false;
    bool IgnoreCullingModes = false;
    bool CollectHelpers = false;
    bool UseVisibilityModes = false;
    bool UseHelperBounds = false;
    bool CollectBounds = false;
    bool CollectBones = false;
    int32_t TestModes = TM_PLANES;
    Frustum3 ExactFrustum{Vector3f(0.0f, 0.0f, 0.0f),
                          Vector3f(0.0f, 0.0f, -1.0f),
                          Vector3f(0.0f, 1.0f, 0.0f),
                          Vector3f(1.0f, 0.0f, 0.0f),
                          1.0f,
                          2.0f,
                          1.0f,
                          1.0f};
    Box3f ExactBox;
    std::unique_ptr<BucketManager> Buckets;
    bool AlsoFillMainSet = false;
};

}  // namespace QOR
