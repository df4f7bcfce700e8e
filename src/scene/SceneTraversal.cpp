/*
 * Walks a scene tree once and sorts what it meets into lists, one per kind, as the option flags
 * request. Traverse clears the old results, and Visit then recurses depth first, with a parent
 * ahead of its children. Things that several objects can share, such as images, scripts and global
 * states, pass through File, which uses a set per list to keep the first meeting only.
 * ContainsTransparent works on the geometry list afterwards and remembers its answer until the
 * next Clear.
 */
#include "scene/SceneTraversal.h"

#include <string>

#include "graphics/GlobalState.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "object/QualifiedName.h"
#include "scene/Bone.h"
#include "scene/Bound.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/LightNode.h"
#include "scene/SkyBackground.h"
#include "scripting/Script.h"
#include "shading/LightingAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "system/System.h"

namespace QOR {

// The walk is part of construction, so the lists are ready at once. Traverse gets null because
// m_root is already set.
SceneTraversal::SceneTraversal(Spatial* root, uint32_t flags, bool verbose)
    : m_flags(flags), m_verbose(verbose), m_root(root) {
    if (m_verbose) {
        std::string options;
        for (int bit = 0; bit < OPTION_QUANTITY; ++bit) {
            // Bit number i of the flags belongs to OPTION_NAMES[i], so the names must stay in the
            // order of the bits.
            if (m_flags & (uint32_t(1) << bit)) options += std::string(OPTION_NAMES[bit]) + " ";
        }
        System::LogFunction("Traversing '%s' with options: %s\n",
                            root ? root->GetQualifiedName(QN_LOG).c_str() : "", options.c_str());
    }
    Traverse(nullptr);
}

// Takes the flags and the root but not the lists: it walks the scene again, so the copy shows the
// scene as it is now. It does so without logging.
SceneTraversal::SceneTraversal(const SceneTraversal& other)
    : m_flags(other.m_flags), m_verbose(false), m_root(other.m_root) {
    Traverse(other.m_root);
}

// Drops the results but keeps the flags and the root, so that Traverse can run again.
void SceneTraversal::Clear() {
    m_spatials.clear();
    m_nodesAndSkyBackgrounds.clear();
    m_controllers.clear();
    m_scripts.clear();
    m_nodes.clear();
    m_geometries.clear();
    m_triangles.clear();
    m_globalStates.clear();
    m_shadingAtoms.clear();
    m_cameraNodes.clear();
    m_lightNodes.clear();
    m_skyBackgrounds.clear();
    m_images.clear();
    m_objects.clear();
    m_bounds.clear();
    m_bones.clear();
    // The sets must be emptied together with the lists; otherwise a second walk would take shared
    // objects for already filed and leave them out.
    for (auto* met : {&m_metControllers, &m_metScripts, &m_metGlobalStates, &m_metShadingAtoms,
                      &m_metSkyBackgrounds, &m_metImages, &m_metObjects}) {
        met->clear();
    }
    m_containsTransparent = false;
    m_containsTransparentValid = false;
}

int SceneTraversal::Traverse(Spatial* root) {
    Clear();
    m_depth = 0;
    // Null repeats the walk from the previous root; another root replaces it for later calls too.
    if (root) m_root = root;
    if (m_root) Visit(*m_root);
    // Joined after the walk, so all nodes come before all sky backgrounds. Asking for this list
    // alone therefore also fills the two lists it is made from.
    if (Has(TO_NODES_AND_SKYBACKGROUNDS)) {
        m_nodesAndSkyBackgrounds.insert(m_nodesAndSkyBackgrounds.end(), m_nodes.begin(),
                                        m_nodes.end());
        m_nodesAndSkyBackgrounds.insert(m_nodesAndSkyBackgrounds.end(), m_skyBackgrounds.begin(),
                                        m_skyBackgrounds.end());
    }
    if (m_verbose) {
        System::LogFunction("Traversing complete with %d geometries\n", int(m_geometries.size()));
    }
    // Counts the filed geometries, so it is 0 when geometries were not requested.
    return int(m_geometries.size());
}

bool SceneTraversal::ContainsTransparent() {
    // The answer is worked out at the first call and then kept, so a later change to a geometry
    // shows only after another Traverse. It rests on the geometry list and is false when that list
    // is empty.
    if (m_containsTransparentValid) return m_containsTransparent;
    m_containsTransparent = false;
    for (const Geometry* geometry : m_geometries) {
        if (BucketManager::GetBucket(*geometry) == BucketManager::TRANSPARENT) {
            m_containsTransparent = true;
            break;
        }
    }
    m_containsTransparentValid = true;
    return m_containsTransparent;
}

// Appends an object at its first meeting and ignores null and repeats, so the list keeps the order
// of the walk. Calls for the object list name File<Object>, so that objects of different classes
// are compared by their Object address.
template <class T>
void SceneTraversal::File(std::deque<T*>& list, std::set<const void*>& met, T* object) {
    if (object && met.insert(object).second) list.push_back(object);
}

// Only images the catalog keeps are filed.
void SceneTraversal::FileImage(Image* image) {
    if (image && image->IsCatalogImage()) File(m_images, m_metImages, image);
}

void SceneTraversal::FileAtom(ShadingAtom& atom) {
    // The set is filled even when only images are wanted, so a shared atom has its image looked up
    // once.
    if (m_metShadingAtoms.insert(&atom).second) {
        if (Has(TO_SHADINGATOMS)) m_shadingAtoms.push_back(&atom);
        if (Has(TO_IMAGES)) FileImage(ShadingAtom::FindSavedImage(&atom));
    }
    if (!Has(TO_OBJECTS)) return;
    // Runs for repeated atoms too; the object set drops the duplicates. A lighting atom brings in
    // its light and projection camera, and a shadow atom its shadow camera as well.
    if (const auto* lighting = DynamicCast<LightingAtom>(&atom)) {
        File<Object>(m_objects, m_metObjects, lighting->GetLight());
        File<Object>(m_objects, m_metObjects, lighting->GetProjectionCamera());
        if (const auto* shadow = DynamicCast<ShadowLightingAtom>(&atom)) {
            File<Object>(m_objects, m_metObjects, shadow->GetShadowCamera());
        }
    }
}

void SceneTraversal::Visit(Spatial& object) {
    if (m_verbose) {
        // Raised before printing, so the root is indented by 4 spaces and its children by 8. The
        // decrement at the end of Visit balances it.
        ++m_depth;
        System::LogFunction("%s'%s'\n", std::string(4 * size_t(m_depth), ' ').c_str(),
                            object.GetQualifiedName(QN_LOG).c_str());
    }
    if (Has(TO_SPATIALS)) m_spatials.push_back(&object);
    SkyBackground* sky = object.GetSkyBackground();
    if (Has(TO_IMAGES) && sky) {
        // The sky gives only an image name, so the image is looked up in the active catalog; with
        // no active catalog none is filed.
        ImageCatalog* catalog = ImageCatalog::GetActive();
        if (catalog) FileImage(catalog->Find(sky->GetImageName(), false));
    }
    if (Has(TO_CONTROLLERS)) {
        for (int i = 0; i < object.GetControllerQuantity(); ++i) {
            File(m_controllers, m_metControllers, object.GetController(i));
        }
    }
    if (Has(TO_SCRIPTS)) File(m_scripts, m_metScripts, object.GetScript());
    const bool skies = Has(TO_SKYBACKGROUNDS | TO_NODES_AND_SKYBACKGROUNDS);
    if (auto* geometry = DynamicCast<Geometry>(&object)) {
        if (Has(TO_GEOMETRIES)) m_geometries.push_back(geometry);
        if (Has(TO_TRIANGLES)) {
            if (auto* triangles = DynamicCast<Triangles>(geometry))
                m_triangles.push_back(triangles);
        }
        if (Has(TO_BOUNDS)) {
            if (auto* bound = DynamicCast<Bound>(geometry)) m_bounds.push_back(bound);
        }
        // Sky backgrounds are filed here for geometries and further down for nodes; several
        // objects may share one, which is then listed once.
        if (skies) File(m_skyBackgrounds, m_metSkyBackgrounds, sky);
    }
    if (Has(TO_GLOBALSTATES)) {
        for (int i = 0; i < object.GetGlobalStateQuantity(); ++i) {
            File(m_globalStates, m_metGlobalStates, object.GetGlobalStateAt(i));
        }
    }
    if (Has(TO_SHADINGATOMS | TO_IMAGES | TO_OBJECTS)) {
        if (Has(TO_OBJECTS)) File<Object>(m_objects, m_metObjects, object.GetScript());
        // The atoms attached here, not the ones in force.
        for (int i = 0; i < object.Spatial::GetShadingAtomQuantity(false); ++i) {
            // The Spatial:: qualifier bypasses any override in a derived class, so this call reads
            // the same list as the count in the loop.
            if (ShadingAtom* atom = object.Spatial::GetShadingAtom(i, false)) FileAtom(*atom);
        }
    }
    if (auto* node = DynamicCast<Node>(&object)) {
        if (Has(TO_BONES)) {
            if (auto* bone = DynamicCast<Bone>(node)) m_bones.push_back(bone);
        }
        // These casts do not exclude one another: a camera node also goes into the plain node list
        // below, when that is requested.
        if (auto* camera = DynamicCast<CameraNode>(node)) {
            if (Has(TO_CAMERANODES)) m_cameraNodes.push_back(camera);
            if (Has(TO_OBJECTS)) File<Object>(m_objects, m_metObjects, camera->GetCamera());
        }
        if (auto* light = DynamicCast<LightNode>(node)) {
            if (Has(TO_LIGHTNODES)) m_lightNodes.push_back(light);
            if (Has(TO_OBJECTS)) File<Object>(m_objects, m_metObjects, light->GetLight());
        }
        if (skies) File(m_skyBackgrounds, m_metSkyBackgrounds, sky);
        // Added before the children are visited, so a node precedes its descendants in the list.
        if (Has(TO_NODES | TO_NODES_AND_SKYBACKGROUNDS)) m_nodes.push_back(node);
        const int slots = node->GetQuantity();
        for (int i = 0; i < slots; ++i) {
            // Held while its subtree is visited.
            const ObjectPointer<Spatial> child = node->GetChild(i);
            // Child slots may be empty. Each level of the tree adds one level of recursion.
            if (child) Visit(*child);
        }
    }
    if (m_verbose) --m_depth;
}

}  // namespace QOR
