// The writer's scene content: node elements with their transforms and instances, mesh
// geometry with its layer sources and polygons, materials and their effects, cameras and
// lights.
#include <cmath>
#include <string>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KTime.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxLayerElementArray.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// Turns scene nodes into COLLADA node elements and fills the libraries those elements refer to.
// ExportNodeRecursive walks the tree; for each node ExportNode writes the transform first and then
// the attribute, whose geometry, camera or light is filed in a library and instanced by url.
// ExportMesh builds sources, vertices and polygons, and files materials and controllers on the
// way. ExportNodeAttribute depends on that call, because it reads mTextureMaterial, which
// ExportMesh sets. NodeMesh keeps the triangulations of NURBS and patches in mTriangulations until
// DestroyTriangulations, which has to come after the last use of those meshes.
constexpr double EPSILON = 1e-6;
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// Magnitudes below 1e-6 count as zero, so rounding noise such as 1e-9 produces no element; NaN
// fails the comparison and counts as zero too.
bool IsNonZero(double value) { return std::fabs(value) >= EPSILON; }
bool IsNonZeroVector(const KFbxVector4& v) {
    return IsNonZero(v.mData[0]) || IsNonZero(v.mData[1]) || IsNonZero(v.mData[2]);
}
bool DiffersFromValue(const KFbxVector4& v, double value) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v.mData[i] - value) >= EPSILON) return true;
    return false;
}
KFbxVector4 Vector(const KFbxDouble3& d) { return KFbxVector4(d.mData[0], d.mData[1], d.mData[2]); }

std::string Format(double value) { return KFbxWriterCollada::FormatDouble(value); }
std::string Format3(const KFbxVector4& v, double sign = 1.0) {
    return Format(sign * v.mData[0]) + " " + Format(sign * v.mData[1]) + " " +
           Format(sign * v.mData[2]);
}

xmlNodePtr AddText(xmlNodePtr parent, const char* name, const std::string& text) {
    // xmlNewTextChild escapes special characters such as ampersands in the text, which xmlNewChild
    // would expect to be escaped already.
    return xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST text.c_str());
}
xmlNodePtr AddSidText(xmlNodePtr parent, const char* name, const char* sid,
                      const std::string& text) {
    xmlNodePtr element = AddText(parent, name, text);
    if (element && sid) xmlNewProp(element, BAD_CAST "sid", BAD_CAST sid);
    return element;
}
void SetIdAndName(xmlNodePtr element, const KString& id, const char* name) {
    xmlNewProp(element, BAD_CAST "id", BAD_CAST id.GetBuffer());
    xmlNewProp(element, BAD_CAST "name", BAD_CAST name);
}
void SetUrl(xmlNodePtr element, const KString& id) {
    xmlNewProp(element, BAD_CAST "url", BAD_CAST(KString("#") + id).GetBuffer());
}

// The unit quaternion of Euler angles in degrees applied X first, then Y, then Z.
void QuaternionFromAngles(const KFbxVector4& angles, double q[4]) {
    // Quaternions are built from half angles: 90 degrees about X alone gives hx of 45 degrees and
    // so q = (0.7071, 0, 0, 0.7071), with the scalar part last.
    const double hx = angles.mData[0] / DEGREES_PER_RADIAN / 2.0;
    const double hy = angles.mData[1] / DEGREES_PER_RADIAN / 2.0;
    const double hz = angles.mData[2] / DEGREES_PER_RADIAN / 2.0;
    const double cx = std::cos(hx), sx = std::sin(hx), cy = std::cos(hy), sy = std::sin(hy);
    const double cz = std::cos(hz), sz = std::sin(hz);
    q[0] = sx * cy * cz - cx * sy * sz;
    q[1] = cx * sy * cz + sx * cy * sz;
    q[2] = cx * cy * sz - sx * sy * cz;
    q[3] = cx * cy * cz + sx * sy * sz;
}

// The rotate elements, first to last, of the seven rotation orders (any other: the first).
const int ROTATION_ELEMENTS[7][3] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1},
                                     {1, 0, 2}, {0, 1, 2}, {2, 1, 0}};
const char* const AXIS_TEXT[3] = {"1 0 0 ", "0 1 0 ", "0 0 1 "};
const char* const ROTATE_SIDS[3] = {"rotateX", "rotateY", "rotateZ"};
const char* const JOINT_ORIENT_SIDS[3] = {"jointOrientX", "jointOrientY", "jointOrientZ"};
const char* const POST_ROTATION_SIDS[3] = {"post-rotationX", "post-rotationY", "post-rotationZ"};

// The index that a layer element gives a polygon vertex (counter c, control point v).
int LayerIndex(const KFbxLayerElement& element, const KFbxLayerElementArrayTemplate<int>& indices,
               int c, int v, bool directByCounter) {
    // By polygon vertex, a direct array holds one value per corner in polygon order, so the
    // counter itself is the index; otherwise the index array is read at the counter. By control
    // point, and for any mapping not handled here, the control point index is used.
    switch (element.GetMappingMode()) {
        case KFbxLayerElement::MappingByPolygonVertex:
            if (element.GetReferenceMode() == KFbxLayerElement::ReferenceDirect && directByCounter)
                return c;
            return indices.GetAt(c);
        case KFbxLayerElement::MappingByControlPoint:
            return v;
        default:
            return v;
    }
}

}  // namespace

// A node at MAX_NODE_DEPTH or deeper is not written, which bounds the recursion. A node that fails
// is reported and its children are dropped with it, but the results of the recursive calls are not
// looked at, so its siblings still go out.
xmlNodePtr KFbxWriterCollada::ExportNodeRecursive(xmlNodePtr parent, KFbxNode* node, int depth) {
    xmlNodePtr element = depth < MAX_NODE_DEPTH ? ExportNode(parent, node) : nullptr;
    if (!element) {
        AddNotificationError(KString("Could not export node ") + node->GetName());
        return nullptr;
    }
    // Children hang under the node's own element and not under its "-Pivot" child, since a
    // geometric transform applies to the attribute alone and is not inherited.
    for (int i = 0; i < node->GetChildCount(); ++i)
        ExportNodeRecursive(element, node->GetChild(i), depth + 1);
    return element;
}

// Returns the node's outer element even when the attribute went into a "-Pivot" child. Transform
// elements are written before instances and child nodes, the order that the COLLADA schema asks
// for.
xmlNodePtr KFbxWriterCollada::ExportNode(xmlNodePtr parent, KFbxNode* node) {
    xmlNodePtr element = xmlNewChild(parent, nullptr, BAD_CAST "node", nullptr);
    if (!element) return nullptr;
    SetIdAndName(element, ObjectId(node), node->GetName());
    mStatus = ExportNodeTransform(element, node);

    // The pivot conversion of the matrix form has moved the source set's geometric transform
    // into the geometry: the destination set holds what is left of it.
    const int set = mSingleMatrix ? KFbxNode::eDESTINATION_SET : KFbxNode::eSOURCE_SET;
    KFbxVector4 tg, rg, sg;
    node->GetGeometricTranslation(tg, set);
    node->GetGeometricRotation(rg, set);
    node->GetGeometricScaling(sg, set);
    xmlNodePtr target = element;
    if (IsNonZeroVector(tg) || IsNonZeroVector(rg) || DiffersFromValue(sg, 1.0)) {
        const KString pivotName = KString(node->GetName()) + "-Pivot";
        target = xmlNewChild(element, nullptr, BAD_CAST "node", nullptr);
        if (!target) return element;
        SetIdAndName(target, ObjectId(node) + "-Pivot", pivotName.GetBuffer());
        // COLLADA applies the last transform element first, so a point is scaled, then rotated,
        // then translated.
        AddText(target, "translate", Format3(tg));
        double q[4];
        // The three angles become one rotate element in axis and angle form. For (90, 0, 0) w is
        // 0.7071, acos gives 45 degrees and the doubled angle is 90 about the axis (1, 0, 0).
        QuaternionFromAngles(rg, q);
        // Rounding can push w slightly past 1, where acos returns NaN; the clamp prevents that.
        const double w = std::fmin(1.0, std::fmax(-1.0, q[3]));
        const double angle = 2.0 * std::acos(w) * DEGREES_PER_RADIAN;
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        KFbxVector4 axis;
        // With a turn of about 0 or 360 degrees the vector part vanishes and has no direction, so
        // the division by its length is avoided and the axis keeps its default.
        if (length > 1e-6f)
            axis = KFbxVector4(float(q[0] / length), float(q[1] / length), float(q[2] / length));
        AddText(target, "rotate", Format3(axis) + " " + Format(angle));
        if (DiffersFromValue(sg, 1.0)) AddText(target, "scale", Format3(sg));
    }
    mStatus = ExportNodeAttribute(target, node);
    return element;
}

KFbxMatrix KFbxWriterCollada::GlobalTransform(KFbxNode* node, KTime time) {
    KFbxAnimEvaluator* evaluator = mScene ? mScene->GetEvaluator() : nullptr;
    if (!evaluator) return node->EvaluateGlobalTransform();
    // Forced: the turns of cameras and lights are newer than any cached result. The matrix
    // form reads the set that the pivot conversion aimed at.
    const int set = mSingleMatrix ? KFbxNode::eDESTINATION_SET : KFbxNode::eSOURCE_SET;
    return evaluator->GetNodeGlobalTransform(node, time, set, false, true);
}

// Starts from the property's static value and replaces each channel that has a curve with keys by
// the curve's value at time 0. With (1, 2, 3) and a Y curve worth 5 at time 0, the result is (1,
// 5, 3). Without an animation layer the static value is returned unchanged.
KFbxVector4 KFbxWriterCollada::AnimatedValue(KFbxProperty& property) const {
    KFbxVector4 value = Vector(property.GetDouble3());
    static const char* const CHANNELS[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3 && mAnimLayer; ++axis) {
        KFbxAnimCurve* curve = property.GetCurveForChannel(mAnimLayer, CHANNELS[axis]);
        if (curve && curve->KeyGetCount() > 0) value.mData[axis] = curve->Evaluate(KTime(0));
    }
    return value;
}

// A global transform is the parent's global transform times the local one, so the parent's inverse
// is multiplied from the left. A parent at x = 10 and a child at x = 12, neither turned nor
// scaled, give a local x of 2. A node without a parent keeps its global transform.
KFbxMatrix KFbxWriterCollada::LocalTransform(KFbxNode* node, KTime time) {
    KFbxMatrix local = GlobalTransform(node, time);
    KFbxNode* parent = node->GetParent();
    if (parent) local = GlobalTransform(parent, time).Inverse() * local;
    return local;
}

bool KFbxWriterCollada::ExportNodeTransform(xmlNodePtr element, KFbxNode* node) {
    // A skinned mesh is placed by its controller's bind shape.
    if (NodeMesh(node) && ClusterCount(NodeMesh(node)) > 0) return true;
    if (mSingleMatrix) {
        const KFbxMatrix local = LocalTransform(node);
        // Row-major text with the translation in the fourth column: column by column of the
        // stored matrix, whose fourth row holds the translation.
        std::string text;
        // Get takes the row first, so the inner loop runs down one stored column. An unrotated,
        // unscaled node moved by 5 along X yields 1, 0, 0, 5 as its first four values, the 5
        // coming from Get(3, 0).
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row) {
                if (!text.empty()) text += ' ';
                text += Format(local.Get(row, column));
            }
        AddSidText(element, "matrix", "matrix", text);
        return true;
    }
    // The elements below are multiplied in the order written, so for a point the last one acts
    // first: scaling about its pivot, then the rotations about theirs, then the translation.
    // Changing their order changes the transform.
    const KFbxVector4 t = AnimatedValue(node->LclTranslation);
    const KFbxVector4 r = AnimatedValue(node->LclRotation);
    const KFbxVector4 s = AnimatedValue(node->LclScaling);
    const KFbxVector4& ro = node->GetRotationOffset(0);
    const KFbxVector4& rp = node->GetRotationPivot(0);
    const KFbxVector4& so = node->GetScalingOffset(0);
    const KFbxVector4& sp = node->GetScalingPivot(0);
    const bool limitOnly = node->GetUseRotationSpaceForLimitOnly(0);
    // When the rotation space serves only the limits, pre- and post-rotation take no part in the
    // transform and default vectors stand in for them.
    const KFbxVector4 pre = limitOnly ? KFbxVector4() : node->GetPreRotation(0);
    const KFbxVector4 post = limitOnly ? KFbxVector4() : node->GetPostRotation(0);

    // An animated translation is written even when it is zero at time 0, so that its animation has
    // an element to drive; the rotations and the scale below follow the same rule.
    if (IsNonZeroVector(t) || IsAnimated(node->LclTranslation))
        AddSidText(element, "translate", "translate", Format3(t));
    if (IsNonZeroVector(ro))
        AddSidText(element, "translate", "rotatePivotTranslation", Format3(ro));
    if (IsNonZeroVector(rp)) AddSidText(element, "translate", "rotatePivot", Format3(rp));
    for (int axis = 2; axis >= 0; --axis)
        if (IsNonZero(pre.mData[axis]))
            AddSidText(element, "rotate", JOINT_ORIENT_SIDS[axis],
                       AXIS_TEXT[axis] + Format(pre.mData[axis]));
    int order = 0;
    node->GetRotationOrder(0, order);
    // Keeps the table index within its seven rows: an order of 9 or -1 becomes 6, whose row equals
    // that of order 0.
    if (order < 0 || order > 6) order = 6;
    // Elements are listed in reverse of how they act: order 0 writes Z, Y, X and turns about X
    // first, while order 1 writes Y, Z, X and turns about X, then Z, then Y. The animation test is
    // made for each axis separately.
    for (int axis : ROTATION_ELEMENTS[order])
        if (IsNonZero(r.mData[axis]) || IsAnimated(node->LclRotation, axis))
            AddSidText(element, "rotate", ROTATE_SIDS[axis],
                       AXIS_TEXT[axis] + Format(r.mData[axis]));
    for (int axis = 2; axis >= 0; --axis)
        if (IsNonZero(post.mData[axis]))
            AddSidText(element, "rotate", POST_ROTATION_SIDS[axis],
                       AXIS_TEXT[axis] + Format(post.mData[axis]));
    // Undoes rotatePivot, so that the rotations between the two turn about the pivot; a pivot of
    // (1, 2, 3) is negated to (-1, -2, -3). The condition matches the one above, so the pair is
    // written together or not at all.
    if (IsNonZeroVector(rp))
        AddSidText(element, "translate", "rotatePivotInverse", Format3(rp, -1));
    if (IsNonZeroVector(so)) AddSidText(element, "translate", "scalePivotTranslation", Format3(so));
    if (IsNonZeroVector(sp)) AddSidText(element, "translate", "scalePivot", Format3(sp));
    if (DiffersFromValue(s, 1.0) || IsAnimated(node->LclScaling))
        AddSidText(element, "scale", "scale", Format3(s));
    if (IsNonZeroVector(sp)) AddSidText(element, "translate", "scalePivotInverse", Format3(sp, -1));
    return true;
}

// Returns false only when a camera, light or geometry could not be written. An attribute type that
// is not supported gives a warning and still returns true, because ExportNode has written the
// node's transform before this call.
bool KFbxWriterCollada::ExportNodeAttribute(xmlNodePtr target, KFbxNode* node) {
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute) return true;
    const KString name = node->GetName();
    const KString lost = KString("Node ") + name +
                         " will lose its geometric information. The node transforms will be saved.";
    switch (attribute->GetAttributeType()) {
        case KFbxNodeAttribute::eNULL:
            AddNotificationWarning(KString("Null not supported by COLLADA. ") + lost);
            return true;
        case KFbxNodeAttribute::eMARKER:
            AddNotificationWarning(KString("Marker not supported by COLLADA. ") + lost);
            return true;
        case KFbxNodeAttribute::eSKELETON:
            xmlSetProp(target, BAD_CAST "type", BAD_CAST "JOINT");
            return true;
        case KFbxNodeAttribute::eMESH:
            break;
        // A surface that could not be triangulated leaves a node with only its transform; NodeMesh
        // has reported the error, so true is returned.
        case KFbxNodeAttribute::eNURB:
        case KFbxNodeAttribute::ePATCH:
            // Written as their triangulation, made for the export (see NodeMesh).
            if (!NodeMesh(node)) return true;
            break;
        case KFbxNodeAttribute::eCAMERA: {
            xmlNodePtr camera = ExportCameraToLibrary(node);
            if (!camera) return false;
            SetUrl(xmlNewChild(target, nullptr, BAD_CAST "instance_camera", nullptr),
                   ColladaDom::GetAttribute(camera, "id"));
            return true;
        }
        case KFbxNodeAttribute::eCAMERA_SWITCHER:
            AddNotificationWarning(KString("Camera switcher not supported by COLLADA. ") + lost);
            return true;
        case KFbxNodeAttribute::eLIGHT: {
            xmlNodePtr light = ExportLightToLibrary(node);
            if (!light) return false;
            SetUrl(xmlNewChild(target, nullptr, BAD_CAST "instance_light", nullptr),
                   ColladaDom::GetAttribute(light, "id"));
            return true;
        }
        default:
            AddNotificationWarning(KString("Unknown geometry. ") + lost);
            return true;
    }

    // Has to come before the instance: it also files the controllers that the url may name, and
    // sets mTextureMaterial for the binding further down.
    xmlNodePtr geometry = ExportGeometry(node);
    if (!geometry) return false;
    KFbxMesh* mesh = NodeMesh(node);
    const bool skinned = mesh && ClusterCount(mesh) > 0;
    const bool morphed = mesh && mesh->GetShapeCount() > 0;
    xmlNodePtr instance = xmlNewChild(
        target, nullptr, BAD_CAST(skinned || morphed ? "instance_controller" : "instance_geometry"),
        nullptr);
    // For a node id of Cube the url is #CubeController when skinned, #Cube-lib-morph when only
    // morphed and #Cube-lib otherwise; a mesh that is both is instanced through its skin.
    SetUrl(instance, skinned   ? ObjectId(node) + "Controller"
                     : morphed ? ObjectId(node) + "-lib-morph"
                               : ColladaDom::GetAttribute(geometry, "id"));
    KFbxLayer* layer = mesh ? mesh->GetLayer(0) : nullptr;
    // The node's materials count only when layer 0 has a material element. ExportMesh makes the
    // same test, and the two must agree for these bindings to match the polygons.
    const int materials = layer && layer->GetMaterials() ? node->GetMaterialCount() : 0;
    if (materials == 0 && !mTextureMaterial) return true;
    xmlNodePtr common =
        xmlNewChild(xmlNewChild(instance, nullptr, BAD_CAST "bind_material", nullptr), nullptr,
                    BAD_CAST "technique_common", nullptr);
    for (int i = 0; i < (materials == 0 ? 1 : materials); ++i) {
        KFbxSurfaceMaterial* material = materials == 0 ? mTextureMaterial : node->GetMaterial(i);
        if (!material) continue;
        const KString id = ObjectId(material);
        xmlNodePtr bind = xmlNewChild(common, nullptr, BAD_CAST "instance_material", nullptr);
        // The symbol must equal the material attribute that ExportPolygons writes; both come from
        // ObjectId of the same material.
        xmlNewProp(bind, BAD_CAST "symbol", BAD_CAST id.GetBuffer());
        xmlNewProp(bind, BAD_CAST "target", BAD_CAST(KString("#") + id).GetBuffer());
    }
    return true;
}

// The geometry is created only once ExportMesh has succeeded, so a failure leaves nothing to free
// here.
xmlNodePtr KFbxWriterCollada::ExportGeometry(KFbxNode* node) {
    xmlNodePtr meshElement = ExportMesh(node);
    if (!meshElement) return nullptr;
    xmlNodePtr geometry = xmlNewNode(nullptr, BAD_CAST "geometry");
    SetIdAndName(geometry, ObjectId(node) + "-lib",
                 (KString(node->GetName()) + "Mesh").GetBuffer());
    xmlAddChild(geometry, meshElement);
    File(GEOMETRIES, geometry);
    return geometry;
}

// Gives the node's own mesh, or for NURBS and patches a triangulation made on the first call and
// then reused. The result may be null. Callers do not own it: triangulations live until
// DestroyTriangulations.
KFbxMesh* KFbxWriterCollada::NodeMesh(KFbxNode* node) {
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    const int type = attribute ? attribute->GetAttributeType() : 0;
    if (type != KFbxNodeAttribute::eNURB && type != KFbxNodeAttribute::ePATCH)
        return node->GetMesh();
    const auto known = mTriangulations.find(node);
    if (known != mTriangulations.end()) return known->second;
    AddNotificationWarning(KString("Nurbs and Patches not supported by COLLADA. Node ") +
                           node->GetName() + " will be triangulated.");
    KFbxGeometryConverter converter(mManager);
    KFbxMesh* mesh = type == KFbxNodeAttribute::eNURB
                         ? converter.TriangulateNurb(static_cast<KFbxNurb*>(attribute))
                         : converter.TriangulatePatch(static_cast<KFbxPatch*>(attribute));
    if (!mesh)
        AddNotificationError(KString("Could not triangulate the surface of node ") +
                             node->GetName());
    // A failed triangulation is stored as null as well, so later calls return null without another
    // attempt, warning or error.
    mTriangulations.emplace(node, mesh);
    return mesh;
}

// Entries of mMorphTargets can point to these meshes too, so this has to run after
// ExportMorphTargetGeometries. Clearing the map keeps NodeMesh from returning a destroyed mesh.
void KFbxWriterCollada::DestroyTriangulations() {
    for (auto& [node, mesh] : mTriangulations)
        if (mesh) mesh->Destroy();
    mTriangulations.clear();
}

// Builds a mesh element with no parent, which the caller attaches: sources, then vertices, then
// polygons, as the COLLADA schema requires. Null means that there was no mesh or that its textures
// could not be exported.
xmlNodePtr KFbxWriterCollada::ExportMesh(KFbxNode* node) {
    KFbxMesh* mesh = NodeMesh(node);
    if (!mesh) {
        AddNotificationError(KString("Could not get mesh for node ") + node->GetName());
        return nullptr;
    }
    const KString base = ObjectId(node);
    xmlNodePtr meshElement = xmlNewNode(nullptr, BAD_CAST "mesh");
    ExportPositionsSource(meshElement, mesh, base);
    ExportLayerElementSources(meshElement, mesh, base);
    xmlAddChild(meshElement, ExportVertices(mesh, base));
    KFbxLayer* layer = mesh->GetLayer(0);
    const int materials = layer && layer->GetMaterials() ? node->GetMaterialCount() : 0;
    for (int i = 0; i < materials; ++i) {
        KFbxSurfaceMaterial* material = node->GetMaterial(i);
        if (!material) continue;
        // Each material gets its own polygons element. With mapping by polygon, ten polygons split
        // six and four between two materials give two elements with counts of 6 and 4.
        xmlAddChild(meshElement, ExportPolygons(mesh, node, ObjectId(material), base));
        ExportMaterial(material);
        // With one material for the whole mesh every polygon is written once, under it.
        if (layer->GetMaterials()->GetMappingMode() != KFbxLayerElement::MappingByPolygon) break;
    }
    // Without materials of its own, the mesh's first diffuse texture gets one to go with.
    mTextureMaterial = materials == 0 ? TextureMaterial(mesh) : nullptr;
    if (mTextureMaterial) ExportMaterial(mTextureMaterial);
    if (materials == 0)
        xmlAddChild(
            meshElement,
            ExportPolygons(mesh, node, mTextureMaterial ? ObjectId(mTextureMaterial) : KString(),
                           base));
    if (!ExportTextures(node, mesh)) {
        // The element has no parent yet, so freeing it also frees the sources, vertices and
        // polygons under it; materials already filed stay in their library.
        xmlFreeNode(meshElement);
        return nullptr;
    }
    if (ClusterCount(mesh) > 0) mStatus = ExportSkin(node, mesh);
    if (mesh->GetShapeCount() > 0) mStatus = ExportMorph(node, mesh);
    return meshElement;
}

// Writes the mesh's control points, or with a shape the same list with the shape's points put in
// at their indices. The count stays that of the mesh, so polygon indices remain valid: with eight
// mesh points and six in the shape, points 6 and 7 stay the mesh's.
xmlNodePtr KFbxWriterCollada::ExportPositionsSource(xmlNodePtr meshElement, KFbxMesh* mesh,
                                                    const KString& base, const KFbxShape* shape) {
    KBaseArray<KFbxVector4> points;
    const KFbxVector4* controlPoints = mesh->GetControlPoints();
    for (int i = 0; controlPoints && i < mesh->GetControlPointsCount(); ++i)
        points.Add(controlPoints[i]);
    const KFbxVector4* shapePoints = shape ? shape->GetControlPoints() : nullptr;
    for (int i = 0; shapePoints && i < shape->GetControlPointsCount() && i < points.GetCount(); ++i)
        points[i] = shapePoints[i];
    return ColladaDom::AddSourceXYZ(meshElement, (base + "-lib-Position").GetBuffer(), points);
}

// Writes only the direct arrays; index arrays are resolved by ExportPolygons. Its inputs refer to
// these sources by ids such as Cube-lib-UV0, with the layer number last, so both methods must
// build the ids alike.
xmlNodePtr KFbxWriterCollada::ExportLayerElementSources(xmlNodePtr meshElement, KFbxMesh* mesh,
                                                        const KString& base,
                                                        const KFbxShape* shape) {
    const int layers = mesh->GetLayerCount();
    KFbxLayer* shapeLayer = shape && shape->GetLayerCount() > 0 ? shape->GetLayer(0) : nullptr;
    KFbxLayerElementNormal* shapeNormals = shapeLayer ? shapeLayer->GetNormals() : nullptr;
    for (int k = 0; k < layers; ++k)
        if (KFbxLayerElementNormal* normals = mesh->GetLayer(k)->GetNormals()) {
            KBaseArray<KFbxVector4> items;
            auto& direct = normals->GetDirectArray();
            for (int i = 0; i < direct.GetCount(); ++i) items.Add(direct.GetAt(i));
            // Only the normals of layer 0 are replaced by the shape's, entry by entry up to the
            // shorter of the two arrays; the rest keep the mesh's values.
            if (k == 0 && shapeNormals) {
                auto& moved = shapeNormals->GetDirectArray();
                for (int i = 0; i < moved.GetCount() && i < items.GetCount(); ++i)
                    items[i] = moved.GetAt(i);
            }
            ColladaDom::AddSourceXYZ(meshElement, (base + "-lib-Normal" + k).GetBuffer(), items);
        }
    for (int k = 0; k < layers; ++k)
        if (KFbxLayerElementUV* uvs = mesh->GetLayer(k)->GetUVs()) {
            KBaseArray<KFbxVector2> items;
            auto& direct = uvs->GetDirectArray();
            for (int i = 0; i < direct.GetCount(); ++i) items.Add(direct.GetAt(i));
            ColladaDom::AddSourceST(meshElement, (base + "-lib-UV" + k).GetBuffer(), items);
        }
    for (int k = 0; k < layers; ++k)
        if (KFbxLayerElementVertexColor* colors = mesh->GetLayer(k)->GetVertexColors()) {
            std::vector<KFbxColor> items;
            auto& direct = colors->GetDirectArray();
            for (int i = 0; i < direct.GetCount(); ++i) items.push_back(direct.GetAt(i));
            ColladaDom::AddSourceRGBA(meshElement, (base + "-lib-VertexColors" + k).GetBuffer(),
                                      items);
        }
    for (int k = 0; k < layers; ++k)
        if (mesh->GetLayer(k)->GetPolygonGroups())
            AddNotificationWarning(KString("Polygon groups are not supported (node ") + base + ")");
    return meshElement;
}

// The VERTEX input of ExportPolygons names this element, which leads on to the position source, so
// all three must be given the same base.
xmlNodePtr KFbxWriterCollada::ExportVertices(KFbxMesh*, const KString& base) {
    xmlNodePtr vertices = xmlNewNode(nullptr, BAD_CAST "vertices");
    xmlNewProp(vertices, BAD_CAST "id", BAD_CAST(base + "-lib-Vertex").GetBuffer());
    ColladaDom::AddInput(vertices, "POSITION", (base + "-lib-Position").GetBuffer(), -1, -1);
    return vertices;
}

// Writes one p element per polygon, or per triangle when triangulating. Each corner is a group of
// indices: the control point first, then one for each layer input in offset order. With a node, a
// material name and mapping by polygon, only the polygons of that material are written; otherwise
// all are.
xmlNodePtr KFbxWriterCollada::ExportPolygons(KFbxMesh* mesh, KFbxNode* node,
                                             const KString& materialName, const KString& base) {
    xmlNodePtr polygons = xmlNewNode(nullptr, BAD_CAST "polygons");
    if (!materialName.IsEmpty())
        xmlNewProp(polygons, BAD_CAST "material", BAD_CAST materialName.GetBuffer());
    ColladaDom::AddInput(polygons, "VERTEX", (base + "-lib-Vertex").GetBuffer(), 0, -1);
    struct Input {
        KFbxLayerElement* element;
        KFbxLayerElementArrayTemplate<int>* indices;
        bool directByCounter;
    };
    std::vector<Input> inputs;
    // Offset 0 is the control point, so the layers start at 1. Each offset used needs one entry in
    // inputs, in the same order: normals at 1 and UVs at 2 make a corner such as 4 0 7, with
    // normal 0 and UV 7.
    int offset = 1;
    for (int k = 0; k < mesh->GetLayerCount(); ++k) {
        KFbxLayer* layer = mesh->GetLayer(k);
        if (auto* normals = layer->GetNormals()) {
            ColladaDom::AddInput(polygons, "NORMAL", (base + "-lib-Normal" + k).GetBuffer(),
                                 offset++, -1);
            inputs.push_back({normals, &normals->GetIndexArray(), true});
        }
        if (auto* uvs = layer->GetUVs()) {
            ColladaDom::AddInput(polygons, "TEXCOORD", (base + "-lib-UV" + k).GetBuffer(), offset++,
                                 k);
            inputs.push_back({uvs, &uvs->GetIndexArray(),
                              uvs->GetReferenceMode() == KFbxLayerElement::ReferenceDirect});
        }
        if (auto* colors = layer->GetVertexColors()) {
            ColladaDom::AddInput(polygons, "COLOR", (base + "-lib-VertexColors" + k).GetBuffer(),
                                 offset++, k);
            inputs.push_back({colors, &colors->GetIndexArray(),
                              colors->GetReferenceMode() == KFbxLayerElement::ReferenceDirect});
        }
    }
    for (const Input& input : inputs) {
        const int mapping = input.element->GetMappingMode();
        // Other mappings are still written, with the control point index that LayerIndex falls
        // back to, so each corner keeps as many indices as there are inputs.
        if (mapping != KFbxLayerElement::MappingByPolygonVertex &&
            mapping != KFbxLayerElement::MappingByControlPoint)
            AddNotificationWarning(KString("layer element type not supported: ") + mapping);
    }

    KFbxLayerElementMaterial* materials =
        mesh->GetLayerCount() > 0 ? mesh->GetLayer(0)->GetMaterials() : nullptr;
    const bool byPolygon = node && !materialName.IsEmpty() && materials &&
                           materials->GetMappingMode() == KFbxLayerElement::MappingByPolygon;
    const int controlPoints = mesh->GetControlPointsCount();
    // Counts corners over all polygons of the mesh, since elements mapped by polygon vertex are
    // indexed that way.
    int counter = 0;
    int written = 0;
    std::vector<std::string> corners;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        const int size = mesh->GetPolygonSize(p);
        if (byPolygon) {
            KFbxSurfaceMaterial* material = node->GetMaterial(materials->GetIndexArray().GetAt(p));
            if (!material || !(ObjectId(material) == materialName)) {
                // Skipped polygons still use up their corners: after a skipped first quad the next
                // polygon starts at counter 4 and not at 0, which keeps its normals and UVs its
                // own.
                counter += size;
                continue;
            }
        }
        corners.clear();
        for (int corner = 0; corner < size; ++corner, ++counter) {
            int v = mesh->GetPolygonVertex(p, corner);
            // An index outside the control points is written as -1, and a layer mapped by control
            // point then gets -1 as well.
            if (v < 0 || v >= controlPoints) v = -1;
            std::string text = std::to_string(v);
            for (const Input& input : inputs) {
                text += ' ';
                text += std::to_string(
                    LayerIndex(*input.element, *input.indices, counter, v, input.directByCounter));
            }
            corners.push_back(std::move(text));
        }
        if (mTriangulate && size > 3) {
            // Splits the polygon as a fan around its first corner: corners a b c d give a b c and
            // a c d, so n corners become n - 2 triangles. Each corner keeps its whole group of
            // indices.
            for (int i = 1; i + 1 < size; ++i) {
                AddText(polygons, "p", corners[0] + " " + corners[i] + " " + corners[i + 1]);
                ++written;
            }
            continue;
        }
        std::string text;
        for (const std::string& corner : corners) text += (text.empty() ? "" : " ") + corner;
        AddText(polygons, "p", text);
        ++written;
    }
    // Set last, because skipping and triangulating decide how many p elements there are.
    xmlNewProp(polygons, BAD_CAST "count", BAD_CAST std::to_string(written).c_str());
    return polygons;
}

// Nodes can share a material, so one already in the library under the same id is returned instead
// of being written twice. The url and the call to ExportEffect must use the same id with -fx
// added.
xmlNodePtr KFbxWriterCollada::ExportMaterial(KFbxSurfaceMaterial* material) {
    const KString id = ObjectId(material);
    if (xmlNodePtr existing = ColladaDom::FindChildById(mLibraries[MATERIALS], id)) return existing;
    xmlNodePtr element = xmlNewNode(nullptr, BAD_CAST "material");
    SetIdAndName(element, id, material->GetName());
    SetUrl(xmlNewChild(element, nullptr, BAD_CAST "instance_effect", nullptr), id + "-fx");
    File(MATERIALS, element);
    ExportEffect(material, id + "-fx");
    return element;
}

xmlNodePtr KFbxWriterCollada::ExportEffect(KFbxSurfaceMaterial* material, const KString& effectId) {
    if (xmlNodePtr existing = ColladaDom::FindChildById(mLibraries[EFFECTS], effectId))
        return existing;
    xmlNodePtr effect = xmlNewNode(nullptr, BAD_CAST "effect");
    SetIdAndName(effect, effectId, material->GetName());
    xmlNodePtr technique =
        xmlNewChild(xmlNewChild(effect, nullptr, BAD_CAST "profile_COMMON", nullptr), nullptr,
                    BAD_CAST "technique", nullptr);
    xmlNewProp(technique, BAD_CAST "sid", BAD_CAST "standard");
    File(EFFECTS, effect);

    // The material's class decides the shader first; the shading model name matters only for a
    // class that is neither phong nor lambert, and an unknown name becomes phong.
    const bool phong = material->GetClassId().Is(KFbxSurfacePhong::ClassId);
    const bool lambert = !phong && material->GetClassId().Is(KFbxSurfaceLambert::ClassId);
    const KString model = material->ShadingModel.GetStringValue();
    const char* shader = phong                          ? "phong"
                         : lambert                      ? "lambert"
                         : model == KString("constant") ? "constant"
                         : model == KString("blinn")    ? "blinn"
                                                        : "phong";
    xmlNodePtr element = xmlNewChild(technique, nullptr, BAD_CAST shader, nullptr);
    // A missing property writes nothing, and a missing factor counts as 1. The colour (0.8, 0.4,
    // 0) with a factor of 0.5 is written as (0.4, 0.2, 0); the material itself does not change.
    auto colour = [&](const char* name, const char* colourProperty, const char* factorProperty) {
        KFbxProperty property = material->FindProperty(colourProperty);
        if (!property.IsValid()) return;
        KFbxDouble3 value = property.GetDouble3();
        if (factorProperty) {
            KFbxProperty factor = material->FindProperty(factorProperty);
            const double f = factor.IsValid() ? factor.GetDoubleValue() : 1.0;
            for (double& component : value.mData) component *= f;
        }
        ColladaDom::AddColorParam(element, name, value);
    };
    // With opacity set the complement is written: a factor of 0.25 becomes 0.75.
    auto number = [&](const char* name, const char* propertyName, bool opacity = false) {
        KFbxProperty property = material->FindProperty(propertyName);
        if (!property.IsValid()) return;
        const double value = property.GetDoubleValue();
        ColladaDom::AddFloatParam(element, name, opacity ? 1.0 - value : value);
    };
    const bool constant = KString(shader) == KString("constant");
    // The parameters follow the order of the COLLADA schema. Constant is written without ambient
    // and diffuse, and specular, shininess and reflective go only to phong and blinn.
    colour("emission", "EmissiveColor", "EmissiveFactor");
    if (!constant) {
        colour("ambient", "AmbientColor", "AmbientFactor");
        colour("diffuse", "DiffuseColor", "DiffuseFactor");
    }
    if (!lambert && !constant) {
        colour("specular", "SpecularColor", "SpecularFactor");
        number("shininess", "ShininessExponent");
        colour("reflective", "ReflectionColor", nullptr);
    }
    if (!lambert) number("reflectivity", "ReflectionFactor");
    colour("transparent", "TransparentColor", nullptr);
    // COLLADA's transparency is the opacity (1 opaque, as the reader takes it).
    number("transparency", "TransparencyFactor", true);
    return effect;
}

// Projection 1 is written as orthographic and any other value as perspective, though a field of
// view is added only for 0. Apertures and lens squeeze go into a second technique with its own
// profile.
xmlNodePtr KFbxWriterCollada::ExportCamera(KFbxNode* node) {
    KFbxCamera* camera = node->GetCamera();
    if (!camera) {
        AddNotificationError(KString("Could not get camera for node ") + node->GetName());
        return nullptr;
    }
    xmlNodePtr element = xmlNewNode(nullptr, BAD_CAST "camera");
    SetIdAndName(element, ObjectId(node) + "-lib", (KString(node->GetName()) + "Mesh").GetBuffer());
    xmlNodePtr optics = xmlNewChild(element, nullptr, BAD_CAST "optics", nullptr);
    xmlNodePtr common = xmlNewChild(optics, nullptr, BAD_CAST "technique_common", nullptr);
    const int projection = camera->ProjectionType.GetIntValue();
    xmlNodePtr type = xmlNewChild(
        common, nullptr, BAD_CAST(projection == 1 ? "orthographic" : "perspective"), nullptr);
    if (projection == 0) {
        // The aperture mode selects the angles to write: both, the horizontal one, the vertical
        // one, or in mode 3 a horizontal one computed from the focal length.
        switch (camera->GetApertureMode()) {
            case 0:
                AddSidText(type, "xfov", "xfov", Format(camera->FieldOfViewX.GetDoubleValue()));
                AddSidText(type, "yfov", "yfov", Format(camera->FieldOfViewY.GetDoubleValue()));
                break;
            case 1:
                AddSidText(type, "xfov", "xfov", Format(camera->FieldOfView.GetDoubleValue()));
                break;
            case 2:
                AddSidText(type, "yfov", "yfov", Format(camera->FieldOfView.GetDoubleValue()));
                break;
            case 3:
                AddSidText(
                    type, "xfov", "xfov",
                    Format(camera->ComputeFieldOfView(camera->FocalLength.GetDoubleValue())));
                break;
            default:
                AddNotificationWarning(KString("unknown camera aperture mode for camera: ") +
                                       node->GetName());
        }
    } else if (projection == 1) {
        AddSidText(type, "xmag", "xmag", Format(camera->OrthoZoom.GetDoubleValue()));
    }
    const double height = camera->GetApertureHeight();
    // A zero aperture height would divide by zero, so the ratio falls back to 1; an aperture of
    // 0.8 by 0.6 gives 1.3333.
    AddText(type, "aspect_ratio",
            Format(height != 0.0 ? camera->GetApertureWidth() / height : 1.0));
    AddSidText(type, "znear", "znear", Format(camera->GetNearPlane()));
    AddSidText(type, "zfar", "zfar", Format(camera->GetFarPlane()));
    xmlNodePtr technique = xmlNewChild(optics, nullptr, BAD_CAST "technique", nullptr);
    xmlNewProp(technique, BAD_CAST "profile", BAD_CAST "MAYA");
    // Converts inches to centimetres and cuts the result down to five decimals. The float 2.54f is
    // slightly below 2.54, so one inch gives 2.53999.
    const auto centimetres = [](double inches) {
        return std::floor(inches * double(2.54f) * 100000.0) / 100000.0;
    };
    AddText(technique, "vertical_aperture", Format(centimetres(height)));
    AddSidText(technique, "horizontal_aperture", "haperture",
               Format(centimetres(camera->GetApertureWidth())));
    AddSidText(technique, "lens_squeeze", "lenssqueeze", Format(camera->GetSqueezeRatio()));
    return element;
}

// A null from ExportCamera is passed on, so that ExportNodeAttribute returns false and writes no
// instance.
xmlNodePtr KFbxWriterCollada::ExportCameraToLibrary(KFbxNode* node) {
    xmlNodePtr camera = ExportCamera(node);
    File(CAMERAS, camera);
    return camera;
}

// Without a node this writes the scene's ambient light from the global settings, under the fixed
// id SceneAmbient-lib. A node without a light, or with a light type outside 0 to 2, is reported
// and gives null.
xmlNodePtr KFbxWriterCollada::ExportLight(KFbxNode* node) {
    const KString name = node ? KString(node->GetName()) : KString("SceneAmbient");
    KFbxLight* light = node ? node->GetLight() : nullptr;
    if (node && !light) {
        AddNotificationError(KString("Could not get light for node ") + name);
        return nullptr;
    }
    xmlNodePtr element = xmlNewNode(nullptr, BAD_CAST "light");
    SetIdAndName(element, (node ? ObjectId(node) : KString("SceneAmbient")) + "-lib",
                 (name + "Mesh").GetBuffer());
    xmlNodePtr common = xmlNewChild(element, nullptr, BAD_CAST "technique_common", nullptr);
    auto colourText = [](const KFbxDouble3& c) {
        return Format(c.mData[0]) + " " + Format(c.mData[1]) + " " + Format(c.mData[2]);
    };
    if (!light) {
        const KFbxColor ambient = mScene->GetGlobalSettings()->GetAmbientColor();
        KFbxDouble3 colour;
        colour.mData[0] = ambient.mRed;
        colour.mData[1] = ambient.mGreen;
        colour.mData[2] = ambient.mBlue;
        AddText(xmlNewChild(common, nullptr, BAD_CAST "ambient", nullptr), "color",
                colourText(colour));
        return element;
    }
    const int lightType = light->LightType.GetIntValue();
    static const char* const TYPES[] = {"point", "directional", "spot"};
    // Checked before the type is used as an index into TYPES. The element has not been filed, so
    // it is freed here.
    if (lightType < 0 || lightType > 2) {
        AddNotificationError(KString("Unknown light type: ") + lightType);
        xmlFreeNode(element);
        return nullptr;
    }
    xmlNodePtr type = xmlNewChild(common, nullptr, BAD_CAST TYPES[lightType], nullptr);
    AddSidText(type, "color", "color", colourText(light->Color.GetDouble3()));
    if (lightType == 2)
        AddSidText(type, "falloff_angle", "angle", Format(light->ConeAngle.GetDoubleValue()));
    xmlNodePtr technique = xmlNewChild(element, nullptr, BAD_CAST "technique", nullptr);
    xmlNewProp(technique, BAD_CAST "profile", BAD_CAST "MAYA");
    // Intensity is divided down from percent: 100 is written as 1 and 50 as 0.5.
    AddSidText(technique, "intensity", "intensity",
               Format(light->Intensity.GetDoubleValue() / 100.0));
    return element;
}

xmlNodePtr KFbxWriterCollada::ExportLightToLibrary(KFbxNode* node) {
    xmlNodePtr light = ExportLight(node);
    File(LIGHTS, light);
    return light;
}

// Black ambient light adds nothing to a scene, so no light is filed for it; one component other
// than zero is enough to file one.
void KFbxWriterCollada::ExportAmbientLight() {
    const KFbxColor ambient = mScene->GetGlobalSettings()->GetAmbientColor();
    if (ambient.mRed == 0.0 && ambient.mGreen == 0.0 && ambient.mBlue == 0.0) return;
    File(LIGHTS, ExportLight(nullptr));
}

}  // namespace QOR::Fbx
