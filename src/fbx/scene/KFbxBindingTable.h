// KFbxBindingTable: the binding table of a shading implementation: its entries map the
// parameters of the shader code onto properties of the bound object. Its properties name the
// shader's target, its code and its description (each by absolute and relative URL, with a
// tag); it is connected to its implementation (KFbxImplementation).
#pragma once

#include "fbx/core/KFbxBindingTableBase.h"

namespace QOR::Fbx {

class KFbxBindingTable : public KFbxBindingTableBase {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxBindingTable];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxBindingTable* Create(KFbxSdkManager* manager, const char* name);
    KFbxBindingTable(KFbxSdkManager* manager, const char* name)
        : KFbxBindingTableBase(manager, name) {}

    // Type 1 from this table under its name; type 2 a new table (empty name) into which this
    // one is copied.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxBindingTable* CloneAs(KFbxObject* container, int cloneType) const;
    // "TargetName", "TargetType", "CodeAbsoluteURL", "CodeRelativeURL", "CodeTAG" ("shader"),
    // "DescAbsoluteURL", "DescRelativeURL", "DescTAG" ("shader").
    bool CreateProperties(bool forceSet) override;

    KFbxProperty TargetName;
    KFbxProperty TargetType;
    KFbxProperty DescRelativeURL;
    KFbxProperty DescAbsoluteURL;
    KFbxProperty DescTAG;
    KFbxProperty CodeRelativeURL;
    KFbxProperty CodeAbsoluteURL;
    KFbxProperty CodeTAG;
};

}  // namespace QOR::Fbx
