/*
 * Describes each kind of constraint by a static row and lets one set of base class methods serve
 * them all. A subclass supplies its row through the virtual GetKind; CreateProperties builds the
 * object's properties from that row, and the accessors later find them again by the names in it. A
 * name in a kind row must therefore match the spelling in the property table exactly. The
 * parent-child kind adds offsets of its own, held in properties named after each source.
 */
#include "fbx/animation/KFbxConstraint.h"

#include <cstring>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

// One property of a kind: name, data type, default, flags.
struct KFbxConstraintProperty {
    const char* mName;
    const KFbxDataType* mType;
    KFbxPropertyDefault mDefault;
    uint32_t mFlags;
};

// Null names are meaningful: the accessor that depends on one then returns null or 0, or does
// nothing, so a kind without such a property needs no override.
struct KFbxConstraintKind {
    const char* mTypeName;
    int mType;
    const char* mConstrained;  // the constrained-object property, or NULL
    const char* mSources;      // the source property, or NULL
    const char* mOffset;       // the property SetOffset writes, or NULL
    const KFbxConstraintProperty* mProperties;
    int mPropertyCount;
};

namespace {

constexpr uint32_t ANIMATED = PropertyFlag::Animatable | PropertyFlag::Animated;
constexpr KFbxPropertyDefault TRUE_ = DefaultBool(true);
constexpr KFbxPropertyDefault FALSE_ = DefaultBool(false);
// Marks an enumeration row that has no default value. InitRows recognises it by this code together
// with the DTEnum type, so both must be present in the row.
constexpr KFbxPropertyDefault NO_ENUM_VALUE = {eFbxReference};

// Created for every kind, ahead of the kind's own rows.
const KFbxConstraintProperty BASE[] = {
    {"Active", &DTBool, TRUE_, 0},
    {"Lock", &DTBool, FALSE_, 0},
    {"Weight", &DTWeight, DefaultNumber(100.0), ANIMATED},
};

// Yields three boolean rows, all true by default. The prefix is joined to the axis letter by
// literal concatenation, so it must be a string literal: "AffectRotation" gives "AffectRotationX",
// "AffectRotationY" and "AffectRotationZ".
#define QOR_AFFECT_XYZ(prefix)                                          \
    {prefix "X", &DTBool, TRUE_, 0}, {prefix "Y", &DTBool, TRUE_, 0}, { \
        prefix "Z", &DTBool, TRUE_, 0                                   \
    }

// "Translation" is also the property SetOffset writes for this kind, as "Rotation" and "Scaling"
// are for the next two.
const KFbxConstraintProperty POSITION[] = {
    {"Constrained Object", &DTObject, NoValue(), 0},
    {"Source", &DTObject, NoValue(), 0},
    QOR_AFFECT_XYZ("Affect"),
    {"Translation", &DTVector, DefaultDouble3(0, 0, 0), ANIMATED},
};
const KFbxConstraintProperty ROTATION[] = {
    {"Constrained Object", &DTObject, NoValue(), 0},
    {"Source", &DTObject, NoValue(), 0},
    QOR_AFFECT_XYZ("Affect"),
    {"Rotation", &DTVector, DefaultDouble3(0, 0, 0), ANIMATED},
};
const KFbxConstraintProperty SCALE[] = {
    {"Constrained Object", &DTObject, NoValue(), 0},
    {"Source", &DTObject, NoValue(), 0},
    QOR_AFFECT_XYZ("Affect"),
    {"Scaling", &DTVector, DefaultDouble3(0, 0, 0), ANIMATED},
};
// The object names differ from those of the other kinds, down to the small "o" in "object", and
// PARENT_KIND repeats them letter for letter. The scaling rows are written out because they start
// false, while the macro's rows start true.
const KFbxConstraintProperty PARENT[] = {
    {"Constrained object (Child)", &DTObject, NoValue(), 0},
    {"Source (Parent)", &DTObject, NoValue(), 0},
    QOR_AFFECT_XYZ("AffectTranslation"),
    QOR_AFFECT_XYZ("AffectRotation"),
    {"AffectScalingX", &DTBool, FALSE_, 0},
    {"AffectScalingY", &DTBool, FALSE_, 0},
    {"AffectScalingZ", &DTBool, FALSE_, 0},
};
// None of these object properties is named in SINGLE_CHAIN_IK_KIND, so GetConstrainedObject gives
// null and the source count is 0; the joints and the effector have to be reached through their
// properties.
const KFbxConstraintProperty SINGLE_CHAIN_IK[] = {
    {"First Joint", &DTObject, NoValue(), 0},
    {"End Joint", &DTObject, NoValue(), 0},
    {"Effector", &DTObject, NoValue(), 0},
    {"Pole Vector Object", &DTObject, NoValue(), 0},
    {"SolverType", &DTEnum, NO_ENUM_VALUE, 0},
    {"PoleVectorType", &DTEnum, NO_ENUM_VALUE, 0},
    {"EvaluateTSAnim", &DTEnum, NO_ENUM_VALUE, 0},
    {"PoleVector", &DTVector, DefaultDouble3(0, 1, 0), ANIMATED},
    {"Twist", &DTNumber, DefaultNumber(0.0), ANIMATED},
};
const KFbxConstraintProperty AIM[] = {
    {"Constrained Object", &DTObject, NoValue(), 0},
    {"Aim At Object", &DTObject, NoValue(), 0},
    {"World Up Object", &DTObject, NoValue(), 0},
    {"WorldUpType", &DTEnum, NO_ENUM_VALUE, 0},
    {"RotationOffset", &DTVector, DefaultDouble3(0, 0, 0), ANIMATED},
    {"WorldUpVector", &DTVector, DefaultDouble3(0, 1, 0), ANIMATED},
    {"UpVector", &DTVector, DefaultDouble3(0, 1, 0), ANIMATED},
    {"AimVector", &DTVector, DefaultDouble3(1, 0, 0), ANIMATED},
    QOR_AFFECT_XYZ("Affect"),
};
#undef QOR_AFFECT_XYZ

// Takes the length from the array type, so a row added to a table is counted without further edits
// and a plain pointer does not compile. POSITION gives 2 objects + 3 axes + 1 vector = 6.
template <size_t N> constexpr int Count(const KFbxConstraintProperty (&)[N]) { return int(N); }

// Without a table the count must be 0: InitRows then never reads the null pointer, and the object
// has just the BASE properties.
const KFbxConstraintKind BASE_KIND = {"Constraint", 0, nullptr, nullptr, nullptr, nullptr, 0};
const KFbxConstraintKind POSITION_KIND = {"Position From Positions",
                                          1,
                                          "Constrained Object",
                                          "Source",
                                          "Translation",
                                          POSITION,
                                          Count(POSITION)};
const KFbxConstraintKind ROTATION_KIND = {"Rotation From Rotations",
                                          2,
                                          "Constrained Object",
                                          "Source",
                                          "Rotation",
                                          ROTATION,
                                          Count(ROTATION)};
const KFbxConstraintKind SCALE_KIND = {"Scale From Scales", 3,     "Constrained Object", "Source",
                                       "Scaling",           SCALE, Count(SCALE)};
// No offset property here, so SetOffset has no effect on this kind; its offsets are kept per
// source and go through KFbxConstraintParent.
const KFbxConstraintKind PARENT_KIND = {"Parent-Child",    4,       "Constrained object (Child)",
                                        "Source (Parent)", nullptr, PARENT,
                                        Count(PARENT)};
const KFbxConstraintKind SINGLE_CHAIN_IK_KIND = {
    "Single Chain IK", 5, nullptr, nullptr, nullptr, SINGLE_CHAIN_IK, Count(SINGLE_CHAIN_IK)};
// The object aimed at plays the part of the source, so GetConstraintSource returns what is
// connected to "Aim At Object".
const KFbxConstraintKind AIM_KIND = {
    "Aim", 6, "Constrained Object", "Aim At Object", "RotationOffset", AIM, Count(AIM)};
const KFbxConstraintKind CUSTOM_KIND = {"Custom", 8, nullptr, nullptr, nullptr, nullptr, 0};

// The handle is a throwaway for each row; later code gets at the property through FindProperty
// with the row's name. forceSet has no influence on enumerations without a value.
void InitRows(KFbxObject* object, const KFbxConstraintProperty* rows, int count, bool forceSet) {
    for (int i = 0; i < count; ++i) {
        KFbxProperty handle;
        const KFbxConstraintProperty& row = rows[i];
        if (row.mDefault.mCode == eFbxReference && row.mType == &DTEnum) {
            // An enumeration without value or items.
            KFbxProperty::InitNoValue(handle, object, row.mName, *row.mType, row.mFlags);
            continue;
        }
        KFbxInitProperty(handle, object, row.mName, *row.mType, row.mDefault, forceSet, row.mFlags);
    }
}

}  // namespace

KFbxConstraint* KFbxConstraint::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxConstraint>(manager, name);
}

KFbxConstraint* KFbxConstraint::Cast(KFbxObject* object) {
    return KFbxCast<KFbxConstraint>(object);
}

const KFbxConstraintKind& KFbxConstraint::GetKind() const { return BASE_KIND; }

bool KFbxConstraint::CreateProperties(bool forceSet) {
    InitRows(this, BASE, Count(BASE), forceSet);
    // GetKind is virtual, so this has to run on a fully constructed object; called from the base
    // constructor it would pick BASE_KIND and leave out the kind's own properties.
    const KFbxConstraintKind& kind = GetKind();
    InitRows(this, kind.mProperties, kind.mPropertyCount, forceSet);
    return true;
}

KString KFbxConstraint::GetTypeName() const { return KString(GetKind().mTypeName); }

KFbxObject* KFbxConstraint::Clone(KFbxObject* container, int cloneType) const {
    if (cloneType != eDeepClone) return nullptr;
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

int KFbxConstraint::GetConstraintType() const { return GetKind().mType; }

KFbxObject* KFbxConstraint::GetConstrainedObject() const {
    const char* name = GetKind().mConstrained;
    return name ? FindProperty(name).GetSrcObjectAny(0) : nullptr;
}

int KFbxConstraint::GetConstraintSourceCount() const {
    const char* name = GetKind().mSources;
    return name ? FindProperty(name).GetSrcObjectCountAny() : 0;
}

KFbxObject* KFbxConstraint::GetConstraintSource(int index) const {
    // This also covers kinds without a source property: their count is 0, so every index is
    // refused before the null name could reach FindProperty.
    if (index < 0 || index >= GetConstraintSourceCount()) return nullptr;
    return FindProperty(GetKind().mSources).GetSrcObjectAny(index);
}

void KFbxConstraint::SetOffset(const KFbxVector4& offset) {
    const char* name = GetKind().mOffset;
    if (!name) return;
    KFbxProperty property = FindProperty(name);
    // Set receives an untyped address plus a type code, so the buffer has to fit the code: three
    // doubles for eFbxVector. The fourth component of the offset is dropped.
    const KFbxDouble3 value{{offset[0], offset[1], offset[2]}};
    if (property.IsValid()) property.Set(&value, eFbxVector, false);
}

// Create and GetKind are all that a kind defines here; the rest is inherited. A new kind needs a
// row, a class in the header and a line below, and the row paired with the class decides its type
// number, type name and properties.
#define QOR_FBX_CONSTRAINT_DEFINE(Kind, Row)                        \
    Kind* Kind::Create(KFbxSdkManager* manager, const char* name) { \
        return KFbxCreateOf<Kind>(manager, name);                   \
    }                                                               \
    const KFbxConstraintKind& Kind::GetKind() const { return Row; }

QOR_FBX_CONSTRAINT_DEFINE(KFbxConstraintPosition, POSITION_KIND)
QOR_FBX_CONSTRAINT_DEFINE(KFbxConstraintRotation, ROTATION_KIND)
QOR_FBX_CONSTRAINT_DEFINE(KFbxConstraintScale, SCALE_KIND)
QOR_FBX_CONSTRAINT_DEFINE(KFbxConstraintParent, PARENT_KIND)
QOR_FBX_CONSTRAINT_DEFINE(KFbxConstraintSingleChainIK, SINGLE_CHAIN_IK_KIND)
QOR_FBX_CONSTRAINT_DEFINE(KFbxConstraintAim, AIM_KIND)
QOR_FBX_CONSTRAINT_DEFINE(KFbxConstraintCustom, CUSTOM_KIND)
#undef QOR_FBX_CONSTRAINT_DEFINE

void KFbxConstraintParent::SetRotationOffset(const KFbxObject* source, const KFbxVector4& offset) {
    if (!source) return;
    // A source named "Hand" is written to "Hand.Offset R". The property is not created when it is
    // absent.
    KFbxProperty property = FindProperty((KString(source->GetName()) + ".Offset R").GetBuffer());
    const double value[4] = {offset[0], offset[1], offset[2], offset[3]};
    if (property.IsValid()) property.Set(value, eFbxVector4, false);
}

namespace {

// Shared by both getters, which differ only in the suffix. The property name comes from the
// source's initial name with its type prefix removed: with a prefix of "Model::", the initial name
// "Model::Hand" and the suffix ".Offset T" lead to "Hand.Offset T".
KFbxVector4 SourceOffset(const KFbxConstraintParent& constraint, const KFbxObject* source,
                         const char* suffix) {
    if (!source) return KFbxVector4(0, 0, 0, 1);
    KString name(source->GetInitialName());
    name.FindAndReplace(source->GetObjectTypePrefix().GetBuffer(), "");
    const KFbxProperty property = constraint.FindProperty((name + suffix).GetBuffer());
    if (!property.IsValid()) return KFbxVector4(0, 0, 0, 1);
    const KFbxDouble3 value = property.GetDouble3();
    // The fourth component is fixed at 1 and not read from the property, the same as in the result
    // for a missing source or property.
    return KFbxVector4(value.mData[0], value.mData[1], value.mData[2], 1.0);
}

}  // namespace

KFbxVector4 KFbxConstraintParent::GetTranslationOffset(const KFbxObject* source) const {
    return SourceOffset(*this, source, ".Offset T");
}

KFbxVector4 KFbxConstraintParent::GetRotationOffset(const KFbxObject* source) const {
    return SourceOffset(*this, source, ".Offset R");
}

}  // namespace QOR::Fbx
