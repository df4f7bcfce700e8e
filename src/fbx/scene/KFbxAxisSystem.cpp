/*
 * Describes a coordinate frame as three signed axes (up, front and the remaining one) and carries
 * a node tree from one frame to another. The constructor derives the third axis's sign from the
 * handedness, and GetConversionMatrix joins two role matrices into a signed axis permutation.
 * ConvertScene applies it to the top nodes, whose descendants follow through the hierarchy. It
 * then collects nodes again for camera up vectors and skin bind matrices, which are not local
 * transforms and need their own conversion.
 */
#include "fbx/scene/KFbxAxisSystem.h"

#include <cstdlib>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectsContainer.h"

namespace QOR::Fbx {

namespace {

struct Predefined {
    int mUp;
    int mFront;
    int mSystem;
};
// The row number is the predefined index, so the order matters. Rows 0 and 2 are equal, as are 1,
// 3 and 4, and 5 and 6, so those indices build systems that compare equal.
constexpr Predefined PREDEFINED[KFbxAxisSystem::PREDEFINED_COUNT] = {
    {KFbxAxisSystem::eZAxis, -KFbxAxisSystem::eParityOdd, KFbxAxisSystem::eRightHanded},
    {KFbxAxisSystem::eYAxis, KFbxAxisSystem::eParityOdd, KFbxAxisSystem::eRightHanded},
    {KFbxAxisSystem::eZAxis, -KFbxAxisSystem::eParityOdd, KFbxAxisSystem::eRightHanded},
    {KFbxAxisSystem::eYAxis, KFbxAxisSystem::eParityOdd, KFbxAxisSystem::eRightHanded},
    {KFbxAxisSystem::eYAxis, KFbxAxisSystem::eParityOdd, KFbxAxisSystem::eRightHanded},
    {KFbxAxisSystem::eYAxis, KFbxAxisSystem::eParityOdd, KFbxAxisSystem::eLeftHanded},
    {KFbxAxisSystem::eYAxis, KFbxAxisSystem::eParityOdd, KFbxAxisSystem::eLeftHanded},
};
constexpr int DEFAULT_PREDEFINED = 3;

// An index outside the table, such as -1, gives row 3 instead of reading beyond the array.
const Predefined& PredefinedAt(int index) {
    return PREDEFINED[(index < 0 || index >= KFbxAxisSystem::PREDEFINED_COUNT) ? DEFAULT_PREDEFINED
                                                                               : index];
}

int Sign(int value) { return value >= 0 ? 1 : -1; }

// The role matrix of a system: row 0 the coordinate axis, row 1 the up axis, row 2 the front
// axis, each with its sign.
KFbxMatrix RoleMatrix(const KFbxAxisSystem& system) {
    KFbxMatrix m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = 0.0;
    // Axes read from a damaged file may lie outside 0..2 or repeat: such a system has no
    // roles to convert, and counts as the identity.
    const int axes[3] = {system.mCoordAxis, system.mUpAxis, system.mFrontAxis};
    const double signs[3] = {double(system.mCoordSign), double(system.mUpSign),
                             double(system.mFrontSign)};
    bool valid = true;
    for (int r = 0; r < 3; ++r) valid = valid && axes[r] >= 0 && axes[r] <= 2;
    valid = valid && axes[0] != axes[1] && axes[1] != axes[2] && axes[0] != axes[2];
    for (int r = 0; r < 3; ++r) m[r][valid ? axes[r] : r] = valid ? signs[r] : 1.0;
    return m;
}

// The source axis whose value goes to target axis j, and the sign it takes.
void SourceOf(const KFbxMatrix& m, int j, int& axis, double& sign) {
    // These values stand if column j holds no entry. A valid conversion has one entry of 1 or -1
    // per column and exact zeros elsewhere, hence the plain comparison with 0.0.
    axis = j;
    sign = 1.0;
    for (int i = 0; i < 3; ++i) {
        if (m[i][j] == 0.0) continue;
        axis = i;
        sign = m[i][j];
    }
}

KFbxVector4 TransformPoint(const KFbxMatrix& m, const KFbxVector4& p) {
    KFbxVector4 out = p;
    KFbxMatrix::TransformPoint3(out, m, p);
    return out;
}

// Negates every key of a curve and its derivatives.
void NegateCurve(KFbxAnimCurve* curve) {
    if (!curve || curve->KeyGetCount() == 0) return;
    curve->KeyModifyBegin();
    for (int i = 0; i < curve->KeyGetCount(); ++i) {
        curve->KeyMultValue(i, -1.0f);
        curve->KeyMultDerivative(i, -1.0f);
    }
    curve->KeyModifyEnd();
}

void ConvertTranslationCurves(KFbxAnimCurveNode* curveNode, const KFbxMatrix& m) {
    const int channels = curveNode->GetChannelsCount();
    KFbxVector4 value(0.0, 0.0, 0.0);
    for (int i = 0; i < 3; ++i) value[i] = curveNode->GetChannelValue(i, 0.0);
    value = TransformPoint(m, value);
    for (int i = 0; i < 3; ++i) curveNode->SetChannelValue(i, value[i]);
    // The curves are detached before any is attached: axes trade places, so attaching at once
    // would leave a channel's old curve beside its new one. With source Y going to Z and source Z
    // to -Y, curves[2] is negated and joins channel 1, and curves[1] joins channel 2 unchanged.
    KFbxAnimCurve* curves[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < channels; ++i) {
        KFbxAnimCurve* curve = curveNode->GetCurve(i, 0);
        if (curve) curveNode->DisconnectFromChannel(curve, i);
        if (i < 3) curves[i] = curve;
    }
    for (int j = 0; j < 3 && j < channels; ++j) {
        int source = j;
        double sign = 1.0;
        SourceOf(m, j, source, sign);
        KFbxAnimCurve* curve = source < channels ? curves[source] : nullptr;
        if (!curve) continue;
        if (sign < 0.0) NegateCurve(curve);
        curveNode->ConnectToChannel(curve, j);
    }
}

// The rotation limits carried to the target axes. Angles turn about an axis, so a conversion
// that changes handedness reverses every sense of turning on top of the axes' own signs: a
// mirror of X keeps X's range and negates Y's and Z's. A target axis whose turning reverses
// takes the negated, swapped range of its source, and the enables swap with it.
void ConvertRotationLimits(KFbxLimits& limits, const KFbxMatrix& m) {
    const double handedness = KFbxMatrix::Determinant3(m) < 0.0 ? -1.0 : 1.0;
    // The old limits are read in full before the writes at the end, because a target axis may need
    // the range of an axis already handled.
    bool minEnabled[3], maxEnabled[3];
    limits.GetMinActive(minEnabled[0], minEnabled[1], minEnabled[2]);
    limits.GetMaxActive(maxEnabled[0], maxEnabled[1], maxEnabled[2]);
    const KFbxVector4 minimum = limits.GetMin();
    const KFbxVector4 maximum = limits.GetMax();
    bool newMinEnabled[3], newMaxEnabled[3];
    KFbxVector4 newMinimum, newMaximum;
    for (int j = 0; j < 3; ++j) {
        int i = j;
        double sign = 1.0;
        SourceOf(m, j, i, sign);
        if (sign * handedness >= 0.0) {
            newMinimum[j] = minimum[i];
            newMaximum[j] = maximum[i];
            newMinEnabled[j] = minEnabled[i];
            newMaxEnabled[j] = maxEnabled[i];
        } else {
            // A range of 10 to 30 degrees becomes -30 to -10. The old maximum supplies the new
            // minimum, so a range with only its maximum enabled comes out with only its minimum
            // enabled.
            newMinimum[j] = -maximum[i];
            newMaximum[j] = -minimum[i];
            newMinEnabled[j] = maxEnabled[i];
            newMaxEnabled[j] = minEnabled[i];
        }
    }
    limits.SetMinActive(newMinEnabled[0], newMinEnabled[1], newMinEnabled[2]);
    limits.SetMaxActive(newMaxEnabled[0], newMaxEnabled[1], newMaxEnabled[2]);
    limits.SetMin(newMinimum);
    limits.SetMax(newMaximum);
}

void ConvertTopNode(KFbxNode* node, const KFbxMatrix& m) {
    // FBX ignores the pre-rotation while rotation is inactive, so without this the angles set
    // below would have no effect.
    node->SetRotationActive(true);
    const KFbxVector4 pre = node->GetPreRotation(KFbxNode::eSOURCE_SET);
    KFbxMatrix rotation;
    KFbxMatrix::SetEulerRotation(rotation, pre[0], pre[1], pre[2]);
    // The conversion follows the node's own pre-rotation, so it turns the whole subtree and the
    // descendants' local values can stay as they are.
    KFbxMatrix::MultiplyRotation(rotation, m, rotation);
    KFbxVector4 quaternion;
    KFbxMatrix::GetQuaternion(quaternion, rotation);
    KFbxMatrix::SetRotationFromQuaternion(rotation, quaternion);
    KFbxVector4 angles(0.0, 0.0, 0.0, 1.0);
    KFbxMatrix::ToEulerClamped(angles, rotation);
    node->SetPreRotation(KFbxNode::eSOURCE_SET, angles);

    const KFbxVector4 pivot = node->GetRotationPivot(KFbxNode::eSOURCE_SET);
    const KFbxVector4 offset = node->GetRotationOffset(KFbxNode::eSOURCE_SET);
    // The pivot stays as stored, so the offset makes up for it: new offset plus pivot must equal
    // converted offset plus converted pivot. With no offset, pivot (0, 2, 0) and Y going to Z, the
    // converted pivot is (0, 0, 2) and the new offset (0, -2, 2).
    KFbxVector4 moved = TransformPoint(m, offset) + TransformPoint(m, pivot) - pivot;
    moved[3] = 1.0;
    node->SetRotationOffset(KFbxNode::eSOURCE_SET, moved);

    ConvertRotationLimits(node->GetLimits().mRotationLimits, m);
}

}  // namespace

KFbxAxisSystem::KFbxAxisSystem(int upVector, int frontVector, int coordSystem) {
    int free[3] = {eX, eY, eZ};
    // The up vector is a one-based axis with a sign. A value that names no axis, zero included,
    // falls back to eY but keeps its sign, zero counting as positive.
    int up = std::abs(upVector) - 1;
    if (up < eX || up > eZ) up = eY;
    mUpAxis = up;
    int remaining[2];
    for (int i = 0, n = 0; i < 3; ++i)
        if (free[i] != up) remaining[n++] = free[i];
    mUpSign = Sign(upVector);
    mFrontSign = Sign(frontVector);
    // Parity picks between the two axes left over, in their listed order: even takes the first,
    // any other value the second. With axis 1 up, odd gives axis 2 as front and leaves axis 0 as
    // the third.
    mFrontAxis = std::abs(frontVector) == eParityEven ? remaining[0] : remaining[1];
    mCoordAxis = mFrontAxis == remaining[0] ? remaining[1] : remaining[0];
    // s1 * s2 is 1 when the front axis follows the up axis in the cycle 0, 1, 2, 0, and -1
    // otherwise. For up 1 and front 2, both positive and right-handed, d, s1 and s2 are -1 and s3
    // is 1, so the third axis is positive; left-handed makes it negative.
    const int d = mUpAxis - mFrontAxis;
    const int s1 = std::abs(d) == 2 ? 1 : -1;
    const int s2 = d >= 0 ? 1 : -1;
    const int s3 = coordSystem == eRightHanded ? 1 : -1;
    mCoordSign = mUpSign * mFrontSign * s1 * s2 * s3;
}

KFbxAxisSystem::KFbxAxisSystem(int predefined)
    : KFbxAxisSystem(PredefinedAt(predefined).mUp, PredefinedAt(predefined).mFront,
                     PredefinedAt(predefined).mSystem) {}

bool KFbxAxisSystem::operator==(const KFbxAxisSystem& other) const {
    // Handedness needs no field of its own: two systems that differ in it alone differ in
    // mCoordSign.
    return mUpAxis == other.mUpAxis && mUpSign == other.mUpSign && mFrontAxis == other.mFrontAxis &&
           mFrontSign == other.mFrontSign && mCoordAxis == other.mCoordAxis &&
           mCoordSign == other.mCoordSign;
}

int KFbxAxisSystem::GetUpVector(int& sign) const {
    sign = mUpSign;
    return mUpAxis + 1;
}

int KFbxAxisSystem::GetCoorSystem() const {
    const int d = mUpAxis - mFrontAxis;
    const int s1 = std::abs(d) == 2 ? 1 : -1;
    const int s2 = d >= 0 ? 1 : -1;
    // Each factor is 1 or -1 and so its own inverse: multiplying the constructor's product by the
    // same factors leaves s3.
    return mCoordSign * mFrontSign * mUpSign * s1 * s2 > 0 ? eRightHanded : eLeftHanded;
}

KFbxMatrix KFbxAxisSystem::GetConversionMatrix(const KFbxAxisSystem& source) const {
    // The source's roles (an orthogonal matrix: its inverse is its transpose), then ours.
    KFbxMatrix inverse;
    KFbxMatrix::TransposeRotation(inverse, RoleMatrix(source));
    KFbxMatrix result;
    // Row i of the result tells where source axis i goes. From Y up, Z front to Z up, -Y front,
    // both right-handed, the point (1, 2, 3) becomes (1, -3, 2).
    KFbxMatrix::MultiplyRotation(result, RoleMatrix(*this), inverse);
    return result;
}

namespace {

// The three bind matrices of every cluster of every skin of the geometry, followed by m.
void ConvertSkinClusters(KFbxGeometry& geometry, const KFbxMatrix& m) {
    const int skins = geometry.GetDeformerCount(KFbxDeformer::eSKIN);
    for (int s = 0; s < skins; ++s) {
        auto* skin = static_cast<KFbxSkin*>(geometry.GetDeformer(s, KFbxDeformer::eSKIN));
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            KFbxCluster* cluster = skin->GetCluster(c);
            KFbxMatrix matrix;
            // The three matrices of a cluster get the same m; converting just some of them would
            // break the bind relation between mesh and bone.
            KFbxMatrix::MultiplyFull(matrix, m, cluster->GetStoredTransformMatrix());
            cluster->SetTransformMatrix(matrix);
            KFbxMatrix::MultiplyFull(matrix, m, cluster->GetStoredTransformLinkMatrix());
            cluster->SetTransformLinkMatrix(matrix);
            KFbxMatrix::MultiplyFull(matrix, m, cluster->GetStoredTransformAssociateModelMatrix());
            cluster->SetTransformAssociateModelMatrix(matrix);
        }
    }
}

}  // namespace

void KFbxAxisSystem::ConvertScene(KFbxNode* root, const KFbxAxisSystem& source) const {
    // Nothing here records the new system, so source must be the one the scene is in now; a second
    // call with the same source would convert the scene again.
    if (!root || source == *this) return;
    const KFbxMatrix m = GetConversionMatrix(source);
    KFbxObjectsContainer collected;
    collected.CollectNodes(root, KFbxObjectsContainer::eCHILDREN);
    for (int i = 0; i < collected.mTranslationCurveNodes.GetCount(); ++i)
        ConvertTranslationCurves(collected.mTranslationCurveNodes[i], m);
    for (int i = 0; i < collected.mNodes.GetCount(); ++i) {
        KFbxNode* node = collected.mNodes[i];
        const KFbxDouble3 t = node->LclTranslation.GetDouble3();
        const KFbxVector4 moved =
            TransformPoint(m, KFbxVector4(t.mData[0], t.mData[1], t.mData[2]));
        node->LclTranslation.Set(moved.mData, eFbxVector);
    }
    for (int i = 0; i < collected.mNodes.GetCount(); ++i) ConvertTopNode(collected.mNodes[i], m);

    collected.Clear();
    collected.CollectNodes(root, KFbxObjectsContainer::eDESCENDANTS);
    for (int i = 0; i < collected.mNodes.GetCount(); ++i) {
        KFbxNode* node = collected.mNodes[i];
        if (KFbxCamera* camera = node->GetCamera()) {
            const KFbxDouble3 up = camera->UpVector.GetDouble3();
            const KFbxVector4 moved =
                TransformPoint(m, KFbxVector4(up.mData[0], up.mData[1], up.mData[2]));
            camera->UpVector.Set(moved.mData, eFbxVector);
        }
        if (KFbxGeometry* geometry = node->GetGeometry()) ConvertSkinClusters(*geometry, m);
    }
}

}  // namespace QOR::Fbx
