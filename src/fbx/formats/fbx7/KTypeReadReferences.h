// KTypeReadReferences: the "Reference" records of an FBX 7 file being read: each names an
// object, either of the file itself ("Internal", by identifier) or of a document that the
// file does not hold ("External", by document path and prefixed name). After the section is
// read the entries are matched against the documents the manager already holds; an object
// record's "ReferenceTo" then finds the object it is an instance of.
#pragma once

#include <cstdint>
#include <vector>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxDocument;
class KFbxObject;

class KTypeReadReferences {
public:
    struct Entry {
        bool mExternal = false;
        KString mReferenceName;
        KString mObjectName;
        KString mFirstDocument;
        // The names of the document chain, from the outermost, joined with "::".
        KString mDocumentPath;
        KFbxObject* mObject = nullptr;
        int64_t mId = -1;
    };

    void Add(const Entry& entry) { mEntries.push_back(entry); }
    // The first entry of that reference name; false when there is none.
    bool Find(const char* referenceName, KString& objectName, int64_t& id, bool& external,
              KFbxObject*& object) const;
    // Whether an external entry names that document path.
    bool HasExternalDocument(const KString& path) const;
    // Gives every external entry that names an object of the searched document (and,
    // recursively, of its sub-documents) that object; it stays external when forced or when
    // the two documents have different root documents. Nothing for NULL.
    void ResolveReferences(const KFbxDocument* readDocument, const KFbxDocument* searched,
                           bool force);
    // The first external entry that no document resolved; NULL when every one is.
    const Entry* FirstUnresolvedExternal() const;
    const std::vector<Entry>& GetEntries() const { return mEntries; }

private:
    void Resolve(const KFbxDocument* searched, bool external, std::vector<const void*>& seen);

    std::vector<Entry> mEntries;
};

}  // namespace QOR::Fbx
