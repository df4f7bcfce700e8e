// KFCurveFilterMatrixConverter: rewrites a node's translation, rotation and scaling curves so
// that the transform they give under one set of pivot and offset matrices is given again under
// another set, optionally in another Euler rotation order. It samples the nine curves at a
// fixed period, composes the source transform at each sample, decomposes it for the
// destination set, writes the results as keys, and then unrolls and resamples the rotation and
// removes constant keys.
#pragma once

#include "fbx/animation/KFCurveFilter.h"
#include "fbx/core/KFbxMatrix.h"

namespace QOR::Fbx {

class KFCurveFilterMatrixConverter : public KFCurveFilter {
public:
    // Positions of the matrix sets: what each matrix stands for in the composition
    // parent . offset . T . rotation offset . pivot . pre . R . post . pivot^-1 . scaling
    // offset . scaling pivot . S . scaling pivot^-1 ...
    enum EMatrixIndex {
        ePreGlobal = 0,
        ePreTranslate = 1,
        ePostTranslate = 2,
        ePreRotate = 3,
        ePostRotate = 4,
        ePreScale = 5,
        ePostScale = 6,
        ePostGlobal = 7,
        eScaleOffset = 8,
        eInactivePre = 9,
        eInactivePost = 10,
        eRotationPivot = 11,
        eScalingPivot = 12,
        eMatrixCount = 13
    };

    struct MatrixSet {
        KFbxMatrix mMatrix[eMatrixCount];
        bool mIdentity[eMatrixCount];
        bool mAllIdentity = true;
        MatrixSet() { Reset(); }
        void Reset();
        void Set(int position, const KFbxMatrix& matrix);
        bool Equals(const MatrixSet& other) const;
    };

    KFCurveFilterMatrixConverter();

    bool Apply(KFCurve& curve) override;
    // Translation X, Y, Z, rotation X, Y, Z, scaling X, Y, Z.
    bool Apply(KFCurve** curves, int count) override;
    bool Apply(KFCurveNode& node, bool recursive = true) override;
    void Reset() override;

    void SetSourceMatrix(int position, const KFbxMatrix& matrix);
    void SetDestinationMatrix(int position, const KFbxMatrix& matrix);
    const MatrixSet& GetSourceSet() const { return mSource; }
    const MatrixSet& GetDestinationSet() const { return mDestination; }
    void SetPeriod(KTime period) { mPeriod = period; }
    KTime GetPeriod() const { return mPeriod; }
    void SetAlignOnPeriod(bool on) { mAlignOnPeriod = on; }
    void SetKeyAtStop(bool on) { mKeyAtStop = on; }
    void SetUnrollRotation(bool on) { mUnrollRotation = on; }
    void SetReduceConstantKeys(bool on) { mReduceConstantKeys = on; }
    void SetWriteTranslation(bool on) { mWriteTranslation = on; }
    // Rotation-order codes of the curves before and after the conversion.
    int mSourceRotationOrder = 0;
    int mDestinationRotationOrder = 0;
    bool mForceConversion = false;

    // The transform of T, R (a rotation matrix) and S under the set.
    static KFbxMatrix Compose(const MatrixSet& set, const double* t, const KFbxMatrix& r,
                              const double* s);
    // Values whose composition under the set gives m: translation, X, Y, Z Euler angles (in
    // the rotation order given) and scaling.
    static void Decompose(const KFbxMatrix& m, const MatrixSet& set, int rotationOrder, double* t,
                          double* r, double* s);

    bool Convert(KFCurve** curves);

private:
    MatrixSet mSource;
    MatrixSet mDestination;
    KTime mPeriod;
    bool mAlignOnPeriod = true;
    bool mUnrollRotation = true;
    bool mReduceConstantKeys = true;
    bool mKeyAtStop = true;
    bool mWriteTranslation = true;
};

}  // namespace QOR::Fbx
