// SceneTraversal: walks the subtree below one scene object, depth first with each object
// before its children (children in slot order), and files what it meets into typed lists
// chosen by option flags: the scene objects, nodes, geometries, triangle meshes, bounds,
// camera nodes, light nodes and bones, and what hangs off scene objects (controllers,
// scripts, global states, shading atoms, sky backgrounds, catalogued images and the cameras
// and lights that atoms and nodes refer to). Lists of objects that several scene objects
// can share hold each object once, where it was first met. The lists hold plain pointers:
// they stay valid until the next run or a change of the scene, which the caller keeps alive.
//
// A traversal runs when it is made and can run again (Traverse) from the same or another
// root. Not an engine object; script class QOR.SceneTraversal: SceneTraversalScript.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <set>

#include "scene/ScriptAddressBox.h"

namespace QOR {

class Bone;
class Bound;
class CameraNode;
class Geometry;
class GlobalState;
class Image;
class LightNode;
class Node;
class Object;
class Script;
class ShadingAtom;
class SkyBackground;
class Spatial;
class Triangles;

class SceneTraversal {
public:
    enum Option : uint32_t {
        TO_SPATIALS = 0x1,
        TO_CONTROLLERS = 0x2,
        TO_SCRIPTS = 0x4,
        TO_NODES = 0x8,
        TO_GEOMETRIES = 0x10,
        TO_TRIANGLES = 0x20,
        TO_GLOBALSTATES = 0x40,
        TO_SHADINGATOMS = 0x80,
        TO_CAMERANODES = 0x100,
        TO_LIGHTNODES = 0x200,
        TO_SKYBACKGROUNDS = 0x400,
        TO_IMAGES = 0x800,
        TO_OBJECTS = 0x1000,
        TO_NODES_AND_SKYBACKGROUNDS = 0x2000,
        TO_BOUNDS = 0x4000,
        TO_BONES = 0x8000,
        TO_ALL = 0xffff
    };
    static constexpr int OPTION_QUANTITY = 16;
    // The option names of the verbose log, by bit.
    static constexpr const char* OPTION_NAMES[OPTION_QUANTITY] = {
        "TO_SPATIALS",       "TO_CONTROLLERS",
        "TO_SCRIPTS",        "TO_NODES",
        "TO_GEOMETRIES",     "TO_TRIANGLES",
        "TO_GLOBALSTATES",   "TO_SHADINGATOMS",
        "TO_CAMERANODES",    "TO_LIGHTNODES",
        "TO_SKYBACKGROUNDS", "TO_IMAGES",
        "TO_OBJECTS",        "TO_NODES_AND_SKYBACKGROUNDS",
        "TO_BOUNDS",         "TO_BONES"};

    // Runs at once; verbose logs the run through the log function.
    SceneTraversal(Spatial* root, uint32_t flags, bool verbose = false);
    // A traversal of the other's root with the other's options (quiet), run at once.
    SceneTraversal(const SceneTraversal& other);
    SceneTraversal& operator=(const SceneTraversal&) = delete;
    virtual ~SceneTraversal();
    virtual int PushToLua(VirtualMachine* machine, bool owned);

    // One run, from the given root (which replaces the current one) or from the current
    // root; answers the number of geometries.
    int Traverse(Spatial* root = nullptr);
    // Whether a gathered geometry falls in the TRANSPARENT bucket (computed once per run).
    bool ContainsTransparent();

    Spatial* GetRoot() const { return m_root; }
    uint32_t GetFlags() const { return m_flags; }
    const std::deque<Object*>& GetControllers() const { return m_controllers; }
    const std::deque<Script*>& GetScripts() const { return m_scripts; }
    const std::deque<Spatial*>& GetSpatials() const { return m_spatials; }
    const std::deque<Node*>& GetNodes() const { return m_nodes; }
    const std::deque<Geometry*>& GetGeometries() const { return m_geometries; }
    const std::deque<Triangles*>& GetTriangles() const { return m_triangles; }
    const std::deque<GlobalState*>& GetGlobalStates() const { return m_globalStates; }
    const std::deque<ShadingAtom*>& GetShadingAtoms() const { return m_shadingAtoms; }
    const std::deque<CameraNode*>& GetCameraNodes() const { return m_cameraNodes; }
    const std::deque<LightNode*>& GetLightNodes() const { return m_lightNodes; }
    const std::deque<SkyBackground*>& GetSkyBackgrounds() const { return m_skyBackgrounds; }
    const std::deque<Image*>& GetImages() const { return m_images; }
    const std::deque<Object*>& GetObjects() const { return m_objects; }
    const std::deque<Spatial*>& GetNodesAndSkyBackgrounds() const {
        return m_nodesAndSkyBackgrounds;
    }
    const std::deque<Bound*>& GetBounds() const { return m_bounds; }
    const std::deque<Bone*>& GetBones() const { return m_bones; }

    // ---- Script binding (SceneTraversalScript.cpp) ---------------------------------------

    static const AddressScriptClass SCRIPT_CLASS;
    static bool RegisterClass(VirtualMachine* machine);
    static SceneTraversal* FromLua(lua_State* state, int index);
    ScriptAddressBox& ScriptBox() { return m_scriptBox; }

private:
    bool Has(uint32_t flags) const { return (m_flags & flags) != 0; }
    void Visit(Spatial& object);
    // Appends the object to the list on its first meeting (its set remembers it).
    template <class T> void File(std::deque<T*>& list, std::set<const void*>& met, T* object);
    void FileImage(Image* image);
    void FileAtom(ShadingAtom& atom);
    void Clear();

    uint32_t m_flags;
    bool m_verbose;
    int32_t m_depth = 0;
    Spatial* m_root;
    std::deque<Object*> m_controllers;
    std::deque<Script*> m_scripts;
    std::deque<Spatial*> m_spatials;
    std::deque<Node*> m_nodes;
    std::deque<Geometry*> m_geometries;
    std::deque<Triangles*> m_triangles;
    std::deque<GlobalState*> m_globalStates;
    std::deque<ShadingAtom*> m_shadingAtoms;
    std::deque<CameraNode*> m_cameraNodes;
    std::deque<LightNode*> m_lightNodes;
    std::deque<SkyBackground*> m_skyBackgrounds;
    std::deque<Image*> m_images;
    std::deque<Object*> m_objects;
    std::deque<Spatial*> m_nodesAndSkyBackgrounds;
    std::deque<Bound*> m_bounds;
    std::deque<Bone*> m_bones;
    std::set<const void*> m_metControllers;
    std::set<const void*> m_metScripts;
    std::set<const void*> m_metGlobalStates;
    std::set<const void*> m_metShadingAtoms;
    std::set<const void*> m_metSkyBackgrounds;
    std::set<const void*> m_metImages;
    std::set<const void*> m_metObjects;
    bool m_containsTransparent = false;
    bool m_containsTransparentValid = false;
    ScriptAddressBox m_scriptBox;
};

}  // namespace QOR
