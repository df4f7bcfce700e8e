// KFbxWriterCollada: the writer of COLLADA 1.4 documents (".dae"). Write builds the whole
// document as one libxml2 element tree (asset, the visual scene with every node's transform and
// instance, and the libraries of geometries, skin and morph controllers, materials, effects,
// images, cameras, lights and animations) and saves it once, indented, through the file opened
// by FileCreate, which FileClose completes. Numbers are printed locale-free with six decimals.
// Element and attribute texts go through libxml2, so names holding "&", "<", ">" or quotes come
// out escaped; ids are the names with every character that an XML id cannot hold replaced by
// "_", numbered where two objects would share one.
//
// The caller's scene is left as it was: the turns that cameras and lights need are put on the
// nodes for the export only and taken back before Write returns; polygons are triangulated as
// they are written; NURBS surfaces and patches, the material of a textured mesh without one
// and the field-of-view curve of a zooming camera are made for the export and destroyed after
// it. Animation comes from the first layer of the active stack (else the first stack).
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
#include "fbx/core/KTime.h"
#include "fbx/io/KFbxWriter.h"

namespace QOR::Fbx {

class KFbxAnimCurve;
class KFbxAnimLayer;
class KFbxAnimStack;
class KFbxCamera;
class KFbxGeometryBase;
class KFbxDocumentInfo;
class KFbxMesh;
class KFbxNode;
class KFbxObject;
class KFbxProperty;
class KFbxScene;
class KFbxShape;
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
    // The mesh the node's geometry is written as: its mesh, or for a NURBS surface or a patch
    // their triangulation, made once per export and destroyed after it (the scene keeps its
    // surfaces); null for other attributes or a surface that cannot be triangulated.
    KFbxMesh* NodeMesh(KFbxNode* node);
    void DestroyTriangulations();
    // The control points of the mesh; for a morph target those of its shape where the shape
    // has them.
    xmlNodePtr ExportPositionsSource(xmlNodePtr meshElement, KFbxMesh* mesh, const KString& base,
                                     const KFbxShape* shape = nullptr);
    // The normals, UVs and vertex colours of every layer; for a morph target the shape's
    // layer-0 normals replace the mesh's where the shape has them.
    xmlNodePtr ExportLayerElementSources(xmlNodePtr meshElement, KFbxMesh* mesh,
                                         const KString& base, const KFbxShape* shape = nullptr);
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
    // The textures connected to the colour properties of the node's materials.
    bool ExportMaterialTextures(KFbxNode* node, KFbxMesh* mesh);
    // The image of the texture's file, filed once; its id.
    KString ExportImage(KFbxTexture* texture);
    bool BindTextureToEffect(KFbxSurfaceMaterial* material, KFbxTexture* texture,
                             const KString& imageId, int layer, int channel);
    // The material of the textures of a mesh whose node has no materials: named after the
    // first diffuse texture of layer 0 with "-diffuse-Material", made for this export only
    // (the scene does not get it); null without such a texture.
    KFbxSurfaceMaterial* TextureMaterial(KFbxMesh* mesh);
    void DestroyTextureMaterials();
    // "ambient", "diffuse", "emission", "reflective", "specular", "transparent" for 0 to 5;
    // "INVALID" otherwise.
    static KString ChannelName(int channel);
    // The skin controller of the mesh's clusters: joints (the clusters' links), inverse bind
    // matrices and the weights of every control point; always true.
    bool ExportSkin(KFbxNode* node, KFbxMesh* mesh);
    // The number of clusters of the mesh's skins.
    static int ClusterCount(const KFbxMesh* mesh);
    // The morph controller of the mesh's shapes (targets and their weights, 0 to 1) and the
    // shapes as morph targets, written after the node tree; always true.
    bool ExportMorph(KFbxNode* node, KFbxMesh* mesh);
    // The geometry of one morph target: the mesh's layout with the shape's control points and
    // normals, under the id; null when it cannot be made.
    xmlNodePtr ExportTargetGeometry(KFbxMesh* mesh, const KFbxShape* shape, const KString& id);
    // The geometries and visual-scene nodes of the morph targets met in the node tree.
    bool ExportMorphTargetGeometries(xmlNodePtr visualScene);
    // The animation of the node and of its descendants on the chosen layer, depth first, each
    // animated node in an "animation" element of its own; false when an element cannot be made.
    bool ExportAnimationsRecursive(KFbxNode* node, int depth = 0);
    bool ExportNodeAnimation(KFbxNode* node, xmlNodePtr element);
    // One curve as a nested animation of the parent: key times, values, tangents and
    // interpolations, its sampler and the channel to target (see the ids below). The values
    // are divided by 100 for percent and array targets; the base of the ids is the node's id,
    // followed by "-lib" for array and attribute targets. A curve of fewer than two keys is
    // left out by the callers; always true.
    bool ExportCurve(xmlNodePtr parent, KFbxAnimCurve* curve, const char* target,
                     const char* channel, bool arrayTarget, bool percent, bool attributeTarget);
    // Fills the empty destination with the field of view that the focal-length curve gives the
    // camera at each key, in degrees; the slopes of cubic user tangents go along.
    static void ConvertFocalLengthCurveToFov(KFbxAnimCurve* destination, KFbxAnimCurve* focal,
                                             const KFbxCamera* camera);
    // Nodes whose sampled transform would need more samples are left with their first ones.
    static constexpr int MAX_TRANSFORM_SAMPLES = 1000000;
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
    // A "controller" of the id filed into its library, holding the element of the kind ("skin",
    // "morph") over the source; the kind's element.
    xmlNodePtr FileController(const KString& id, const char* kind, const KString& sourceId);
    // The object's id in this document: ColladaId of its name, made unique among the ids of
    // the nodes and materials written so far by "_2", "_3" and so on.
    KString ObjectId(const KFbxObject* object);
    bool IsAnimated(KFbxProperty& property, int channel = -1) const;
    // Some animatable property of the object has a keyed curve on the chosen layer.
    bool IsObjectAnimated(const KFbxObject* object) const;
    // The node's global transform at the time with its pivots, pre- and post-rotations.
    KFbxMatrix GlobalTransform(KFbxNode* node, KTime time = KTime(0));
    // The three channels of a transform property at time 0: the values of their curves on the
    // chosen layer where they have keys (one key leaves no animation to carry it).
    KFbxVector4 AnimatedValue(KFbxProperty& property) const;
    // The node's transform relative to its parent at the time.
    KFbxMatrix LocalTransform(KFbxNode* node, KTime time = KTime(0));
    void ExportSampledTransform(KFbxNode* node, xmlNodePtr element);
    // Curves with two keys or more, with the flags of ExportCurve.
    void ExportKeyedCurve(xmlNodePtr parent, KFbxAnimCurve* curve, const char* target,
                          const char* channel, bool arrayTarget = false, bool percent = false,
                          bool attributeTarget = false);
    void ExportAttributeAnimation(KFbxNode* node, xmlNodePtr element);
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
    // A turned camera or light: its post-rotation before and after the turn, and whether the
    // pivot conversion of the matrix form moved the turned one into its keys.
    struct TurnedNode {
        KFbxNode* mNode;
        KFbxVector4 mOriginal;
        KFbxVector4 mTurned;
        bool mInKeys;
    };
    std::vector<TurnedNode> mTurnedNodes;
    // The morph targets of the node tree: geometry id, node id and name, mesh and shape.
    struct MorphTarget {
        KString id;
        KString nodeId;
        KString nodeName;
        KFbxMesh* mesh;
        const KFbxShape* shape;
    };
    std::vector<MorphTarget> mMorphTargets;
    std::unordered_map<const KFbxNode*, KFbxMesh*> mTriangulations;
    // The materials made for textures, and the one of the mesh being written.
    std::vector<KFbxSurfaceMaterial*> mTextureMaterials;
    KFbxSurfaceMaterial* mTextureMaterial = nullptr;
    std::unordered_map<const KFbxObject*, std::string> mObjectIds;
    std::unordered_set<std::string> mUsedIds;
    std::string mMessages;
};

}  // namespace QOR::Fbx
