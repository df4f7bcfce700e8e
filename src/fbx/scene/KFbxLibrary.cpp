/*
 * Adds a system-library flag and translated texts to a document. ConstructFrom writes the flag and
 * the localization prefix into the document info, from which IsSystemLibrary and
 * GetLocalizationPrefix read them back. Localize goes through GetLocalization, which creates the
 * localization on first use, registers it with the manager and loads it from the folder where a
 * file with the prefix is found. Destruct takes it out of the manager and deletes it.
 */
#include "fbx/scene/KFbxLibrary.h"

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxLocalization.h"
#include "fbx/core/KFbxLocalizationTable.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxXRefManager.h"

namespace QOR::Fbx {

namespace {

constexpr const char* SYSTEM_LIBRARY = "SystemLibrary";
constexpr const char* LOCALIZATION_PREFIX = "LocalizationPrefix";
constexpr const char* DEFAULT_PREFIX = "FBXASSET";
constexpr const char* LOCALIZATION_EXTENSION = "xlf";

}  // namespace

KFbxLibrary* KFbxLibrary::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxLibrary>(manager, name);
}

KFbxLibrary* KFbxLibrary::Create(KFbxObject* container, const char* name) {
    return KFbxCreateInContainerOf<KFbxLibrary>(container, name);
}

KFbxLibrary* KFbxLibrary::Cast(KFbxObject* object) { return KFbxCast<KFbxLibrary>(object); }

// False as well for an object that is no library, a library without document info, or info that
// lacks the property.
bool KFbxLibrary::IsSystemLibrary(const KFbxObject* object) {
    const auto* library = KFbxCast<KFbxLibrary>(object);
    const KFbxDocumentInfo* info = library ? library->GetDocumentInfo() : nullptr;
    if (!info) return false;
    const KFbxProperty property = info->FindProperty(SYSTEM_LIBRARY, true);
    return property.IsValid() && property.GetBoolValue();
}

KFbxObject* KFbxLibrary::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneEmptyNameDeep);
}

bool KFbxLibrary::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxDocument::ConstructFrom(source);
    // Without document info neither property is created, and the base class's result is returned
    // all the same.
    if (KFbxDocumentInfo* info = GetDocumentInfo()) {
        KFbxProperty systemLibrary = KFbxProperty::Create(info, DTBool, SYSTEM_LIBRARY);
        const uint8_t no = 0;
        systemLibrary.Set(&no, eFbxBool);
        KFbxProperty prefix = KFbxProperty::Create(info, DTString, LOCALIZATION_PREFIX);
        const KString empty;
        prefix.Set(&empty, eFbxKString);
    }
    return result;
}

KString KFbxLibrary::GetLocalizationPrefix() const {
    const KFbxDocumentInfo* info = GetDocumentInfo();
    // No info gives an empty prefix, which keeps GetLocalization from loading; info with an absent
    // or empty property gives DEFAULT_PREFIX instead.
    if (!info) return KString();
    const KFbxProperty property = info->FindProperty(LOCALIZATION_PREFIX, true);
    const KString prefix = property.IsValid() ? property.GetStringValue() : KString();
    return prefix.IsEmpty() ? KString(DEFAULT_PREFIX) : prefix;
}

KFbxLocalization* KFbxLibrary::GetLocalization() const {
    if (!mLocalization) {
        mLocalization = KFbxNew<KFbxLocalization>();
        if (!mLocalization) return nullptr;
        if (KFbxSdkManager* manager = GetSdkManager()) manager->AddLocalization(mLocalization);
    }
    const KString prefix = GetLocalizationPrefix();
    // The localization's own prefix serves as the mark that loading was tried. Once it is set,
    // later calls skip the search, even if no folder was found or the property has changed since.
    if (!prefix.IsEmpty() && mLocalization->GetPrefix().IsEmpty()) {
        mLocalization->SetPrefix(KFbxPath::GetFileName(prefix.GetBuffer(), true).GetBuffer());
        const KString folder = FindLocalizationFolder(prefix.GetBuffer());
        mLocalization->SetFolder(folder.GetBuffer());
        mLocalization->Load();
    }
    return mLocalization;
}

KString KFbxLibrary::FindLocalizationFolder(const char* prefix) const {
    KString name(prefix);
    // The search name ends in one added dash at most: "FBXASSET" becomes "FBXASSET-", and a prefix
    // that already ends in "-" stays as it is.
    if (name.IsEmpty() || name.Right(1) != "-") name += "-";
    KFbxSdkManager* manager = GetSdkManager();
    KFbxXRefManager* references = manager ? manager->GetXRefManager() : nullptr;
    KString found;
    if (!references ||
        !references->FindFileByPrefix(name.GetBuffer(), LOCALIZATION_EXTENSION, this, found))
        return KString();
    // The search yields a file, but SetFolder wants its folder, so the last part of the path is
    // cut off.
    return KFbxPath::RemoveLastPart(found.GetBuffer());
}

const char* KFbxLibrary::Localize(const char* text, const char* defaultText) const {
    KFbxLocalization* localization = GetLocalization();
    const KFbxLocalizationTable* table = localization ? localization->GetTable() : nullptr;
    // Asking Contains first lets a text missing from the table go on to the document's own lookup,
    // instead of ending here with defaultText.
    if (table && table->Contains(text)) return table->Lookup(text, defaultText);
    return KFbxDocument::Localize(text, defaultText);
}

void KFbxLibrary::Destruct(bool recursive, bool dependents) {
    if (mLocalization) {
        // Unregistered before it is deleted, so that the manager is not left with a pointer to
        // freed memory.
        if (KFbxSdkManager* manager = GetSdkManager()) manager->RemoveLocalization(mLocalization);
        KFbxDelete(mLocalization);
        mLocalization = nullptr;
    }
    KFbxDocument::Destruct(recursive, dependents);
}

}  // namespace QOR::Fbx
