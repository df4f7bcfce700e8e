// KFbxLibrary: a document that holds shared assets. It may be marked as a system library
// (its assets are not copied), and it translates texts through a localisation of its own,
// the XLIFF files whose names start with its prefix and "-" (found through the external
// reference manager), before the manager's. The two settings live on its document
// information: "SystemLibrary" and "LocalizationPrefix" ("" meaning "FBXASSET").
#pragma once

#include "fbx/scene/KFbxDocument.h"

namespace QOR::Fbx {

class KFbxLocalization;

class KFbxLibrary : public KFbxDocument {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxLibrary];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxLibrary* Create(KFbxSdkManager* manager, const char* name);
    // Made through the container's manager and connected as a source of it.
    static KFbxLibrary* Create(KFbxObject* container, const char* name);
    KFbxLibrary(KFbxSdkManager* manager, const char* name) : KFbxDocument(manager, name) {}

    // The object when it is a library; else NULL (also for NULL).
    static KFbxLibrary* Cast(KFbxObject* object);
    static bool IsSystemLibrary(const KFbxObject* object);

    // Type 1 from this library as template; type 2 a copy made under the empty name.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // The settings start at false and "" whatever a template library held.
    bool ConstructFrom(const KFbxObject* source) override;
    // The library's own table first, then the manager's.
    const char* Localize(const char* text, const char* defaultText = nullptr) const override;

    // "LocalizationPrefix", or "FBXASSET" when empty or missing; "" without document
    // information.
    KString GetLocalizationPrefix() const;
    // Made (and given to the manager) on first use and loaded from the folder of the
    // prefix's files; never NULL after a first call that could allocate it.
    KFbxLocalization* GetLocalization() const;
    // The folder of the first file named prefix "-" ... ".xlf" that the manager's external
    // reference manager finds for this library; "" when none.
    KString FindLocalizationFolder(const char* prefix) const;

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    mutable KFbxLocalization* mLocalization = nullptr;
};

}  // namespace QOR::Fbx
