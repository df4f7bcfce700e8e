// KFbxLimitsView: a node's limits as the "Limits" section of FBX 5 files states them: per kind
// (0 translation, 1 rotation, 2 scaling) an automatic switch (the negation of the active
// bit), an enable for all six minima and maxima, a default (for rotation the pre-rotation of
// the source pivot set), the minimum and maximum; the rotation type (Euler or spheric), the
// rotation axis (the source set's post-rotation) and an axis length of its own. Any other kind
// changes nothing and answers defaults.
#pragma once

#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

class KFbxNodeLimitSet;

class KFbxLimitsView {
public:
    explicit KFbxLimitsView(KFbxNodeLimitSet* limits) : mLimits(limits) {}

    void SetAuto(int kind, bool automatic);
    // True for any other kind.
    bool GetAuto(int kind) const;
    // Sets every minimum and maximum enable of the kind when the kind's state differs.
    void SetEnable(int kind, bool enable);
    // Whether any minimum or maximum is enabled.
    bool GetEnable(int kind) const;
    // Translation and scaling: minimum and maximum both; rotation: the pre-rotation.
    void SetDefault(int kind, const KFbxVector4& value);
    // Translation and scaling: the minimum; rotation: the pre-rotation.
    KFbxVector4 GetDefault(int kind) const;
    void SetMin(int kind, const KFbxVector4& value);
    KFbxVector4 GetMin(int kind) const;
    void SetMax(int kind, const KFbxVector4& value);
    KFbxVector4 GetMax(int kind) const;
    // "Euler XYZ" for true, "Spheric XYZ" for false.
    void SetRotationEuler(bool euler);
    bool IsRotationEuler() const;
    bool IsRotationSpheric() const;
    void SetRotationAxis(const KFbxVector4& axis);
    KFbxVector4 GetRotationAxis() const;
    void SetAxisLength(double length) { mAxisLength = length; }
    double GetAxisLength() const { return mAxisLength; }

private:
    KFbxNodeLimitSet* mLimits;
    double mAxisLength = 1.0;
};

}  // namespace QOR::Fbx
