// The writer's animations: every node animated on the chosen layer gets an "animation" element
// holding one nested animation per exported curve (transform channels, visibility, light
// colour, intensity and cone angle, camera fields of view, morph weights) or, in the matrix
// form, the node's local transform sampled once a frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveKey.h"
#include "fbx/core/KBaseArray.h"
#include "fbx/core/KStringList.h"
#include "fbx/core/KTime.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// Tested with a bitwise and, because a key's tangent mode can carry other bits too, but written
// alone to the keys of the converted field-of-view curve.
constexpr uint32_t USER_TANGENT = 0x400;

// The null namespace lets xmlNewChild give the element its parent's namespace. The element is
// linked into the parent at once, so the tree owns it and callers must not free it.
xmlNodePtr NewAnimation(xmlNodePtr parent) {
    return xmlNewChild(parent, nullptr, BAD_CAST "animation", nullptr);
}

// The sampler over the sources and the channel that drives the target.
void AddSamplerAndChannel(xmlNodePtr animation, const KString& samplerId,
                          const std::vector<std::pair<const char*, KString>>& inputs,
                          const KString& target) {
    xmlNodePtr sampler = xmlNewChild(animation, nullptr, BAD_CAST "sampler", nullptr);
    xmlNewProp(sampler, BAD_CAST "id", BAD_CAST samplerId.GetBuffer());
    for (const auto& [semantic, source] : inputs)
        ColladaDom::AddInput(sampler, semantic, source.GetBuffer(), -1, -1);
    xmlNodePtr channel = xmlNewChild(animation, nullptr, BAD_CAST "channel", nullptr);
    // The source is a reference inside this document and needs the "#", while the target below is
    // an address that starts with a bare id.
    xmlNewProp(channel, BAD_CAST "source", BAD_CAST(KString("#") + samplerId).GetBuffer());
    xmlNewProp(channel, BAD_CAST "target", BAD_CAST target.GetBuffer());
}

// Each source of a curve holds a single value a key, so its list of parameter names has one entry.
KStringList OneName(const char* name) {
    KStringList names;
    names.Add(name);
    return names;
}

}  // namespace

// Walks the object's properties and stops at the first animatable one with a curve, so the answer
// says nothing about which property moves.
bool KFbxWriterCollada::IsObjectAnimated(const KFbxObject* object) const {
    // The caller passes a node's attribute without a check, so null has to count as not animated.
    // Without a chosen layer nothing is animated.
    if (!object || !mAnimLayer) return false;
    for (KFbxProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property))
        if (property.GetFlag(PropertyFlag::Animatable) && IsAnimated(property)) return true;
    return false;
}

// Handles the node before its children. A false from any depth ends the whole walk, so the
// remaining siblings are not visited either.
bool KFbxWriterCollada::ExportAnimationsRecursive(KFbxNode* node, int depth) {
    // A null node or one below the depth limit counts as success, so the rest of the tree is still
    // exported.
    if (!node || depth >= MAX_NODE_DEPTH) return true;
    // The root node has no element to animate; its children are the document's top nodes.
    if (node != mScene->GetRootNode() &&
        (IsObjectAnimated(node) || IsObjectAnimated(node->GetNodeAttribute()))) {
        // Created by the first animated node met, so a scene without animation leaves this slot
        // null.
        if (!mLibraries[ANIMATIONS])
            mLibraries[ANIMATIONS] = xmlNewNode(nullptr, BAD_CAST "library_animations");
        xmlNodePtr element = NewAnimation(mLibraries[ANIMATIONS]);
        if (!element) {
            AddNotificationError(KString("Could not export the animation of ") + node->GetName());
            return false;
        }
        // ExportCurve reads this id back and cuts off "-anim" to find the node's id, so it must be
        // set before ExportNodeAnimation runs and keep this ending.
        xmlNewProp(element, BAD_CAST "id", BAD_CAST(ObjectId(node) + "-anim").GetBuffer());
        xmlNewProp(element, BAD_CAST "name", BAD_CAST node->GetName());
        ExportNodeAnimation(node, element);
    }
    // Children are visited even when the node itself is not animated.
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (!ExportAnimationsRecursive(node->GetChild(i), depth + 1)) return false;
    return true;
}

// Accepts null, so callers can hand over the result of a curve lookup unchecked. A single key
// spans no time and gives no animation.
void KFbxWriterCollada::ExportKeyedCurve(xmlNodePtr parent, KFbxAnimCurve* curve,
                                         const char* target, const char* channel, bool arrayTarget,
                                         bool percent, bool attributeTarget) {
    if (curve && curve->KeyGetCount() >= 2)
        ExportCurve(parent, curve, target, channel, arrayTarget, percent, attributeTarget);
}

// Writes the transform in one of two forms, or not at all for a skinned mesh, then the visibility
// and the curves of the attribute. Always returns true.
bool KFbxWriterCollada::ExportNodeAnimation(KFbxNode* node, xmlNodePtr element) {
    // A skinned mesh has no transform of its own in the document (its controller places it).
    KFbxMesh* mesh = NodeMesh(node);
    const bool skinned = mesh && ClusterCount(mesh) > 0;
    // Left empty on purpose: only the transform is skipped, and the visibility and morph weights
    // of a skinned mesh are still written below.
    if (skinned) {
    } else if (mSingleMatrix) {
        // One animated property is enough to sample the whole matrix, since translation, rotation
        // and scaling share a single element in this form.
        if (IsAnimated(node->LclTranslation) || IsAnimated(node->LclRotation) ||
            IsAnimated(node->LclScaling))
            ExportSampledTransform(node, element);
    } else {
        static const char* const CHANNELS[3] = {"X", "Y", "Z"};
        // Each rotation axis is an element of its own and its curve drives that element's angle,
        // as in "Cube/rotateX.ANGLE", whereas the translation axes are members of one element, as
        // in "Cube/translate.X".
        static const char* const ROTATIONS[3] = {"rotateX", "rotateY", "rotateZ"};
        for (int axis = 0; axis < 3; ++axis)
            ExportKeyedCurve(element,
                             node->LclTranslation.GetCurveForChannel(mAnimLayer, CHANNELS[axis]),
                             "translate", CHANNELS[axis]);
        for (int axis = 0; axis < 3; ++axis)
            ExportKeyedCurve(element,
                             node->LclRotation.GetCurveForChannel(mAnimLayer, CHANNELS[axis]),
                             ROTATIONS[axis], "ANGLE");
        for (int axis = 0; axis < 3; ++axis)
            ExportKeyedCurve(element,
                             node->LclScaling.GetCurveForChannel(mAnimLayer, CHANNELS[axis]),
                             "scale", CHANNELS[axis]);
    }
    // The empty channel makes the address end at the element, as in "Cube/visibility".
    KFbxProperty visibility = node->FindProperty("Visibility");
    if (visibility.IsValid())
        ExportKeyedCurve(element, visibility.GetCurve(mAnimLayer), "visibility", "");
    ExportAttributeAnimation(node, element);
    return true;
}

// Picks the curves by the attribute's type, on which the casts below rely. The light and camera
// curves pass the attribute flag, so their addresses start with the library id, as in
// "Lamp-lib/color.R".
void KFbxWriterCollada::ExportAttributeAnimation(KFbxNode* node, xmlNodePtr element) {
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) return;
    switch (attribute->GetAttributeType()) {
        case KFbxNodeAttribute::eLIGHT: {
            auto* light = static_cast<KFbxLight*>(attribute);
            // The colour's curves are looked up as X, Y and Z but addressed in the document as R,
            // G and B; the two tables must keep the same order.
            static const char* const CHANNELS[3] = {"X", "Y", "Z"};
            static const char* const MEMBERS[3] = {"R", "G", "B"};
            for (int i = 0; i < 3; ++i)
                ExportKeyedCurve(element, light->Color.GetCurveForChannel(mAnimLayer, CHANNELS[i]),
                                 "color", MEMBERS[i], false, false, true);
            // The percent flag divides the values by 100: an intensity key of 50 is written as
            // 0.5.
            ExportKeyedCurve(element, light->Intensity.GetCurve(mAnimLayer), "intensity", "", false,
                             true, true);
            // Only spot lights have the cone angle in the document.
            if (light->LightType.GetIntValue() == 2)
                ExportKeyedCurve(element, light->ConeAngle.GetCurve(mAnimLayer), "angle", "", false,
                                 false, true);
            return;
        }
        case KFbxNodeAttribute::eCAMERA: {
            auto* camera = static_cast<KFbxCamera*>(attribute);
            // Cameras of any projection type other than 0 get no field-of-view curves, whatever
            // their aperture mode.
            if (camera->ProjectionType.GetIntValue() != 0) return;
            // The aperture mode decides which property drives the view: mode 0 has a curve for
            // each axis, modes 1 and 2 write the one FieldOfView curve as xfov or yfov, and mode 3
            // derives xfov from the focal length.
            switch (camera->GetApertureMode()) {
                case 0:
                    ExportKeyedCurve(element, camera->FieldOfViewX.GetCurve(mAnimLayer), "xfov", "",
                                     false, false, true);
                    ExportKeyedCurve(element, camera->FieldOfViewY.GetCurve(mAnimLayer), "yfov", "",
                                     false, false, true);
                    return;
                case 1:
                    ExportKeyedCurve(element, camera->FieldOfView.GetCurve(mAnimLayer), "xfov", "",
                                     false, false, true);
                    return;
                case 2:
                    ExportKeyedCurve(element, camera->FieldOfView.GetCurve(mAnimLayer), "yfov", "",
                                     false, false, true);
                    return;
                case 3: {
                    KFbxAnimCurve* focal = camera->FocalLength.GetCurve(mAnimLayer);
                    // Checked before the temporary curve is made, because a shorter curve would
                    // not be exported and the warning would announce a conversion that is not in
                    // the document.
                    if (!focal || focal->KeyGetCount() < 2) return;
                    KFbxAnimCurve* fov = KFbxAnimCurve::Create(mManager, "tmpFOV");
                    if (!fov) return;
                    ConvertFocalLengthCurveToFov(fov, focal, camera);
                    AddNotificationWarning("Camera Focal Length converted to Field Of View");
                    ExportKeyedCurve(element, fov, "xfov", "", false, false, true);
                    // ExportCurve has put the key data into the document's sources by now, so the
                    // temporary curve is no longer needed.
                    fov->Destroy();
                    return;
                }
                default:
                    return;
            }
        }
        case KFbxNodeAttribute::eMESH: {
            auto* mesh = static_cast<KFbxMesh*>(attribute);
            // The array flag makes ExportCurve divide by 100, so a shape weight of 75 is written
            // as 0.75. The shape's index goes into the channel name and keeps the ids of several
            // shapes apart.
            for (int i = 0; i < mesh->GetShapeCount(); ++i)
                ExportKeyedCurve(
                    element, mesh->GetShapeChannel(i, mAnimLayer, false), "morph-weights",
                    (std::string("Weight") + std::to_string(i)).c_str(), true, false, false);
            return;
        }
        default:
            return;
    }
}

// Collects the keys into parallel arrays with one entry a key, writes each as a source and ties
// them together in a sampler by their ids. The parent must already have its id, from which the
// others are built.
bool KFbxWriterCollada::ExportCurve(xmlNodePtr parent, KFbxAnimCurve* curve, const char* target,
                                    const char* channel, bool arrayTarget, bool percent,
                                    bool attributeTarget) {
    xmlNodePtr animation = NewAnimation(parent);
    // The base: the node's id (its animation element's without "-anim").
    std::string base = ColladaDom::GetAttribute(parent, "id").GetBuffer();
    // Turns "Cube-anim" into "Cube". The size test keeps the start position of the comparison from
    // wrapping around on a shorter id.
    if (base.size() >= 5 && base.compare(base.size() - 5, 5, "-anim") == 0)
        base.erase(base.size() - 5);
    if (arrayTarget || attributeTarget) base += "-lib";
    // For the node "Cube", target "translate" and channel "X" the ids become
    // "Cube-translate-animation-inputX" for the times and "Cube-translate-animationX" for the
    // sampler. The channel at the end keeps the three axes apart.
    const std::string stem = base + "-" + target + "-animation";
    const std::string c = channel ? channel : "";
    const KString timesId = (stem + "-input" + c).c_str();
    const KString valuesId = (stem + "-output" + c).c_str();
    const KString inId = (stem + "-intan" + c).c_str();
    const KString outId = (stem + "-outtan" + c).c_str();
    const KString interpolationsId = (stem + "-interpolation" + c).c_str();
    const KString samplerId = (stem + c).c_str();
    std::string address = arrayTarget ? base + "-" + target + "(" + c + ")" : base + "/" + target;
    // Without a channel nothing is appended, so the address does not end in a stray point.
    if (!arrayTarget && !c.empty()) address += "." + c;

    // Applied to values and tangents alike; scaling only one of them would change the shape of the
    // curve.
    const double scale = arrayTarget || percent ? 100.0 : 1.0;
    const int n = curve->KeyGetCount();
    KBaseArray<double> times, values, inTangents, outTangents;
    KStringList interpolations;
    // All times are gathered first, because the tangents below need those of the neighbouring keys
    // on both sides.
    for (int i = 0; i < n; ++i) times.Add(curve->KeyGetTime(i).GetSecondDouble());
    for (int i = 0; i < n; ++i) {
        values.Add(double(curve->KeyGetValue(i)) / scale);
        // The tangent is written as a change in value: slope times weight times the seconds since
        // the previous key. A slope of 3, a weight of 0.5 and a gap of 2 seconds give 3, or 0.03
        // with the scale of 100. The first key has no previous one and gets 0.
        inTangents.Add(i == 0 ? 0.0
                              : double(curve->KeyGetLeftDerivative(i)) *
                                    double(curve->KeyGetLeftTangentWeight(i)) *
                                    (times[i] - times[i - 1]) / scale);
        // The mirror case uses the gap to the next key, so the last key gets 0.
        outTangents.Add(i + 1 == n ? 0.0
                                   : double(curve->KeyGetRightDerivative(i)) *
                                         double(curve->KeyGetRightTangentWeight(i)) *
                                         (times[i + 1] - times[i]) / scale);
        // One name a key, so that every source has the key count.
        const uint32_t interpolation = curve->KeyGetInterpolation(i);
        // Every interpolation other than constant and cubic is written as linear.
        interpolations.Add(interpolation == KFCurveKeyAttribute::CONSTANT ? "STEP"
                           : interpolation == KFCurveKeyAttribute::CUBIC  ? "BEZIER"
                                                                          : "LINEAR");
    }
    const KStringList member = OneName(c.c_str());
    ColladaDom::AddSourceFloats(animation, timesId.GetBuffer(), OneName("TIME"), times, true);
    ColladaDom::AddSourceFloats(animation, valuesId.GetBuffer(), member, values, true);
    ColladaDom::AddSourceFloats(animation, inId.GetBuffer(), member, inTangents, true);
    ColladaDom::AddSourceFloats(animation, outId.GetBuffer(), member, outTangents, true);
    ColladaDom::AddSourceNames(animation, interpolationsId.GetBuffer(), interpolations, "name",
                               true);
    AddSamplerAndChannel(animation, samplerId,
                         {{"INPUT", timesId},
                          {"OUTPUT", valuesId},
                          {"IN_TANGENT", inId},
                          {"OUT_TANGENT", outId},
                          {"INTERPOLATION", interpolationsId}},
                         address.c_str());
    return true;
}

// Evaluates the node's local transform at a fixed step from the first to the last key time and
// writes the matrices as one linear animation of the node's matrix element.
void KFbxWriterCollada::ExportSampledTransform(KFbxNode* node, xmlNodePtr element) {
    // The range starts out inverted, so a start later than the stop means that no interval was
    // found, and the first key met below replaces both ends.
    KTime start(KTime::INFINITE), stop(-KTime::INFINITE);
    node->GetAnimationInterval(start, stop, mAnimStack, 0);
    // Curves of one key span no interval of their own: the transform is sampled at their keys.
    if (start.Get() > stop.Get())
        for (KFbxProperty* property :
             {&node->LclTranslation, &node->LclRotation, &node->LclScaling})
            for (const char* channel : {"X", "Y", "Z"}) {
                KFbxAnimCurve* curve = property->GetCurveForChannel(mAnimLayer, channel);
                const int keys = curve ? curve->KeyGetCount() : 0;
                // The first and last keys bound the curve, as keys are in time order. If no
                // channel has a key, the range stays inverted and the sampling loop takes no
                // sample.
                if (keys == 0) continue;
                start = KTime::Min(start, curve->KeyGetTime(0));
                stop = KTime::Max(stop, curve->KeyGetTime(keys - 1));
            }
    xmlNodePtr animation = NewAnimation(element);
    // One frame in ticks (a tick at least, a year at most).
    const double frame = std::fmin(3.2e7 * double(KTime::ONE_SECOND),
                                   std::fmax(1.0, double(KTime::ONE_SECOND) / mFrameRate));
    // The lower bound on the frame keeps the period from being 0, which would leave the loop
    // standing still; the upper one catches the infinity that a frame rate of 0 gives.
    const uint64_t period = uint64_t(std::llround(frame));
    KBaseArray<double> times;
    KStringList interpolations;
    std::vector<KFbxMatrix> matrices;
    int64_t t = start.Get();
    // Samples lie at whole periods from the start, so the stop is sampled only when it falls on
    // one: a range of 2.5 periods gives samples at 0, 1 and 2.
    for (int samples = 0; t <= stop.Get(); ++samples) {
        // Tested before a sample is taken, so exactly the permitted number is kept and the
        // document still gets those.
        if (samples == MAX_TRANSFORM_SAMPLES) {
            AddNotificationWarning(KString("The animation of ") + node->GetName() +
                                   " is cut after " + MAX_TRANSFORM_SAMPLES + " samples");
            break;
        }
        times.Add(KTime(t).GetSecondDouble());
        interpolations.Add("LINEAR");
        matrices.push_back(LocalTransform(node, KTime(t)));
        // Compares the time left with the period before stepping, because adding first could
        // overflow near the largest time. With 5 ticks left and a period of 10 the loop ends here.
        // The loop condition guarantees that the stop is not before t, so the unsigned difference
        // is the true distance.
        if (uint64_t(stop.Get()) - uint64_t(t) < period) break;
        t = int64_t(uint64_t(t) + period);
    }
    // Must be the id of the node's element in the visual scene, since the channel's address below
    // points to that element's matrix.
    const KString base = ObjectId(node);
    const KString timesId = base + "-Matrix-animation-input";
    const KString matricesId = base + "-Matrix-animation-output-transform";
    const KString interpolationsId = base + "-Interpolations";
    ColladaDom::AddSourceFloats(animation, timesId.GetBuffer(), OneName("TIME"), times, true);
    ColladaDom::AddSourceAffineMatrices(animation, matricesId.GetBuffer(), matrices);
    ColladaDom::AddSourceNames(animation, interpolationsId.GetBuffer(), interpolations, "name",
                               true);
    // No tangent inputs are needed, as every sample is linear.
    AddSamplerAndChannel(
        animation, base + "-Matrix-animation-transform",
        {{"INPUT", timesId}, {"OUTPUT", matricesId}, {"INTERPOLATION", interpolationsId}},
        base + "/matrix");
}

// Works in two passes: the first adds a key at each focal-length key's time, the second sets
// values and slopes. The relation between focal length and angle is not linear, so slopes are
// recomputed from points along the tangents.
void KFbxWriterCollada::ConvertFocalLengthCurveToFov(KFbxAnimCurve* destination,
                                                     KFbxAnimCurve* focal,
                                                     const KFbxCamera* camera) {
    // A focal length of 0 gives an angle of 0 without asking the camera.
    const auto fov = [camera](double focalLength) {
        return focalLength == 0.0 ? 0.0 : camera->ComputeFieldOfView(focalLength);
    };
    KFCurve* focalCurve = focal->GetKFCurve();
    KFCurve* destinationCurve = destination->GetKFCurve();
    // The value that the curve holds apart from its keys is converted too.
    if (focalCurve && destinationCurve)
        destinationCurve->SetValue(float(fov(double(focalCurve->GetValue()))));
    // Every key first: a slope set on the last key would not outlast the next key's addition.
    std::vector<int> indices;
    // Failed additions are recorded as well, so that position i in the list still belongs to focal
    // key i.
    for (int i = 0; i < focal->KeyGetCount(); ++i) {
        KFbxAnimCurveKey key(focal->KeyGetTime(i));
        indices.push_back(destination->KeyAdd(focal->KeyGetTime(i), key));
    }
    for (int i = 0; i < int(indices.size()); ++i) {
        const int index = indices[size_t(i)];
        if (index < 0) continue;
        const double v = double(focal->KeyGetValue(i));
        destination->KeySetValue(index, float(fov(v)));
        // Other keys have no slopes of their own to carry over, so their value is enough.
        if (focal->KeyGetInterpolation(i) != KFCurveKeyAttribute::CUBIC ||
            !(focal->KeyGetTangentMode(i) & USER_TANGENT))
            continue;
        // The slopes set below hold only on a key of user tangents.
        destination->KeySetTangentMode(index, USER_TANGENT);
        const double t = focal->KeyGetTime(i).GetSecondDouble();
        if (i + 1 < focal->KeyGetCount()) {
            // The length of the right tangent in seconds: the gap to the next key times the
            // tangent's weight.
            const double span = (focal->KeyGetTime(i + 1).GetSecondDouble() - t) *
                                double(focal->KeyGetRightTangentWeight(i));
            const double d = double(focal->KeyGetRightDerivative(i));
            // Converts the tangent's end point and takes the slope between the two angles. For a
            // focal length of 50 with slope 10, a gap of 2 seconds and a weight of 0.5, the span
            // is 1 and the slope is fov(60) minus fov(50). A zero weight or two keys at one time
            // would divide by zero, so no slope is set then.
            if (span != 0.0)
                destination->KeySetRightDerivative(index,
                                                   float((fov(v + d * span) - fov(v)) / span));
        }
        if (i > 0) {
            const double span = (t - focal->KeyGetTime(i - 1).GetSecondDouble()) *
                                double(focal->KeyGetLeftTangentWeight(i));
            const double d = double(focal->KeyGetLeftDerivative(i));
            // The left tangent runs back in time, so its end point is v minus d times the span:
            // with the same numbers the slope is fov(50) minus fov(40).
            if (span != 0.0)
                destination->KeySetLeftDerivative(index,
                                                  float((fov(v) - fov(v - d * span)) / span));
        }
    }
}

}  // namespace QOR::Fbx
