/*
 * Runs a collection through begin, per-object and end steps, and uses them to copy the files that
 * URL properties name into an output folder. OnCollectionBegin opens or makes the folder, OnObject
 * picks properties through IsCopyCandidate, and CopyPropertyFiles resolves, copies and rewrites
 * their URLs. The user library processor narrows the choice of properties.
 */
#include "fbx/scene/KFbxProcessor.h"

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxFolder.h"
#include "fbx/core/KFbxLogMsg.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSystemPath.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFile.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxLibrary.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyIterator.h"
#include "fbx/scene/KFbxPropertyRow.h"
#include "fbx/scene/KFbxSrcObjectIterator.h"
#include "fbx/scene/KFbxXRefManager.h"

namespace QOR::Fbx {

namespace {

using Copy = KFbxProcessorXRefCopy;
// By default files are copied even when the target looks current, their times are carried over and
// the property is rewritten, without a record of the old value.
const KFbxPropertyRow<Copy> COPY_PROPERTIES[] = {
    {&Copy::OutputDirectory, "OutputDirectory", &DTString, DefaultString("")},
    {&Copy::UpdateProperties, "UpdateProperties", &DTBool, DefaultBool(true)},
    {&Copy::TrackUpdatedProperties, "TrackUpdatedProperties", &DTBool, DefaultBool(false)},
    {&Copy::ForceCopy, "ForceCopy", &DTBool, DefaultBool(true)},
    {&Copy::CopyFileTimes, "CopyFileTimes", &DTBool, DefaultBool(true)},
};

using Library = KFbxProcessorXRefCopyUserLibrary;
// By default absolute URLs are left alone and relative ones are copied unless a system library
// already provides them.
const KFbxPropertyRow<Library> LIBRARY_PROPERTIES[] = {
    {&Library::CopyAllAssets, "CopyAllAssets", &DTBool, DefaultBool(false)},
    {&Library::CopyExternalAssets, "CopyExternalAssets", &DTBool, DefaultBool(true)},
    {&Library::CopyAbsoluteUrlAssets, "CopyAbsoluteUrlAssets", &DTBool, DefaultBool(false)},
};

void LogCopyFailure(const KFbxObject& processor, const KFbxProperty& property,
                    const KString& source, const KString& target) {
    KFbxLogMsg* message = KFbxLogMsg::NewErrorMessage(
        "{object}.{property}: Unable to copy copy \"{source}\" to \"{dest}\".", "0");
    if (!message) return;
    const KFbxObject* owner = property.GetFbxObject();
    message->SetAttribute("object", owner ? owner->GetName() : "")
        .SetAttribute("property", property.GetHierarchicalName().GetBuffer())
        .SetAttribute("source", source.GetBuffer())
        .SetAttribute("dest", target.GetBuffer());
    processor.EmitMessage(message);
}

// Whether a relative path climbs above its folder ("..", "a/../..").
bool LeavesItsFolder(const char* path) {
    // Depth counts the folders entered so far: "a/../.." goes 1, 0, -1 and leaves, while
    // "a/b/../c" goes 1, 2, 1, 2 and stays. Empty parts and "." change nothing.
    int depth = 0;
    const char* part = path;
    // The loop has no end condition because the terminating null must close the last part before
    // the function returns.
    for (const char* c = path;; ++c) {
        if (*c && *c != '/' && *c != '\\') continue;
        const size_t length = size_t(c - part);
        if (length == 2 && part[0] == '.' && part[1] == '.') {
            if (--depth < 0) return true;
        } else if (length > 0 && !(length == 1 && part[0] == '.')) {
            ++depth;
        }
        if (!*c) return false;
        part = c + 1;
    }
}

}  // namespace

bool KFbxCopyRegularFile(const char* destination, const char* source) {
    struct stat info;
    const std::string path = SystemPath::Existing(source);
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // An empty source has no bytes to copy; opening the destination with "wb" creates it or cuts
    // it to zero length.
    if (info.st_size > 0) return KFbxPath::CopyFile(destination, source);
    KFile empty;
    return empty.Open(destination, "wb") && empty.Close();
}

// ----- KFbxProcessor -----

KFbxProcessor* KFbxProcessor::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxProcessor>(manager, name);
}

KFbxObject* KFbxProcessor::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

bool KFbxProcessor::OnCollection(KFbxObject* collection) {
    // The result of OnObject is ignored, so a false from one object does not stop the rest.
    KFbxSrcObjectIterator members(collection, KFbxObject::ClassId);
    while (KFbxObject* member = members.GetNext()) OnObject(member);
    return true;
}

bool KFbxProcessor::Process(KFbxObject* collection) {
    // A failed begin skips the objects and the end step; otherwise the end step alone decides the
    // result.
    if (!OnCollectionBegin(collection)) return false;
    OnCollection(collection);
    return OnCollectionEnd(collection);
}

// ----- KFbxProcessorXRefCopy -----

bool KFbxProcessorXRefCopy::NameOrder::operator()(const KString& a, const KString& b) const {
    return std::strcmp(a.GetBuffer(), b.GetBuffer()) < 0;
}

bool KFbxProcessorXRefCopy::AddressOrder::operator()(const KFbxObject* a,
                                                     const KFbxObject* b) const {
    // std::less gives a total order over unrelated addresses, which the built-in operator does not
    // promise.
    return std::less<const KFbxObject*>()(a, b);
}

KFbxProcessorXRefCopy* KFbxProcessorXRefCopy::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxProcessorXRefCopy>(manager, name);
}

KFbxObject* KFbxProcessorXRefCopy::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

bool KFbxProcessorXRefCopy::CreateProperties(bool forceSet) {
    KFbxProcessor::CreateProperties(forceSet);
    KFbxInitProperties(this, COPY_PROPERTIES, forceSet);
    return true;
}

bool KFbxProcessorXRefCopy::OnCollectionBegin(KFbxObject*) {
    const KString folder = OutputDirectory.GetStringValue();
    KFbxFolder listing;
    // An existing folder is enough; creation is tried when opening fails, and if that fails too,
    // Process ends.
    if (listing.Open(folder.GetBuffer())) return true;
    KFbxFolder created;
    return created.CreateAndOpen(folder.GetBuffer());
}

bool KFbxProcessorXRefCopy::OnObject(KFbxObject* object) {
    KFbxPropertyIterator properties(object);
    for (properties.First(); properties.Get().IsValid(); properties.Next())
        if (IsCopyCandidate(object, properties.Get())) CopyPropertyFiles(properties.Get());
    return true;
}

bool KFbxProcessorXRefCopy::IsCopyCandidate(const KFbxObject*, const KFbxProperty& property) const {
    return property.GetPropertyDataType() == DTXRefUrl && !property.GetStringValue().IsEmpty();
}

bool KFbxProcessorXRefCopy::NeedsCopy(const char* target, const char* source) const {
    // ForceCopy skips the file checks. Otherwise a time that differs in either direction counts,
    // so an older source also replaces a newer target; existence is tested first because time and
    // size need a file.
    return ForceCopy.GetBoolValue() || !KFbxPath::FileExists(target) ||
           KFbxPath::GetFileTime(target) != KFbxPath::GetFileTime(source) ||
           KFbxPath::GetFileSize(target) != KFbxPath::GetFileSize(source);
}

bool KFbxProcessorXRefCopy::CopyPropertyFiles(const KFbxProperty& property) {
    if (!property.IsValid()) return true;
    const KString old = property.GetStringValue();
    const KFbxXRefManager* manager = GetSdkManager() ? GetSdkManager()->GetXRefManager() : nullptr;
    const KString output = OutputDirectory.GetStringValue();
    KString list;
    // One property can hold several URLs; each is handled by index and gives one entry to the new
    // list, so order and count survive.
    const int count = KFbxXRefManager::CountUrls(property);
    for (int i = 0; i < count; ++i) {
        KString url = KFbxXRefManager::GetUrlAt(property, i);
        // A relative URL keeps its sub-folders unless it climbs out of the output folder.
        KString target =
            KFbxXRefManager::IsUrlRelative(property, i) && !LeavesItsFolder(url.GetBuffer())
                ? url
                : KFbxPath::GetFileName(url.GetBuffer(), true);
        KString resolved;
        if (manager && manager->ResolvePropertyUrl(property, i, resolved)) {
            const KString path = KFbxPath::BindAndClean(output.GetBuffer(), target.GetBuffer());
            // A file already at its target is not copied onto itself, yet the list still gets the
            // new target.
            if (path != resolved && NeedsCopy(path.GetBuffer(), resolved.GetBuffer())) {
                // The target may keep sub-folders, and these must exist before the file is
                // written.
                KFbxPath::CreateFolders(path.GetBuffer());
                // A failed copy is logged and the remaining URLs go on. CopyFileTimes gives the
                // target the source's time, which lets a later NeedsCopy without ForceCopy find
                // them equal.
                if (!KFbxCopyRegularFile(path.GetBuffer(), resolved.GetBuffer()))
                    LogCopyFailure(*this, property, resolved, path);
                else if (CopyFileTimes.GetBoolValue())
                    KFbxPath::SetFileTime(path.GetBuffer(),
                                          KFbxPath::GetFileTime(resolved.GetBuffer()));
            }
        } else {
            // An unresolved URL keeps its text and its place: with "tex/a.png" found and "b/c.png"
            // missing, the list becomes "tex/a.png|b/c.png".
            target = url;
            if (mHandler) mHandler->MissingFile(url, property);
        }
        if (i > 0) list += "|";
        list += target;
    }
    if (UpdateProperties.GetBoolValue()) {
        PropertyValueMap* values = TrackUpdatedProperties.GetBoolValue()
                                       ? mUpdated.FindOrInsert(property.GetFbxObject())
                                       : nullptr;
        // Without tracking the pair is null and false, so node is not touched below.
        const auto [node, added] = values ? values->Insert(property.GetName())
                                          : std::pair<PropertyValueMap::Node*, bool>();
        // Stored when the name is new, so a second run does not replace the value from before the
        // first.
        if (added) node->mValue = old;
        KFbxProperty(property).Set(&list, eFbxKString);
    }
    return true;
}

// ----- KFbxProcessorXRefCopyUserLibrary -----

KFbxProcessorXRefCopyUserLibrary* KFbxProcessorXRefCopyUserLibrary::Create(KFbxSdkManager* manager,
                                                                           const char* name) {
    return KFbxCreateOf<KFbxProcessorXRefCopyUserLibrary>(manager, name);
}

KFbxObject* KFbxProcessorXRefCopyUserLibrary::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

bool KFbxProcessorXRefCopyUserLibrary::CreateProperties(bool forceSet) {
    KFbxProcessorXRefCopy::CreateProperties(forceSet);
    KFbxInitProperties(this, LIBRARY_PROPERTIES, forceSet);
    return true;
}

bool KFbxProcessorXRefCopyUserLibrary::ResolvesLocally(const KFbxDocument* document,
                                                       const char* url) {
    // A manager made for this test stands in place of the SDK manager's own, and the document is
    // passed in as the base for the URL.
    const KFbxXRefManager manager;
    KString resolved;
    return manager.ResolveUrl(url, document, resolved);
}

bool KFbxProcessorXRefCopyUserLibrary::IsCopyCandidate(const KFbxObject* object,
                                                       const KFbxProperty& property) const {
    if (!KFbxProcessorXRefCopy::IsCopyCandidate(object, property)) return false;
    if (CopyAllAssets.GetBoolValue()) return true;
    const KString url = property.GetStringValue();
    if (url.IsEmpty()) return false;
    // For absolute URLs this one flag decides, and the document and the reference chain are not
    // looked at.
    if (!KFbxXRefManager::IsRelativeUrl(url.GetBuffer()))
        return CopyAbsoluteUrlAssets.GetBoolValue();
    const KFbxDocument* document = object ? object->GetDocument() : nullptr;
    // With external assets off, a relative URL is copied when it resolves against the object's own
    // document.
    if (!CopyExternalAssets.GetBoolValue()) return ResolvesLocally(document, url.GetBuffer());
    if (KFbxLibrary::IsSystemLibrary(document)) return false;
    const KString name = property.GetName();
    // Follows the chain of referenced objects to learn whether a system library provides the
    // asset. If the object references A in a user library and A references B in a system library
    // where the URL resolves, the answer is false, provided both carry the property with the same
    // type.
    for (const KFbxObject* link = object ? object->GetReferenceTo() : nullptr; link;
         link = link->GetReferenceTo()) {
        // A referenced object without a matching property ends the search, and the asset is
        // copied.
        const KFbxProperty same = link->FindProperty(name.GetBuffer());
        if (!same.IsValid() || same.GetPropertyDataType() != property.GetPropertyDataType())
            return true;
        const KFbxDocument* linkDocument = link->GetDocument();
        if (KFbxLibrary::IsSystemLibrary(linkDocument) &&
            ResolvesLocally(linkDocument, url.GetBuffer()))
            return false;
    }
    // The chain ended, or was empty, without a system library that provides the file.
    return true;
}

}  // namespace QOR::Fbx
