/*
 * Gives a shading implementation's binding table its own properties, and creates and clones such
 * tables through the shared object helpers. One static table pairs each member with its name, data
 * type and default, and CreateProperties passes it to the common initialiser after the base class
 * has built its part.
 */
#include "fbx/scene/KFbxBindingTable.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

using T = KFbxBindingTable;
// Both tags start as "shader"; the other rows start as empty strings. A new property needs a row
// here as well as its member.
const KFbxPropertyRow<T> PROPERTIES[] = {
    {&T::TargetName, "TargetName", &DTString, DefaultString("")},
    {&T::TargetType, "TargetType", &DTString, DefaultString("")},
    {&T::CodeAbsoluteURL, "CodeAbsoluteURL", &DTXRefUrl, DefaultString("")},
    {&T::CodeRelativeURL, "CodeRelativeURL", &DTXRefUrl, DefaultString("")},
    {&T::CodeTAG, "CodeTAG", &DTString, DefaultString("shader")},
    {&T::DescAbsoluteURL, "DescAbsoluteURL", &DTXRefUrl, DefaultString("")},
    {&T::DescRelativeURL, "DescRelativeURL", &DTXRefUrl, DefaultString("")},
    {&T::DescTAG, "DescTAG", &DTString, DefaultString("shader")},
};

}  // namespace

KFbxBindingTable* KFbxBindingTable::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxBindingTable>(manager, name);
}

KFbxObject* KFbxBindingTable::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneEmptyNameDeep);
}

KFbxBindingTable* KFbxBindingTable::CloneAs(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxBindingTable>(this, container, cloneType);
}

bool KFbxBindingTable::CreateProperties(bool forceSet) {
    KFbxBindingTableBase::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

}  // namespace QOR::Fbx
