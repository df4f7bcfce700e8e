// KFbxDistance: a length, the value of the Distance data type: a float value in a unit.
#pragma once

#include "fbx/core/KFbxSystemUnit.h"

namespace QOR::Fbx {

class KString;

class KFbxDistance {
public:
    KFbxDistance() = default;
    KFbxDistance(float value, const KFbxSystemUnit& unit) : mValue(value), mUnit(unit) {}
    // The unit named (ignoring case) "mm", "millimeter", "millimetre", their plurals, and
    // likewise for cm, dm, m, km, "in"/"inch"/"inches"/'"', "ft"/"foot"/"feet"/"'",
    // "yd"/"yard"/"yards" and "mi"/"mile"/"miles"; any other name gives the unit of scale
    // factor 1 and multiplier 1.
    KFbxDistance(float value, const char* unitName);

    float GetValue() const { return mValue; }
    const KFbxSystemUnit& GetUnit() const { return mUnit; }
    double GetInches() const;
    // The unit's short name, or "custom unit".
    void GetUnitName(KString& out) const;
    bool operator==(const KFbxDistance& other) const;
    bool operator!=(const KFbxDistance& other) const { return !(*this == other); }

private:
    float mValue = 0.0f;
    KFbxSystemUnit mUnit;
};

}  // namespace QOR::Fbx
