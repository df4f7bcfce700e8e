// KFbxNodeTransformData: the working transform values of a node besides its local
// translation, rotation and scaling: the four pivot pieces, the inherit type, the rotation
// data (rotation order, pre- and post-rotation as rotation blocks) and the translation,
// rotation and scaling limits; and the arithmetic that turns local values into matrices.
// The pivot operations of KFbxNode fill it from pivot set 0 (or a chosen set).
//
// Matrices are row-major with row vectors (p' = p x M); a product written A x B applies A
// first. Inherit types: 0 "RrSs" (the parent's scaling combined per axis), 1 "RSrs" (the
// parent's scaling applied through the local rotation), 2 "Rrs" (the same without the
// parent's own local scaling).
#pragma once

#include <cstdint>

#include "fbx/core/KFbxMatrix.h"
#include "fbx/scene/KFbxRotationOrder.h"

namespace QOR::Fbx {

// One kind's limits: a flag word, the minimum and the maximum (x, y, z), and a spare vector.
struct KFbxNodeLimitBlock {
    enum EFlag : uint32_t {
        eACTIVE = 0x1,
        eMIN_X = 0x2,
        eMIN_Y = 0x4,
        eMIN_Z = 0x8,
        eMAX_X = 0x10,
        eMAX_Y = 0x20,
        eMAX_Z = 0x40,
        eANY_MIN_MAX = 0x7E
    };

    uint32_t mFlags = 0;
    KFbxVector4 mMin = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    KFbxVector4 mMax = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    KFbxVector4 mSpare = KFbxVector4(0.0, 0.0, 0.0, 1.0);

    // x, y and z clamped by the enabled minima, then maxima (w copied).
    void Apply(KFbxVector4& out, const KFbxVector4& in) const;
    // Flags and x, y, z of the three vectors.
    void CopyFrom(const KFbxNodeLimitBlock& other);
};

class KFbxNodeRotationData {
public:
    enum EFlag : uint32_t {
        ePRE_ROTATION = 0x1,
        ePOST_ROTATION = 0x2
    };

    // The XYZ Euler block of the angles, whatever the rotation order; present when an
    // angle is not 0.
    void SetPreRotation(const KFbxVector4& angles);
    void SetPostRotation(const KFbxVector4& angles);
    // The block Post^-1 x R x Pre, R the block of the angles in the rotation order: a point
    // is rotated by the inverse post-rotation, then by the ordered rotation, then by the
    // pre-rotation.
    void ComputeLocalRotation(KFbxMatrix& out, const KFbxVector4& angles) const;
    // The inverse of ComputeLocalRotation.
    void ExtractRotationAngles(KFbxVector4& angles, const KFbxMatrix& m) const;
    // Flags, the 3 x 3 blocks, the spare double, the order and the rotation limits.
    void CopyFrom(const KFbxNodeRotationData& other);

    uint32_t mFlags = 0;
    KFbxMatrix mPreRotation;
    KFbxMatrix mPostRotation;
    double mSpare = 0.0;
    KFbxRotationOrder mOrder;
    KFbxNodeLimitBlock mLimits;
};

class KFbxNodeTransformData {
public:
    enum EPiece : uint32_t {
        eROTATION_OFFSET = 0x1,
        eROTATION_PIVOT = 0x2,
        eSCALING_OFFSET = 0x4,
        eSCALING_PIVOT = 0x8
    };
    enum EInheritType {
        eRrSs = 0,
        eRSrs = 1,
        eRrs = 2
    };

    KFbxNodeTransformData();
    // A piece is present when x, y or z is not 0.
    void SetRotationOffset(const KFbxVector4& v) { SetPiece(mRotationOffset, eROTATION_OFFSET, v); }
    void SetRotationPivot(const KFbxVector4& v) { SetPiece(mRotationPivot, eROTATION_PIVOT, v); }
    void SetScalingOffset(const KFbxVector4& v) { SetPiece(mScalingOffset, eSCALING_OFFSET, v); }
    void SetScalingPivot(const KFbxVector4& v) { SetPiece(mScalingPivot, eSCALING_PIVOT, v); }

    // Roff + Rp - Rp x R + (Soff + Sp - Sp x S) x R: the translation that the pivots and
    // offsets add (R a rotation block, S a diagonal scaling of which the diagonal is read).
    void GetPivotTranslation(KFbxVector4& out, const KFbxMatrix& r, const KFbxMatrix& s) const;
    // The global scaling block by the inherit type from the parent's global scaling,
    // the local scaling, the local rotation and the parent's local scaling vector; only
    // out's block is written (the caller passes an identity).
    void ComputeGlobalScale(KFbxMatrix& out, const KFbxMatrix& parentScale,
                            const KFbxMatrix& localScale, const KFbxMatrix& localRotation,
                            const KFbxVector4& parentLocalScaling) const;
    // The global matrix of a translation, a rotation block and a scaling block.
    void ComposeGlobalMatrix(KFbxMatrix& out, const KFbxVector4& t, const KFbxMatrix& r,
                             const KFbxMatrix& s) const;
    // The local rotation block of the angles: through the rotation order, pre- and
    // post-rotation when the rotation limits are active and not for the limits only, else
    // the XYZ Euler block.
    void ComputeLocalRotationMatrix(KFbxMatrix& out, const KFbxVector4& angles) const;
    // The global matrix of a node from its local translation, rotation and scaling, given
    // its parent's global matrix and local scaling (NULL parent: a top node).
    void ComputeGlobalMatrix(KFbxMatrix& out, const KFbxMatrix* parentGlobal,
                             const KFbxVector4& parentLocalScaling, const KFbxVector4& t,
                             const KFbxVector4& r, const KFbxVector4& s) const;
    // Pieces, inherit type, x, y, z of the pivots, the limit-only flag, the rotation data and
    // the limits (not the w components nor the fourth rows and columns).
    void CopyFrom(const KFbxNodeTransformData& other);

    uint32_t mPieces = 0;
    int mInheritType = eRrSs;
    KFbxVector4 mRotationOffset = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    KFbxVector4 mRotationPivot = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    KFbxVector4 mScalingOffset = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    KFbxVector4 mScalingPivot = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    bool mRotationSpaceForLimitOnly = false;
    KFbxNodeRotationData mRotation;
    KFbxNodeLimitBlock mTranslationLimits;
    KFbxNodeLimitBlock mScalingLimits;

private:
    void SetPiece(KFbxVector4& piece, uint32_t bit, const KFbxVector4& v);
};

}  // namespace QOR::Fbx
