/*
 * Turns a node's local translation, rotation and scaling into rotation blocks and global matrices.
 * ComputeGlobalMatrix leads: it builds the local rotation, adds the translation caused by the
 * pivots, then composes the result alone, through the parent's whole matrix, or from separate
 * rotation and scaling blocks, as the parent and inherit type require. Flag bits kept by the
 * setters decide which pivots and pre- or post-rotations take part, so a value written straight
 * into a member without its bit has no effect. Limits clamp only through Apply, which the matrix
 * methods do not call. The parent's decomposed pieces are cached per thread.
 */
#include "fbx/scene/KFbxNodeTransformData.h"

#include <cstring>

namespace QOR::Fbx {

namespace {

bool AnyNonZero(const KFbxVector4& v) { return v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0; }

void CopyXYZ(KFbxVector4& out, const KFbxVector4& in) {
    for (int i = 0; i < 3; ++i) out[i] = in[i];
}

// The translation row and the fourth column of out keep their values.
void CopyBlock(KFbxMatrix& out, const KFbxMatrix& in) {
    for (int r = 0; r < 3; ++r) CopyXYZ(out[r], in[r]);
}

// out's block = first x second (first applied first).
void Then(KFbxMatrix& out, const KFbxMatrix& first, const KFbxMatrix& second) {
    // MultiplyRotation takes the factor applied last as its first operand, hence the swap. Callers
    // pass out as one of the inputs too, so the multiplication must cope with that.
    KFbxMatrix::MultiplyRotation(out, second, first);
}

KFbxMatrix Diagonal(double x, double y, double z) {
    KFbxMatrix m;
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

// A zero scale has no inverse; its axis stays collapsed rather than turning into NaN.
double Reciprocal(double v) { return v != 0.0 ? 1.0 / v : 0.0; }

// What a child takes from its parent's global matrix: the rotation block rebuilt from the
// matrix's Euler angles, and its scaling. Children of one parent usually come one after
// another, so the last parent's pieces are kept (per thread) and reused while the matrix is
// the same bit for bit: the inverse trigonometry and the lengths run once per parent.
struct ParentPieces {
    double mSource[4][4] = {};
    KFbxMatrix mRotation;
    KFbxVector4 mScaling;
    bool mValid = false;
};

const ParentPieces& PiecesOf(const KFbxMatrix& parent) {
    // The reference returned points into this one slot, so it holds a parent's pieces only until
    // the same thread asks for another parent.
    thread_local ParentPieces kept;
    // Without the valid flag, an all-zero parent matrix would match the zeroed mSource of a fresh
    // slot and get pieces that were never computed.
    bool same = kept.mValid;
    for (int r = 0; r < 4 && same; ++r)
        same = std::memcmp(kept.mSource[r], &parent[r][0], sizeof(kept.mSource[r])) == 0;
    if (same) return kept;
    for (int r = 0; r < 4; ++r)
        std::memcpy(kept.mSource[r], &parent[r][0], sizeof(kept.mSource[r]));
    const KFbxVector4 angles = parent.GetRotation();
    kept.mRotation.SetIdentity();
    KFbxMatrix::SetEulerRotation(kept.mRotation, angles[0], angles[1], angles[2]);
    kept.mScaling = parent.GetScaling();
    kept.mValid = true;
    return kept;
}

}  // namespace

// Each bound depends on its own bit; eACTIVE is not looked at, so that check is the caller's. The
// maximum is applied last and wins when the bounds cross: with minimum 5 and maximum 3, an input
// of 4 goes to 5 and then to 3.
void KFbxNodeLimitBlock::Apply(KFbxVector4& out, const KFbxVector4& in) const {
    out = in;
    if (!(mFlags & eANY_MIN_MAX)) return;
    const uint32_t minimum[3] = {eMIN_X, eMIN_Y, eMIN_Z};
    const uint32_t maximum[3] = {eMAX_X, eMAX_Y, eMAX_Z};
    for (int i = 0; i < 3; ++i) {
        if ((mFlags & minimum[i]) && out[i] < mMin[i]) out[i] = mMin[i];
        if ((mFlags & maximum[i]) && out[i] > mMax[i]) out[i] = mMax[i];
    }
}

void KFbxNodeLimitBlock::CopyFrom(const KFbxNodeLimitBlock& other) {
    mFlags = other.mFlags;
    CopyXYZ(mMin, other.mMin);
    CopyXYZ(mMax, other.mMax);
    CopyXYZ(mSpare, other.mSpare);
}

void KFbxNodeRotationData::SetPreRotation(const KFbxVector4& angles) {
    mFlags = AnyNonZero(angles) ? (mFlags | ePRE_ROTATION) : (mFlags & ~ePRE_ROTATION);
    KFbxMatrix::SetEulerRotation(mPreRotation, angles[0], angles[1], angles[2]);
}

void KFbxNodeRotationData::SetPostRotation(const KFbxVector4& angles) {
    mFlags = AnyNonZero(angles) ? (mFlags | ePOST_ROTATION) : (mFlags & ~ePOST_ROTATION);
    KFbxMatrix::SetEulerRotation(mPostRotation, angles[0], angles[1], angles[2]);
}

// For turns about z alone, pre 30, angle 40 and post 20 give 30 + 40 - 20 = 50 degrees. The
// transpose serves as the inverse because the post block is a pure rotation.
void KFbxNodeRotationData::ComputeLocalRotation(KFbxMatrix& out, const KFbxVector4& angles) const {
    mOrder.AnglesToMatrix(out, angles);
    if (mFlags & ePRE_ROTATION) KFbxMatrix::MultiplyRotation(out, mPreRotation, out);
    if (mFlags & ePOST_ROTATION) {
        KFbxMatrix inverse;
        KFbxMatrix::TransposeRotation(inverse, mPostRotation);
        KFbxMatrix::MultiplyRotation(out, out, inverse);
    }
}

void KFbxNodeRotationData::ExtractRotationAngles(KFbxVector4& angles, const KFbxMatrix& m) const {
    KFbxMatrix local(m);
    // Pre and post are undone on opposite sides of the block: 50 - 30 + 20 gives back 40. The
    // angles may differ from those first put in and still describe the same rotation.
    if (mFlags & ePRE_ROTATION) KFbxMatrix::MultiplyRotationTransposed(local, mPreRotation, local);
    if (mFlags & ePOST_ROTATION) KFbxMatrix::MultiplyRotation(local, local, mPostRotation);
    mOrder.MatrixToAngles(angles, local);
}

void KFbxNodeRotationData::CopyFrom(const KFbxNodeRotationData& other) {
    mFlags = other.mFlags;
    CopyBlock(mPreRotation, other.mPreRotation);
    CopyBlock(mPostRotation, other.mPostRotation);
    mSpare = other.mSpare;
    mOrder = other.mOrder;
    mLimits.CopyFrom(other.mLimits);
}

KFbxNodeTransformData::KFbxNodeTransformData() {
    // Limit blocks start at 0, which for scaling would flatten an axis as soon as a maximum is
    // enabled without a value; 1 leaves the unscaled size.
    mScalingLimits.mMin = KFbxVector4(1.0, 1.0, 1.0, 1.0);
    mScalingLimits.mMax = KFbxVector4(1.0, 1.0, 1.0, 1.0);
}

void KFbxNodeTransformData::SetPiece(KFbxVector4& piece, uint32_t bit, const KFbxVector4& v) {
    mPieces = AnyNonZero(v) ? (mPieces | bit) : (mPieces & ~bit);
    CopyXYZ(piece, v);
}

void KFbxNodeTransformData::GetPivotTranslation(KFbxVector4& out, const KFbxMatrix& r,
                                                const KFbxMatrix& s) const {
    out.Set(0.0, 0.0, 0.0, out[3]);
    if (mPieces & eSCALING_PIVOT) {
        // The shift that keeps the scaling pivot in place: a pivot at 10 scaled by 2 would land at
        // 20, so the shift is 10 x (1 - 2) = -10.
        for (int i = 0; i < 3; ++i) out[i] = mScalingPivot[i] * (1.0 - s[i][i]);
    }
    if (mPieces & eSCALING_OFFSET) {
        for (int i = 0; i < 3; ++i) out[i] += mScalingOffset[i];
    }
    if (mPieces & eROTATION_PIVOT) {
        // Taking the pivot off before the turn and adding it after lets one rotation serve the
        // scaling terms as well. A pivot of (1, 0, 0) turned 90 degrees about z goes from (-1, 0,
        // 0) to (0, -1, 0) and ends as (1, -1, 0).
        for (int i = 0; i < 3; ++i) out[i] -= mRotationPivot[i];
        KFbxMatrix::TransformVector3(out, r, out);
        for (int i = 0; i < 3; ++i) out[i] += mRotationPivot[i];
    } else if (mPieces & (eSCALING_OFFSET | eSCALING_PIVOT)) {
        KFbxMatrix::TransformVector3(out, r, out);
    }
    if (mPieces & eROTATION_OFFSET) {
        for (int i = 0; i < 3; ++i) out[i] += mRotationOffset[i];
    }
}

void KFbxNodeTransformData::ComputeGlobalScale(KFbxMatrix& out, const KFbxMatrix& parentScale,
                                               const KFbxMatrix& localScale,
                                               const KFbxMatrix& localRotation,
                                               const KFbxVector4& parentLocalScaling) const {
    KFbxMatrix transposed;
    KFbxMatrix::TransposeRotation(transposed, localRotation);
    KFbxMatrix parent;
    switch (mInheritType) {
        case eRrSs:
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    out[i][j] = i == j ? parentScale[i][i] * localScale[i][i] : 0.0;
            return;
        case eRSrs:
            parent = parentScale;
            break;
        case eRrs:
            // Divides the parent's own local scaling out of its global one: a global 6 with a
            // local 2 passes on 3. A local scaling of 0 passes on 0.
            KFbxMatrix::MultiplyInto(
                parent, parentScale,
                Diagonal(Reciprocal(parentLocalScaling[0]), Reciprocal(parentLocalScaling[1]),
                         Reciprocal(parentLocalScaling[2])));
            break;
        default:
            return;
    }
    KFbxMatrix product;
    Then(product, localScale, localRotation);
    Then(product, product, parent);
    // The trailing inverse cancels the local rotation that ComposeGlobalMatrix multiplies in
    // afterwards, leaving local scale, local rotation, parent scale, parent rotation in that
    // order.
    Then(out, product, transposed);
}

void KFbxNodeTransformData::ComposeGlobalMatrix(KFbxMatrix& out, const KFbxVector4& t,
                                                const KFbxMatrix& r, const KFbxMatrix& s) const {
    if (mInheritType == eRrSs) {
        // Only the diagonal of s is read for this inherit type; the others use the whole block,
        // which may hold shear.
        KFbxMatrix::SetScaledRotation(out, t, r, KFbxVector4(s[0][0], s[1][1], s[2][2], 0.0));
        return;
    }
    KFbxMatrix::SetTranslationMatrix(out, t);
    Then(out, s, r);
}

void KFbxNodeTransformData::ComputeLocalRotationMatrix(KFbxMatrix& out,
                                                       const KFbxVector4& angles) const {
    if ((mRotation.mLimits.mFlags & KFbxNodeLimitBlock::eACTIVE) && !mRotationSpaceForLimitOnly)
        mRotation.ComputeLocalRotation(out, angles);
    else
        KFbxMatrix::SetEulerRotation(out, angles[0], angles[1], angles[2]);
}

void KFbxNodeTransformData::ComputeGlobalMatrix(KFbxMatrix& out, const KFbxMatrix* parentGlobal,
                                                const KFbxVector4& parentLocalScaling,
                                                const KFbxVector4& t, const KFbxVector4& r,
                                                const KFbxVector4& s) const {
    KFbxMatrix localRotation;
    ComputeLocalRotationMatrix(localRotation, r);
    const KFbxMatrix localScale = Diagonal(s[0], s[1], s[2]);
    KFbxVector4 translation;
    GetPivotTranslation(translation, localRotation, localScale);
    translation += t;
    if (!parentGlobal) {
        ComposeGlobalMatrix(out, translation, localRotation, localScale);
        return;
    }
    if (mInheritType == eRSrs) {
        // The parent's whole matrix applies after the node's own: a parent that a scale under
        // a turn has sheared passes its shear on, which its angles and scaling cannot say.
        KFbxMatrix local;
        ComposeGlobalMatrix(local, translation, localRotation, localScale);
        out = *parentGlobal * local;
        return;
    }
    const ParentPieces& pieces = PiecesOf(*parentGlobal);
    KFbxMatrix rotation(pieces.mRotation);
    Then(rotation, localRotation, rotation);
    const KFbxVector4 parentScaling = pieces.mScaling;
    KFbxMatrix scale;
    ComputeGlobalScale(scale, Diagonal(parentScaling[0], parentScaling[1], parentScaling[2]),
                       localScale, localRotation, parentLocalScaling);
    // The position goes through the parent's full matrix, scaling included, whatever the inherit
    // type; the type changes only the scaling block.
    KFbxMatrix::TransformPoint3(translation, *parentGlobal, translation);
    ComposeGlobalMatrix(out, translation, rotation, scale);
}

void KFbxNodeTransformData::CopyFrom(const KFbxNodeTransformData& other) {
    mPieces = other.mPieces;
    mInheritType = other.mInheritType;
    CopyXYZ(mRotationOffset, other.mRotationOffset);
    CopyXYZ(mRotationPivot, other.mRotationPivot);
    CopyXYZ(mScalingOffset, other.mScalingOffset);
    CopyXYZ(mScalingPivot, other.mScalingPivot);
    mRotationSpaceForLimitOnly = other.mRotationSpaceForLimitOnly;
    mRotation.CopyFrom(other.mRotation);
    mTranslationLimits.CopyFrom(other.mTranslationLimits);
    mScalingLimits.CopyFrom(other.mScalingLimits);
}

}  // namespace QOR::Fbx
