/*
 * Gives a level-of-detail attribute its distance settings and two compound properties from a
 * single table that CreateProperties binds to the members.
 */
#include "fbx/scene/KFbxLodGroup.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

// The two compounds are created without a value of their own. The distance defaults span -100 to
// 100, with MinMaxDistance off.
const KFbxPropertyRow<KFbxLodGroup> PROPERTIES[] = {
    {&KFbxLodGroup::MinMaxDistance, "MinMaxDistance", &DTBool, DefaultBool(false)},
    {&KFbxLodGroup::MinDistance, "MinDistance", &DTNumber, DefaultNumber(-100.0)},
    {&KFbxLodGroup::MaxDistance, "MaxDistance", &DTNumber, DefaultNumber(100.0)},
    {&KFbxLodGroup::WorldSpace, "WorldSpace", &DTBool, DefaultBool(false)},
    {&KFbxLodGroup::Thresholds, "Thresholds", &DTCompound, Compound()},
    {&KFbxLodGroup::DisplayLevels, "DisplayLevels", &DTCompound, Compound()},
};

}  // namespace

KFbxLodGroup* KFbxLodGroup::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxLodGroup>(manager, name);
}

KFbxObject* KFbxLodGroup::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

// Wraps the virtual Clone and hands the result back as a KFbxLodGroup, so callers need no cast.
KFbxLodGroup* KFbxLodGroup::CloneLodGroup(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxLodGroup>(this, container, cloneType);
}

// The base attribute's properties are made before the group's own, and the answer is true in every
// case.
bool KFbxLodGroup::CreateProperties(bool forceSet) {
    KFbxNodeAttribute::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

KStringList KFbxLodGroup::GetTypeFlags() const {
    KStringList flags;
    flags.Add("LodGroup");
    return flags;
}

}  // namespace QOR::Fbx
