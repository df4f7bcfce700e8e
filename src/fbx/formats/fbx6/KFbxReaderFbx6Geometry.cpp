// Mesh blocks of FBX 6 files (subdivision settings, control points, polygons, edges, layer
// elements, legacy links) and the "Shape" blend targets of every geometry kind.
#include <string>
#include <vector>

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbxFieldNumbers.h"
#include "fbx/formats/fbx7/KFbxLayerReading.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/io/KFbx.h"

namespace QOR::Fbx {

namespace {

// Fills a mesh from its FBX 6 block and builds blend shapes on top of it. ReadMesh fixes the
// order: control points and polygons come first because edges are checked against the polygon
// vertices, and shapes come last because they start as copies of the base's points and normals.
// Number lists are loaded whole through KFbxFieldNumbers and checked against the geometry before
// they are used as indices. Layer elements and links go to readers shared with other code.
const char* const SHAPE_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Shape";

}  // namespace

// The results of the steps are not examined, so a part that is missing or rejected does not stop
// those after it.
bool KFbxReaderFbx6::ReadMesh(KFbxMesh& mesh) {
    mFile->FieldReadIntNamed("GeometryVersion", 0);
    ReadMeshSubdivision(mesh);
    ReadMeshVertices(mesh);
    KFbxReaderFbx::ReadMeshPolygonVertexIndex(*mFile, mesh);
    ReadMeshEdges(mesh);
    ReadLayerElements(mesh);
    ReadGeometryLinks(mesh);
    ReadGeometryShapes(mesh);
    return true;
}

bool KFbxReaderFbx6::ReadMeshSubdivision(KFbxMesh& mesh) {
    KFbx& file = *mFile;
    // "Smoothness" acts as the switch for the whole group: without it none of the other
    // subdivision fields is looked at and the mesh keeps its settings.
    if (!file.FieldReadBegin("Smoothness")) return true;
    mesh.SetSmoothness(file.FieldReadInt());
    file.FieldReadEnd();
    // Reads a flag stored as an integer, where any value but 0 means true and a missing field
    // gives back the current state.
    const auto flag = [&](const char* name, bool current) {
        return file.FieldReadIntNamed(name, current ? 1 : 0) != 0;
    };
    mesh.SetPreviewDivisionLevels(
        file.FieldReadIntNamed("PreviewDivisionLevels", mesh.GetPreviewDivisionLevels()));
    mesh.SetRenderDivisionLevels(
        file.FieldReadIntNamed("RenderDivisionLevels", mesh.GetRenderDivisionLevels()));
    mesh.SetDisplaySubdivisions(flag("DisplaySubdivisions", mesh.GetDisplaySubdivisions()));
    mesh.SetBoundaryRule(file.FieldReadIntNamed("BoundaryRule", mesh.GetBoundaryRule()));
    mesh.SetPreserveBorders(flag("PreserveBorders", mesh.GetPreserveBorders()));
    mesh.SetPreserveHardEdges(flag("PreserveHardEdges", mesh.GetPreserveHardEdges()));
    mesh.SetPropagateEdgeHardness(flag("PropagateEdgeHardness", mesh.GetPropagateEdgeHardness()));
    return true;
}

bool KFbxReaderFbx6::ReadMeshVertices(KFbxMesh& mesh) {
    const KFbxFieldNumbers<double> values(*mFile, "Vertices");
    if (!values.Found()) return true;
    // Three numbers make a point, and an incomplete one at the end is dropped: ten numbers give
    // three points.
    const int points = values.Count() / 3;
    mesh.SetControlPointCount(points);
    KFbxVector4* target = mesh.GetControlPoints();
    for (int i = 0; i < points && target; ++i)
        for (int k = 0; k < 3; ++k) target[i].mData[k] = values[i * 3 + k];
    return true;
}

bool KFbxReaderFbx6::ReadMeshEdges(KFbxMesh& mesh) {
    const KFbxFieldNumbers<int32_t> values(*mFile, "Edges");
    if (!values.Found()) return true;
    // Each edge names the polygon vertex it starts at.
    const int corners = mesh.GetPolygonVertexCount();
    // The whole list is checked before the mesh is touched, so a single bad entry leaves its edges
    // as they were rather than half filled. With 4 polygon vertices the valid values are 0 to 3,
    // and a 4 rejects the list.
    for (int i = 0; i < values.Count(); ++i) {
        if (values[i] >= 0 && values[i] < corners) continue;
        Warn(mesh, "Fbx6BadEdge",
             "The edge " + std::to_string(i) + " of \"" + mesh.GetName() +
                 "\" names no polygon vertex: the edges are not read.");
        return true;
    }
    mesh.SetMeshEdgeCount(values.Count());
    for (int i = 0; i < values.Count(); ++i) mesh.SetMeshEdge(i, values[i]);
    return true;
}

// Tells the shared layer reader to follow the FBX 6 rules; its other rules keep their defaults.
bool KFbxReaderFbx6::ReadLayerElements(KFbxLayerContainer& container) {
    KFbxLayerReadRules rules;
    rules.mFbx6 = true;
    KFbxReadLayers(*mFile, container, rules);
    return true;
}

// Turns each "Shape" field into a KFbxShape attached to the geometry. The base must already have
// its control points and normals, since ReadShape copies them.
bool KFbxReaderFbx6::ReadGeometryShapes(KFbxGeometry& geometry) {
    KFbx& file = *mFile;
    if (mIOSettings && !mIOSettings->GetBoolProp(SHAPE_OPTION, true)) return true;
    while (file.FieldReadBegin("Shape")) {
        KFbxShape* shape = KFbxShape::Create(mManager, "");
        if (shape) {
            // The name is the value of the "Shape" field itself, so it is taken before ReadShape
            // enters the block.
            const KString name = KFbxObject::StripPrefix(file.FieldReadString());
            ReadShape(*shape, geometry);
            // A return of -1 means the geometry did not take the shape, which then has no owner
            // and is destroyed.
            if (geometry.AddShape(shape, name.GetBuffer()) == -1) shape->Destroy();
        }
        file.FieldReadEnd();
    }
    return true;
}

// A shape ends up with absolute positions, although the file stores offsets. A "Shape" field
// without a block leaves the shape empty, yet the caller still adds it.
bool KFbxReaderFbx6::ReadShape(KFbxShape& shape, KFbxGeometry& geometry) {
    KFbx& file = *mFile;
    if (!file.FieldReadBlockBegin()) return true;
    const std::vector<int32_t> indexes = KFbxFieldNumbers<int32_t>(file, "Indexes").ToVector();
    // Offsets from the base's control points at the listed indices; an offset without an index,
    // or whose index is outside the points, is read and left aside.
    const KFbxFieldNumbers<double> offsets(file, "Vertices");
    if (offsets.Found()) {
        const int points = geometry.GetControlPointsCount();
        shape.InitControlPoints(points);
        KFbxVector4* target = shape.GetControlPoints();
        const KFbxVector4* base = geometry.GetControlPoints();
        // Every point starts at its base position, so points the file does not list stay where the
        // base has them.
        for (int p = 0; p < points && target && base; ++p) target[p] = base[p];
        for (int k = 0; k < offsets.Count() / 3 && k < int(indexes.size()) && target; ++k) {
            const int32_t index = indexes[size_t(k)];
            if (index < 0 || index >= points) continue;
            // For example, index 2 with offset (0, 1, 0) on a base point at (5, 0, 0) gives (5, 1,
            // 0). An index listed twice receives both offsets.
            for (int c = 0; c < 3; ++c) target[index].mData[c] += offsets[k * 3 + c];
        }
    }
    // Normals are handled for meshes only; shapes of other geometry kinds get positions alone.
    if (geometry.GetAttributeType() == KFbxNodeAttribute::eMESH) {
        if (shape.GetLayerCount() == 0) shape.CreateLayer();
        KFbxLayer* layer = shape.GetLayer(0);
        KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
        if (layer && !normals) {
            normals = KFbxLayerElementNormal::Create(&shape, "");
            layer->SetNormals(normals);
        }
        if (normals) {
            normals->SetMappingMode(KFbxLayerElement::MappingByControlPoint);
            normals->SetReferenceMode(KFbxLayerElement::ReferenceDirect);
            const KFbxLayer* baseLayer = geometry.GetLayer(0);
            const KFbxLayerElementNormal* baseNormals =
                baseLayer ? baseLayer->GetNormals() : nullptr;
            auto& direct = normals->GetDirectArray();
            direct.Clear();
            if (baseNormals) {
                const auto& source = baseNormals->GetDirectArray();
                // The base normals are copied into the shape's own array, so the additions below
                // do not change the mesh.
                direct.Resize(source.GetCount());
                for (int i = 0; i < source.GetCount(); ++i) direct.SetAt(i, source.GetAt(i));
            }
            const KFbxFieldNumbers<double> moved(file, "Normals");
            const int count = direct.GetCount();
            // Normal offsets use the same index list as the positions. With no base normals the
            // count is 0 and the loop does not run.
            for (int k = 0; count > 0 && k < moved.Count() / 3 && k < int(indexes.size()); ++k) {
                const int32_t index = indexes[size_t(k)];
                if (index < 0 || index >= count) continue;
                KFbxVector4 normal = direct.GetAt(index);
                for (int c = 0; c < 3; ++c) normal.mData[c] += moved[k * 3 + c];
                direct.SetAt(index, normal);
            }
        }
    }
    file.FieldReadBlockEnd();
    return true;
}

}  // namespace QOR::Fbx
