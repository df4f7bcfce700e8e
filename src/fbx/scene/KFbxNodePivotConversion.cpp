// Conversion of a node's transform values and animation from one pivot set to the other: the
// pivots, offsets, pre- and post-rotations and rotation order of the source set are folded
// into the translation, rotation and scaling (and the geometry) so that the destination set
// gives the same motion.
#include <vector>

#include "fbx/animation/KFCurveFilterMatrixConverter.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KDataType.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodePivotSets.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// Differences below this are no differences.
constexpr double PIVOT_TOLERANCE = 1e-6;

// What a set contributes to a conversion: an inactive set contributes nothing.
struct SetValues {
    KFbxVector4 mRotationPivot, mScalingPivot, mRotationOffset, mScalingOffset;
    KFbxVector4 mPreRotation, mPostRotation;
    KFbxVector4 mGeometricTranslation, mGeometricRotation;
    // An inactive set keeps a geometric scaling of 1, since 0 would collapse the geometric matrix
    // and the points with it.
    KFbxVector4 mGeometricScaling = KFbxVector4(1.0, 1.0, 1.0, 1.0);
    int mOrder = 0;
    bool mLimitOnly = false;
    bool mQuaternion = false;
    bool mActive = false;
};

// The state starts as reference, so a set counts as inactive unless GetPivotState reports it
// active. The early return then hands back the defaults, and the pivots stored in the set stay out
// of the conversion.
SetValues ReadSet(const KFbxNode& node, int set) {
    SetValues values;
    int state = KFbxNode::ePIVOT_STATE_REFERENCE;
    node.GetPivotState(set, state);
    if (state != KFbxNode::ePIVOT_STATE_ACTIVE) return values;
    values.mActive = true;
    values.mRotationPivot = node.GetRotationPivot(set);
    values.mScalingPivot = node.GetScalingPivot(set);
    values.mRotationOffset = node.GetRotationOffset(set);
    values.mScalingOffset = node.GetScalingOffset(set);
    values.mPreRotation = node.GetPreRotation(set);
    values.mPostRotation = node.GetPostRotation(set);
    node.GetGeometricTranslation(values.mGeometricTranslation, set);
    node.GetGeometricRotation(values.mGeometricRotation, set);
    node.GetGeometricScaling(values.mGeometricScaling, set);
    node.GetRotationOrder(set, values.mOrder);
    values.mLimitOnly = node.GetUseRotationSpaceForLimitOnly(set);
    values.mQuaternion = node.GetQuaternionInterpolation(set);
    return values;
}

KFbxVector4 Difference(const KFbxVector4& a, const KFbxVector4& b) {
    return KFbxVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0);
}

bool NonZero(const KFbxVector4& v) {
    return KFbxVector4::IsDifferent3(v, KFbxVector4(0.0, 0.0, 0.0, 0.0), PIVOT_TOLERANCE);
}

KFbxMatrix TranslationBy(const KFbxVector4& t) {
    KFbxMatrix m;
    KFbxMatrix::SetTranslationMatrix(m, t);
    return m;
}

KFbxMatrix EulerMatrix(const KFbxVector4& angles) {
    KFbxMatrix m;
    KFbxMatrix::SetEulerRotation(m, angles[0], angles[1], angles[2]);
    return m;
}

KFbxMatrix Transposed(const KFbxMatrix& rotation) {
    KFbxMatrix m;
    KFbxMatrix::TransposeRotation(m, rotation);
    return m;
}

bool IsIdentity(const KFbxMatrix& m) { return m == KFbxMatrix(); }

// The rotation once more through Euler angles: what a key can hold of it.
bool RoundTripsToIdentity(const KFbxMatrix& rotation) {
    KFbxVector4 angles;
    KFbxMatrix::ToEuler(angles, rotation);
    return IsIdentity(EulerMatrix(angles));
}

KFbxVector4 ReadXYZ(const KFbxProperty& property) {
    const KFbxDouble3 value = property.GetDouble3();
    return KFbxVector4(value.mData[0], value.mData[1], value.mData[2], 1.0);
}

void WriteXYZ(KFbxProperty& property, const KFbxVector4& v) { property.Set(v.mData, eFbxVector); }

// The property's curve node takes its channel values as the property's value; a channel
// without a value keeps the property's.
void TakeChannelValues(KFbxProperty& property, const KFbxAnimCurveNode& curveNode) {
    KFbxVector4 value = ReadXYZ(property);
    for (int c = 0; c < 3; ++c) value[c] = curveNode.GetChannelValue(c, value[c]);
    WriteXYZ(property, value);
}

// Removes curves without keys, among them the empty ones that ConvertPivotAnimation creates for
// the converter to write into.
void DestroyCurvesWithoutKeys(KFbxAnimCurveNode& curveNode) {
    for (int c = 0; c < curveNode.GetChannelsCount(); ++c) {
        // Counting down keeps the indices still to be visited valid while curves are disconnected.
        for (int k = curveNode.GetCurveCount(c) - 1; k >= 0; --k) {
            KFbxAnimCurve* curve = curveNode.GetCurve(c, k);
            if (!curve || curve->KeyGetCount() > 0) continue;
            curveNode.DisconnectFromChannel(curve, c);
            curve->Destroy();
        }
    }
}

// The scene of the node or of its nearest ancestor in one (nodes hung below a scene's root
// need not be connected to the scene themselves).
KFbxScene* SceneOf(const KFbxNode* node) {
    for (; node; node = node->GetParent())
        if (KFbxScene* scene = node->GetScene()) return scene;
    return nullptr;
}

// The first layer of the named stack (the scene's first stack without a name).
KFbxAnimLayer* FirstLayer(const KFbxNode& node, const char* stackName) {
    // Null comes back without a scene or a matching stack; ConvertPivotAnimation then works on the
    // static values.
    KFbxScene* scene = SceneOf(&node);
    if (!scene) return nullptr;
    KFbxObject* stack =
        (stackName && stackName[0])
            ? scene->RootProperty.FindSrcObject(KFbxAnimStack::ClassId, stackName, 0)
            : scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, 0);
    return stack ? static_cast<KFbxAnimStack*>(stack)->GetSrcAnimLayer(0) : nullptr;
}

}  // namespace

void KFbxNode::UsePivotSet(int set) { ApplyPivotSetToTransformData(set); }

void CopyPivotSet(KFbxNode& node, int from, int to) {
    if (from == to) return;
    node.SetRotationOffset(to, node.GetRotationOffset(from));
    node.SetRotationPivot(to, node.GetRotationPivot(from));
    node.SetPreRotation(to, node.GetPreRotation(from));
    node.SetPostRotation(to, node.GetPostRotation(from));
    node.SetScalingOffset(to, node.GetScalingOffset(from));
    node.SetScalingPivot(to, node.GetScalingPivot(from));
    KFbxVector4 geometric;
    node.GetGeometricTranslation(geometric, from);
    node.SetGeometricTranslation(to, geometric);
    node.GetGeometricRotation(geometric, from);
    node.SetGeometricRotation(to, geometric);
    node.GetGeometricScaling(geometric, from);
    node.SetGeometricScaling(to, geometric);
    int order = 0;
    node.GetRotationOrder(from, order);
    node.SetRotationOrder(to, order);
    node.SetUseRotationSpaceForLimitOnly(to, node.GetUseRotationSpaceForLimitOnly(from));
    node.SetQuaternionInterpolation(to, node.GetQuaternionInterpolation(from));
}

// Gives the converter the differences between the two sets and notes in needed whether one of them
// calls for new curves. If so, it rewrites the translation, rotation and scaling curves, or the
// static values when a curve node is missing. The geometry and the rotation offset are handled
// outside the converter, so they can change even when needed stays false.
void KFbxNode::ConvertPivotAnimation(const char* stackName, bool toDestination, double frameRate,
                                     bool keyReduce) {
    // Takes effect even when the rate is refused below. That test is a negated comparison so that
    // NaN fails it along with zero and negative rates.
    UpdatePropertiesFromPivotInfo();
    // No period to sample at: nothing is converted rather than keys at a nonsensical rate.
    if (!(frameRate > 0.0) || frameRate > double(KTime::ONE_SECOND)) return;
    const SetValues source = ReadSet(*this, toDestination ? eSOURCE_SET : eDESTINATION_SET);
    const SetValues destination = ReadSet(*this, toDestination ? eDESTINATION_SET : eSOURCE_SET);

    KFCurveFilterMatrixConverter converter;
    bool needed = false;
    // Only what the destination does not hold itself has to be folded in: a source pivot of (10,
    // 0, 0) against a destination pivot of (4, 0, 0) gives the converter a translation by (6, 0,
    // 0), and equal pivots give it nothing.
    const KFbxVector4 rotationPivot = Difference(source.mRotationPivot, destination.mRotationPivot);
    if (NonZero(rotationPivot)) {
        converter.SetSourceMatrix(KFCurveFilterMatrixConverter::eRotationPivot,
                                  TranslationBy(rotationPivot));
        needed = true;
    }

    // A difference in geometric values does not set needed, because it moves the points and not
    // the node's curves.
    if (KFbxGeometry* geometry = GetGeometry()) {
        const KFbxMatrix sourceGeometric(source.mGeometricTranslation, source.mGeometricRotation,
                                         source.mGeometricScaling);
        const KFbxMatrix destinationGeometric(destination.mGeometricTranslation,
                                              destination.mGeometricRotation,
                                              destination.mGeometricScaling);
        KFbxMatrix inverse;
        KFbxMatrix::InverseOrthogonal(inverse, destinationGeometric);
        KFbxMatrix pivot;
        geometry->GetPivot(pivot);
        // A point goes through the old pivot, then the source's geometric transform, then
        // the inverse of the destination's. The points keep the result; the pivot goes back
        // to the identity, so that nothing that reads the points through it moves them twice.
        geometry->SetPivot(inverse * sourceGeometric * pivot);
        geometry->ApplyPivot();
        geometry->SetPivot(KFbxMatrix());
    }

    const KFbxVector4 scalingPivot = Difference(source.mScalingPivot, destination.mScalingPivot);
    if (NonZero(scalingPivot)) {
        converter.SetSourceMatrix(KFCurveFilterMatrixConverter::eScalingPivot,
                                  TranslationBy(scalingPivot));
        needed = true;
    }

    // Unlike the scaling offset, this one is not given to the converter and does not set needed.
    // The rotation offset acts after the rotation, so it is a constant shift that can be added to
    // the translation at the end without resampling.
    const KFbxVector4 rotationOffset =
        Difference(source.mRotationOffset, destination.mRotationOffset);
    const KFbxVector4 scalingOffset = Difference(source.mScalingOffset, destination.mScalingOffset);
    if (NonZero(scalingOffset)) {
        converter.SetSourceMatrix(KFCurveFilterMatrixConverter::eScaleOffset,
                                  TranslationBy(scalingOffset));
        needed = true;
    }

    // Pre- and post-rotations count only while RotationActive is set. A set that is inactive, or
    // that uses its rotation space for limits only, takes part with zero angles.
    if (RotationActive.GetBoolValue()) {
        const auto takesPart = [](const SetValues& set) { return set.mActive && !set.mLimitOnly; };
        const KFbxVector4 zero(0.0, 0.0, 0.0, 0.0);
        const KFbxVector4 sourcePre = takesPart(source) ? source.mPreRotation : zero;
        const KFbxVector4 destinationPre = takesPart(destination) ? destination.mPreRotation : zero;
        if (NonZero(sourcePre) || NonZero(destinationPre)) {
            const KFbxMatrix ra = EulerMatrix(sourcePre);
            // Ra first, then the inverse of Rb.
            const KFbxMatrix relative = Transposed(EulerMatrix(destinationPre)) * ra;
            // A source pre-rotation of 90 degrees about z against a destination one of 30 leaves
            // 60 about z, which must go into the rotation curves. When both are equal nothing is
            // left over: the shared rotation is passed as eInactivePre and does not by itself
            // cause a conversion.
            if (!RoundTripsToIdentity(relative)) {
                converter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePreRotate, relative);
                needed = true;
            } else {
                converter.SetSourceMatrix(KFCurveFilterMatrixConverter::eInactivePre, ra);
            }
        }
        const KFbxVector4 sourcePost = takesPart(source) ? source.mPostRotation : zero;
        const KFbxVector4 destinationPost =
            takesPart(destination) ? destination.mPostRotation : zero;
        if (NonZero(sourcePost) || NonZero(destinationPost)) {
            // The roles are swapped against the pre-rotation because a post-rotation enters the
            // local rotation as its inverse. With 30 degrees about z in the source and 90 in the
            // destination, the relative rotation is 60: the old -30 equals the new 60 - 90.
            const KFbxMatrix rd = EulerMatrix(destinationPost);
            // Rd first, then the inverse of Rs.
            const KFbxMatrix relative = Transposed(EulerMatrix(sourcePost)) * rd;
            if (!RoundTripsToIdentity(relative)) {
                converter.SetSourceMatrix(KFCurveFilterMatrixConverter::ePostRotate, relative);
                needed = true;
            } else {
                converter.SetSourceMatrix(KFCurveFilterMatrixConverter::eInactivePost,
                                          Transposed(rd));
            }
        }
    }

    KTime period;
    period.SetSecondDouble(1.0 / frameRate);
    converter.SetPeriod(period);
    converter.SetReduceConstantKeys(keyReduce);
    converter.SetKeyAtStop(true);
    converter.SetUnrollRotation(true);
    // The pivots move the translation as the rotation and scaling change: the translation
    // curves are rewritten with the others.
    converter.SetWriteTranslation(true);

    // A limit-only set counts as order 0. The doubled number is the form that both the converter
    // and EulerToMatrixByOrder take here, so order 3 is passed as 6.
    converter.mSourceRotationOrder = (source.mLimitOnly ? 0 : source.mOrder) * 2;
    converter.mDestinationRotationOrder = (destination.mLimitOnly ? 0 : destination.mOrder) * 2;
    if (converter.mSourceRotationOrder != converter.mDestinationRotationOrder) needed = true;
    // The quaternion flag serves only this decision: the same keys give other in-between rotations
    // when interpolated the other way, so a change of flag calls for resampling.
    if (source.mQuaternion != destination.mQuaternion) needed = true;
    converter.mForceConversion = needed;

    if (needed) {
        // Translation, rotation, scaling: curveNodes, the children of transform and out keep this
        // same order, and the loops below rely on it.
        KFbxProperty* properties[3] = {&LclTranslation, &LclRotation, &LclScaling};
        KFbxAnimCurveNode* curveNodes[3] = {};
        if (KFbxAnimLayer* layer = FirstLayer(*this, stackName))
            for (int i = 0; i < 3; ++i) curveNodes[i] = properties[i]->GetCurveNode(layer, true);
        // The converter works on the whole transform, so one missing curve node, or no layer at
        // all, sends the values down the static branch.
        if (curveNodes[0] && curveNodes[1] && curveNodes[2]) {
            // Pivots make channels depend on each other: a keyed rotation about a pivot also moves
            // the translation, even on a channel that had no curve. So all nine channels get one,
            // and those left without keys are removed again below.
            for (KFbxAnimCurveNode* curveNode : curveNodes)
                for (int c = 0; c < 3; ++c)
                    if (!curveNode->GetCurve(c)) curveNode->CreateCurve(curveNode->GetName(), c);
            KFCurveNode* transform =
                KFCurveNode::Create("Transform", KDataType::Find("Number"), 1, 0);
            if (transform) {
                for (KFbxAnimCurveNode* curveNode : curveNodes)
                    if (KFCurveNode* tree = curveNode->GetKFCurveNode()) transform->Add(tree);
                // A curve node that gave no tree leaves fewer than three children, and Apply is
                // skipped.
                if (transform->GetCount() == 3) converter.Apply(*transform, false);
                // The trees stay with their curve nodes.
                while (transform->GetCount() > 0) transform->Remove(transform->GetCount() - 1);
                KFCurveNode::Destroy(transform);
            }
            for (int i = 0; i < 3; ++i) {
                // The converter wrote into the KFCurve trees, so the channels are brought up to
                // date first, then the property takes their values, and only then are the trees
                // released.
                curveNodes[i]->SyncChannelsFromKFCurves();
                TakeChannelValues(*properties[i], *curveNodes[i]);
                curveNodes[i]->ReleaseKFCurveNode();
                DestroyCurvesWithoutKeys(*curveNodes[i]);
            }
        } else {
            // No animation to hold the values: the static values are converted.
            const KFbxVector4 t = ReadXYZ(LclTranslation), r = ReadXYZ(LclRotation),
                              s = ReadXYZ(LclScaling);
            // The angles become a rotation in the source order, Compose builds the matrix through
            // the source set, and Decompose splits that same matrix through the destination set,
            // with angles in the destination order.
            KFbxMatrix rotation;
            EulerToMatrixByOrder(converter.mSourceRotationOrder, rotation, r.mData);
            const KFbxMatrix m = KFCurveFilterMatrixConverter::Compose(converter.GetSourceSet(),
                                                                       t.mData, rotation, s.mData);
            KFbxVector4 out[3];
            KFCurveFilterMatrixConverter::Decompose(m, converter.GetDestinationSet(),
                                                    converter.mDestinationRotationOrder,
                                                    out[0].mData, out[1].mData, out[2].mData);
            for (int i = 0; i < 3; ++i) WriteXYZ(*properties[i], out[i]);
        }
    }

    // The rotation offset goes into the translation, keys and value alike.
    KFbxAnimLayer* firstLayer = FirstLayer(*this, nullptr);
    // Passing false, unlike above, avoids creating a curve node just to hold an offset.
    if (KFbxAnimCurveNode* translation =
            firstLayer ? LclTranslation.GetCurveNode(firstLayer, false) : nullptr) {
        for (int c = 0; c < 3; ++c) {
            KFbxAnimCurve* curve = translation->GetCurve(c);
            // With an offset of 5, keys of 0 and 10 become 5 and 15. A channel without keys has
            // its channel value raised instead, from 2 to 7.
            if (curve && curve->KeyGetCount() > 0) {
                for (int k = 0; k < curve->KeyGetCount(); ++k)
                    curve->KeyIncValue(k, float(rotationOffset[c]));
            } else {
                translation->SetChannelValue(
                    c, translation->GetChannelValue(c, 0.0) + rotationOffset[c]);
            }
        }
    }
    // The property's own value is shifted with or without a curve node. The shift is relative, so
    // a second call with the same sets would add it again.
    KFbxVector4 translation = ReadXYZ(LclTranslation);
    for (int c = 0; c < 3; ++c) translation[c] += rotationOffset[c];
    WriteXYZ(LclTranslation, translation);
}

void KFbxNode::ConvertPivotAnimationRecursive(const char* stackName, bool toDestination,
                                              double frameRate, bool keyReduce) {
    // An explicit stack keeps deep hierarchies off the call stack. A node is converted before its
    // children, and pushing the children last to first makes child 0 come off first, so its whole
    // subtree is done before child 1.
    std::vector<KFbxNode*> pending{this};
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        node->ConvertPivotAnimation(stackName, toDestination, frameRate, keyReduce);
        for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
    }
}

void KFbxNode::ResetPivotSetAndConvertAnimation(double frameRate, bool keyReduce, bool keepGeometry,
                                                bool clearLimits) {
    if (!keepGeometry) MovePivotsIntoOffsets(KFbxVector4(0.0, 0.0, 0.0, 0.0));
    ResetPivotSet(eDESTINATION_SET);
    // ReadSet takes an inactive set as empty, so the source set must be active throughout the
    // subtree before the conversion, or its pivots would be left out.
    SetPivotStateRecursive(this, eSOURCE_SET, ePIVOT_STATE_ACTIVE);
    ConvertPivotAnimationRecursive(nullptr, true, frameRate, keyReduce);
    // This has to wait until the conversion has read the source set; its values are now in the
    // curves and would count twice if they stayed.
    ResetPivotSet(eSOURCE_SET);
    if (clearLimits) ClearLimitsRecursive();
}

// Subtracts carried from the translation row of this node's matrix in each bind pose that holds
// it: a translation of (10, 0, 0) with (4, 0, 0) carried becomes (6, 0, 0). Other poses, and nodes
// outside a scene, are left alone.
void KFbxNode::MovePivotsIntoBindPoses(const KFbxVector4& carried) {
    KFbxScene* scene = SceneOf(this);
    if (!scene) return;
    for (int p = 0; p < scene->GetPoseCount(); ++p) {
        KFbxPose* pose = scene->GetPose(p);
        if (!pose || !pose->IsBindPose()) continue;
        const int index = pose->Find(this);
        if (index < 0) continue;
        KFbxMatrix matrix = pose->GetMatrix(index);
        for (int axis = 0; axis < 3; ++axis) matrix[3][axis] -= carried[axis];
        // The matrix was edited in a local copy, so the pose's entry is replaced by removing it
        // and adding the new one.
        pose->Remove(index);
        pose->Add(this, matrix, false);
    }
}

}  // namespace QOR::Fbx
