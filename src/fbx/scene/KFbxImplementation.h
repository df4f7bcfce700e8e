// KFbxImplementation: how an object (a material ...) is realised in one shading language for
// one rendering interface. The object lists its implementations among its destinations; the
// binding tables and binding operators of the implementation are connected as its sources.
// Constants that operators read are child properties of its "Constants" compound.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxBindingOperator;

class KFbxImplementation : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxImplementation];
    KFbxClassId GetClassId() const override { return ClassId; }

    static constexpr const char* CONSTANTS = "Constants";

    static KFbxImplementation* Create(KFbxSdkManager* manager, const char* name);
    KFbxImplementation(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}
    // The object when it is an implementation; else NULL (also for NULL).
    static KFbxImplementation* CastFrom(KFbxObject* object);

    // Type 1 from this implementation under its name; type 2 a new one (empty name) into
    // which this one is copied.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxImplementation* CloneAs(KFbxObject* container, int cloneType) const;
    // "ShaderLanguage" ("MentalRaySL"), "ShaderLanguageVersion", "RenderAPI" ("MentalRay"),
    // "RenderAPIVersion", "RootBindingName" and the compound "Constants".
    bool CreateProperties(bool forceSet) override;

    KFbxProperty GetConstants() const { return FindProperty(CONSTANTS); }
    // The first binding operator among the sources whose "TargetName" is name (NULL reads as
    // ""); NULL when none.
    KFbxBindingOperator* GetOperator(const char* name) const;

    KFbxProperty ShaderLanguage;
    KFbxProperty ShaderLanguageVersion;
    KFbxProperty RenderAPI;
    KFbxProperty RenderAPIVersion;
    KFbxProperty RootBindingName;
};

}  // namespace QOR::Fbx
