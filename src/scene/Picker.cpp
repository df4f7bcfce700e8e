/*
 * Collects the hits of one ray against a scene subtree as entries in Records. Execute stores the
 * ray and the decoded options in members, and ExecuteRecursive then walks down from the scene,
 * using world bounds to prune. An object that is tested itself ends its branch: PickBound records
 * crossings of a volume in bounds mode, and PickTriangles records triangle hits otherwise.
 * PickOutsideBound picks up helper symbols and Bound objects under a node whose own bound was
 * missed. Hits are appended in walk order, unsorted, so GetClosestNonnegative is called after
 * Execute to choose one.
 */
#include "scene/Picker.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "math/Matrix4.h"
#include "math/Ray3.h"
#include "math/Triangle3.h"
#include "numerics/IntrLinearBox3.h"
#include "numerics/IntrRay3Triangle3.h"
#include "scene/Bone.h"
#include "scene/Bound.h"
#include "scene/BoxBV.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/SceneTraversal.h"
#include "scene/SphereBV.h"
#include "scene/SwitchNode.h"
#include "scene/TriMesh.h"

namespace QOR {

namespace {

// 2^-23.
constexpr float EPSILON = 1.1920929e-7f;

// Switches a flat-box tolerance of the box tests on for its lifetime.
class ToleranceSwitch {
public:
    // A null flag makes the whole object a no-op, so Execute can create one unconditionally.
    explicit ToleranceSwitch(bool* flag) : m_flag(flag) {
        if (m_flag) *m_flag = true;
    }
    // A copy's destructor would clear the flag while the first switch still needs it, so copying
    // is ruled out.
    ToleranceSwitch(const ToleranceSwitch&) = delete;
    ToleranceSwitch& operator=(const ToleranceSwitch&) = delete;
    ~ToleranceSwitch() {
        if (m_flag) *m_flag = false;
    }

private:
    bool* m_flag;
};

}  // namespace

Picker::Picker() = default;

Picker::~Picker() = default;

// One shared object, built on the first call. Its T of 0 and triangle 0 would also fit a real hit,
// so callers tell a miss by the empty Intersected.
const PickRecord& Picker::EmptyRecord() {
    static const PickRecord empty;
    return empty;
}

void Picker::SetCamera(Camera* camera) { m_camera = camera; }

// The reference points into Records, so it lasts only until the next Execute clears them. Bounds
// mode records negative parameters too, and these are passed over here: with T values -2, 6 and 4
// the record of 4 is returned.
const PickRecord& Picker::GetClosestNonnegative() const {
    const PickRecord* best = nullptr;
    for (const PickRecord& record : Records) {
        if (record.T >= 0.0f && (!best || record.T < best->T)) best = &record;
    }
    return best ? *best : EmptyRecord();
}

// ---- The walk ------------------------------------------------------------------------------

void Picker::Execute(Spatial* scene, const Vector3f& origin, const Vector3f& direction, float tmin,
                     float tmax, uint32_t options, Spatial* excludedGeometry, int excludedTriangle,
                     bool eachChild) {
    m_origin = origin;
    m_direction = direction;
    m_tmin = tmin;
    m_tmax = tmax;
    Records.clear();
    // The mode bits have an order of precedence: bounds beats first hit, and collecting all hits
    // is what remains when neither is set. Back culling beats front culling in the same way, so
    // options 0x30 give cullBack alone. The camera, light, bone and node-bound flags are forced
    // off outside bounds mode, while boundObjects counts in both modes.
    Options& o = m_options;
    o.bounds = options & PICK_BOUNDS;
    o.firstHit = !o.bounds && (options & PICK_FIRST_HIT);
    o.allHits = !o.bounds && !o.firstHit;
    o.skipInside = options & PICK_SKIP_INSIDE;
    o.cullBack = options & PICK_CULL_BACK;
    o.cullFront = !o.cullBack && (options & PICK_CULL_FRONT);
    o.meshes = !o.bounds || (options & PICK_GEOMETRY_BOUNDS);
    o.cameraHelpers = o.bounds && (options & PICK_CAMERA_HELPERS);
    o.lightHelpers = o.bounds && (options & PICK_LIGHT_HELPERS);
    o.nodeBounds = o.bounds && (options & PICK_NODE_BOUNDS);
    o.skipCulled = options & PICK_SKIP_CULLED;
    o.skipHidden = options & PICK_SKIP_HIDDEN;
    o.boundObjects = options & PICK_BOUND_OBJECTS;
    o.boneHelpers = o.bounds && (options & PICK_BONE_HELPERS);
    m_excludedGeometry = excludedGeometry;
    m_excludedTriangle = excludedTriangle;

    // Only an orthographic camera turns a tolerance on. An unlimited tmax selects the flag for
    // rays, any other tmax the one for segments.
    bool* tolerance = nullptr;
    if (m_camera && !m_camera->Perspective) {
        tolerance = tmax == FLT_MAX ? &IntrLinearBox3::RayBoxTolerance
                                    : &IntrLinearBox3::SegmentBoxTolerance;
    }
    // Has to live to the end of Execute, because the box tests run throughout the walk below.
    const ToleranceSwitch toleranceOn(tolerance);
    // With eachChild the node's own bound, culling and visibility are not consulted, only those of
    // its children. A scene that is no node falls back to being picked itself.
    auto* node = eachChild ? DynamicCast<Node>(scene) : nullptr;
    if (node) {
        for (int i = 0; i < node->GetQuantity(); ++i) {
            if (Spatial* child = node->GetChild(i)) ExecuteRecursive(child);
        }
    } else {
        ExecuteRecursive(scene);
    }
}

bool Picker::IsSkipped(const Spatial& object) const {
    return (m_options.skipCulled && object.Culling == Spatial::CULL_ALWAYS) ||
           (m_options.skipHidden && object.Visibility == Spatial::VM_HIDDEN);
}

// An object without a bound counts as missed, so its branch is pruned wherever this test decides.
bool Picker::HitsBound(const BoundingVolume* bound) const {
    return bound && bound->TestIntersection(m_origin, m_direction, m_tmin, m_tmax);
}

// Null also when the object's kind is a helper kind but its option is off; ExecuteRecursive then
// treats it like an ordinary object.
BoundingVolume* Picker::HelperVolume(Spatial& object) const {
    if (!m_options.bounds) return nullptr;
    if (auto* camera = DynamicCast<CameraNode>(&object)) {
        return m_options.cameraHelpers ? camera->GetHelperBound(true) : nullptr;
    }
    if (auto* light = DynamicCast<LightNode>(&object)) {
        return m_options.lightHelpers ? light->GetHelperBound() : nullptr;
    }
    if (auto* bone = DynamicCast<Bone>(&object)) {
        return m_options.boneHelpers ? bone->GetHelper(false) : nullptr;
    }
    return nullptr;
}

void Picker::ExecuteRecursive(Spatial* object) {
    if (!object || IsSkipped(*object)) return;
    auto* triangles = DynamicCast<Triangles>(object);
    // Bound objects are triangle meshes as well, so they are told apart here: they answer to
    // boundObjects and not to the general mesh option.
    const bool isBound = triangles && triangles->IsDerived(Bound::TYPE);
    BoundingVolume* helper = HelperVolume(*object);
    const bool helperHit = helper && HitsBound(helper);
    // True when the object is a leaf of this pick: a mesh, a selected Bound object, or a helper
    // symbol the ray hits. Such an object is finished in the block below and its children are not
    // visited.
    const bool testedItself = (triangles && !isBound && m_options.meshes) ||
                              (isBound && m_options.boundObjects) || helperHit;
    if (testedItself) {
        if (Filter && !Filter(helperHit ? nullptr : object)) return;
        // A helper that was hit has already passed its own bound test, so the object's world bound
        // is not asked again.
        if (!helperHit && !HitsBound(object->WorldBound)) return;
        if (m_options.bounds) {
            PickBound(object, helperHit ? helper : nullptr);
        } else if (triangles) {
            PickTriangles(*triangles);
        }
        return;
    }
    // Helper symbols and Bound objects can lie outside the world bound of the node above them, so
    // with one of these options a missed bound may not end the search.
    const bool searchesOutside = m_options.cameraHelpers || m_options.lightHelpers ||
                                 m_options.boundObjects || m_options.boneHelpers;
    if (auto* switchNode = DynamicCast<SwitchNode>(object)) {
        // Read before SelectChild, which may change it; the recursion below must use this value
        // for the pick to follow the level that was current when it began.
        const int active = switchNode->GetActiveChild();
        if (active == SwitchNode::SN_INVALID_CHILD) return;
        // The level chosen now serves the next pick; this one follows the child read above.
        if (m_camera) switchNode->SelectChild(m_camera);
        if (!searchesOutside && !HitsBound(object->WorldBound)) return;
        if (m_options.nodeBounds) PickBound(object, nullptr);
        ExecuteRecursive(switchNode->GetChild(active));
        return;
    }
    auto* node = DynamicCast<Node>(object);
    if (!node) return;
    // A helper that is still set here was missed by the ray. Its node is descended without a bound
    // test, so that the miss does not hide the children.
    if (helper || HitsBound(object->WorldBound)) {
        if (m_options.nodeBounds) PickBound(object, nullptr);
        for (int i = 0; i < node->GetQuantity(); ++i) ExecuteRecursive(node->GetChild(i));
        return;
    }
    if (searchesOutside) PickOutsideBound(*node);
}

// Gathers the candidates from the whole subtree at once instead of walking it level by level, so
// the bounds of nodes in between play no part.
void Picker::PickOutsideBound(Spatial& node) {
    const SceneTraversal traversal(&node, SceneTraversal::TO_CAMERANODES |
                                              SceneTraversal::TO_LIGHTNODES |
                                              SceneTraversal::TO_BOUNDS | SceneTraversal::TO_BONES);
    // HitsBound rejects a null volume, so PickBound gets a real one from here and does not fall
    // back to the world bound.
    auto pickHelper = [this](Spatial* object, BoundingVolume* volume) {
        if (!IsSkipped(*object) && HitsBound(volume)) PickBound(object, volume);
    };
    if (m_options.lightHelpers) {
        for (LightNode* light : traversal.GetLightNodes())
            pickHelper(light, light->GetHelperBound());
    }
    if (m_options.cameraHelpers) {
        for (CameraNode* camera : traversal.GetCameraNodes()) {
            pickHelper(camera, camera->GetHelperBound(true));
        }
    }
    if (m_options.boneHelpers) {
        for (Bone* bone : traversal.GetBones()) pickHelper(bone, bone->GetHelper(false));
    }
    if (m_options.boundObjects) {
        // Goes through the normal entry, so that the skip options, the filter and the choice
        // between bounds and triangles apply to Bound objects as elsewhere.
        for (Bound* bound : traversal.GetBounds()) ExecuteRecursive(bound);
    }
}

// ---- Bounding volumes ----------------------------------------------------------------------

void Picker::PickBound(Spatial* object, const BoundingVolume* volume) {
    if (!volume) volume = object->WorldBound;
    float parameters[6];
    int count = 0;
    if (volume->GetBVType() == BoundingVolume::BV_SPHERE) {
        const Sphere3f& sphere = static_cast<const SphereBV*>(volume)->GetSphere();
        const Vector3f d = m_origin - sphere.Center;
        if (m_options.skipInside && sphere.Radius > d.Length()) return;
        // Solves t * t + b * t + c = 0, which leaves out the squared length of the direction and
        // so needs a unit direction. With radius 1 at the origin and a ray from (0, 0, -5) along
        // +z, b is -10, c is 24 and the discriminant 4, giving 6 and then 4: the far crossing is
        // stored first.
        const float b = 2.0f * d.Dot(m_direction);
        const float c = d.SquaredLength() - sphere.Radius * sphere.Radius;
        const float discriminant = b * b - 4.0f * c;
        if (discriminant < EPSILON) {
            parameters[count++] = -b / 2.0f;
        } else {
            const float root = std::sqrt(discriminant);
            parameters[count++] = (root - b) / 2.0f;
            parameters[count++] = (-b - root) / 2.0f;
        }
    } else if (volume->GetBVType() == BoundingVolume::BV_BOX) {
        const Box3f& box = static_cast<const BoxBV*>(volume)->GetBox();
        // The faces with inward normals: +extent side of each axis, then -extent side.
        Vector3f normal[6], point[6];
        for (int k = 0; k < 3; ++k) {
            normal[k] = -box.Axis[k];
            point[k] = box.Center + box.Extent[k] * box.Axis[k];
            normal[k + 3] = box.Axis[k];
            point[k + 3] = box.Center - box.Extent[k] * box.Axis[k];
        }
        for (int j = 0; j < 6; ++j) {
            const float along = normal[j].Dot(m_direction);
            // A ray parallel to the face has no single crossing with its plane, and the division
            // below would blow up.
            if (std::fabs(along) < EPSILON) continue;
            // For a box of extents 1 at the origin and a ray from (0, 0, -5) along +z, the face at
            // z = 1 gives -6 / -1 = 6 and the face at z = -1 gives 4 / 1 = 4.
            const float t = normal[j].Dot(point[j] - m_origin) / along;
            const Vector3f hit = m_origin + t * m_direction;
            bool inside = true;
            for (int f = 0; f < 6 && inside; ++f) {
                // The point lies on plane j, and the opposite face is parallel to it, so only the
                // four side faces can exclude it. Face 4 skips itself and face 1.
                if (f == j || f == (j + 3) % 6) continue;
                inside = normal[f].Dot(hit - point[f]) >= 0.0f;
            }
            if (!inside) continue;
            // Crossings of opposite sign mean that the origin lies between them, inside the box.
            // Returning here drops the crossings already found, as records are only added after
            // the loop.
            if (m_options.skipInside && count > 0 && (parameters[count - 1] < 0.0f) != (t < 0.0f)) {
                return;
            }
            parameters[count++] = t;
        }
    } else {
        return;
    }
    for (int i = 0; i < count; ++i) {
        Records.push_back(PickRecord{object, parameters[i], -1, -1.0f, -1.0f, -1.0f});
    }
}

// ---- Triangles -----------------------------------------------------------------------------

void Picker::PickTriangles(Triangles& mesh) {
    VertexBuffer* vertices = mesh.GetVertices();
    if (!vertices || !vertices->GetAttributes().HasPosition()) return;
    const Transformation& world = mesh.World;
    // A negative determinant reverses the winding of the triangles, so the facing test below has
    // to be turned round. It is worked out only when culling needs it.
    bool mirrored = false;
    if (m_options.cullBack || m_options.cullFront) {
        Matrix4f homogeneous;
        world.GetHomogeneous(homogeneous);
        mirrored = homogeneous.Determinant() < 0.0f;
    }
    // The mapped direction keeps whatever length the inverse gives it. Hit parameters are compared
    // with the world limits and stored unconverted, so normalizing this ray would break them on
    // scaled meshes.
    const Ray3f ray(world.ApplyInverse(m_origin), world.InvertVector(m_direction));
    // A value of -1 matches no triangle index, which turns the exclusion off for every other mesh.
    const int excluded =
        m_excludedTriangle >= 0 && &mesh == m_excludedGeometry ? m_excludedTriangle : -1;
    const float* positions = vertices->GetData() + vertices->GetAttributes().GetPOffset();
    // Counted in floats, since it advances a float pointer.
    const size_t stride = size_t(vertices->GetVertexSize());
    auto position = [positions, stride](int v) {
        const float* p = positions + size_t(v) * stride;
        return Vector3f(p[0], p[1], p[2]);
    };
    // The triangles of a plain list are read straight from the index buffer.
    const IndexBuffer* indices = mesh.GetIndices();
    const int32_t* list =
        mesh.GetGeometryType() == Geometry::GT_TRIMESH && indices ? indices->GetIndices() : nullptr;
    const uint32_t vertexQuantity = uint32_t(vertices->GetVertexQuantity());
    const int quantity = mesh.GetTriangleQuantity();
    // Every vertex across the ray, once: its offsets from the ray's line along two directions
    // perpendicular to it, and the size of its whole offset. A triangle whose three vertices
    // lie on one side of the line by more than rounding could reach (a ten-thousandth of
    // the offsets' size) cannot be hit, and skips the exact test.
    Vector3f direction = ray.Direction, across0, across1;
    direction.Normalize();
    Vector3f::MakeOrthonormalBasis(across0, across1, direction);
    // Three floats per vertex. The vector is a member so that its storage can be reused from mesh
    // to mesh.
    m_across.resize(3 * size_t(vertexQuantity));
    for (uint32_t v = 0; v < vertexQuantity; ++v) {
        const Vector3f offset = position(int(v)) - ray.Origin;
        float* across = &m_across[3 * size_t(v)];
        across[0] = offset.Dot(across0);
        across[1] = offset.Dot(across1);
        across[2] = std::fabs(offset.x) + std::fabs(offset.y) + std::fabs(offset.z);
    }
    // All three vertices must be beyond the margin on the same side along the same direction. If
    // the largest offset size is 100, the margin is 0.01, so offsets of 0.5, 0.7 and 0.9 rule the
    // triangle out, while 0.5, 0.7 and 0.005 send it to the exact test.
    auto missed = [this](int t0, int t1, int t2) {
        const float* a = &m_across[3 * size_t(t0)];
        const float* b = &m_across[3 * size_t(t1)];
        const float* c = &m_across[3 * size_t(t2)];
        const float margin = 1e-4f * std::max({a[2], b[2], c[2]});
        for (int k = 0; k < 2; ++k) {
            if ((a[k] > margin && b[k] > margin && c[k] > margin) ||
                (a[k] < -margin && b[k] < -margin && c[k] < -margin)) {
                return true;
            }
        }
        return false;
    };
    Triangle3f triangle;
    for (int i = 0; i < quantity; ++i) {
        if (i == excluded) continue;
        int t0, t1, t2;
        if (list) {
            t0 = list[3 * size_t(i)];
            t1 = list[3 * size_t(i) + 1];
            t2 = list[3 * size_t(i) + 2];
            // The unsigned casts let one comparison catch both ends: -1 becomes 4294967295, which
            // is past any vertex count. This has to come before missed and position, which index
            // memory with these values.
            if (uint32_t(t0) >= vertexQuantity || uint32_t(t1) >= vertexQuantity ||
                uint32_t(t2) >= vertexQuantity) {
                continue;
            }
        } else if (!mesh.GetVertexTriangle(i, t0, t1, t2)) {
            continue;
        }
        if (missed(t0, t1, t2)) continue;
        triangle.V[0] = position(t0);
        triangle.V[1] = position(t1);
        triangle.V[2] = position(t2);
        if (m_options.cullBack || m_options.cullFront) {
            const Vector3f normal =
                (triangle.V[1] - triangle.V[0]).Cross(triangle.V[2] - triangle.V[0]);
            // The triangle (0,0,0), (1,0,0), (0,1,0) has normal +z. A ray along -z gives a dot
            // product of -1, so it faces the ray and survives back culling; in a mirrored mesh the
            // same triangle counts as turned away.
            const bool away = (normal.Dot(ray.Direction) > 0.0f) != mirrored;
            if (m_options.cullBack ? away : !away) continue;
        }
        IntrRay3Triangle3 intersection(ray, triangle);
        if (!intersection.Find()) continue;
        const float t = intersection.GetLineParameter();
        // Written as a negated range test so that a parameter that is not a number is rejected as
        // well.
        if (!(m_tmin <= t && t <= m_tmax)) continue;
        Records.push_back(PickRecord{&mesh, t, i, intersection.GetTriangleBary0(),
                                     intersection.GetTriangleBary1(),
                                     intersection.GetTriangleBary2()});
        // Ends this mesh only, at its first hit in triangle order, which need not be its nearest.
        // The walk continues, so Records can hold one hit for each mesh.
        if (m_options.firstHit) return;
    }
}

}  // namespace QOR
