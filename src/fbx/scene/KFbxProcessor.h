// Processors: objects that visit the members of a collection (a document, a scene, a library)
// and do one job on each. KFbxProcessor is the base with the hooks; Process runs a whole pass
// (OnCollectionBegin, OnCollection, OnCollectionEnd, stopping when the first fails).
//
// KFbxProcessorXRefCopy gathers the files that an object's "XRefUrl" properties name into
// "OutputDirectory" (a relative URL keeps its sub-folders there, an absolute one, or one that
// climbs above the folder, lands in it directly) and rewrites the properties to name the
// copies. KFbxProcessorXRefCopyUserLibrary
// copies by the rules of asset libraries: assets of system libraries stay where they are.
#pragma once

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KRedBlackTree.h"

namespace QOR::Fbx {

class KFbxDocument;

// Copies a regular file (an empty one too); a device, a pipe or a folder is refused, so that a
// path from a file never makes a copy without end.
bool KFbxCopyRegularFile(const char* destination, const char* source);

class KFbxProcessor : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxProcessor];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxProcessor* Create(KFbxSdkManager* manager, const char* name);
    KFbxProcessor(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;

    virtual bool OnCollectionBegin(KFbxObject*) { return true; }
    virtual bool OnCollectionEnd(KFbxObject*) { return true; }
    virtual bool OnObject(KFbxObject*) { return false; }
    // OnObject on every source object of the collection's root property, in connection
    // order; their results are not consulted. True.
    virtual bool OnCollection(KFbxObject* collection);

    // The three hooks in order; false (nothing visited) when OnCollectionBegin fails, else
    // OnCollectionEnd's result.
    bool Process(KFbxObject* collection);
};

// Told of each URL that the copy cannot resolve (the URL as it stays in the property).
class KFbxXRefMissingFileHandler {
public:
    virtual ~KFbxXRefMissingFileHandler() = default;
    virtual void MissingFile(KString& url, const KFbxProperty& property) = 0;
};

class KFbxProcessorXRefCopy : public KFbxProcessor {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxProcessorXRefCopy];
    KFbxClassId GetClassId() const override { return ClassId; }

    struct NameOrder {
        bool operator()(const KString& a, const KString& b) const;
    };
    struct AddressOrder {
        bool operator()(const KFbxObject* a, const KFbxObject* b) const;
    };
    // Per property name (in byte order), the value the property had before its first rewrite.
    using PropertyValueMap = KRedBlackTree<KString, KString, NameOrder>;
    // Per object (in address order), its properties' values.
    using UpdatedPropertyMap = KRedBlackTree<const KFbxObject*, PropertyValueMap, AddressOrder>;

    static KFbxProcessorXRefCopy* Create(KFbxSdkManager* manager, const char* name);
    KFbxProcessorXRefCopy(KFbxSdkManager* manager, const char* name)
        : KFbxProcessor(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // "OutputDirectory" (""), "UpdateProperties" (true), "TrackUpdatedProperties" (false),
    // "ForceCopy" (true), "CopyFileTimes" (true).
    bool CreateProperties(bool forceSet) override;

    // Lists "OutputDirectory", creating it (one level) when that fails; whether it can be
    // listed afterwards.
    bool OnCollectionBegin(KFbxObject* collection) override;
    // CopyPropertyFiles on every property that IsCopyCandidate accepts. True.
    bool OnObject(KFbxObject* object) override;
    // An "XRefUrl" property with a value.
    virtual bool IsCopyCandidate(const KFbxObject* object, const KFbxProperty& property) const;

    // Copies the files of the property's URLs and, with "UpdateProperties", writes the list of
    // copies into it. A copy that fails is logged and its name listed all the same; a URL that
    // cannot be resolved stays as it is and the handler hears of it. True.
    bool CopyPropertyFiles(const KFbxProperty& property);
    // "ForceCopy", no target, or a modification time or size that differs.
    bool NeedsCopy(const char* target, const char* source) const;

    void SetMissingFileHandler(KFbxXRefMissingFileHandler* handler) { mHandler = handler; }
    const UpdatedPropertyMap& GetUpdatedProperties() const { return mUpdated; }

    KFbxProperty OutputDirectory;
    KFbxProperty UpdateProperties;
    KFbxProperty TrackUpdatedProperties;
    KFbxProperty ForceCopy;
    KFbxProperty CopyFileTimes;

private:
    KFbxXRefMissingFileHandler* mHandler = nullptr;
    UpdatedPropertyMap mUpdated;
};

class KFbxProcessorXRefCopyUserLibrary : public KFbxProcessorXRefCopy {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxProcessorXRefCopyUserLibrary];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxProcessorXRefCopyUserLibrary* Create(KFbxSdkManager* manager, const char* name);
    KFbxProcessorXRefCopyUserLibrary(KFbxSdkManager* manager, const char* name)
        : KFbxProcessorXRefCopy(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // Also "CopyAllAssets" (false), "CopyExternalAssets" (true), "CopyAbsoluteUrlAssets"
    // (false).
    bool CreateProperties(bool forceSet) override;
    // The base test, then: every candidate with "CopyAllAssets"; an absolute URL as
    // "CopyAbsoluteUrlAssets" says; without "CopyExternalAssets" only assets found next to
    // their document; else none of a system library, nor one that an instance inherits from
    // a system library that holds the file.
    bool IsCopyCandidate(const KFbxObject* object, const KFbxProperty& property) const override;
    // Whether a manager without projects resolves the URL for the document.
    static bool ResolvesLocally(const KFbxDocument* document, const char* url);

    KFbxProperty CopyAllAssets;
    KFbxProperty CopyExternalAssets;
    KFbxProperty CopyAbsoluteUrlAssets;
};

}  // namespace QOR::Fbx
