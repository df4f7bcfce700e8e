// FbxAdapter: imports the FBX toolkit's formats by reading a file into a toolkit scene and
// converting that scene into an engine scene graph. One adapter serves one import, in the
// toolkit manager of SceneIO; the toolkit objects it made go with it.
//
// The conversion walks the toolkit node tree: group nodes become Nodes, skeleton nodes Bones,
// meshes TriMeshes below a Node, and each engine object is placed so that its world
// transformation equals the toolkit node's global transformation.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "fbx/core/KFbxMatrix.h"
#include "math/Transformation.h"
#include "object/ObjectPointer.h"
#include "scene/Node.h"
#include "system/System.h"

namespace QOR {

class AlphaState;
class MaterialState;
class TextureAtom;
class TriMesh;

namespace Fbx {
class KFbxAnimEvaluator;
class KFbxCamera;
class KFbxLight;
class KFbxGeometryConverter;
class KFbxImporter;
class KFbxMatrix;
class KFbxMesh;
class KFbxNode;
class KFbxNodeAttribute;
class KFbxObject;
class KFbxScene;
class KFbxSurfaceMaterial;
}  // namespace Fbx

// One vertex of a converted mesh: its control point and the values of its corner. Unset values
// are zero.
struct VertexKey {
    int32_t ControlPoint = 0;
    float Normal[3] = {0.0f, 0.0f, 0.0f};
    float UV[2] = {0.0f, 0.0f};
    // Bit for bit, so that a NaN equals itself.
    bool operator==(const VertexKey& other) const;
};
struct HashVertexKey {
    size_t operator()(const VertexKey& key) const;
};
// Vertex key to vertex index within one submesh.
using VertexKeyTable = std::unordered_map<VertexKey, int32_t, HashVertexKey>;

class FbxAdapter {
public:
    // interactive: failures are shown in a message box, not only logged. The toolkit scene
    // and importer are made in SceneIO's toolkit manager, which must exist.
    FbxAdapter(const std::string& path, bool interactive);
    ~FbxAdapter();
    FbxAdapter(const FbxAdapter&) = delete;
    FbxAdapter& operator=(const FbxAdapter&) = delete;

    // The converted scene, or null after a logged failure.
    ObjectPointer<Spatial> Import();
    // Converts the scene and writes it to the path; false on failure.
    bool Export(Spatial* scene);

    // The FBX_* preferences with their defaults.
    static void RegisterPrefs();
    // Appends ".fbx", then those of ".3ds", ".obj", ".dxf" and ".dae" that the toolkit has a
    // reader for and that the ASSIMP_HANDLE_* preferences leave to it; answers how many.
    static int ListFileTypes(System::TokenList& extensions);
    // Whether the lower-cased extension of the path is in that list.
    static bool IsSupportedFileType(const std::string& path);
    // Whether an FBX file of this version is converted: the versions the toolkit reads.
    static bool IsReadableVersion(int major, int minor);

    // The toolkit scene that Import reads into (a caller may also fill it and convert it).
    Fbx::KFbxScene* GetScene() const { return m_scene; }
    // Converts the toolkit scene into a new engine root; false when a conversion failed.
    bool ConvertScene();
    // The engine root made by ConvertScene (null before).
    Node* GetRoot() const { return m_root; }

    // The transformation that places a toolkit node below the engine object that stands for
    // the toolkit node frame (null: the world): frame global inverse x node global. A Node
    // takes the average of the three scales.
    static Transformation ComputeRelativeTransform(const Spatial* object, Fbx::KFbxNode* node,
                                                   Fbx::KFbxNode* frame);
    // A toolkit affine matrix as an engine transformation (translation, rotation, scale).
    static Transformation MatrixToTransformation(const Fbx::KFbxMatrix& matrix);
    // The node's geometric offset (translation, rotation, scaling of pivot set 0).
    static Fbx::KFbxMatrix GetGeometricMatrix(Fbx::KFbxNode* node);
    static Transformation GetGeometricTransform(Fbx::KFbxNode* node);

private:
    // Adds the node and its descendants to the progress total.
    void CountNodes(Fbx::KFbxNode* node);
    void ProgressStep();
    // Converts a node below parent, whose world equals frame's global transformation, and
    // its children.
    bool ConvertNode(Fbx::KFbxNode* node, Node* parent, Fbx::KFbxNode* frame);
    // Triangulates every mesh below the node that is not made of triangles; false, reported,
    // when one cannot be.
    bool TriangulateAll(Fbx::KFbxNode* node);
    // A triangle mesh for each material of the node's mesh below a new Node; false on failure.
    bool ConvertMesh(Fbx::KFbxNode* node, Fbx::KFbxMesh* mesh, Node*& parent, Fbx::KFbxNode* frame);
    // A CameraNode for the node's camera, placed relative to frame, attached to parent when
    // FBX_IMPORT_CAMERAS is set; the node's scale widens the frustum instead.
    bool ConvertCamera(Fbx::KFbxNode* node, Fbx::KFbxCamera* camera, Node* parent,
                       Fbx::KFbxNode* frame, Node*& made);
    // A LightNode for the node's light; with FBX_IMPORT_LIGHTS set it and a lighting atom for
    // it are attached to parent. The caller places it.
    bool ConvertLight(Fbx::KFbxNode* node, Fbx::KFbxLight* light, Node* parent, Node*& made);
    // The material's state (Lambert and Phong models), a shared alpha state when it is
    // transparent, and a texture atom for its diffuse texture, on the submesh.
    void ConvertMaterial(TriMesh* mesh, Fbx::KFbxSurfaceMaterial* material);
    void Report(const std::string& text) const;
    void Report(const char* format, ...) const;

    // The toolkit manager's objects before this adapter: the others are destroyed with it.
    std::set<Fbx::KFbxObject*> m_before;
    Fbx::KFbxImporter* m_importer = nullptr;
    Fbx::KFbxAnimEvaluator* m_evaluator = nullptr;
    Fbx::KFbxGeometryConverter* m_converter = nullptr;
    Fbx::KFbxScene* m_scene = nullptr;
    Fbx::KFbxNode* m_sceneRoot = nullptr;
    std::string m_activeTake;
    std::string m_takeToActivate;
    std::deque<std::string> m_takeNames;
    int32_t m_stackCount = 0;
    ObjectPointer<Node> m_root;
    Spatial* m_lastConverted = nullptr;
    std::string m_path;
    int32_t m_untitledCounter = 0;
    // Toolkit node attribute to the engine object made from it.
    std::map<Fbx::KFbxNodeAttribute*, Spatial*> m_converted;
    // The camera and light nodes made, attached or not: released with the adapter.
    std::vector<ObjectPointer<Spatial>> m_held;
    // Shared by name (material and alpha states) and by image path (texture atoms).
    std::map<std::string, ObjectPointer<MaterialState>> m_materials;
    std::map<std::string, ObjectPointer<AlphaState>> m_alphaStates;
    std::map<std::string, ObjectPointer<TextureAtom>> m_textureAtoms;
    int32_t m_progressTotal = 0;
    int32_t m_nodeCount = 0;
    int32_t m_progressCurrent = 0;
    bool m_interactive;
};

}  // namespace QOR
