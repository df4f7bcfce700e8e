/*
 * Matches the named references of a file being read with objects in loaded documents.
 * ResolveReferences walks a searched document and its sub-documents and fills in the entries whose
 * document path and prefixed object name both agree. Find then hands out an entry by its reference
 * name, and FirstUnresolvedExternal shows what is still missing. All of them work on mEntries, and
 * resolving may also turn an external entry into an internal one.
 */
#include "fbx/formats/fbx7/KTypeReadReferences.h"

#include <algorithm>
#include <cstring>

#include "fbx/scene/KFbxDocument.h"

namespace QOR::Fbx {

// The first entry with the name wins. When there is none, the output arguments keep their old
// values.
bool KTypeReadReferences::Find(const char* referenceName, KString& objectName, int64_t& id,
                               bool& external, KFbxObject*& object) const {
    for (const Entry& entry : mEntries) {
        if (entry.mReferenceName != referenceName) continue;
        objectName = entry.mObjectName;
        id = entry.mId;
        external = entry.mExternal;
        object = entry.mObject;
        return true;
    }
    return false;
}

bool KTypeReadReferences::HasExternalDocument(const KString& path) const {
    for (const Entry& entry : mEntries)
        if (entry.mExternal && entry.mDocumentPath == path) return true;
    return false;
}

void KTypeReadReferences::ResolveReferences(const KFbxDocument* readDocument,
                                            const KFbxDocument* searched, bool force) {
    if (!readDocument || !searched) return;
    // Documents under the same root belong together, so a match found there stops being external
    // unless force is set.
    const bool external = force || readDocument->GetRootDocument() != searched->GetRootDocument();
    std::vector<const void*> seen;
    Resolve(searched, external, seen);
}

void KTypeReadReferences::Resolve(const KFbxDocument* searched, bool external,
                                  std::vector<const void*>& seen) {
    // Documents may be nested into a cycle: each is searched once.
    if (std::find(seen.begin(), seen.end(), searched) != seen.end()) return;
    seen.push_back(searched);
    // Entries are compared with the path of the document directly holding the object, so each
    // nested document uses its own.
    const KString path = KFbxDocument::GetPathName(searched);
    const int count = searched->RootProperty.GetSrcObjectCountAny();
    for (int i = 0; i < count; ++i) {
        KFbxObject* object = searched->RootProperty.GetSrcObjectAny(i);
        if (!object) continue;
        if (const auto* sub = KFbxCast<KFbxDocument>(object)) Resolve(sub, external, seen);
        const KString name = object->GetNameWithPrefix();
        // No early exit: several entries may name the same object. An entry left external can be
        // matched again, and the later object replaces the earlier one.
        for (Entry& entry : mEntries) {
            // An internal entry names an object of the file itself, found by its identifier.
            if (!entry.mExternal || entry.mDocumentPath != path || entry.mObjectName != name)
                continue;
            entry.mObject = object;
            entry.mExternal = external;
        }
    }
}

// The pointer refers to the table's own entry; null means every external entry has its object.
const KTypeReadReferences::Entry* KTypeReadReferences::FirstUnresolvedExternal() const {
    for (const Entry& entry : mEntries)
        if (entry.mExternal && !entry.mObject) return &entry;
    return nullptr;
}

}  // namespace QOR::Fbx
