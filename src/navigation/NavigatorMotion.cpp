// Camera motion of the navigator: one step of a tool and the per-tick key walk with falling,
// jumping and crouching.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "math/Math.h"
#include "navigation/Navigator.h"
#include "navigation/VectorChecks.h"

namespace QOR {

namespace {

// The axis indexes the components directly, so it must be 0, 1 or 2; both callers test the range
// first.
Vector3f WorldAxis(int axis) {
    Vector3f v(0.0f, 0.0f, 0.0f);
    v[axis] = 1.0f;
    return v;
}

// Column `axis` of the camera frame with one world component removed (TM_PROJ_YZ, _XZ, _XY),
// or projected onto the plane of normal n (TM_PROJ); not normalised.
Vector3f ProjectedAxis(const Vector3f& column, int transform, const Vector3f& n) {
    Vector3f v = column;
    switch (transform) {
        case Navigator::TM_PROJ_YZ:
            v.x = 0.0f;
            break;
        case Navigator::TM_PROJ_XZ:
            v.y = 0.0f;
            break;
        case Navigator::TM_PROJ_XY:
            v.z = 0.0f;
            break;
        default:
            // Takes away the part of the column along n, which holds only for a unit n. With n =
            // (0, 1, 0) and column (0.6, 0.8, 0) the dot product is 0.8 and (0.6, 0, 0) remains.
            v = column - n * n.Dot(column);
            break;
    }
    return v;
}

// A range test, so the projected transforms must stay contiguous in the enumeration, with
// TM_PROJ_YZ first and TM_PROJ last.
bool IsProjected(int transform) {
    return transform >= Navigator::TM_PROJ_YZ && transform <= Navigator::TM_PROJ;
}

}  // namespace

// Turns an integer step into an angle or a length: 50 steps at speed 2 give 50 * 0.01 * 2 = 1,
// multiplied by KeySpeed for a key step. A result that is not finite becomes 0, so callers need to
// test for 0 alone to skip an action.
float Navigator::StepAmount(const NavigatorTool& tool, int action, int32_t step, bool keyStep,
                            float scale) const {
    if (step == 0) return 0.0f;
    const int32_t axis = tool.Axis[action];
    // Without a transform an X, Y or Z axis names no direction; the pivot axis takes its direction
    // from the camera and the pivot.
    if (axis >= AM_X && axis <= AM_Z && tool.Transform[action] == TM_NONE) return 0.0f;
    float amount =
        float(step) * 0.01f * tool.Speed[action] * (keyStep ? tool.KeySpeed[action] : 1.0f);
    if (scale != 1.0f) amount *= scale;
    return std::isfinite(amount) ? amount : 0.0f;
}

// The scene reaches translations only; rotation, zoom and pivot moves are done without collision.
// An invalid tool or a missing camera makes the call do nothing.
void Navigator::UseTool(int tool, int32_t stepA, int32_t stepB, bool keyStep, Spatial* scene,
                        float scale) {
    if (!IsValidTool(tool) || !m_camera) return;
    const int32_t steps[2] = {stepA, stepB};
    switch (m_tools[size_t(tool)].Type) {
        case TT_ROTATE:
            ApplyRotation(tool, steps, keyStep, scale);
            break;
        case TT_TRANSLATE:
            ApplyTranslation(tool, steps, keyStep, scene, scale);
            break;
        case TT_ZOOM:
            ApplyZoom(tool, steps, keyStep, scale);
            break;
        // Action A feeds the rotation and action B the translation, with the other step zeroed in
        // each. The rotation goes first, so a translation along camera axes already follows the
        // turned camera.
        case TT_ROTATE_TRANSLATE: {
            const int32_t rotation[2] = {stepA, 0};
            const int32_t translation[2] = {0, stepB};
            ApplyRotation(tool, rotation, keyStep, scale);
            ApplyTranslation(tool, translation, keyStep, scene, scale);
            break;
        }
        case TT_MOVE_PIVOT:
            ApplyPivotMove(tool, steps, keyStep, scale);
            break;
        default:
            break;
    }
}

// Gathers both actions into one rotation measured from the frame at entry, and writes camera and
// pivot only at the end, so a rejected result leaves both as they were.
void Navigator::ApplyRotation(int tool, const int32_t steps[2], bool keyStep, float scale) {
    if (!IsValidTool(tool) || !m_camera) return;
    const NavigatorTool& t = m_tools[size_t(tool)];
    Camera& camera = *m_camera;
    const Vector3f location = camera.GetLocation();
    const Matrix3f frame(camera.GetRVector(), camera.GetUVector(), camera.GetDVector(), true);
    const Matrix3f identity = Matrix3f().MakeIdentity();
    Matrix3f pivotRotation = identity;
    Matrix3f world[3] = {identity, identity, identity};
    Matrix3f local[3] = {identity, identity, identity};
    // Marks the axes already taken by a world or projected turn, which share one slot per axis:
    // the first of them is kept. Local turns have slots of their own and do not look here.
    bool worldSet[3] = {false, false, false};
    bool rotated = false;
    for (int a = 0; a < ACTION_QUANTITY; ++a) {
        const float angle = StepAmount(t, a, steps[a], keyStep, scale);
        if (angle == 0.0f) continue;
        const int32_t axis = t.Axis[a];
        const int32_t transform = t.Transform[a];
        // Turns about the line from the camera to the pivot. When the two coincide that line has
        // no direction, and the action is dropped.
        if (axis == AM_PIVOT) {
            const Vector3f d = m_pivot - location;
            const float length = d.Length();
            if (length > FLT_EPSILON) {
                pivotRotation = Matrix3f(d * (1.0f / length), angle);
                rotated = true;
            }
            continue;
        }
        if (axis < AM_X || axis > AM_Z) continue;
        if (transform == TM_LOCAL) {
            local[axis] = Matrix3f(frame.GetColumn(axis), angle);
            rotated = true;
        } else if (transform == TM_WORLD) {
            if (worldSet[axis]) continue;
            world[axis] = Matrix3f(WorldAxis(axis), angle);
            worldSet[axis] = rotated = true;
        } else if (IsProjected(transform)) {
            if (worldSet[axis]) continue;
            Vector3f v = ProjectedAxis(frame.GetColumn(axis), transform, Up());
            // A column lying along the removed direction projects to almost nothing and cannot
            // serve as an axis.
            if (v.Normalize() > FLT_EPSILON) {
                world[axis] = Matrix3f(v, angle);
                worldSet[axis] = rotated = true;
            }
        }
    }
    if (!rotated) return;
    // The matrices multiply columns from the left, so the rightmost factor acts first: local
    // turns, then world or projected ones, then the turn about the pivot line.
    const Matrix3f rotation =
        pivotRotation * world[0] * world[1] * world[2] * local[0] * local[1] * local[2];
    Matrix3f axes = rotation * frame;
    Vector3f newLocation = location;
    Vector3f newPivot = m_pivot;
    if (t.Pivot) {
        const Vector3f d = m_pivot - location;
        const Vector3f turned = rotation * d;
        // The location is kept here and the pivot is set anew along the view vector. A rotation
        // keeps lengths, so turned.Length() is the old distance to the pivot.
        if (t.NavigationMode == NM_FPS || t.NavigationMode == NM_BLACKBOARD) {
            newPivot = location + camera.GetVVector() * turned.Length();
        } else {
            // Orbits the pivot at a constant distance. With the pivot at the origin and the camera
            // at (0, 0, 5), d is (0, 0, -5); if the rotation takes it to (-5, 0, 0), the camera
            // goes to (5, 0, 0).
            newLocation = m_pivot - turned;
        }
    }
    // The frame is read back from the camera at the next step, so rounding errors of the product
    // would otherwise build up into skewed axes.
    axes.Orthonormalize();
    const Vector3f r = axes.GetColumn(0), u = axes.GetColumn(1), d = axes.GetColumn(2);
    // A frame that went non-finite (a camera that was so already) is not taken.
    if (!IsFiniteVector(r) || !IsFiniteVector(u) || !IsFiniteVector(d) ||
        !IsFiniteVector(newLocation) || !IsFiniteVector(newPivot)) {
        return;
    }
    // SetAxes takes D, U, R, the reverse of the column order in frame.
    camera.SetAxes(d, u, r);
    if (!SameVector(newLocation, location)) camera.SetLocation(newLocation);
    m_pivot = newPivot;
}

// Adds up the displacement of both actions from the same starting location and then makes a single
// move, so the order of the actions does not bend the path.
void Navigator::ApplyTranslation(int tool, const int32_t steps[2], bool keyStep, Spatial* scene,
                                 float scale) {
    if (!IsValidTool(tool) || !m_camera) return;
    const NavigatorTool& t = m_tools[size_t(tool)];
    Camera& camera = *m_camera;
    const Vector3f location = camera.GetLocation();
    Vector3f delta(0.0f, 0.0f, 0.0f);
    bool pivotAxis = false;
    for (int a = 0; a < ACTION_QUANTITY; ++a) {
        float amount = StepAmount(t, a, steps[a], keyStep, scale);
        if (amount == 0.0f) continue;
        const int32_t axis = t.Axis[a];
        const int32_t transform = t.Transform[a];
        if (axis >= AM_X && axis <= AM_Z) {
            // Moves along an axis grow with m_globalScale; moves along the pivot axis grow with
            // the distance to the pivot instead.
            amount *= m_globalScale;
            const Vector3f columns[3] = {camera.GetRVector(), camera.GetUVector(),
                                         camera.GetDVector()};
            Vector3f direction;
            if (transform == TM_LOCAL) {
                // Local Z runs along the V vector, whereas the projected case starts from the D
                // column.
                direction = axis == AM_Z ? camera.GetVVector() : columns[axis];
            } else if (transform == TM_WORLD) {
                direction = WorldAxis(axis);
            } else if (IsProjected(transform)) {
                direction = ProjectedAxis(columns[axis], transform, Up());
                // Without this a tilted camera would move more slowly: (0, -0.8, -0.6) with y
                // removed has a length of only 0.6.
                direction.Normalize();
            } else {
                continue;
            }
            delta += direction * amount;
        } else if (axis == AM_PIVOT) {
            Vector3f d = m_pivot - location;
            float distance = d.Length();
            // On top of the pivot there is no way closer, so a positive amount is ignored. A
            // negative one backs off along the view vector: an amount of -1 becomes -1e-7, which
            // divided by 1e-6 gives a step of 0.1 backwards.
            if (distance < 1e-6f) {
                if (amount > 0.0f) continue;
                d = camera.GetVVector();
                distance = 1e-6f;
            }
            // One unit of amount covers a tenth of the distance, so the approach slows near the
            // pivot. At distance 10 an amount of 2 moves 2 units; an amount of 12 would move 12
            // and is cut to 5.1.
            amount = amount * distance * 0.1f;
            // Never past the pivot.
            if (std::fabs(amount) > distance) {
                amount = (amount < 0.0f ? -1.0f : 1.0f) * distance * 0.51f;
            }
            delta += d * (amount / distance);
            pivotAxis = true;
        }
    }
    Vector3f target = location + delta;
    if (!IsFiniteVector(target)) return;
    if (scene) target = MoveWithCollision(location, target, scene, 3, -1.0f);
    if (!IsFiniteVector(target)) return;
    camera.SetLocation(target);
    // Uses the displacement really made, after collision, so the offset between camera and pivot
    // is kept even when the move was cut short.
    if (t.Pivot && !SameVector(target, location)) m_pivot += target - location;
    if (pivotAxis) UpdateCameraFrustum();
}

// Reads the first step alone and changes the frustum, not the location. Perspective cameras change
// their angle, others their extents.
void Navigator::ApplyZoom(int tool, const int32_t steps[2], bool keyStep, float scale) {
    if (!IsValidTool(tool) || !m_camera) return;
    const NavigatorTool& t = m_tools[size_t(tool)];
    Camera& camera = *m_camera;
    const float v = float(steps[0]);
    const float k = keyStep ? t.KeySpeed[0] : 1.0f;
    if (camera.Perspective) {
        float upFov, aspect, nearDistance, farDistance;
        if (!camera.GetFrustum(upFov, aspect, nearDistance, farDistance)) return;
        // For a wide view m_zoomFov holds the horizontal angle and the vertical one is derived
        // from it: 90 degrees at aspect 2 gives 2 * atan(1 / 2), about 53.1 degrees. The clamp
        // comes before the tangent, which has no finite value at half of 180.
        if (aspect > 1.0f) {
            float d = v * m_zoomFov * 0.001f * t.Speed[0] * k;
            if (scale != 1.0f) d *= scale;
            if (!std::isfinite(d)) return;
            m_zoomFov = std::clamp(m_zoomFov + d, 1.0f, 179.0f);
            upFov = 2.0f *
                    std::atan(std::tan(0.5f * m_zoomFov * Math<float>::DEG_TO_RAD) / aspect) *
                    Math<float>::RAD_TO_DEG;
        } else {
            upFov += v * upFov * 0.001f * t.Speed[0] * k;
        }
        if (!std::isfinite(upFov)) return;
        camera.SetFrustum(std::clamp(upFov, 1.0f, 179.0f), aspect, nearDistance, farDistance);
        return;
    }
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera.GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    const float width = std::fabs(rMax - rMin), height = std::fabs(uMax - uMin);
    // Changes the longer side and makes it symmetric about 0. From -4..4 a step of 100 gives -4 +
    // 4 * 0.1 = -3.6, hence -3.6..3.6. The bound of -FLT_EPSILON keeps the two edges from meeting
    // or crossing.
    if (width / height > 1.0f) {
        rMin = std::min(rMin + rMax * v * 0.001f, -FLT_EPSILON);
        rMax = -rMin;
    } else {
        uMin = std::min(uMin + uMax * v * 0.001f, -FLT_EPSILON);
        uMax = -uMin;
    }
    camera.SetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    UpdateCameraFrustum();
}

// Slides the pivot along the line from the camera, in proportion to its distance: 100 steps at
// speed 1 make u = 0.1, so a pivot 10 units away ends up 11 away. With the camera at the pivot
// there is no line and nothing happens.
void Navigator::ApplyPivotMove(int tool, const int32_t steps[2], bool keyStep, float scale) {
    if (!IsValidTool(tool) || !m_camera) return;
    const NavigatorTool& t = m_tools[size_t(tool)];
    const Vector3f d = m_pivot - m_camera->GetLocation();
    if (d.Length() < FLT_EPSILON) return;
    float u = float(steps[0]) * 0.001f * t.Speed[0] * (keyStep ? t.KeySpeed[0] : 1.0f);
    if (scale != 1.0f) u *= scale;
    const Vector3f pivot = m_pivot + d * u;
    if (!IsFiniteVector(pivot)) return;
    m_pivot = pivot;
    UpdateCameraFrustum();
}

// One tick runs in a strict order: the camera drops to the foot point when walking, the held tools
// move it freely, collision is applied to the sum, then falling, then the eye is raised above the
// new foot point. Returns true if the camera moved or if held keys did something other than
// translate.
bool Navigator::UseActiveKeyTools(int mode, bool fast, bool crouch, Spatial* scene,
                                  float elapsedMs) {
    if (!m_camera) return false;
    Camera& camera = *m_camera;
    const bool gravityMode = m_gravityEnabled && IsGravityMode(mode);
    crouch = crouch && gravityMode;
    const bool collisionMode =
        m_collisionEnabled &&
        (((mode == NM_FPS || mode == NM_USER) && m_keyNavigation[mode]) ||
         (mode == NM_ALL && (m_modeSupported[NM_FPS] || m_modeSupported[NM_USER])));
    // Without collision the time is dropped as well: below, a negative time means a scale of 1 and
    // a tick of 0.025 seconds.
    if (!collisionMode) {
        scene = nullptr;
        elapsedMs = -1.0f;
    }
    if (!std::isfinite(elapsedMs)) elapsedMs = -1.0f;
    const Vector3f start = camera.GetLocation();
    // Taken at eye level, before the camera is put at the foot point, so that the pivot can be set
    // back relative to the final eye position.
    const Vector3f pivotOffset = m_pivot - start;
    const bool walking = gravityMode;
    const Vector3f& n = Up();
    if (walking) {
        camera.SetLocation(m_footPoint);
    } else if (m_gravityEnabled) {
        // While gravity is on but this mode does not walk, the foot point follows the camera, so
        // that a later walking tick starts from where the camera is.
        m_footPoint = start;
    }
    const Vector3f base = camera.GetLocation();

    bool pivotFollow = false, anyKey = false, translated = false;
    // Speeds are meant per 25 ms: a tick of 50 ms doubles the motion.
    const float scale = elapsedMs >= 0.0f ? elapsedMs / 25.0f : 1.0f;
    for (int i = 0; i < GetToolQuantity(); ++i) {
        for (int a = 0; a < ACTION_QUANTITY; ++a) {
            const NavigatorTool& t = m_tools[size_t(i)];
            // Leaves the loop over the actions only; the search goes on with the next tool.
            if (t.NavigationMode != mode) break;
            if (t.Pivot) pivotFollow = true;
            if (!t.PositiveDown[a] && !t.NegativeDown[a]) continue;
            anyKey = true;
            int32_t w = fast ? 3 : 1;
            // With both directions held the positive one wins.
            if (!t.PositiveDown[a]) w = -w;
            const int32_t type = t.Type;
            // No scene is passed, because the moves of all held tools are collided once, as a sum,
            // below.
            UseTool(i, a == 0 ? w : 0, a == 1 ? w : 0, true, nullptr, scale);
            if (type == TT_TRANSLATE || (type == TT_ROTATE_TRANSLATE && a == 1)) translated = true;
        }
    }

    const Vector3f target = camera.GetLocation();
    Vector3f result = target;
    bool blocked = false;
    if (anyKey && translated && scene) {
        // A walk may have led off whatever the camera stood on, so the fall test has to run again.
        m_landed = false;
        result = MoveWithCollision(base, target, scene, 5, elapsedMs);
        blocked = !SameVector(result, target);
    }
    // A walk altered by collision does not also fall in the same tick.
    if (scene && !blocked && walking && !m_landed) {
        // Height of the lowest point of the collision sphere above the gravity plane: a centre at
        // 0.5 with radius 0.3 gives 0.2. The test for m_ascending below keeps a jump from ending
        // while it is still at the plane.
        const float h = n.Dot(result - m_gravityPlanePoint) - m_collisionRadius;
        if (h <= 1e-6f && !m_ascending) {
            m_landed = true;
            m_fallTime = 0.0f;
            m_initialSpeed = 0.0f;
        } else {
            bool apexPassed = false;
            Vector3f fallen;
            m_collided = false;
            m_contactGeometry = nullptr;
            const Vector3f reached = FallStep(result, h, elapsedMs, scene, apexPassed, fallen);
            result = reached;
            // Hitting something on the way down is a landing; hitting it while rising, or in the
            // step that passed the apex, is not. In either case the speed starts again from zero.
            if (m_collided) {
                m_landed = !m_ascending && !apexPassed;
                m_ascending = false;
                m_fallTime = 0.0f;
                m_initialSpeed = 0.0f;
            }
        }
    }
    m_footPoint = result;
    if (walking) {
        const float dt = elapsedMs >= 0.0f ? elapsedMs / 1000.0f : 0.025f;
        // The whole way between crouching and standing takes a third of a second: from 0.9 to 1.8
        // the eye moves 0.9 * 3 * 0.025 = 0.0675 per 25 ms.
        float rate = (m_maxEyeHeight - m_minEyeHeight) * 3.0f * dt;
        if (crouch) {
            m_eyeHeight = std::max(m_eyeHeight - rate, m_minEyeHeight);
        } else if (m_eyeHeight < m_maxEyeHeight && !m_standUpBlocked) {
            rate = std::min(rate, m_maxEyeHeight - m_eyeHeight);
            // Sweeps the sphere from the eye upwards before standing up. If something is in the
            // way, the rise stops at 99 percent of the free distance, short of contact.
            if (scene) {
                const Vector3f eye = m_footPoint + n * (m_eyeHeight - m_collisionRadius);
                const Vector3f up = eye + n * rate;
                m_collided = false;
                m_contactGeometry = nullptr;
                const Vector3f reached = CollideStepAsSphere(eye, up, scene);
                if (!SameVector(reached, up)) rate = (reached - eye).Length() * 0.99f;
            }
            m_eyeHeight = std::min(m_eyeHeight + rate, m_maxEyeHeight);
            // Stops further attempts to stand up under an obstacle; the flag is cleared below once
            // the camera has moved.
            if (rate < 1e-6f) m_standUpBlocked = true;
        }
        // The foot point is the centre of the sphere, one radius above the ground. With radius 0.3
        // and eye height 1.8 the eye is 1.5 above it.
        result = m_footPoint + n * (m_eyeHeight - m_collisionRadius);
    }
    if (!IsFiniteVector(result)) {
        // Nothing here may leave the camera at a point that is not a number.
        camera.SetLocation(start);
        m_footPoint = start;
        return false;
    }
    camera.SetLocation(result);
    if (pivotFollow) m_pivot = result + pivotOffset;
    UpdateCameraFrustum();
    const bool moved = !SameVector(result, start);
    if (m_standUpBlocked && moved) m_standUpBlocked = false;
    if (moved) return true;
    // A held rotation or zoom counts as a change even though the location is the same; a
    // translation that got nowhere does not.
    return anyKey && !translated;
}

}  // namespace QOR
