/*
 * Converts lengths between units and finds the names of units. Both directions of conversion
 * divide one centimetre factor by the other, after the numerator has been kept away from zero. All
 * names come from one search of the predefined units by the tolerant equality, so a unit computed
 * with a little rounding still gets its name.
 */
#include "fbx/core/KFbxSystemUnit.h"

#include <cmath>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

namespace {

constexpr double EPSILON = 2.220446049250313e-16;  // 2^-52

// Names of the predefined units, in the order of sPredefinedUnits.
struct UnitNames {
    const char* shortName;
    const char* longName;
    const char* plural;
};
constexpr UnitNames NAMES[9] = {{"mm", "millimeter", "Millimeters"},
                                {"cm", "centimeter", "Centimeters"},
                                {"dm", "decimeter", "Decimeters"},
                                {"m", "meter", "Meters"},
                                {"km", "kilometer", "Kilometers"},
                                {"in", "inch", "Inches"},
                                {"ft", "foot", "Feet"},
                                {"yd", "yard", "Yards"},
                                {"mi", "mile", "Miles"}};

// The position of the match in sPredefinedUnits picks the row of NAMES, so the two arrays must
// change together. The multiplier counts as well: a factor of 1.0 with multiplier 2.0 is not "cm"
// and gives null.
const UnitNames* FindNames(const KFbxSystemUnit& unit) {
    for (int i = 0; i < 9; ++i)
        if (unit == *KFbxSystemUnit::sPredefinedUnits[i]) return &NAMES[i];
    return nullptr;
}

double Guard(double factor) {
    if (std::fabs(factor) <= EPSILON) return factor > 0.0 ? EPSILON : -EPSILON;
    return factor;
}

}  // namespace

double KFbxSystemUnit::GetScaleRatio(const KFbxSystemUnit& other) const {
    return GetConversionFactorFrom(other);
}

// Metre to centimetre is 1 / 100 = 0.01, the size of one other unit measured in this one.
double KFbxSystemUnit::GetConversionFactorTo(const KFbxSystemUnit& other) const {
    return Guard(other.mScaleFactor) / mScaleFactor;
}

double KFbxSystemUnit::GetConversionFactorFrom(const KFbxSystemUnit& other) const {
    return Guard(mScaleFactor) / other.mScaleFactor;
}

bool KFbxSystemUnit::operator==(const KFbxSystemUnit& other) const {
    return std::fabs(mScaleFactor - other.mScaleFactor) <= 1e-6 &&
           std::fabs(mMultiplier - other.mMultiplier) <= 1e-6;
}

void KFbxSystemUnit::GetUnitName(KString& out, bool abbreviated) const {
    const UnitNames* names = FindNames(*this);
    out = names ? (abbreviated ? names->shortName : names->longName) : "custom unit";
}

void KFbxSystemUnit::GetUnitNamePlural(KString& out) const {
    const UnitNames* names = FindNames(*this);
    out = names ? names->plural : "Custom unit";
}

// The text is the unit's name, not its number: Inch gives "in", or "inch" when not abbreviated.
KString KFbxSystemUnit::GetScaleFactorAsString(bool abbreviated) const {
    KString name;
    GetUnitName(name, abbreviated);
    return name;
}

KString KFbxSystemUnit::GetScaleFactorAsPluralString() const {
    KString name;
    GetUnitNamePlural(name);
    return name;
}

}  // namespace QOR::Fbx
