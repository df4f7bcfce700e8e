// KFbxLimits: one of a node's three limits (translation, rotation or scaling, its kind) seen
// through the node's transform data, where the values live: an active bit, per-axis enables
// of the minimum and the maximum, and the minimum and maximum vectors. A limit made without
// transform data owns a record of its own. Any kind other than 0, 1 and 2 changes nothing and
// answers defaults.
#pragma once

#include "fbx/scene/KFbxNodeTransformData.h"

namespace QOR::Fbx {

class KFbxLimits {
public:
    enum EKind {
        eTRANSLATION = 0,
        eROTATION = 1,
        eSCALING = 2
    };

    explicit KFbxLimits(KFbxNodeTransformData* data = nullptr, int kind = eTRANSLATION);
    virtual ~KFbxLimits();
    KFbxLimits(const KFbxLimits&) = delete;
    // Copies the other limit's whole transform data into this one's.
    KFbxLimits& operator=(const KFbxLimits& other);

    int GetKind() const { return mKind; }
    bool GetActive() const;
    void SetActive(bool active);
    void SetMinActive(bool x, bool y, bool z);
    void GetMinActive(bool& x, bool& y, bool& z) const;
    void SetMaxActive(bool x, bool y, bool z);
    void GetMaxActive(bool& x, bool& y, bool& z) const;
    // Whether any minimum or maximum is enabled.
    bool GetAnyMinMaxActive() const;
    // x, y and z (the result has w 0).
    void SetMin(const KFbxVector4& minimum);
    KFbxVector4 GetMin() const;
    void SetMax(const KFbxVector4& maximum);
    KFbxVector4 GetMax() const;
    // in clamped by the enabled minima and maxima.
    void Apply(KFbxVector4& out, const KFbxVector4& in) const;

    // What the caller may change through it is not seen: it counts as changed.
    KFbxNodeTransformData* GetTransformData() const;

private:
    KFbxNodeLimitBlock* LimitBlock() const;
    void SetBits(uint32_t x, uint32_t y, uint32_t z, bool bx, bool by, bool bz);

    bool mOwnsData;
    KFbxNodeTransformData* mData;
    int mKind;
};

}  // namespace QOR::Fbx
