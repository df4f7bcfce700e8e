// KFbxWriterFbx: writes a scene in the older FBX conventions (file version 5800): one flat
// "Model" block per node with its attribute, materials, textures, links and shapes inside, the
// media list, the takes as legacy channels, gobos, characters, constraints, poses and the
// scene settings, and a "Summary" extension section. It writes a file of its own (FileCreate,
// Write, FileClose; no registry entry offers it) or, through KFbxExporter::ExportToFbx, a
// second scene into a field file another writer has open: the scene of a character pose.
//
// After a write the scene is as before: the media names the media list chooses, the names the
// renaming gives, the pivot conversion and the surfaces replaced for an "FBX53_LG55" tag are
// given back. Index lists are checked against their arrays before they are written, and a
// write that leaves an error in the field file reports it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fbx/io/KFbxWriter.h"

namespace QOR::Fbx {

class KFbx;
class KFbxAnimLayer;
class KFbxCamera;
class KFbxCameraSwitcher;
class KFbxCharacter;
class KFbxCluster;
class KFbxControlSet;
class KFbxDocumentInfo;
class KFbxExporter;
class KFbxGeometry;
class KFbxIOSettings;
class KFbxLight;
class KFbxMesh;
class KFbxNode;
class KFbxNull;
class KFbxNurb;
class KFbxObject;
class KFbxPatch;
class KFbxPose;
class KFbxProperty;
class KFbxScene;
class KFbxShape;
class KFbxSkeleton;
class KFbxSurfaceMaterial;
class KFbxTexture;
class KFbxThumbnail;

class KFbxWriterFbx : public KFbxWriter {
public:
    // Animated channels of a texture: translation, rotation, scaling, alpha.
    struct TextureChannels {
        bool mTranslation = false;
        bool mRotation = false;
        bool mScaling = false;
        bool mAlpha = false;
    };
    // Animated channels of a material, in the order of its colours and values.
    struct MaterialChannels {
        bool mAmbient = false;
        bool mDiffuse = false;
        bool mSpecular = false;
        bool mEmissive = false;
        bool mOpacity = false;
        bool mShininess = false;
        bool mReflectivity = false;
    };

    KFbxWriterFbx(KFbxSdkManager* manager, KFbxExporter* exporter, int formatId);
    ~KFbxWriterFbx() override;

    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override { return mFile != nullptr; }
    void GetWriteOptions() override {}
    bool Write(KFbxDocument* document) override;
    bool PreprocessScene(KFbxScene* scene) override;
    bool PostprocessScene(KFbxScene* scene) override;
    // Writes the document into file, or into the writer's own file when file is NULL; a
    // borrowed file is left as found (no summary, the caller's section stays open).
    virtual bool WriteDocument(KFbxDocument* document, KFbx* file);

    // 0 ASCII, 1 binary, 2 binary and encrypted.
    void SetFileMode(int mode) { mFileMode = mode; }
    KFbx* GetFbx() const { return mFile; }

    // The indices below the base's count whose x, y or z differ (a NaN differs).
    static void CollectShapeChangedIndices(const std::vector<const double*>& base,
                                           const std::vector<const double*>& shape,
                                           std::vector<int>& indices);
    // "Weight (Number)" and its kind become "Weight": the suffixes of the data types Bool,
    // Number, Color, Integer and Vector, the first that matches.
    static void StripDataTypeSuffix(std::string& name);

    // ----- Driver -----
    void PrepareShapeChannels(KFbxNode* node);
    void RestoreShapeChannels(KFbxNode* node);
    void CollectAnimatedChannels(KFbxScene& scene);
    void ClearAnimatedChannels();
    void WritePassword();

    // ----- Summary and scene information -----
    bool WriteSummary(KFbxScene& scene, int mediaCount);
    void WriteSceneInfo(const KFbxDocumentInfo* info);
    bool WriteThumbnail(const KFbxThumbnail* thumbnail);

    // ----- Models -----
    bool WriteCameraSwitcher(KFbxScene& scene);
    bool WriteModels(KFbxNode* node);
    void WriteModelBody(KFbxNode& node);
    void WriteModelVisibility(KFbxNode& node);
    void WriteModelCulling(KFbxNode& node);
    void WriteModelLimits(KFbxNode& node);
    void WriteModelTargets(KFbxNode& node);
    void WriteModelAnimatedProperties(KFbxNode& node);
    void WriteModelUserProperties(KFbxNode& node);
    void WriteModelProperties(KFbxNode& node);
    void WriteModelDefaultChannels(KFbxNode& node);
    void WriteModelChildren(KFbxNode& node);
    static bool HasCurveOnDataType(const KFbxObject& object, const char* dataType);

    // ----- Node attributes -----
    bool WriteNodeAttribute(KFbxNode& node);
    bool WriteNullAttribute(const KFbxNull* null);
    bool WriteMarkerAttribute(KFbxNode& node);
    bool WriteSkeletonAttribute(const KFbxSkeleton& skeleton);
    bool WriteCameraAttribute(KFbxCamera& camera, bool skipType);
    bool WriteCameraSwitcherAttribute(const KFbxCameraSwitcher& switcher);
    bool WriteLightAttribute(const KFbxLight& light);
    bool WriteOpticalReferenceAttribute();
    static int GetCameraDisplayMode(const KFbxCamera& camera);

    // ----- Geometry -----
    bool WriteMeshAttribute(KFbxMesh& mesh);
    bool WriteGeometryCommon(KFbxGeometry& geometry);
    bool WriteGeometryLayers(KFbxGeometry& geometry);
    bool WriteLayerTextureInfo(KFbxGeometry& geometry, int layer);
    // Indices that name no control point (points, when known) are left out.
    bool WriteLink(KFbxCluster& cluster, int points = -1);
    bool WriteShape(const KFbxShape& shape, const char* name, const KFbxGeometry& geometry);
    bool WriteNurbAttribute(KFbxNurb& nurb);
    bool WritePatchAttribute(KFbxPatch& patch);

    // ----- Materials, textures, media -----
    bool WriteMedia(KFbxScene& scene, bool embed, int& mediaCount);
    bool WriteVideo(const char* fileName, bool embed);
    void WriteMaterial(const KFbxSurfaceMaterial& material);
    void WriteTexture(const KFbxTexture& texture);
    // Ambient, diffuse, specular, emissive (3 each), shininess, alpha, reflectivity.
    static void GetLegacyMaterialValues(const KFbxSurfaceMaterial& material, double values[15]);

    // ----- Scene settings -----
    void WriteGoboManager(KFbxScene& scene);
    void WriteLegacySceneSettings(KFbxScene& scene);
    void WriteGlobalSettings(KFbxScene& scene);

    // ----- Characters, constraints, poses -----
    void WriteCharacters(KFbxScene& scene);
    void WriteCharacter(KFbxScene& scene, int index);
    void WriteCharacterLink(const KFbxCharacter& character, int nodeId, KFbxScene& scene,
                            bool defaults);
    void WriteCharacterGroup(const KFbxCharacter& character, int group, KFbxScene& scene,
                             bool defaults);
    void WriteFilterSet(const KFbxCharacter& character);
    void WriteControlSet(const KFbxControlSet& controlSet, KFbxScene& scene, bool defaults);
    void WriteControlSetLink(const KFbxControlSet& controlSet, int nodeId, KFbxScene& scene);
    void WriteControlSetGroup(const KFbxControlSet& controlSet, int group, KFbxScene& scene,
                              bool defaults);
    void WriteEffector(const KFbxControlSet& controlSet, int id, KFbxScene& scene);
    void WriteEffectorAux(const KFbxControlSet& controlSet, int id, KFbxScene& scene);
    void WriteConstraints(KFbxScene& scene);
    void WriteSceneGenericPersistence(KFbxScene& scene);
    void WriteCharacterPoses(KFbxScene& scene);
    void WritePoses(KFbxScene& scene);
    void WritePoseNodes(const KFbxPose& pose);
    void WritePoseScene(KFbxObject& characterPose);

    // ----- Takes -----
    bool WriteTakes(KFbxScene& scene);
    void WriteModelsAnimation(KFbxNode* node, KFbxAnimLayer* layer);
    void WriteObjectAnimation(KFbxObject& object, KFbxAnimLayer* layer, const char* fieldName,
                              bool shininess);

private:
    bool GetOption(const char* name, bool fallback) const;
    void SetOption(const char* name, bool value);
    // The field file holds an error.
    bool FileFailed() const;
    // Gives the objects the names they had before PreprocessScene.
    void RestoreScene();

    KFbx* mFile = nullptr;
    KFbxExporter* mExporter = nullptr;
    int mFileMode = eBinaryFile;
    KFbxScene* mScene = nullptr;
    std::map<const KFbxTexture*, TextureChannels> mTextureChannels;
    std::map<const KFbxSurfaceMaterial*, MaterialChannels> mMaterialChannels;
    // What the write changed in the scene, to give back afterwards.
    std::vector<std::pair<KFbxObject*, std::string>> mSavedNames;
    std::vector<std::pair<KFbxTexture*, std::string>> mSavedTextureMedia;
    std::vector<std::pair<KFbxCamera*, std::string>> mSavedCameraMedia;
};

// A nested FBX 5 writer on the exporter's manager and settings writes the scene into the open
// field file; the file's own state and the settings are left as found.
bool KFbxWriteFbx5Scene(KFbxSdkManager* manager, KFbxExporter* exporter, int formatId, KFbx& file,
                        KFbxDocument& document, KString& message);

// The scene of a character pose into the open field file, in the older conventions, through
// a temporary exporter with the settings: the model, material, texture, shape, gobo, pivot,
// animation, global-settings and embedding options are off meanwhile and come back, and so
// does the file's convention flag. False when the pose has no scene or the write failed.
bool KFbxWriteCharacterPoseScene(KFbxSdkManager* manager, KFbxIOSettings* settings, KFbx& file,
                                 KFbxObject& characterPose);

}  // namespace QOR::Fbx
