// KFbxReaderCollada: the reader of COLLADA documents (".dae", versions 1.3 to 1.5 read as
// 1.4). The file is parsed into one libxml2 tree (no network, no external entities); the ids of
// every library's elements are indexed in hash maps once, so lookups do not grow with the
// document. The asset fills the scene's axes, unit and document information. The scene that
// the "scene" element instances is built node by node: transforms compose in document order,
// "instance_node" instances nodes of "library_nodes" and of the visual scenes, meshes are built
// from "polygons", "polylist", "triangles", "tristrips" and "trifans" (every index checked
// against its source, each texture coordinate set on a layer of its own), with the materials
// that the instance's "bind_material" binds to their symbols; effects of the common profile
// become Lambert or Phong materials with their diffuse textures. Cameras and lights become
// node attributes (ambient lights add to the scene's ambient colour); nodes that instance
// nothing become skeletons (joints) or nulls. Controllers are read once into
// ColladaControllerData: a skin's clusters deform the instance's mesh, with a bind pose, their
// joints linked among this read's nodes; a morph's targets become shapes. Animation channels of
// transform elements become curves of the take "Take 001" sampled at their keys; channels of
// camera and light parameters and of morph weights become curves of their ColladaCurveTargets
// with the samplers' interpolations and tangents. Problems inside the document are warnings in
// the reader's message text; only a file that does not parse, a root that is not "COLLADA", a
// version without "." or a "scene" that names no visual scene fail the read.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxFile.h"
#include "fbx/core/KFbxVector4.h"
#include "fbx/core/KString.h"
#include "fbx/formats/collada/ColladaControllerData.h"
#include "fbx/formats/collada/ColladaCurveTarget.h"
#include "fbx/formats/collada/ColladaMaterialBindingTable.h"
#include "fbx/formats/collada/ColladaXmlDocument.h"
#include "fbx/io/KFbxReader.h"

namespace QOR::Fbx {

class KFbxAnimLayer;
class KFbxGeometry;
class KFbxMatrix;
class KFbxMesh;
class KFbxPose;
class KFbxNode;
class KFbxObject;
class KFbxScene;
class KFbxSurfaceMaterial;
class KFbxTexture;

class KFbxReaderCollada : public KFbxReader {
public:
    // What an instance binds: materials to the primitives' symbols, and for each symbol the
    // texture coordinate names of its effect ("texcoord") to input sets ("bind_vertex_input").
    struct InstanceBindings {
        ColladaMaterialBindingTable::SymbolMap materials;
        std::map<KString, std::map<KString, int>> texcoordSets;
    };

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
    // Looked up by any text of the id (std::string_view hashes as std::string does, so the
    // maps keep their order).
    struct IdHash {
        using is_transparent = void;
        size_t operator()(std::string_view id) const { return std::hash<std::string_view>()(id); }
    };
    using IdMap = std::unordered_map<std::string, xmlNodePtr, IdHash, std::equal_to<>>;

    // Forgets what an earlier read left: ids, objects, links, channels and warnings.
    void ClearReadState();
    void Warn(const std::string& text);
    void WarnOnce(const std::string& key, const std::string& text);
    void FlushWarnings();
    static xmlNodePtr Find(const IdMap& map, const KString& id);
    static xmlNodePtr Find(const IdMap& map, std::string_view id);

    bool InstanceVisualScene(KFbxScene& scene, xmlNodePtr visualScene);
    // Adds the ids of the nodes below the element to the instanceable nodes (those of
    // "library_nodes" stay first).
    void IndexNodes(xmlNodePtr parent, int depth);
    // The node and its children under the parent; false when the node cannot be made.
    bool ReadNode(xmlNodePtr element, KFbxNode& parent, int depth);
    void ReadNodeContent(xmlNodePtr element, KFbxNode& node, int depth);
    // The node's transform elements composed in document order.
    void ReadNodeTransforms(xmlNodePtr element, KFbxNode& node);
    void SetNodeTransform(KFbxNode& node, const KFbxMatrix& matrix);
    void InstanceGeometry(xmlNodePtr instance, KFbxNode& node);
    void InstanceCamera(xmlNodePtr instance, KFbxNode& node);
    void InstanceLight(xmlNodePtr instance, KFbxNode& node);
    // The colours of the ambient lights, added to the scene's ambient colour.
    void ReadAmbientLights(KFbxScene& scene);
    // The attribute's own node: the node itself while it has none, else a new child. An
    // attribute turned by a post-rotation (its instance element given) gets a new child too
    // when the node has child nodes.
    KFbxNode* AttributeNode(KFbxNode& node, const KString& name, xmlNodePtr turnedBy = nullptr);

    KFbxMesh* ReadGeometry(xmlNodePtr geometry, KFbxNode& node, const InstanceBindings* bindings);
    // The user notification's entry of materials bound to symbols the geometry does not use.
    static constexpr int MISSING_MATERIAL_ENTRY = 7;
    void NotifyUnusedSymbols(xmlNodePtr geometry, const InstanceBindings& bindings,
                             const KFbxNode& node);
    struct MeshBuild;
    bool ReadVertices(xmlNodePtr mesh, MeshBuild& build);
    void ReadPolygons(xmlNodePtr primitive, MeshBuild& build);
    int BindPrimitiveMaterial(xmlNodePtr primitive, MeshBuild& build);

    // The positions of a geometry's mesh; false without them.
    bool ReadPositions(xmlNodePtr geometry, KBaseArray<KFbxVector4>& positions);

    // The controller's record, read on first use; NULL for a controller that cannot be read.
    const ColladaControllerData* ReadController(xmlNodePtr controller);
    bool ReadSkin(xmlNodePtr skin, ColladaControllerData& data);
    bool ReadMorphTargets(xmlNodePtr morph, ColladaControllerData& data);
    // The skin of a controller on an instance's mesh: its clusters, with their weights and
    // bind matrices, and a bind pose; the joints are linked once the scene's nodes are made.
    void ApplySkin(const ColladaControllerData& data, KFbxMesh& mesh, KFbxNode& node);
    // The morph targets as shapes of the mesh, weighted in percent.
    void AddMorphShapes(const ColladaControllerData& data, KFbxMesh& mesh, KFbxNode& node);
    void LinkClusters();

    // The keys of a channel's sampler: times, values (stride a key), tangents (one number or a
    // time and value per value) and the interpolations of the segments.
    struct Sampler {
        std::vector<double> times, values, in, out;
        std::vector<uint8_t> kinds;
        int stride = 1;
        int tangentWidth = 1;
        // The interpolation of the segment from the key, for a value of it.
        int Kind(size_t key, int value) const;
        double Control(size_t key, int value, bool outgoing) const;
        // The position of the first key after the time (the keys' count when none is),
        // looked for from a position at or before it: that of an earlier time.
        size_t Locate(double time, size_t from) const;
        // The first count values of a key at the time, whose position is given, into out:
        // interpolated between keys, held before the first and after the last. The segment is
        // found and its parameter computed once for all of them.
        void Evaluate(double time, size_t next, int count, double* out) const;
    };
    // False, with a warning for a source that cannot be read, when the sampler gives no keys.
    bool ReadSampler(xmlNodePtr animation, xmlNodePtr channel, Sampler& sampler);
    // The sampler of a channel, read once for all the takes that play it; NULL (with
    // ReadSampler's warnings, given again each time) when it gives no keys.
    const Sampler* GetSampler(xmlNodePtr animation, xmlNodePtr channel);
    // The ids of an animation's children but its channels (the first of an id wins), indexed
    // once for all its channels.
    const IdMap& AnimationIds(xmlNodePtr animation);
    // The channels of an "animation" (and of those nested in it): node transforms are gathered,
    // other targets get their curves at once.
    void ReadAnimation(xmlNodePtr animation, int depth);
    void ReadTransformChannel(xmlNodePtr animation, xmlNodePtr channel, xmlNodePtr element,
                              const std::string& target, const std::string& path);
    void ReadCurveChannel(xmlNodePtr animation, xmlNodePtr channel, const std::string& target);
    // The curve targets of a camera's or light's parameter, or of a morph's weights, each with
    // its column in the sampler's values; the number of columns expected.
    std::vector<std::pair<int, ColladaCurveTarget>> ParameterTargets(const std::string& id,
                                                                     const std::string& path,
                                                                     double& scale, int& columns);
    std::vector<std::pair<int, ColladaCurveTarget>> MorphTargets(const std::string& target,
                                                                 int& columns);
    void Span(double first, double last);
    // The animated nodes' transforms, sampled at every key time of their channels, as curves
    // of the take "Take 001"; the take spans all animations.
    void BuildAnimation(KFbxScene& scene);
    // One take (animation stack) of the animations given; a clip gives its time span.
    void BuildTake(KFbxScene& scene, const KString& name, const std::vector<xmlNodePtr>& animations,
                   xmlNodePtr clip);

    KFbxSurfaceMaterial* ReadMaterial(const KString& id);
    // The textures of an effect's colour parameters, each with its texture channel.
    struct ChannelTexture {
        int channel;
        KFbxTexture* texture;
        KString texcoord;
    };
    using ChannelTextures = std::vector<ChannelTexture>;
    KFbxSurfaceMaterial* ReadEffect(xmlNodePtr effect, const KString& name,
                                    ChannelTextures& textures);
    KFbxTexture* ReadTexture(xmlNodePtr texture, xmlNodePtr profile);
    KFbxTexture* ReadImage(const KString& id);

    KFbxFile mFile;
    KString mFileName;
    KString mVersion;
    ColladaXmlDocument mDocument;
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
    std::unordered_map<std::string, ChannelTextures> mMaterialTextures;
    std::unordered_map<std::string, KFbxTexture*> mTextures;
    ColladaMaterialBindingTable::SymbolMap mNoBindings;
    // The nodes of this read by "id", "sid" and "name" (the first of each wins).
    std::unordered_map<std::string, KFbxNode*> mNodeIds, mNodeSids, mNodeNames;
    struct PendingLink {
        class KFbxCluster* cluster;
        std::string joint;
        bool byId;
        KFbxPose* pose;
    };
    std::unordered_map<xmlNodePtr, std::unique_ptr<ColladaControllerData>> mControllerData;
    // The shapes made of a morph, by the id of its weight source: their mesh and index.
    struct MorphShape {
        KFbxGeometry* geometry;
        int shape;
        int target;
    };
    std::unordered_map<std::string, std::vector<MorphShape>> mMorphShapes;
    std::vector<PendingLink> mPendingLinks;
    // The node elements of this read by "id", with the nodes made of them.
    std::unordered_map<std::string, std::vector<std::pair<xmlNodePtr, KFbxNode*>>> mNodeInstances;
    std::vector<xmlNodePtr> mAnimationLibraries;
    std::vector<xmlNodePtr> mAnimationClipLibraries;
    // One animated value of a node's transform step: the step's position, the value's (-1:
    // all of the step's values), and the sampler's keys.
    struct Channel {
        size_t step;
        int member;
        const Sampler* sampler;
    };
    std::unordered_map<xmlNodePtr, std::vector<Channel>> mChannels;
    std::vector<xmlNodePtr> mChannelOrder;
    // The cameras and lights made of a library element, by its id.
    std::unordered_map<std::string, std::vector<KFbxObject*>> mAttributeInstances;
    KFbxAnimLayer* mLayer = nullptr;
    // The samplers read, by channel element, and the ids of the animations' children.
    std::unordered_map<xmlNodePtr, Sampler> mSamplers;
    std::unordered_map<xmlNodePtr, IdMap> mAnimationIdMaps;
    double mFirst = 0.0, mLast = 0.0;
    bool mAnyKey = false;

    std::string mWarnings;
    int mWarningCount = 0;
    std::unordered_set<std::string> mWarnedOnce;
};

}  // namespace QOR::Fbx
