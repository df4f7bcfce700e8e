/*
 * Keeps a marker's fixed properties, which come from a table, and the extra properties that exist
 * only for some marker types. SetType is the step that swaps the extra ones: it removes those of
 * the old type, creates those of the new type and then records the type. The reach accessors find
 * their properties by name at each call and depend on the recorded type. Clone, Copy and Reset
 * handle the type separately, since it is a plain member and not a property.
 */
#include "fbx/scene/KFbxMarker.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

// Item positions are the ELook values, so "Light Cross" must stay at 2; the nullptr ends the list.
const char* const LOOK_ITEMS[] = {"Cube", "Hard Cross", "Light Cross", "Sphere", nullptr};
constexpr const char* OCCLUSION = "Occlusion";
constexpr const char* IK_REACH_TRANSLATION = "IK Reach Translation";
constexpr const char* IK_REACH_ROTATION = "IK Reach Rotation";
constexpr double RED[3] = {1.0, 0.0, 0.0};

const KFbxPropertyRow<KFbxMarker> PROPERTIES[] = {
    {&KFbxMarker::Look, "Look", &DTEnum, DefaultEnum(KFbxMarker::eCUBE, LOOK_ITEMS)},
    {&KFbxMarker::Size, "Size", &DTNumber, DefaultNumber(100.0)},
    {&KFbxMarker::ShowLabel, "ShowLabel", &DTBool, DefaultBool(false)},
    {&KFbxMarker::IKPivot, "IKPivot", &DTVector3D, DefaultDouble3(0.0, 0.0, 0.0)},
};

// The dynamic properties of a type, in the order they are added and removed.
struct DynamicProperty {
    const char* mName;
    const KFbxDataType* mType;
};
constexpr DynamicProperty OPTICAL_PROPERTIES[] = {{OCCLUSION, &DTOcclusion}};
constexpr DynamicProperty IK_PROPERTIES[] = {{IK_REACH_TRANSLATION, &DTIKReachTranslation},
                                             {IK_REACH_ROTATION, &DTIKReachRotation}};

// The list of a type and its length; none for types without dynamic properties.
const DynamicProperty* DynamicPropertiesOf(int type, int& count) {
    // The counts are written by hand and must match the lengths of the two arrays above, because
    // SetType loops up to them.
    if (type == KFbxMarker::eOPTICAL) {
        count = 1;
        return OPTICAL_PROPERTIES;
    }
    if (type == KFbxMarker::eIK_EFFECTOR) {
        count = 2;
        return IK_PROPERTIES;
    }
    count = 0;
    return nullptr;
}

}  // namespace

KFbxMarker* KFbxMarker::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxMarker>(manager, name);
}

KFbxObject* KFbxMarker::Clone(KFbxObject* container, int cloneType) const {
    KFbxObject* clone = KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneEmptyNameDeep);
    // The type is not a property, so a clone that refers to its template would otherwise stay at
    // eSTANDARD.
    if (clone && cloneType == eReferenceClone) static_cast<KFbxMarker*>(clone)->mType = mType;
    return clone;
}

KFbxMarker* KFbxMarker::CloneMarker(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxMarker>(this, container, cloneType);
}

KFbxObject& KFbxMarker::Copy(const KFbxObject& source) {
    // The class test must come before the cast below; a source of another class leaves the marker
    // unchanged.
    if (!IsSameClassAs(&source)) return *this;
    KFbxNodeAttribute::Copy(source);
    mType = static_cast<const KFbxMarker&>(source).mType;
    return *this;
}

bool KFbxMarker::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxNodeAttribute::ConstructFrom(source);
    // With a source, the values come from that template and must not be overwritten by defaults.
    if (!source) Reset(true);
    return result;
}

bool KFbxMarker::CreateProperties(bool forceSet) {
    KFbxNodeAttribute::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

KString KFbxMarker::GetTypeName() const {
    switch (mType) {
        case eOPTICAL:
            return KString("OpticalMarker");
        case eFK_EFFECTOR:
            return KString("FKEffector");
        case eIK_EFFECTOR:
            return KString("IKEffector");
        default:
            return KString("Marker");
    }
}

KStringList KFbxMarker::GetTypeFlags() const {
    KStringList flags;
    flags.Add("Marker");
    return flags;
}

void KFbxMarker::Reset(bool resetProperties) {
    mType = eSTANDARD;
    if (!resetProperties) return;
    KFbxWritePropertyDefaults(this, PROPERTIES);
    // Color belongs to the base attribute and has no row in the table, so its marker default, red,
    // is written separately.
    Color.Set(RED, eFbxVector);
}

void KFbxMarker::SetType(int type) {
    if (type == mType) return;
    int count = 0;
    // The list is chosen by the old type, so mType may change only at the end. Going from
    // eIK_EFFECTOR to eOPTICAL destroys the two reach properties and then creates "Occlusion";
    // between eSTANDARD and eFK_EFFECTOR both lists are empty and just the type changes.
    const DynamicProperty* list = DynamicPropertiesOf(mType, count);
    for (int i = 0; i < count; ++i) {
        KFbxProperty property = FindProperty(list[i].mName);
        if (property.IsValid()) property.Destroy();
    }
    list = DynamicPropertiesOf(type, count);
    for (int i = 0; i < count; ++i) {
        bool found = false;
        KFbxProperty property =
            KFbxProperty::Create(this, *list[i].mType, list[i].mName, "", true, &found);
        // A property that was already there keeps its value and flags; only a newly made one
        // becomes animatable and starts at 0.
        if (!property.IsValid() || found) continue;
        property.ModifyFlag(PropertyFlag::Animatable, true);
        const double zero = 0.0;
        property.Set(&zero, eFbxNumber, false);
    }
    mType = type;
}

double KFbxMarker::GetReach(const char* name) const {
    // The type is tested before the lookup, so a reach property left behind by Reset is not read
    // on a marker of another type.
    if (mType != eIK_EFFECTOR) return 0.0;
    const KFbxProperty property = FindProperty(name);
    return property.IsValid() ? property.GetDoubleValue() : 0.0;
}

void KFbxMarker::SetReach(const char* name, double value) {
    if (mType != eIK_EFFECTOR) return;
    KFbxProperty property = FindProperty(name);
    if (property.IsValid()) property.Set(&value, eFbxNumber);
}

double KFbxMarker::GetIKReachTranslation() const { return GetReach(IK_REACH_TRANSLATION); }
double KFbxMarker::GetIKReachRotation() const { return GetReach(IK_REACH_ROTATION); }
void KFbxMarker::SetIKReachTranslation(double value) { SetReach(IK_REACH_TRANSLATION, value); }
void KFbxMarker::SetIKReachRotation(double value) { SetReach(IK_REACH_ROTATION, value); }

}  // namespace QOR::Fbx
