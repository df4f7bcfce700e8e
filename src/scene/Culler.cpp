/*
 * Turns a camera into view planes and an optional exact volume, tests bounds against them and runs
 * the pass that fills the visible sets. ComputeVisibleSet stores the options, rebuilds the volume,
 * empties the sets it is about to fill and hands the culler to the scene, whose objects call back
 * into IsVisible and the Insert methods. Planes, Frustum and PlaneState are shared state:
 * SetFrustum must run before the plane tests and WhichSide, and IsVisible clears bits of
 * PlaneState on the way down the tree.
 */
#include "scene/Culler.h"

#include <cmath>

#include "numerics/IntrBox3Box3.h"
#include "numerics/IntrBox3Frustum.h"
#include "numerics/IntrBox3Sphere3.h"
#include "numerics/IntrSphere3Frustum.h"
#include "scene/BoxBV.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Node.h"
#include "scene/SphereBV.h"

namespace QOR {

namespace {

// Indexes into Culler::Frustum and the array given to SetFrustum. Planes follow the same order:
// F_UMIN is 2, and Planes[2] is the bottom.
enum FrustumValue {
    F_DMIN = 0,
    F_DMAX = 1,
    F_UMIN = 2,
    F_UMAX = 3,
    F_RMIN = 4,
    F_RMAX = 5
};

}  // namespace

Culler::Culler(int capacity, int growth, Camera* camera, bool withBuckets)
    : ViewCamera(camera),
      MainSet(capacity, growth),
      HelperSet(capacity, growth),
      BoundSet(capacity, growth),
      BoneSet(capacity, growth) {
    if (withBuckets) Buckets = std::make_unique<BucketManager>(nullptr);
}

Culler::~Culler() { Buckets.reset(); }

// ---- Sets ----------------------------------------------------------------------------------

void Culler::Insert(Spatial* object, Effect* effect) {
    if (!Buckets || AlsoFillMainSet) MainSet.Insert(object, effect);
    if (!Buckets) return;
    // A bracket's node is no geometry: it has no bucket.
    if (auto* geometry = DynamicCast<Geometry>(object)) Buckets->Insert(geometry);
}

void Culler::InsertHelper(Spatial* object) { HelperSet.Insert(object, nullptr); }
void Culler::InsertBound(Spatial* object) { BoundSet.Insert(object, nullptr); }
void Culler::InsertBone(Spatial* object) { BoneSet.Insert(object, nullptr); }

void Culler::ClearVisibleSets() {
    if (Buckets) Buckets->Clear();
    MainSet.Clear();
    HelperSet.Clear();
    BoundSet.Clear();
    BoneSet.Clear();
}

// ---- The view volume -----------------------------------------------------------------------

void Culler::SetFrustum(const float frustum[6]) {
    if (!ViewCamera) return;
    for (int i = 0; i < 6; ++i) Frustum[i] = frustum[i];
    const float dMin = Frustum[F_DMIN], dMax = Frustum[F_DMAX];
    const float uMin = Frustum[F_UMIN], uMax = Frustum[F_UMAX];
    const float rMin = Frustum[F_RMIN], rMax = Frustum[F_RMAX];
    const Vector3f& e = ViewCamera->GetLocation();
    const Vector3f& v = ViewCamera->GetVVector();
    const Vector3f& u = ViewCamera->GetUVector();
    const Vector3f& r = ViewCamera->GetRVector();
    Plane3f* p = Planes;
    if (ViewCamera->Perspective) {
        // Normals point into the volume. For a point e + d * v the near plane gives d - dMin and
        // the far plane dMax - d, both non-negative between the two.
        const float vDotE = v.Dot(e);
        p[0] = Plane3f(v, vDotE + dMin);
        p[1] = Plane3f(-v, -(vDotE + dMax));
        // The side planes pass through the eye, so each constant is normal . e. The divisor
        // normalises as long as the camera axes are orthonormal. With dMin = 1 and uMin = -1 the
        // bottom normal is (v + u) / sqrt(2): e + v - u on the lower edge gives 0, and e + v about
        // 0.71, inside.
        const Vector3f bottom = (-uMin * v + dMin * u) / std::sqrt(dMin * dMin + uMin * uMin);
        const Vector3f top = (uMax * v - dMin * u) / std::sqrt(dMin * dMin + uMax * uMax);
        const Vector3f left = (-rMin * v + dMin * r) / std::sqrt(dMin * dMin + rMin * rMin);
        const Vector3f right = (rMax * v - dMin * r) / std::sqrt(dMin * dMin + rMax * rMax);
        p[2] = Plane3f(bottom, bottom.Dot(e));
        p[3] = Plane3f(top, top.Dot(e));
        p[4] = Plane3f(left, left.Dot(e));
        p[5] = Plane3f(right, right.Dot(e));
    } else {
        // Without perspective each plane is moved along its own axis instead. With uMin = -2 a
        // point 3 below the eye along u gives -3 + 2 = -1, outside the bottom plane.
        p[0] = Plane3f(v, v.Dot(e + dMin * v));
        p[1] = Plane3f(-v, -v.Dot(e + dMax * v));
        p[2] = Plane3f(u, u.Dot(e + uMin * u));
        p[3] = Plane3f(-u, -u.Dot(e + uMax * u));
        p[4] = Plane3f(r, r.Dot(e + rMin * r));
        p[5] = Plane3f(-r, -r.Dot(e + rMax * r));
    }
    // Bits cleared for the previous planes say nothing about the new ones, so a frustum narrowed
    // in the middle of a walk is tested in full again.
    PlaneState = ALL_PLANES;
}

bool Culler::BuildExactVolume() {
    if (!ViewCamera) return false;
    float rMin, rMax, uMin, uMax, dMin, dMax;
    // Reads the camera's own extents, not the Frustum array: a narrower frustum given to
    // SetFrustum changes the planes and leaves the exact volume as it was.
    ViewCamera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    const Vector3f& e = ViewCamera->GetLocation();
    const Vector3f& v = ViewCamera->GetVVector();
    const Vector3f& u = ViewCamera->GetUVector();
    const Vector3f& r = ViewCamera->GetRVector();
    if (ViewCamera->Perspective) {
        ExactFrustum = Frustum3(e, v, u, r, dMin, dMax, uMax, rMax);
    } else {
        ExactBox = Box3f(e, r, u, v, rMax, uMax, dMax);
    }
    return true;
}

// A bound of radius 0 or less is a point: visible when strictly inside every plane (the
// state word is neither read nor changed). Otherwise the plane tests, from the last plane
// down, skip the planes the state word marks done; a bound wholly outside one plane is not
// visible, one wholly inside a plane marks it done for the subtree. The exact test, when
// asked, decides last; with no test mode nothing is visible.
bool Culler::IsVisible(const BoundingVolume* bound) {
    if (!bound) return false;
    const float radius = bound->GetRadius(false);
    if (radius <= 0.0f) {
        const Vector3f center = bound->GetCenter();
        for (int i = 0; i < ActivePlanes(); ++i) {
            // Written as a negated comparison, so a NaN distance is rejected along with a centre
            // on the plane.
            if (!(Planes[i].Normal.Dot(center) - Planes[i].Constant > 0.0f)) return false;
        }
        return true;
    }
    if (TestModes & TM_PLANES) {
        for (int i = ActivePlanes() - 1; i >= 0; --i) {
            const uint32_t bit = uint32_t(1) << i;
            if (!(PlaneState & bit)) continue;
            const int side = bound->WhichSide(Planes[i]);
            if (side < 0) return false;
            // The bit stays cleared after the return, even if the loop then meets a plane that
            // rejects the bound. A bound across plane 0 and wholly inside planes 1 to 5 turns
            // 0xFFFFFFFF into 0xFFFFFFC1, leaving plane 0 alone to be tested below it.
            if (side > 0) PlaneState &= ~bit;
        }
        if (!(TestModes & TM_EXACT)) return true;
    }
    if (!(TestModes & TM_EXACT)) return false;
    const bool perspective = !ViewCamera || ViewCamera->Perspective;
    switch (bound->GetBVType()) {
        case BoundingVolume::BV_BOX: {
            const Box3f& box = static_cast<const BoxBV*>(bound)->GetBox();
            return perspective ? IntrBox3Frustum(box, ExactFrustum).Test()
                               : IntrBox3Box3(box, ExactBox).Test();
        }
        case BoundingVolume::BV_SPHERE: {
            const Sphere3f& sphere = static_cast<const SphereBV*>(bound)->GetSphere();
            return perspective ? IntrSphere3Frustum(sphere, ExactFrustum).Test()
                               : IntrBox3Sphere3(ExactBox, sphere).Test();
        }
        // Other bound types have no exact test here and count as not visible, even after passing
        // the planes.
        default:
            return false;
    }
}

bool Culler::IsVisibleFromAllPlanes(const BoundingVolume* bound, bool restore) {
    const uint32_t saved = PlaneState;
    PlaneState = ALL_PLANES;
    const bool visible = IsVisible(bound);
    if (restore) PlaneState = saved;
    return visible;
}

// A conservative test: a polygon near a corner of the volume can lie outside without any single
// plane rejecting it, and then counts as visible. A vertex exactly on a plane is not outside it.
// PlaneState is not used. With a count of 0 the first plane tested rejects.
bool Culler::IsVisiblePolygon(int count, const Vector3f* vertices, bool ignoreNearPlane) const {
    for (int i = ActivePlanes() - 1; i >= 0; --i) {
        if (i == 0 && ignoreNearPlane) continue;
        const Plane3f& plane = Planes[i];
        bool allOutside = true;
        for (int k = 0; k < count && allOutside; ++k) {
            allOutside = plane.Normal.Dot(vertices[k]) - plane.Constant < 0.0f;
        }
        if (allOutside) return false;
    }
    return true;
}

// Counts the corners of the volume on each side of the plane. The far corners are the near offsets
// scaled by dMax / dMin: with 1 and 10, v + 0.5 u becomes 10 v + 5 u. Corners on the plane count
// for neither side, so a volume touching it from the front still gives +1.
int Culler::WhichSide(const Plane3f& plane) const {
    if (!ViewCamera) return 0;
    const Vector3f& e = ViewCamera->GetLocation();
    const Vector3f& v = ViewCamera->GetVVector();
    const Vector3f& u = ViewCamera->GetUVector();
    const Vector3f& r = ViewCamera->GetRVector();
    const float dMin = Frustum[F_DMIN];
    const float ratio = Frustum[F_DMAX] / dMin;
    int positive = 0, negative = 0;
    for (float uValue : {Frustum[F_UMIN], Frustum[F_UMAX]}) {
        for (float rValue : {Frustum[F_RMIN], Frustum[F_RMAX]}) {
            const Vector3f offset = dMin * v + uValue * u + rValue * r;
            for (const Vector3f corner : {e + offset, e + ratio * offset}) {
                const float distance = plane.Normal.Dot(corner) - plane.Constant;
                if (distance > 0.0f) ++positive;
                if (distance < 0.0f) ++negative;
            }
        }
    }
    if (positive == 0) return -1;
    return negative == 0 ? 1 : 0;
}

// ---- Collection ----------------------------------------------------------------------------

void Culler::ComputeVisibleSet(Spatial* scene, bool ignoreCullingModes, bool collectHelpers,
                               bool alsoFillMainSet, bool useVisibilityModes, bool useHelperBounds,
                               bool collectBounds, bool perChild, bool collectBones) {
    IgnoreCullingModes = ignoreCullingModes;
    CollectHelpers = collectHelpers;
    AlsoFillMainSet = alsoFillMainSet;
    UseVisibilityModes = useVisibilityModes;
    UseHelperBounds = useHelperBounds;
    CollectBounds = collectBounds;
    CollectBones = collectBones;
    if (ViewCamera && scene) {
        if (Buckets) {
            Buckets->ViewCamera = ViewCamera;
            Buckets->Update(BucketManager::BUCKET_ALL);
            Buckets->Clear();
        }
        if (TestModes & TM_PLANES) {
            float frustum[6];
            ViewCamera->GetFrustumExtents(frustum[F_RMIN], frustum[F_RMAX], frustum[F_UMIN],
                                          frustum[F_UMAX], frustum[F_DMIN], frustum[F_DMAX]);
            SetFrustum(frustum);
        }
        if (TestModes & TM_EXACT) BuildExactVolume();
        // A set that was not asked for keeps what an earlier pass left in it, and without a camera
        // or a scene none is emptied.
        if (!Buckets || AlsoFillMainSet) MainSet.Clear();
        if (CollectHelpers) HelperSet.Clear();
        if (CollectBounds) BoundSet.Clear();
        if (CollectBones) BoneSet.Clear();
        if (Buckets) Buckets->SetSkyBackground(scene->GetSkyBackground(), true);
        // A scene that is no Node gives null here and is entered as a whole, even with perChild.
        auto* node = perChild ? DynamicCast<Node>(scene) : nullptr;
        if (node) {
            for (int i = 0; i < node->GetQuantity(); ++i) {
                if (Spatial* child = node->GetChild(i)) child->TestAndCollectVisible(*this, false);
            }
        } else {
            scene->TestAndCollectVisible(*this, false);
        }
    }
    // The sort reads the camera: without one the set stays unsorted.
    if (SortMainSet && ViewCamera) {
        MainSet.Sort(ViewCamera, SortBySquaredDistance);
    } else {
        MainSet.Sorted = false;
    }
    IgnoreCullingModes = false;
    CollectHelpers = false;
    CollectBounds = false;
    CollectBones = false;
}

}  // namespace QOR
