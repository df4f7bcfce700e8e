// KFbxSystemUnit: a length unit, stated as the number of centimetres in one unit (the scale
// factor) and a multiplier. Two units are equal when both values differ by at most 1e-6.
// Nine predefined units carry names ("mm", "millimeter", "Millimeters" ...); any other unit
// is a "custom unit".
#pragma once

namespace QOR::Fbx {

class KString;

class KFbxSystemUnit {
public:
    constexpr explicit KFbxSystemUnit(double scaleFactor = 1.0, double multiplier = 1.0)
        : mScaleFactor(scaleFactor), mMultiplier(multiplier) {}

    static const KFbxSystemUnit mm;
    static const KFbxSystemUnit cm;
    static const KFbxSystemUnit dm;
    static const KFbxSystemUnit m;
    static const KFbxSystemUnit km;
    static const KFbxSystemUnit Inch;
    static const KFbxSystemUnit Foot;
    static const KFbxSystemUnit Yard;
    static const KFbxSystemUnit Mile;
    // The nine predefined units in the order mm, cm, dm, m, km, Inch, Foot, Yard, Mile.
    static const KFbxSystemUnit* const sPredefinedUnits[9];

    double GetScaleFactor() const { return mScaleFactor; }
    double GetMultiplier() const { return mMultiplier; }

    // This unit's scale factor over the other's (a length in this unit times it is the same
    // length in the other). A factor at most 2^-52 in size is taken as +-2^-52 first.
    double GetScaleRatio(const KFbxSystemUnit& other) const;
    // other / this and this / other, with the numerator guarded as above.
    double GetConversionFactorTo(const KFbxSystemUnit& other) const;
    double GetConversionFactorFrom(const KFbxSystemUnit& other) const;

    bool operator==(const KFbxSystemUnit& other) const;
    bool operator!=(const KFbxSystemUnit& other) const { return !(*this == other); }

    // "mm" ... "mi" with the short flag, "millimeter" ... "mile" without; "custom unit".
    void GetUnitName(KString& out, bool abbreviated = true) const;
    // "Millimeters" ... "Miles"; "Custom unit".
    void GetUnitNamePlural(KString& out) const;
    KString GetScaleFactorAsString(bool abbreviated = true) const;
    KString GetScaleFactorAsPluralString() const;

private:
    double mScaleFactor;
    double mMultiplier;
};

inline constexpr const KFbxSystemUnit KFbxSystemUnit::mm{0.1};
inline constexpr const KFbxSystemUnit KFbxSystemUnit::cm{1.0};
inline constexpr const KFbxSystemUnit KFbxSystemUnit::dm{10.0};
inline constexpr const KFbxSystemUnit KFbxSystemUnit::m{100.0};
inline constexpr const KFbxSystemUnit KFbxSystemUnit::km{100000.0};
inline constexpr const KFbxSystemUnit KFbxSystemUnit::Inch{2.54};
inline constexpr const KFbxSystemUnit KFbxSystemUnit::Foot{30.48};
inline constexpr const KFbxSystemUnit KFbxSystemUnit::Yard{91.44};
inline constexpr const KFbxSystemUnit KFbxSystemUnit::Mile{160934.721869444};
inline constexpr const KFbxSystemUnit* const KFbxSystemUnit::sPredefinedUnits[9] = {
    &mm, &cm, &dm, &m, &km, &Inch, &Foot, &Yard, &Mile};

}  // namespace QOR::Fbx
