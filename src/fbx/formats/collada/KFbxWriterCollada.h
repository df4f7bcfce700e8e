// KFbxWriterCollada: the writer of COLLADA 1.4 documents (".dae"). Write builds the whole
// document as one libxml2 element tree (asset, the visual scene with every node's transform and
// instance, and the libraries of geometries, materials, effects, cameras and lights) and saves
// it once, indented, through the file opened by FileCreate, which FileClose completes. Numbers are printed locale-free with six
// decimals. Element and attribute texts go through libxml2, so names holding "&", "<", ">" or
// quotes come out escaped; ids are the names with every character that an XML id cannot hold
// replaced by "_", numbered where two objects would share one.
//
// The caller's scene is left as it was: the turns that cameras and lights need are put on the
// nodes for the export only and taken back before Write returns, and polygons are triangulated
// as they are written, not in the scene.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fbx/core/KFbxFile.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxVector4.h"
#include "fbx/core/KString.h"
#include "fbx/io/KFbxWriter.h"

namespace QOR::Fbx {

class KFbxAnimLayer;
class KFbxAnimStack;
class KFbxDocumentInfo;
class KFbxMesh;
class KFbxNode;
class KFbxObject;
class KFbxProperty;
class KFbxScene;
class KFbxSurfaceMaterial;
class KFbxTexture;

class KFbxWriterCollada : public KFbxWriter {
public:
    // The options of the writer's IO settings.
    static constexpr const char* TRIANGULATE_OPTION = "Export|AdvOptGrp|Collada|Triangulate";
    static constexpr const char* SINGLE_MATRIX_OPTION = "Export|AdvOptGrp|Collada|SingleMatrix";
    static constexpr const char* FRAME_RATE_OPTION = "Export|AdvOptGrp|Collada|FrameRate";
    // Nodes nest at most this deep; deeper ones are left out with an error.
    static constexpr int MAX_NODE_DEPTH = 1024;

    KFbxWriterCollada(KFbxSdkManager* manager, int formatId);
    ~KFbxWriterCollada() override;

    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    void GetWriteOptions() override {}
    // Error 5 without a document, 6 for one that is not a scene, 2 when the file cannot be
    // saved; the scene is unchanged afterwards in every case.
    bool Write(KFbxDocument* document) override;
    // Chooses the animation stack and layer and turns cameras and lights for the export;
    // RestoreScene takes the turns back.
    bool PreprocessScene(KFbxScene* scene) override;
    // Nothing to do: returns false.
    bool PostprocessScene(KFbxScene*) override { return false; }
    void RestoreScene();

    // The messages of the last write ("ERROR: " or "Warning: " and the text), one a line.
    const std::string& GetMessages() const { return mMessages; }
    void AddNotificationError(const KString& text);
    void AddNotificationWarning(const KString& text);

    // A name as an XML id: characters other than letters, digits, "_", "-" and "." become "_";
    // a leading digit, "-" or "." gets a "_" in front; an empty name gives "_".
    static KString ColladaId(const char* name);
    // "%f" without the locale: six decimals, point separator.
    static std::string FormatDouble(double value);

    xmlNodePtr ExportAsset(xmlNodePtr root, KFbxDocumentInfo* info);
    xmlNodePtr ExportVisualScene(xmlNodePtr root, KFbxScene* scene);
    xmlNodePtr ExportNodeRecursive(xmlNodePtr parent, KFbxNode* node, int depth = 0);
    xmlNodePtr ExportNode(xmlNodePtr parent, KFbxNode* node);
    bool ExportNodeTransform(xmlNodePtr element, KFbxNode* node);
    bool ExportNodeAttribute(xmlNodePtr target, KFbxNode* node);
    xmlNodePtr ExportGeometry(KFbxNode* node);
    xmlNodePtr ExportMesh(KFbxNode* node);
    xmlNodePtr ExportPositionsSource(xmlNodePtr meshElement, KFbxMesh* mesh, const KString& base);
    xmlNodePtr ExportLayerElementSources(xmlNodePtr meshElement, KFbxMesh* mesh,
                                         const KString& base);
    xmlNodePtr ExportVertices(KFbxMesh* mesh, const KString& base);
    // The polygons of the material (all of them for an empty name or a mesh whose material
    // element is not by polygon), each fan-triangulated when the Triangulate option is on.
    xmlNodePtr ExportPolygons(KFbxMesh* mesh, KFbxNode* node, const KString& materialName,
                              const KString& base);
    xmlNodePtr ExportMaterial(KFbxSurfaceMaterial* material);
    xmlNodePtr ExportEffect(KFbxSurfaceMaterial* material, const KString& effectId);
    // The images of the mesh's textures and their "texture" elements in the effects of the
    // materials they apply to; false when a material cannot be exported.
    bool ExportTextures(KFbxNode* node, KFbxMesh* mesh);
    bool BindTextureToEffect(KFbxSurfaceMaterial* material, KFbxTexture* texture,
                             const KString& imageId, int layer, int channel);
    // "ambient", "diffuse", "emission", "reflective", "specular", "transparent" for 0 to 5;
    // "INVALID" otherwise.
    static KString ChannelName(int channel);
    // The skin controller of the mesh's clusters: joints (the clusters' links), inverse bind
    // matrices and the weights of every control point; always true.
    bool ExportSkin(KFbxNode* node, KFbxMesh* mesh);
    // The number of clusters of the mesh's skins.
    static int ClusterCount(const KFbxMesh* mesh);
    xmlNodePtr ExportCamera(KFbxNode* node);
    xmlNodePtr ExportCameraToLibrary(KFbxNode* node);
    xmlNodePtr ExportLight(KFbxNode* node);
    xmlNodePtr ExportLightToLibrary(KFbxNode* node);
    void ExportAmbientLight();
    bool AttachLibraries(xmlNodePtr asset);

private:
    enum Library {
        ANIMATIONS,
        CAMERAS,
        CONTROLLERS,
        GEOMETRIES,
        IMAGES,
        LIGHTS,
        MATERIALS,
        EFFECTS,
        VISUAL_SCENES,
        LIBRARY_COUNT
    };
    void File(Library library, xmlNodePtr element);
    // The object's id in this document: ColladaId of its name, made unique among the ids of
    // the nodes and materials written so far by "_2", "_3" and so on.
    KString ObjectId(const KFbxObject* object);
    bool IsAnimated(KFbxProperty& property, int channel = -1) const;
    // The node's global transform at time 0 with its pivots, pre- and post-rotations.
    KFbxMatrix GlobalTransform(KFbxNode* node);
    void FreeLibraries();

    KFbxFile* mFile = nullptr;
    KString mFileName;
    bool mStatus = false;
    KFbxScene* mScene = nullptr;
    KFbxAnimStack* mAnimStack = nullptr;
    KFbxAnimLayer* mAnimLayer = nullptr;
    xmlNodePtr mLibraries[LIBRARY_COUNT] = {};
    bool mTriangulate = false;
    bool mSingleMatrix = false;
    double mFrameRate = 30.0;
    // The post-rotations changed for the export, with their former values.
    std::vector<std::pair<KFbxNode*, KFbxVector4>> mTurnedNodes;
    std::unordered_map<const KFbxObject*, std::string> mObjectIds;
    std::unordered_set<std::string> mUsedIds;
    std::string mMessages;
};

}  // namespace QOR::Fbx
