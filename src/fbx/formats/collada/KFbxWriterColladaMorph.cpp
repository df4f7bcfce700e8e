// The writer's morph controllers: the shapes of a mesh as morph targets with their weights,
// and the geometries and visual-scene nodes of the targets, written after the node tree.
#include <string>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KStringList.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

// Writes the shapes of a mesh as COLLADA morph data in two passes that share mMorphTargets.
// ExportMorph runs while a mesh is exported: it files the controller and queues one entry for each
// shape, because the controller names target geometries that are only written later.
// ExportMorphTargetGeometries then walks the queue, has ExportTargetGeometry build each geometry
// from the base mesh with the shape's points laid over it, and adds a node that instances it. The
// queued mesh and shape pointers are borrowed, so both have to stay alive until the second pass is
// done.
bool KFbxWriterCollada::ExportMorph(KFbxNode* node, KFbxMesh* mesh) {
    const KString morphId = ObjectId(node) + "-lib-morph";
    xmlNodePtr morph = FileController(morphId, "morph", ObjectId(node) + "-lib");
    xmlNewProp(morph, BAD_CAST "method", BAD_CAST "RELATIVE");

    KStringList targets;
    KBaseArray<double> weights;
    for (int i = 0; i < mesh->GetShapeCount(); ++i) {
        const KFbxShape* shape = mesh->GetShape(i);
        // A missing shape is left out of both lists, so that target n and weight n keep belonging
        // together.
        if (!shape) continue;
        const KString nodeId = ObjectId(shape);
        const KString id = nodeId + "-lib";
        targets.Add(id.GetBuffer());
        // Weights are kept in percent; COLLADA's run from 0 to 1, as the animated ones do.
        weights.Add(mesh->GetShapeChannelValue(i) / 100.0);
        // A null name becomes an empty string before it goes into the queue entry.
        const char* name = mesh->GetShapeName(i);
        mMorphTargets.push_back({id, nodeId, KString(name ? name : ""), mesh, shape});
    }
    KStringList weightNames;
    weightNames.Add("WEIGHT");
    ColladaDom::AddSourceNames(morph, (morphId + "-targets").GetBuffer(), targets, "name", true);
    ColladaDom::AddSourceFloats(morph, (morphId + "-weights").GetBuffer(), weightNames, weights,
                                true);
    xmlNodePtr targetsElement = xmlNewChild(morph, nullptr, BAD_CAST "targets", nullptr);
    ColladaDom::AddInput(targetsElement, "MORPH_TARGET", (morphId + "-targets").GetBuffer(), -1,
                         -1);
    ColladaDom::AddInput(targetsElement, "MORPH_WEIGHT", (morphId + "-weights").GetBuffer(), -1,
                         -1);
    return true;
}

xmlNodePtr KFbxWriterCollada::ExportTargetGeometry(KFbxMesh* mesh, const KFbxShape* shape,
                                                   const KString& id) {
    // The ids of the target's sources: the geometry id without its "-lib".
    std::string base = id.GetBuffer();
    // Cutting "Smile-lib" back to "Smile" lets the helpers build "Smile-lib-Position" and the
    // like, just as they do for a node's own mesh.
    const size_t lib = base.find("-lib");
    if (lib != std::string::npos) base.erase(lib);
    const KString b(base.c_str());
    xmlNodePtr geometry = xmlNewNode(nullptr, BAD_CAST "geometry");
    if (!geometry) return nullptr;
    xmlNewProp(geometry, BAD_CAST "id", BAD_CAST id.GetBuffer());
    xmlNewProp(geometry, BAD_CAST "name", BAD_CAST(b + "Mesh").GetBuffer());
    xmlNodePtr meshElement = xmlNewChild(geometry, nullptr, BAD_CAST "mesh", nullptr);
    xmlNodePtr polygons = nullptr;
    if (meshElement && ExportPositionsSource(meshElement, mesh, b, shape)) {
        ExportLayerElementSources(meshElement, mesh, b, shape);
        xmlAddChild(meshElement, ExportVertices(mesh, b));
        // No node and an empty material name make ExportPolygons write every polygon, with no
        // material attribute.
        polygons = ExportPolygons(mesh, nullptr, KString(), b);
    }
    if (!polygons) {
        // Nothing owns the geometry yet, so it is freed here with the mesh element and sources
        // already under it.
        xmlFreeNode(geometry);
        return nullptr;
    }
    xmlAddChild(meshElement, polygons);
    return geometry;
}

bool KFbxWriterCollada::ExportMorphTargetGeometries(xmlNodePtr visualScene) {
    for (const MorphTarget& target : mMorphTargets) {
        // A mesh that several nodes share has its targets written once.
        if (ColladaDom::FindChildById(mLibraries[GEOMETRIES], target.id)) continue;
        // The geometry carries the id that the controller's target list names, and the check above
        // looks for that same id.
        File(GEOMETRIES, ExportTargetGeometry(target.mesh, target.shape, target.id));
        xmlNodePtr node = xmlNewChild(visualScene, nullptr, BAD_CAST "node", nullptr);
        if (!node) {
            AddNotificationError(KString("Could not export morph target ") + target.nodeName);
            return false;
        }
        xmlNewProp(node, BAD_CAST "id", BAD_CAST target.nodeId.GetBuffer());
        xmlNewProp(node, BAD_CAST "name", BAD_CAST target.nodeName.GetBuffer());
        xmlNodePtr instance = xmlNewChild(node, nullptr, BAD_CAST "instance_geometry", nullptr);
        xmlNewProp(instance, BAD_CAST "url", BAD_CAST(KString("#") + target.id).GetBuffer());
    }
    return true;
}

}  // namespace QOR::Fbx
