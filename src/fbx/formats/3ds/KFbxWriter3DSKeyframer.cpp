// The 3DS writer's keyframer tracks: every written node's values sampled once a frame at 30
// frames per second from frame 0, read from the scene's curves without changing them.
#include <algorithm>
#include <cmath>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/formats/3ds/KFbxWriter3DS.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"

namespace QOR::Fbx {

namespace {

// Ticks in one frame. Frame k is always k times this whole number, so the sample times stay evenly
// spaced and rounding does not build up from key to key.
constexpr int64_t FRAME_TICKS = KTime::ONE_SECOND / 30;
constexpr double DEGREES = 57.29577951308232;
constexpr double RADIANS = 0.017453292519943295;

KTime Frame(int k) { return KTime(int64_t(k) * FRAME_TICKS); }

// A channel of a property: its curve where it has keys, else its own value at every time.
struct Channel {
    // Borrowed from the scene and only evaluated here. Null means the channel is constant and At
    // returns mValue for each frame.
    KFbxAnimCurve* mCurve = nullptr;
    double mValue = 0;
    double At(int frame) const { return mCurve ? mCurve->Evaluate(Frame(frame)) : mValue; }
};

struct Channels {
    Channel mAxes[3];
    KFbxVector4 At(int frame) const {
        return KFbxVector4(mAxes[0].At(frame), mAxes[1].At(frame), mAxes[2].At(frame));
    }
};

// Appends one key and its numbers. The values lie in one flat list, so a track must get the same
// number of values for each key: three for a position, scale or colour, four for a rotation, one
// for a scalar.
void AddKey(TrackData3ds& track, int frame, std::initializer_list<float> values) {
    TrackKey3ds key;
    key.frame = frame;
    key.flags = 7;
    track.keys.push_back(key);
    track.values.insert(track.values.end(), values);
}

// The samplers only append, so a track the Init call has already sized must be emptied first.
// Otherwise its old entries would stay in front of the sampled ones.
void ClearTrack(TrackData3ds& track) {
    track.keys.clear();
    track.values.clear();
}

// Decides how a node is named as a parent: true for the plain name, false for the "$$$DUMMY."
// form. A null node or one without an attribute counts as a dummy.
bool IsObjectAttribute(const KFbxNode* node) {
    const KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    if (!attribute) return false;
    const int type = attribute->GetAttributeType();
    return type == KFbxNodeAttribute::eMESH || type == KFbxNodeAttribute::eNURB ||
           type == KFbxNodeAttribute::ePATCH || type == KFbxNodeAttribute::eLIGHT ||
           type == KFbxNodeAttribute::eCAMERA;
}

}  // namespace

// The number of keys from frame 0 to the end of the node's animation. An animation that stops at
// one second gives 30 + 1 = 31 keys. The start is read but not used, and a last part of a frame
// gets no key. The result is at least 1, so a still node keeps one key with its value, and the cap
// of 1 << 20 frames keeps the count within an int.
int KFbxWriter3DS::KeyCount(KFbxNode* node) {
    if (!mAnimate || !node) return 1;
    KTime start(0), stop(0);
    node->GetAnimationInterval(start, stop, mAnimStack, 0);
    return stop.Get() > 0 ? int(std::min<int64_t>(stop.Get() / FRAME_TICKS, 1 << 20)) + 1 : 1;
}

std::string KFbxWriter3DS::ParentName(KFbxNode* node, bool objectTrack) const {
    KFbxNode* parent = node ? node->GetParent() : nullptr;
    if (!parent) return "";
    const std::string name = NameOf(parent);
    // The reference node is not written: its children hang from the root's dummy.
    if (objectTrack && name.rfind("Fbx_Roo", 0) == 0)
        return OptionOn(REFERENCE_NODE) ? "$$$DUMMY." + NameOf(mRootNode).substr(0, 11) : "";
    // A parent without a parent of its own is the scene root. With the reference node option off,
    // its children are written with an empty parent name.
    if (!parent->GetParent() && !OptionOn(REFERENCE_NODE)) return "";
    // Object names are cut to 20 characters here, while the dummy form below keeps the whole name.
    if (IsObjectAttribute(parent)) return name.substr(0, 20);
    return "$$$DUMMY." + name;
}

namespace {

// The channels of a three-component property on the layer, or its value.
Channels Vector(KFbxProperty& property, KFbxAnimLayer* layer, bool animate) {
    Channels channels;
    static constexpr const char* NAMES[3] = {"X", "Y", "Z"};
    const KFbxDouble3 value = property.GetDouble3();
    for (int c = 0; c < 3; ++c) {
        // The fixed value is stored even when a curve follows, since each axis is decided alone: X
        // may follow a curve while Y and Z stay at the property's value.
        channels.mAxes[c].mValue = value.mData[c];
        if (!animate || !layer) continue;
        KFbxAnimCurve* curve = property.GetCurveForChannel(layer, NAMES[c]);
        // A curve without keys is passed over, so that the property's own value is used.
        if (curve && curve->KeyGetCount() > 0) channels.mAxes[c].mCurve = curve;
    }
    return channels;
}

Channel Scalar(KFbxProperty& property, KFbxAnimLayer* layer, bool animate) {
    Channel channel;
    channel.mValue = property.GetDoubleValue();
    if (!animate || !layer) return channel;
    KFbxAnimCurve* curve = property.GetCurve(layer);
    if (curve && curve->KeyGetCount() > 0) channel.mCurve = curve;
    return channel;
}

void SamplePositionKeys(const KFbxWriter3DS& writer, TrackData3ds& track, const Channels& curves,
                        int count) {
    ClearTrack(track);
    for (int k = 0; k < count; ++k) {
        const Point3ds p = writer.ConvertPosition(curves.At(k));
        AddKey(track, k, {p[0], p[1], p[2]});
    }
}

void SampleScaleKeys(const KFbxWriter3DS& writer, TrackData3ds& track, const Channels& curves,
                     int count) {
    ClearTrack(track);
    for (int k = 0; k < count; ++k) {
        const KFbxVector4 s = curves.At(k);
        // Only a scale near zero on all three axes is replaced by 1: (0, 0, 0) becomes (1, 1, 1),
        // but (0, 2, 2) is converted as it stands.
        if (std::fabs(s[0]) < 1e-5 && std::fabs(s[1]) < 1e-5 && std::fabs(s[2]) < 1e-5) {
            AddKey(track, k, {1, 1, 1});
        } else {
            const Point3ds c = writer.ConvertScale(s);
            AddKey(track, k, {c[0], c[1], c[2]});
        }
    }
}

void SampleColorKeys(TrackData3ds& track, const Channels& curves, int count) {
    ClearTrack(track);
    for (int k = 0; k < count; ++k) {
        const KFbxVector4 c = curves.At(k);
        AddKey(track, k, {float(c[0]), float(c[1]), float(c[2])});
    }
}

// Takes any callable from frame number to number, so that constants, curves and computed values
// share one loop.
template <typename Value> void SampleValueKeys(TrackData3ds& track, const Value& value, int count) {
    ClearTrack(track);
    for (int k = 0; k < count; ++k) AddKey(track, k, {float(value(k))});
}

// Each key the turn since the frame before (key 0 the turn from no rotation), as an angle and
// an axis.
void SampleRotationKeys(const KFbxWriter3DS& writer, TrackData3ds& track, const Channels& curves,
                        int count) {
    ClearTrack(track);
    KFbxMatrix previous;
    for (int k = 0; k < count; ++k) {
        const KFbxVector4 euler = curves.At(k);
        KFbxMatrix m;
        KFbxMatrix::SetEulerRotation(m, euler[0], euler[1], euler[2]);
        KFbxMatrix inverse, change;
        // The change is this frame's rotation times the inverse of the last one's. For Z angles of
        // 0, 30 and 60 degrees the keys hold turns of 0, 30 and 30, not the running total. The
        // orthogonal inverse is enough because these matrices hold rotation only.
        KFbxMatrix::InverseOrthogonal(inverse, previous);
        KFbxMatrix::Multiply(change, m, inverse);
        KFbxVector4 q;
        KFbxMatrix::GetQuaternion(q, change);
        previous = m;
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        KFbxVector4 axis;
        // Without a turn the quaternion's vector part has no length, so the division is skipped
        // and the axis keeps its default.
        if (length > 0) axis = KFbxVector4(q[0] / length, q[1] / length, q[2] / length);
        const Point3ds a = writer.ConvertRotationAxis(axis);
        // The fourth component is the cosine of half the turn, and the angle is stored negated and
        // in radians: 30 degrees gives acos(0.9659) = 0.2618 and a key of about -0.5236. The clamp
        // keeps a rounding error just beyond 1 from making acos return NaN.
        float angle = float(-2.0 * std::acos(std::clamp(q[3], -1.0, 1.0)));
        if (std::fabs(a[0]) < 1e-5 && std::fabs(a[1]) < 1e-5 && std::fabs(a[2]) < 1e-5 &&
            std::fabs(angle) < 1e-5) {
            // A key without a turn still gets an axis that is not zero, with -1 as its first
            // component.
            AddKey(track, k, {0.0f, -1.0f, a[1], a[2]});
        } else {
            if (std::fabs(angle) < 1e-5) angle = 0.0f;
            AddKey(track, k, {angle, a[0], a[1], a[2]});
        }
    }
}

// Turns a direction by the node's Euler angles in the scene's axes. Callers convert the result to
// the file's axes afterwards.
KFbxVector4 Turned(const KFbxVector4& v, const KFbxVector4& euler) {
    KFbxMatrix m;
    KFbxMatrix::SetEulerRotation(m, euler[0], euler[1], euler[2]);
    KFbxVector4 out;
    KFbxMatrix::TransformVector3(out, m, v);
    return out;
}

}  // namespace

// Position, rotation and scale all get the same n keys, so key k of each track describes the same
// frame. A null node returns an untouched motion.
ObjectMotion3ds KFbxWriter3DS::BuildObjectMotion(KFbxNode* node) {
    ObjectMotion3ds motion;
    if (!node) return motion;
    const int n = KeyCount(node);
    InitObjectMotion3ds(motion, uint32_t(n), uint32_t(n), uint32_t(n), 0, 0);
    motion.name = NameOf(node).substr(0, 10);
    motion.parent = ParentName(node, true);
    SamplePositionKeys(*this, motion.position, Vector(node->LclTranslation, mAnimLayer, mAnimate),
                       n);
    SampleRotationKeys(*this, motion.rotation, Vector(node->LclRotation, mAnimLayer, mAnimate), n);
    SampleScaleKeys(*this, motion.scale, Vector(node->LclScaling, mAnimLayer, mAnimate), n);
    return motion;
}

// Unlike an object, an omni light gets no rotation or scale keys. The node must not be null, since
// its translation is read directly.
OmnilightMotion3ds KFbxWriter3DS::BuildOmniMotion(KFbxNode* node, KFbxLight& light) {
    OmnilightMotion3ds motion;
    const int n = KeyCount(node);
    InitOmnilightMotion3ds(motion, uint32_t(n), uint32_t(n));
    motion.name = NameOf(node).substr(0, 10);
    motion.parent = ParentName(node, false);
    SamplePositionKeys(*this, motion.position, Vector(node->LclTranslation, mAnimLayer, mAnimate),
                       n);
    SampleColorKeys(motion.color, Vector(light.Color, mAnimLayer, mAnimate), n);
    return motion;
}

int KFbxWriter3DS::TargetKeyCount(KFbxNode* target, int n) {
    if (!target) return n;
    // A target node's track follows its animation whatever the animation option.
    const bool animate = mAnimate;
    // KeyCount reads the member flag, so it is switched on for this one call and restored after
    // it. The target's position is sampled with animation on as well, which keeps count and
    // samples in step.
    mAnimate = true;
    const int count = KeyCount(target);
    mAnimate = animate;
    return count;
}

// With a target, the name is built from the target node itself and not from its parent. Without
// one, the caller's own parent name is passed through, so motion.parent must be set before this
// call.
std::string KFbxWriter3DS::TargetParentName(KFbxNode* target, const std::string& parent) const {
    if (!target) return parent;
    return IsObjectAttribute(target) ? NameOf(target).substr(0, 20) : "$$$DUMMY." + NameOf(target);
}

SpotlightMotion3ds KFbxWriter3DS::BuildSpotMotion(KFbxNode* node, KFbxLight& light) {
    SpotlightMotion3ds motion;
    const int n = KeyCount(node);
    KFbxNode* target = node->GetTarget();
    const int m = TargetKeyCount(target, n);
    InitSpotlightMotion3ds(motion, uint32_t(n), uint32_t(n), uint32_t(n), uint32_t(n), 1,
                           uint32_t(m));
    motion.name = NameOf(node).substr(0, 10);
    motion.parent = ParentName(node, false);
    motion.target_parent = TargetParentName(target, motion.parent);
    // Kept in a variable because the target computed below needs the light's position at the same
    // frames.
    const Channels translation = Vector(node->LclTranslation, mAnimLayer, mAnimate);
    SamplePositionKeys(*this, motion.position, translation, n);
    SampleColorKeys(motion.color, Vector(light.Color, mAnimLayer, mAnimate), n);
    const Channel cone = Scalar(light.ConeAngle, mAnimLayer, mAnimate);
    const auto coneAt = [&](int k) { return cone.At(k); };
    // Hotspot and falloff are filled from the same cone angle, so their keys are equal.
    SampleValueKeys(motion.hotspot, coneAt, n);
    SampleValueKeys(motion.falloff, coneAt, n);
    SampleValueKeys(
        motion.roll, [](int) { return 0.0; }, 1);
    if (target) {
        SamplePositionKeys(*this, motion.target, Vector(target->LclTranslation, mAnimLayer, true),
                           m);
    } else {
        const Channels rotation = Vector(node->LclRotation, mAnimLayer, mAnimate);
        ClearTrack(motion.target);
        for (int k = 0; k < m; ++k) {
            // Without a target node, the target is a point 10 units along the light's own -Y. An
            // unrotated light at (0, 100, 0) aims at (0, 90, 0). The offset is turned and added in
            // scene axes, and only the sum is converted. Here m equals n, so there is one target
            // key for each position key.
            const KFbxVector4 at =
                translation.At(k) + Turned(KFbxVector4(0, -10, 0), rotation.At(k));
            const Point3ds p = ConvertPosition(at);
            AddKey(motion.target, k, {p[0], p[1], p[2]});
        }
    }
    return motion;
}

CameraMotion3ds KFbxWriter3DS::BuildCameraMotion(KFbxNode* node, KFbxCamera& camera) {
    CameraMotion3ds motion;
    const int n = KeyCount(node);
    KFbxNode* target = node->GetTarget();
    const int m = TargetKeyCount(target, n);
    InitCameraMotion3ds(motion, uint32_t(n), uint32_t(n), uint32_t(n), uint32_t(m));
    motion.name = NameOf(node).substr(0, 10);
    motion.parent = ParentName(node, false);
    motion.target_parent = TargetParentName(target, motion.parent);
    const Channels translation = Vector(node->LclTranslation, mAnimLayer, mAnimate);
    SamplePositionKeys(*this, motion.position, translation, n);

    // The field of view over the film's width, read from the curve without changing it.
    const double height = camera.FilmHeight.GetDoubleValue();
    // Width over height times the squeeze ratio. A film height of zero falls back to 1, which
    // leaves the angle unchanged and avoids a division by zero.
    const double aspect = height != 0 ? camera.FilmWidth.GetDoubleValue() / height *
                                            camera.FilmSqueezeRatio.GetDoubleValue()
                                      : 1.0;
    // Turns an angle over the film's height into one over its width, in degrees, by scaling the
    // tangent of the half angle. With an aspect of 4/3, 40 degrees becomes about 51.8.
    const auto widen = [aspect](double v) {
        return 2.0 * std::atan(std::tan(v * RADIANS * 0.5) * aspect) * DEGREES;
    };
    const Channel fovCurve = Scalar(camera.FieldOfView, mAnimLayer, mAnimate);
    double fixedFov = 0;
    // The aperture mode decides which property gives the fixed angle. This value is used only when
    // FieldOfView has no curve; with a curve, each frame's value is widened whatever the mode.
    switch (camera.ApertureMode.GetIntValue()) {
        case 1:
            fixedFov = camera.FieldOfView.GetDoubleValue();
            break;
        case 0:
            fixedFov = camera.FieldOfViewX.GetDoubleValue();
            break;
        case 3:
            fixedFov = camera.ComputeFieldOfView(camera.FocalLength.GetDoubleValue());
            break;
        default:
            fixedFov = widen(camera.FieldOfView.GetDoubleValue());
            break;
    }
    SampleValueKeys(
        motion.fov, [&](int k) { return fovCurve.mCurve ? widen(fovCurve.At(k)) : fixedFov; }, n);
    const Channel roll = Scalar(camera.Roll, mAnimLayer, mAnimate);
    // With a target node the direction comes from the target track, so the camera's roll property
    // is written as it is and the method ends here.
    if (target) {
        SampleValueKeys(
            motion.roll, [&](int k) { return roll.At(k); }, n);
        SamplePositionKeys(*this, motion.target, Vector(target->LclTranslation, mAnimLayer, true),
                           m);
        return motion;
    }
    const Channels rotation = Vector(node->LclRotation, mAnimLayer, mAnimate);
    ClearTrack(motion.target);
    ClearTrack(motion.roll);
    for (int k = 0; k < m; ++k) {
        const KFbxVector4 t = translation.At(k);
        const KFbxVector4 r = rotation.At(k);
        // Without a target, the camera looks along its own +X, and the target lies 10 units ahead
        // of it.
        const KFbxVector4 at = t + Turned(KFbxVector4(10, 0, 0), r);
        const Point3ds p = ConvertPosition(at);
        AddKey(motion.target, k, {p[0], p[1], p[2]});
        // The roll is measured in the file's axes, Z up.
        const KFbxVector4 z = mAxes.Point(Turned(KFbxVector4(0, 0, 1), r));
        // The angle by which the camera's turned Z axis leaves the file's horizontal plane. In a
        // Y-up scene, an unrotated camera has z = (0, -1, 0) and an angle of about 0; turned 30
        // degrees about X it has z[2] = -0.5, so 90 - 120 = -30.
        double angle = 90.0 - std::acos(std::clamp(z[2], -1.0, 1.0)) * 180.0 / 3.1416;
        const KFbxVector4 pz = mAxes.Point(t) + z;
        const KFbxVector4 q = mAxes.Point(at).CrossProduct(KFbxVector4(0, 0, 1));
        // The arccosine alone does not tell which side the camera leans to. q is a horizontal
        // vector at right angles to the target's position, and the sign flips when pz lies nearer
        // to -q than to q, or equally near. For the 30 degree camera at the origin, q is (0, -10,
        // 0) and pz is nearer to it, so -30 stays.
        if ((-q - pz).Length() <= (q - pz).Length()) angle = -angle;
        // The camera's own roll is added to the measured tilt, so both reach the file in one key.
        AddKey(motion.roll, k, {float(roll.At(k) + angle)});
    }
    return motion;
}

}  // namespace QOR::Fbx
