/*
 * Builds a length from a value and a unit name, converts it to inches and compares lengths.
 */
#include "fbx/core/KFbxDistance.h"

#include <strings.h>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

namespace {

// Accepted names of each predefined unit, in the order of KFbxSystemUnit::sPredefinedUnits.
const char* const UNIT_NAMES[9][6] = {
    {"mm", "millimeter", "millimetre", "millimeters", "millimetres", nullptr},
    {"cm", "centimeter", "centimetre", "centimeters", "centimetres", nullptr},
    {"dm", "decimeter", "decimetre", "decimeters", "decimetres", nullptr},
    {"m", "meter", "metre", "meters", "metres", nullptr},
    {"km", "kilometer", "kilometre", "kilometers", "kilometres", nullptr},
    {"in", "inch", "inches", "\"", nullptr, nullptr},
    {"ft", "foot", "feet", "'", nullptr, nullptr},
    {"yd", "yard", "yards", nullptr, nullptr, nullptr},
    {"mi", "mile", "miles", nullptr, nullptr, nullptr}};

}  // namespace

KFbxDistance::KFbxDistance(float value, const char* unitName) : mValue(value) {
    if (!unitName) return;
    // The row number is also the index of the predefined unit: "Feet" matches the third name of
    // row 6, so the unit becomes sPredefinedUnits[6]. A NULL ends each row's scan, so a row must
    // keep at least one.
    for (int unit = 0; unit < 9; ++unit)
        for (const char* const* name = UNIT_NAMES[unit]; *name; ++name)
            if (strcasecmp(*name, unitName) == 0) {
                mUnit = *KFbxSystemUnit::sPredefinedUnits[unit];
                return;
            }
}

double KFbxDistance::GetInches() const {
    return double(mValue) * mUnit.GetScaleRatio(KFbxSystemUnit::Inch);
}

void KFbxDistance::GetUnitName(KString& out) const { mUnit.GetUnitName(out, true); }

// Compares value and unit as stored, without converting: 12 in and 1 ft are different because 12
// is not 1.
bool KFbxDistance::operator==(const KFbxDistance& other) const {
    return mValue == other.mValue && mUnit == other.mUnit;
}

}  // namespace QOR::Fbx
