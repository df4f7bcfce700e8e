// KFbxWriterFbx6: writes a document (normally a scene) as an FBX 6 file (version 6100), in
// ASCII, binary or password-protected binary form. The document write emits, in this order:
// the document description, "References", "Definitions", "Objects", the password field,
// "Connections", "Takes", "Version5", and in a binary file of its own the "Summary" extension
// section. Objects are named by their prefixed names ("Model::Cube"); the scene's root node is
// "Model::Scene" in the connections.
//
// Before a scene is written it is fitted to the format (unnamed attributes and deformers get
// names, properties an older version cannot hold are hidden, animation objects are left out,
// names are made unique the FBX 6 way); afterwards everything is put back, names included, so
// the scene is as it was before the write.
//
// The class also names layer-element modes as FBX 6 and FBX 7 files spell them; both
// generations of writers use these names.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "fbx/core/KFbxClassId.h"
#include "fbx/core/KFbxEvent.h"
#include "fbx/core/KString.h"
#include "fbx/formats/fbx7/KTypeWriteReferences.h"
#include "fbx/geometry/KFbxLayerElementArray.h"
#include "fbx/io/KFbxWriter.h"

namespace QOR::Fbx {

class KFbx;
class KFbxAnimCurveNode;
class KFbxAnimLayer;
class KFbxBindingTableBase;
class KFbxBoundary;
class KFbxCamera;
class KFbxCameraStereo;
class KFbxCameraSwitcher;
class KFbxCharacter;
class KFbxConstraint;
class KFbxContainer;
class KFbxDocument;
class KFbxCluster;
class KFbxGeometryWeightedMap;
class KFbxNurb;
class KFbxNurbsCurve;
class KFbxNurbsSurface;
class KFbxPatch;
class KFbxSubdiv;
class KFbxTrimNurbsSurface;
class KFbxExporter;
class KFbxGeometry;
class KFbxLayerElement;
class KFbxLayerElementTexture;
class KFbxLayeredTexture;
class KFbxMesh;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxObject;
class KFbxProgress;
class KFbxProperty;
class KFbxScene;
class KFbxShape;
class KFbxSurfaceMaterial;
class KFbxTexture;
class KFbxThumbnail;
class KFbxVideo;

class KFbxEventPreExport : public KFbxEvent<KFbxEventPreExport> {
public:
    static constexpr const char* EVENT_NAME = "KFbxEventPreExport";
    explicit KFbxEventPreExport(KFbxDocument* document) : mDocument(document) {}
    KFbxDocument* mDocument;
};

class KFbxEventPostExport : public KFbxEvent<KFbxEventPostExport> {
public:
    static constexpr const char* EVENT_NAME = "KFbxEventPostExport";
    explicit KFbxEventPostExport(KFbxDocument* document) : mDocument(document) {}
    KFbxDocument* mDocument;
};

// How many objects of each FBX type a write holds, in the order the types were first met.
class Fbx6TypeDefinition {
public:
    struct Entry {
        KString mName;
        int mCount = 1;
        KFbxClassId mClassId;
        bool mRuntime = false;
        bool mGeneric = true;
    };

    // Counts one object under the name; false for an empty name.
    bool AddType(const char* typeName, const KFbxClassId& classId, bool runtime);
    bool AddObject(const KFbxObject& object);
    Entry* Find(const char* typeName);
    // Moves the first entry of that name to position (the end when negative or beyond).
    void MoveType(const char* typeName, int position);
    const std::vector<Entry>& GetEntries() const { return mEntries; }
    std::vector<Entry>& GetEntries() { return mEntries; }
    int GetTotal() const { return mTotal; }

private:
    std::vector<Entry> mEntries;
    int mTotal = 0;
};

// The objects of sub-documents moved into the written document for one write, with the
// names they carry there and the names they get back.
class Fbx6TypeObjectHierarchy {
public:
    struct Record {
        KFbxObject* mObject;
        KFbxDocument* mDocument;
        KString mOriginalName;
        KString mNewName;
    };
    void Add(const Record& record) { mRecords.push_back(record); }
    void Clear() { mRecords.clear(); }
    int GetCount() const { return int(mRecords.size()); }
    const Record& Get(int index) const { return mRecords[size_t(index)]; }
    KString GetNewName(int index) const { return mRecords[size_t(index)].mNewName; }
    KString GetOriginalName(int index) const { return mRecords[size_t(index)].mOriginalName; }

private:
    std::vector<Record> mRecords;
};

// The reference names ("Reference_1" ...) one write gives to the objects that other objects
// are instances of.
class Fbx6TypeWriteReferences : public KTypeWriteReferences {};

class KFbxWriterFbx6 : public KFbxWriter {
public:
    // mode is a KFbxWriter::EFileMode.
    KFbxWriterFbx6(KFbxSdkManager* manager, KFbxExporter* exporter, int mode, int formatId);
    ~KFbxWriterFbx6() override;

    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override { return mFile != nullptr; }
    void GetWriteOptions() override {}
    // False without a document, without an open file or when a section failed; the writer's
    // error tells which.
    bool Write(KFbxDocument* document) override;
    bool PreprocessScene(KFbxScene* scene) override;
    bool PostprocessScene(KFbxScene* scene) override;
    void WritePluginObject(KFbxObject* parameters) override;
    void SetProgress(KFbxProgress* progress) override { mProgress = progress; }

    // Writes into file when given (left open, no summary), else into the writer's own file.
    bool WriteDocument(KFbxDocument* document, KFbx* file = nullptr);

    // The number of a version tag ("FBX200611" is 200611 ...); 0 for another tag.
    static int GetVersionNumber(const KString& tag);
    // Layer-element names as FBX 6 and FBX 7 files spell them.
    static const char* MappingModeName(int code);
    static const char* ReferenceModeName(int code);
    static const char* BlendModeName(int code);
    // The items of a layer-element array, and an element's index array as integers (empty
    // without one); both writers read layer elements through them.
    template <typename T>
    static std::vector<T> LayerItems(const KFbxLayerElementArrayTemplate<T>& array) {
        std::vector<T> out(size_t(array.GetCount() > 0 ? array.GetCount() : 0));
        for (int i = 0; i < array.GetCount(); ++i) out[size_t(i)] = array.GetAt(i);
        return out;
    }
    static std::vector<int> LayerIndexItems(const KFbxLayerElement& element);
    // The value and index field names of the vector kinds (normals, binormals, tangents:
    // layer-element kinds 1 to 3), as FBX 6 and FBX 7 files name them.
    static constexpr const char* VECTOR_FIELDS[3][2] = {{"Normals", "NormalsIndex"},
                                                        {"Binormals", "BinormalsIndex"},
                                                        {"Tangents", "TangentsIndex"}};
    // The control points the shape moves (exact comparison) and the moves through the
    // geometry's pivot; false, with the single index 0 and no move, when it moves none or its
    // point count differs. Both writers' shapes use it.
    static bool GetShapeMoves(const KFbxShape& shape, const KFbxGeometry& base,
                              std::vector<int>& indexes, std::vector<double>& moves);

    // ----- Pieces of the document write, on the file in use -----
    void HideUnsupportedProperties(KFbxScene* scene, bool hide, int version);
    static void FlattenDocuments(KFbxDocument* document, Fbx6TypeObjectHierarchy& hierarchy,
                                 bool isTop);
    static void RestoreDocuments(KFbxDocument* document, Fbx6TypeObjectHierarchy& hierarchy);
    void CollectDefinitions(KFbxDocument* document, Fbx6TypeDefinition& definitions);
    static void MarkGenericTypes(Fbx6TypeDefinition& definitions);
    void WriteDefinitions(KFbxDocument* document, Fbx6TypeDefinition& definitions);
    void WritePropertyTemplate(const KFbxClassId& classId, KFbxDocument* document,
                               bool& nodeTemplatesDone);
    void WriteProperty(const KFbxProperty& property, bool fromAttribute);
    void WriteProperties(const KFbxObject& object);
    void WriteObjectFlags(const KFbxObject& object);
    bool WriteObjectPropertiesAndFlags(const KFbxObject& object);
    // The object's field and its values; false (the field still open) when it references an
    // object without a reference name, or without a field name (nothing written).
    bool WriteObjectHeader(const KFbxObject& object, const char* fieldName);
    static bool IsStandaloneGeometry(const KFbxObject* object);
    static bool IsSeparateObject(const KFbxObject* object);
    static int GetReferenceDepth(const KFbxObject* object);
    void WriteObjectsSection(KFbxDocument* document, Fbx6TypeDefinition& definitions);
    void WriteModel(KFbxNode& node);
    void WriteNodeAttribute(KFbxNodeAttribute* attribute);
    // The mesh body: points through the pivot, polygons with complemented ends, edges, then
    // the layers and shapes. Nothing without control points.
    bool WriteMesh(KFbxMesh& mesh);
    // x, y, z of every control point through the geometry's pivot, and the unchanged w after
    // each when weights are asked for.
    static std::vector<double> PivotedPoints(const KFbxGeometry& geometry, bool weights);
    // "GeometryVersion", the layer elements, the "Layer" blocks and the shapes.
    void WriteGeometryLayers(KFbxGeometry& geometry);
    // The parametric geometries: NURBS and patches inside their model, the others in their
    // "Geometry" object. Control points go through the geometry's pivot, weights unchanged.
    // A NURBS (and a NURBS surface) that asks for a converted copy is written from the copy,
    // and the geometry itself stays as it was. Nothing is written without control points.
    bool WriteNurb(KFbxNurb& nurb);
    bool WriteNurbsSurface(KFbxNurbsSurface& surface);
    bool WritePatch(KFbxPatch& patch);
    // The name of the patch type as a value of the open field; nothing for an unknown type.
    void WritePatchTypeName(int type);
    bool WriteNurbsCurve(KFbxNurbsCurve& curve);
    // False (nothing written) without its surface or without a curve in its first boundary.
    bool WriteTrimNurbsSurface(KFbxTrimNurbsSurface& surface);
    // False (nothing written) without a curve.
    bool WriteBoundary(KFbxBoundary& boundary);
    // "Position", "Up", "LookAt", "ShowInfoOnMoving", "ShowAudio", "AudioColor" and
    // "CameraOrthoZoom" from the camera's properties.
    void WriteCameraFields(const KFbxCamera& camera);
    // False when the precomputation file could not be embedded.
    bool WriteCameraStereo(KFbxCameraStereo& camera);
    void WriteCameraSwitcher(const KFbxCameraSwitcher& switcher);
    void WriteSubdiv(const KFbxSubdiv& subdiv);
    void WriteLayerElement(KFbxGeometry& geometry, KFbxLayerElement& element, int kind, bool isUV,
                           int typedIndex);
    void WriteLayers(KFbxGeometry& geometry);
    // The changed points of the shape and their moves; normal differences only over the
    // entries that both the shape's and the base's normals hold.
    void WriteShape(const KFbxShape& shape, const char* name, const KFbxGeometry& base);
    // The position of the texture that the element names at position among the node's
    // textures; -1 when the node does not have it.
    static int GetNodeTextureIndex(const KFbxNode* node, const KFbxLayerElementTexture& element,
                                   int position);
    // Materials, videos, textures, layered textures and thumbnails, each kind in ascending
    // reference depth; a failed embedding sets the embedding error and writing goes on.
    void WriteMediaObjects(KFbxDocument* document);
    void WriteMaterial(KFbxSurfaceMaterial& material);
    void WriteTexture(KFbxTexture& texture);
    void WriteLayeredTexture(KFbxLayeredTexture& texture);
    // False when the embedding failed.
    bool WriteVideo(KFbxVideo& video, const KString& fileName, bool embed);
    // False for an empty thumbnail (nothing written).
    bool WriteThumbnail(KFbxThumbnail& thumbnail);
    // The document's sources of the class without object flag 1, objects that others are
    // instances of first.
    static std::vector<KFbxObject*> ByReferenceDepth(KFbxDocument* document,
                                                     const KFbxClassId& classId);
    // Skins, clusters and vertex-cache deformers as "Deformer" objects; bind and rest poses.
    void WriteDeformers(KFbxDocument* document);
    void WriteCluster(const KFbxCluster& cluster);
    void WritePoses(KFbxDocument* document);
    // Characters (with the character option) and the other constraints (with the constraint
    // option).
    void WriteConstraints(KFbxDocument* document);
    void WriteConstraint(KFbxConstraint& constraint);
    // The character's flags, links and groups; a link is written when its node is in the
    // scene written or when it names a template.
    void WriteCharacter(KFbxCharacter& character);
    // Every weighted map as "GeometryWeightedMap" (with the model option).
    void WriteGeometryWeightedMaps(KFbxDocument* document);
    void WriteGeometryWeightedMap(const KFbxGeometryWeightedMap& map);
    // Generic nodes, containers, selection nodes and sets, collections, caches,
    // implementations, binding tables and operators, control-set plugs. A failed embedding
    // of a container's or a binding table's files sets the embedding error.
    void WriteSmallObjects(KFbxDocument* document);
    // False when a file could not be embedded.
    bool WriteContainer(KFbxContainer& container);
    // False when a file could not be embedded.
    bool WriteBindingTable(KFbxBindingTableBase& table);
    void WriteBindingOperator(KFbxBindingTableBase& bindingOperator);
    bool WriteConnectOO(const KFbxObject* source, const KFbxObject* destination);
    bool WriteConnectOP(const KFbxObject* source, const KFbxObject* destination,
                        const KFbxProperty& property);
    bool WriteConnectPO(const KFbxProperty& source, const KFbxObject* destination);
    bool WriteConnectPP(const KFbxProperty& source, const KFbxProperty& destination);
    bool WriteConnectOD(const KFbxObject* object, const KFbxDocument* document);
    void WriteObjectConnections(KFbxDocument* document, const KFbxObject* object);
    void WriteConnectionsSection(KFbxDocument* document);
    bool WriteReferences(KFbxDocument* document, Fbx6TypeWriteReferences& references);
    bool WriteTakes(KFbxScene* scene);
    // One take's animation: models (with their attribute), generic nodes, textures,
    // materials and constraints that have keys on the layer.
    void WriteTakeAnimation(KFbxScene* scene, KFbxAnimLayer* layer);
    void WriteObjectAnimation(KFbxObject* object, KFbxAnimLayer* layer);
    static bool HasAnimation(KFbxObject* object, KFbxAnimLayer* layer);
    static bool CurveNodeHasKeys(KFbxAnimCurveNode* curveNode);
    void WriteGlobalSettings(const KFbxObject& settings);
    void WriteSceneInfo(const KFbxObject* info);
    // Each character pose (with the character option) as a "Pose" whose "PoseScene" holds the
    // pose's scene in the older conventions.
    void WriteCharacterPoses(KFbxDocument* document);
    void WriteThumbnailBlock(const KFbxThumbnail* thumbnail);
    void WriteVersion5(KFbxScene* scene);
    bool WriteSummary(KFbxScene* scene);

    bool IsTemplateMode() const { return mTemplateMode; }
    bool IsProperties70() const { return mProperties70; }
    int GetFileMode() const { return mFileMode; }

private:
    bool WriteDocumentDescription(KFbxDocument* document);
    void WritePassword();
    void WriteBanner(const char* title);
    // False and code 3 when the field file reports an error.
    bool CheckFile();
    bool GetOption(const char* name, bool defaultValue) const;
    KString GetStringOption(const char* name) const;
    bool IsWritten(const KFbxObject* object) const;
    // Constraints whose option ("Constraint", or "Character" for characters) is off.
    bool IsLeftOutByOption(const KFbxObject* object) const;
    void WriteTypeFlags(const KFbxObject* object);
    // A block of "Version" 100 (or the version field given), the property block and flags.
    void WriteVersionedObject(KFbxObject& object, const char* fieldName,
                              const char* versionField = "Version");
    // Sets the embedding error for the object's files.
    void ReportEmbeddingFailure(const KFbxObject& object);
    void WriteGenericObjects(KFbxDocument* document, Fbx6TypeDefinition& definitions);

    KFbxScene* mScene = nullptr;
    KFbx* mFile = nullptr;
    KFbxExporter* mOwner;
    Fbx6TypeObjectHierarchy* mObjectHierarchy = nullptr;
    Fbx6TypeWriteReferences* mWriteReferences = nullptr;
    bool mTemplateMode = false;
    bool mProperties70 = false;
    int mFileMode = eBinaryFile;
    KFbxNode* mCurrentModel = nullptr;
    struct HiddenProperty {
        KFbxObject* mObject;
        KString mName;
    };
    std::vector<HiddenProperty> mHiddenProperties;
    KFbxProgress* mProgress = nullptr;
    bool mProgressSuppressed = true;
    // What the scene preparation changes, to be put back afterwards: object flag words of the
    // animation objects and the hidden caches, and every name it gave or changed.
    std::vector<std::pair<KFbxObject*, uint32_t>> mSavedFlags;
    std::vector<std::pair<KFbxObject*, KString>> mSavedNames;
    // The objects the objects section wrote, which connections may name.
    std::set<const KFbxObject*> mWritten;
    // The typed index of each layer element of the geometry being written.
    std::map<const KFbxLayerElement*, int> mTypedIndices;
};

}  // namespace QOR::Fbx
