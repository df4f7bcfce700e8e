// KFbxWriterFbx7: writes a document as an FBX 7 file (version 7100), binary, ASCII or with a
// password-protected body. The file follows one plan: header extension, global settings,
// documents, references, object definitions with their property templates, the objects,
// their connections. Objects get identifiers from a counter in the order they are first met,
// the scene's root node 0, so the same scene always writes the same bytes (apart from the
// file's creation time). KFbxWriterFbx7Impl holds the field file and runs the writing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fbx/core/KFbxClassId.h"
#include "fbx/core/KString.h"
#include "fbx/formats/fbx7/KTypeWriteReferences.h"
#include "fbx/io/KFbxWriter.h"

namespace QOR::Fbx {

class KFbx;
class KFbxExporter;
class KFbxGeometry;
class KFbxLayerContainer;
class KFbxLayerElement;
class KFbxMesh;
class KFbxNode;
class KFbxProgress;
class KFbxProperty;
class KFbxShape;
class KFbxVector4;
class KFbxTexture;
class KFbxVideo;

// The writer's table of the FBX types of a document, in first-seen order.
class KTypeDefinition {
public:
    struct Entry {
        KFbxClassId mClassId;
        KString mName;
        bool mRuntime = false;
        int mCount = 1;
        bool mGeneric = true;
        bool mTemplate = true;
    };

    // False for an empty name; a known name counts one more object.
    bool AddType(const char* typeName, const KFbxClassId& classId, bool runtime);
    void AddObject(const KFbxObject& object);
    Entry* Find(const char* typeName);
    const std::vector<Entry>& GetEntries() const { return mEntries; }
    std::vector<Entry>& GetEntries() { return mEntries; }
    int GetTotal() const { return mTotal; }
    void Clear();

private:
    std::vector<Entry> mEntries;
    std::map<std::string, size_t> mByName;
    int mTotal = 0;
};

class KFbxWriterFbx7Impl {
public:
    KFbxWriterFbx7Impl(KFbxWriter& writer, KFbxSdkManager* manager, int mode);
    ~KFbxWriterFbx7Impl();
    KFbxWriterFbx7Impl(const KFbxWriterFbx7Impl&) = delete;
    KFbxWriterFbx7Impl& operator=(const KFbxWriterFbx7Impl&) = delete;

    bool FileCreate(const char* fileName);
    bool FileClose();
    KFbx* GetFbx() const { return mFbx; }
    bool WriteDocument(KFbxDocument* document);

    // The identifier of an object in this file: 0 for the root node of the written scene,
    // else a number from the counter on first use.
    int64_t GetObjectId(const KFbxObject* object);
    // The object field with its identifier, prefixed name and type name; the caller opens
    // the block. False without a field or type name.
    bool WriteObjectHeader(const KFbxObject& object, const char* fieldName, const char* typeName);
    bool BeginObject(const KFbxObject& object, const char* fieldName);
    // One "P" record (nothing for a property never stored).
    void WriteProperty(const KFbxProperty& property);
    // The "Properties70" block of what the object does not take from its class, then its
    // "ObjectFlags".
    bool WriteObjectProperties(const KFbxObject& object);
    // A record of its header, property block and flags only.
    bool WriteGenericObject(const KFbxObject& object, const char* fieldName);
    // Whether the object's record has been written (a slot marks what it writes).
    void MarkWritten(const KFbxObject* object);
    bool IsWritten(const KFbxObject* object) const { return mWrittenSet.count(object) != 0; }
    KFbxIOSettings* GetIOSettings() const;
    bool GetOption(const char* name, bool defaultValue) const;
    // Gathering: every object of the document tree that gets a record, depth first, in
    // source order (curves without keys have none).
    void CollectObjects(KFbxDocument& document, std::vector<KFbxObject*>& out) const;
    // The number of instance steps from the object to an object that is an instance of
    // nothing: 0 for such an object, 1 for an instance of one ...
    static int GetReferenceDepth(const KFbxObject& object);
    // Ordered by reference depth, equal depths in their order: an object comes after the
    // object it is an instance of.
    static void SortByReferenceDepth(std::vector<KFbxObject*>& objects);
    const KTypeWriteReferences& GetWriteReferences() const { return mReferences; }
    void SetProgress(KFbxProgress* progress) { mProgress = progress; }

    // Writes the scene of a character pose into the open "PoseScene" block with the
    // conventions of FBX 5 files; set by the FBX 5 writer. Without one the block stays empty.
    using CharacterPoseSceneWriter = bool (*)(KFbxWriterFbx7Impl& writer, KFbxObject& pose);
    static void SetCharacterPoseSceneWriter(CharacterPoseSceneWriter writer);
    // The layer elements, "Layer" blocks and shapes of a geometry record.
    void WriteGeometryLayers(const KFbxGeometry& geometry);

private:
    bool WriteHeader(KFbxDocument& document);
    void WriteBanner(const char* banner);
    void WriteGlobalSettings();
    // The document and its sub-documents, depth first, each once.
    void CollectDocuments(std::vector<KFbxDocument*>& list, KFbxDocument& document) const;
    bool WriteDocuments(KFbxDocument& document);
    bool WriteDocumentRecord(KFbxDocument& document, bool notFirst);
    bool WriteReferences(KFbxDocument& document);
    // The collapse of outside references into a sub-document "Externals" for one write.
    bool CollapseExternals(KFbxDocument& document);
    bool CollapseObjects(KFbxDocument& document);
    KFbxDocument* GetExternalsMirror(KFbxDocument* outside);
    void MoveToDocument(KFbxObject* object, KFbxDocument* document);
    bool CollapseImplementations(KFbxDocument& document);
    void RestoreExternals();
    void WriteCharacterPoses();
    void WriteCharacterPoseScene(KFbxObject& pose);
    void WriteDefinitions(KFbxDocument& document);
    void CollectDefinitions(KFbxDocument& document);
    void SetDefinitionFlags();
    bool WritePropertyTemplate(const KFbxClassId& classId);
    void WriteProperties70(const KFbxObject& object);
    void WriteObjectFlags(const KFbxObject& object);
    void WriteObjects(KFbxDocument& document);
    void WriteGenericObjects(KFbxDocument& document);
    void WriteConnections();

    template <typename T> std::vector<T*> ObjectsOf(KFbxDocument& document) const;

    // Records.
    void WriteNodeAttributes(KFbxDocument& document);
    void WriteNodeAttribute(const KFbxObject& attribute);
    void WriteModels(KFbxDocument& document);
    void WriteModel(const KFbxNode& node);
    void WriteMaterials(KFbxDocument& document);
    void WriteVideos(KFbxDocument& document);
    void WriteVideo(const KFbxVideo& video);
    // The relative name written beside a media file name: the stored one, or when there is
    // none, the file name made relative to the written file's folder.
    KString RelativeMediaName(const KString& fileName, const KString& stored);
    void WriteTextures(KFbxDocument& document);
    void WriteTexture(const KFbxTexture& texture);
    void WriteLayeredTextures(KFbxDocument& document);
    void WriteThumbnails(KFbxDocument& document);
    void WriteMesh(const KFbxMesh& mesh);
    // Three doubles per point, through the geometry's pivot when it has one.
    void WritePoints(const char* name, const KFbxGeometry& geometry, const KFbxVector4* points,
                     int count);
    void WriteShape(const KFbxShape& shape, const char* name, const KFbxGeometry& base);
    void WriteLayerElement(const KFbxLayerContainer& container, const KFbxLayerElement& element,
                           int kind, bool isUV, int typedIndex);
    void WriteLayers(const KFbxLayerContainer& container);
    bool WriteSlots(KFbxDocument& document);

    KFbxWriter& mWriter;
    KFbxSdkManager* mManager;
    KFbx* mFbx = nullptr;
    int mMode;
    KFbxScene* mScene = nullptr;
    KFbxDocument* mDocument = nullptr;
    KTypeDefinition mTypes;
    std::unordered_map<const KFbxObject*, int64_t> mIds;
    int64_t mNextId = 0;
    std::vector<const KFbxObject*> mWritten;
    std::unordered_set<const KFbxObject*> mWrittenSet;
    // Typed indices of the layer elements of the geometry being written, by kind slot.
    std::unordered_map<const KFbxLayerElement*, int> mTypedIndices;
    bool mWritingDefinitions = false;
    KTypeWriteReferences mReferences;
    KFbxProgress* mProgress = nullptr;
    // While a collapse is in force: the "Externals" document, each moved object with the
    // document it came from (first move only), each outside document with its mirror.
    KFbxDocument* mExternals = nullptr;
    std::vector<std::pair<KFbxObject*, KFbxDocument*>> mRelocations;
    std::vector<std::pair<KFbxDocument*, KFbxDocument*>> mMirrors;
};

class KFbxWriterFbx7 : public KFbxWriter {
public:
    // mode is a KFbxWriter::EFileMode.
    KFbxWriterFbx7(KFbxSdkManager* manager, KFbxExporter* exporter, int mode, int formatId);
    ~KFbxWriterFbx7() override;

    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    void GetWriteOptions() override;
    bool Write(KFbxDocument* document) override;
    bool PreprocessScene(KFbxScene* scene) override;
    bool PostprocessScene(KFbxScene* scene) override;
    void SetProgress(KFbxProgress* progress) override;

    KFbxWriterFbx7Impl& GetImpl() { return *mImpl; }

private:
    KFbxWriterFbx7Impl* mImpl;
};

}  // namespace QOR::Fbx
