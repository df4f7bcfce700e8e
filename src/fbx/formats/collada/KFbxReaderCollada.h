// KFbxReaderCollada: the reader of COLLADA documents (".dae", versions 1.3 to 1.5 read as
// 1.4). The file is parsed into one libxml2 tree (no network, no external entities); the ids of
// every library's elements are indexed in hash maps once, so lookups do not grow with the
// document. The scene that the "scene" element instances is built node by node: transforms
// compose in document order, "instance_node" and "library_nodes" are instanced, meshes are
// built from "polygons", "polylist" and "triangles" (every index checked against its source),
// with the materials that the instance's "bind_material" binds to their symbols; effects of
// the common profile become Lambert or Phong materials with their diffuse textures. Cameras
// and lights become node attributes. A skin controller's clusters deform its mesh, their
// joints linked among this read's nodes; a morph shows its base mesh. Animation channels of
// transform elements become curves of the take "Take 001". Problems inside the document are
// warnings in the reader's message text; only a file that does not parse, a root that is not
// "COLLADA", a version without "." or a "scene" that names no visual scene fail the read.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fbx/core/KFbxFile.h"
#include "fbx/core/KString.h"
#include "fbx/formats/collada/ColladaMaterialBindingTable.h"
#include "fbx/io/KFbxReader.h"

namespace QOR::Fbx {

class KFbxMatrix;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSurfaceMaterial;
class KFbxTexture;

class KFbxReaderCollada : public KFbxReader {
public:
    static constexpr int MAX_WARNINGS = 100;
    // Nodes nest at most this deep (instanced nodes included); deeper ones are left out.
    static constexpr int MAX_NODE_DEPTH = 256;

    KFbxReaderCollada(KFbxSdkManager* manager, int formatId);
    ~KFbxReaderCollada() override;

    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool) override { return true; }
    // Error 7 without a document, 8 for one that is not a scene; code 0 with "Unable to parse
    // xml/dae file\n" for a file that does not parse or a document walk that fails.
    bool Read(KFbxDocument* document) override;

    // The walk of the root element into the scene.
    bool ReadCollada(KFbxScene& scene, xmlNodePtr root);
    // False for a version without "."; versions other than 1.4 give a warning.
    bool CheckVersion(const KString& version);
    void ReadAsset(xmlNodePtr asset, KFbxScene& scene);
    // Indexes the ids of a library's elements (both the 1.4 and the 1.3 form).
    bool ReadLibrary(xmlNodePtr library);

    // The warnings of the last read, one a line.
    const std::string& GetWarnings() const { return mWarnings; }

private:
    using IdMap = std::unordered_map<std::string, xmlNodePtr>;

    void Warn(const std::string& text);
    void WarnOnce(const std::string& key, const std::string& text);
    void FlushWarnings();
    static xmlNodePtr Find(const IdMap& map, const KString& id);

    bool InstanceVisualScene(KFbxScene& scene, xmlNodePtr visualScene);
    // The node and its children under the parent; false when the node cannot be made.
    bool ReadNode(xmlNodePtr element, KFbxNode& parent, int depth);
    void ReadNodeContent(xmlNodePtr element, KFbxNode& node, int depth);
    // The node's transform elements composed in document order.
    void ReadNodeTransforms(xmlNodePtr element, KFbxNode& node);
    void SetNodeTransform(KFbxNode& node, const KFbxMatrix& matrix);
    void InstanceGeometry(xmlNodePtr instance, KFbxNode& node);
    void InstanceCamera(xmlNodePtr instance, KFbxNode& node);
    void InstanceLight(xmlNodePtr instance, KFbxNode& node);
    // The attribute's own node: the node itself while it has none, else a new child.
    KFbxNode* AttributeNode(KFbxNode& node, const KString& name);

    KFbxMesh* ReadGeometry(xmlNodePtr geometry, KFbxNode& node,
                           const ColladaMaterialBindingTable::SymbolMap* bindings);
    struct MeshBuild;
    bool ReadVertices(xmlNodePtr mesh, MeshBuild& build);
    void ReadPolygons(xmlNodePtr primitive, MeshBuild& build);

    // The skin of a controller on the mesh: its clusters, with their weights and bind
    // matrices; the joints are linked once the scene's nodes are all made.
    void ReadController(xmlNodePtr controller, KFbxMesh& mesh);
    void LinkClusters();

    // The channels of an "animation" (and of those nested in it) that target node transforms.
    void ReadAnimation(xmlNodePtr animation, int depth);
    // The animated nodes' transforms, sampled at every key time of their channels, as curves
    // of the take "Take 001"; the take spans all animations.
    void BuildAnimation(KFbxScene& scene);

    KFbxSurfaceMaterial* ReadMaterial(const KString& id);
    KFbxSurfaceMaterial* ReadEffect(xmlNodePtr effect, const KString& name,
                                    KFbxTexture*& diffuseTexture);
    KFbxTexture* ReadTexture(xmlNodePtr texture, xmlNodePtr profile);
    KFbxTexture* ReadImage(const KString& id);

    KFbxFile mFile;
    KString mFileName;
    KString mVersion;
    xmlDocPtr mDocument = nullptr;
    KFbxScene* mScene = nullptr;

    IdMap mGeometries;
    IdMap mMaterialElements;
    IdMap mEffects;
    IdMap mImages;
    IdMap mCameras;
    IdMap mLights;
    IdMap mNodes;
    IdMap mVisualScenes;
    IdMap mControllers;
    std::unordered_map<std::string, KFbxSurfaceMaterial*> mMaterials;
    std::unordered_map<std::string, KFbxTexture*> mMaterialTextures;
    std::unordered_map<std::string, KFbxTexture*> mTextures;
    ColladaMaterialBindingTable::SymbolMap mNoBindings;
    // The nodes of this read by "id", "sid" and "name" (the first of each wins).
    std::unordered_map<std::string, KFbxNode*> mNodeIds, mNodeSids, mNodeNames;
    struct PendingLink {
        class KFbxCluster* cluster;
        std::string joint;
        bool byId;
    };
    std::vector<PendingLink> mPendingLinks;
    // The node elements of this read by "id", with the nodes made of them.
    std::unordered_map<std::string, std::vector<std::pair<xmlNodePtr, KFbxNode*>>> mNodeInstances;
    std::vector<xmlNodePtr> mAnimationLibraries;
    // One animated value of a node's transform step: the step's position, the value's (-1:
    // all of the step's values), and the sampler's key times and values.
    struct Channel {
        size_t step;
        int member;
        int stride;
        std::vector<double> times;
        std::vector<double> values;
    };
    std::unordered_map<xmlNodePtr, std::vector<Channel>> mChannels;
    std::vector<xmlNodePtr> mChannelOrder;

    std::string mWarnings;
    int mWarningCount = 0;
    std::unordered_set<std::string> mWarnedOnce;
};

}  // namespace QOR::Fbx
