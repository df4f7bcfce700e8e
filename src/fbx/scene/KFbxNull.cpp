/*
 * Builds and copies a null from one table of property rows: CreateProperties makes Size and Look
 * from it, and SetDefaults writes the same rows' values back. A null made without a source and the
 * target of a copy both pass through SetDefaults.
 */
#include "fbx/scene/KFbxNull.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

constexpr double DEFAULT_SIZE = 100.0;
// An item's position is its ELook value, so "None" is 0 and "Cross" is 1; the null pointer ends
// the list.
const char* const LOOK_ITEMS[] = {"None", "Cross", nullptr};

const KFbxPropertyRow<KFbxNull> PROPERTIES[] = {
    {&KFbxNull::Size, "Size", &DTNumber, DefaultNumber(DEFAULT_SIZE)},
    {&KFbxNull::Look, "Look", &DTEnum, DefaultEnum(KFbxNull::eCROSS, LOOK_ITEMS)},
};

}  // namespace

KFbxNull* KFbxNull::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxNull>(manager, name);
}

KFbxObject* KFbxNull::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KFbxNull* KFbxNull::CloneNull(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxNull>(this, container, cloneType);
}

KFbxObject& KFbxNull::Copy(const KFbxObject& source) {
    // A source of another class leaves this null as it was.
    if (!IsSameClassAs(&source)) return *this;
    SetDefaults();
    return KFbxNodeAttribute::Copy(source);
}

bool KFbxNull::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxNodeAttribute::ConstructFrom(source);
    // With a source the defaults stay unwritten here, so they cannot cover values taken from it.
    if (!source) SetDefaults();
    return result;
}

bool KFbxNull::CreateProperties(bool forceSet) {
    KFbxNodeAttribute::CreateProperties(forceSet);
    KFbxInitProperties(this, PROPERTIES, forceSet);
    return true;
}

KStringList KFbxNull::GetTypeFlags() const {
    KStringList flags;
    flags.Add("Null");
    return flags;
}

void KFbxNull::SetDefaults() { KFbxWritePropertyDefaults(this, PROPERTIES); }

}  // namespace QOR::Fbx
