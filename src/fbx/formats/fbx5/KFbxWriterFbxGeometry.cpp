// The FBX 5 writer's geometry: the fields every geometry shares (its node's materials, its
// textures, skin links, shapes and texture layers), the mesh body (vertices, normals,
// material and texture assignment, polygons, groups, UVs, vertex colours), NURBS and patches.
// Positions and normals are written in the geometry's pivot space; every index is checked
// against the array it names before it is written.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fbx/core/KFbxMatrix.h"
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx5/KFbxWriterFbx5Support.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

using namespace Fbx5Write;

namespace {

using E = KFbxLayerElement;
// Textures, texture UVs and texture layers in this writer are all looked up under this one kind,
// so elements stored under another kind are not reached by these lookups.
constexpr int DIFFUSE = E::KindDiffuse;

// The comparison is exact, with no tolerance. A matrix that is off by a rounding error, or that
// holds a NaN, counts as a real pivot and is applied.
bool IsIdentity(const KFbxMatrix& matrix) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (matrix.Get(r, c) != (r == c ? 1.0 : 0.0)) return false;
    return true;
}

// Points through the pivot, directions through its linear part.
struct PivotSpace {
    // Order matters here: the origin is the pivot applied to (0, 0, 0), so the matrix must be
    // loaded first. The geometry is read once, so a later change to its pivot does not reach an
    // existing PivotSpace.
    explicit PivotSpace(const KFbxGeometry& geometry) {
        geometry.GetPivot(mPivot);
        mPlain = IsIdentity(mPivot);
        mOrigin = mPivot.MultVector(KFbxVector4(0, 0, 0, 1));
    }
    // Callers may use only x, y and z of the result. With an identity pivot the point comes back
    // unchanged, including its fourth component; otherwise the fourth component going in is
    // replaced by 1 so that the pivot's translation takes effect. WriteNurbAttribute therefore
    // takes the weight from the source point.
    KFbxVector4 Point(const KFbxVector4& p) const {
        if (mPlain) return p;
        return mPivot.MultVector(KFbxVector4(p.mData[0], p.mData[1], p.mData[2], 1.0));
    }
    // Transforms the direction as if it were a point and subtracts the transformed origin, which
    // cancels the translation. With a pivot that only moves by (5, 0, 0), the direction (0, 1, 0)
    // becomes (5, 1, 0) and then (0, 1, 0) again. The result is not normalised, so a scaling pivot
    // changes its length.
    KFbxVector4 Direction(const KFbxVector4& n) const {
        if (mPlain) return n;
        const KFbxVector4 moved = Point(n);
        return KFbxVector4(moved.mData[0] - mOrigin.mData[0], moved.mData[1] - mOrigin.mData[1],
                           moved.mData[2] - mOrigin.mData[2], 0.0);
    }
    KFbxMatrix mPivot;
    KFbxVector4 mOrigin;
    // Set when the pivot is exactly the identity. Values then pass through untouched, with no
    // rounding from a matrix product.
    bool mPlain = true;
};

// Shared by NURBS and patches. The values are told apart by position alone: mode, then the U step,
// then the V step.
void WriteSurfaceDisplay(KFbx& file, int mode, int uStep, int vStep) {
    file.FieldWriteBegin("SurfaceDisplay");
    for (int value : {mode, uStep, vStep}) file.FieldWriteInt(value);
    file.FieldWriteEnd();
}

// An empty list still writes the field, with no values after its name, so a reader finds the field
// in either case.
void WriteInts(KFbx& file, const char* name, const std::vector<int>& values) {
    file.FieldWriteBegin(name);
    for (int value : values) file.FieldWriteInt(value);
    file.FieldWriteEnd();
}

// The index array's values, each outside 0 to count - 1 replaced by 0 and counted.
std::vector<int> CheckedIndices(const E& element, int count, int& bad) {
    // The counter is added to and not reset, so a caller can pass the same one through several
    // arrays and warn once. With a count of 3, the values 0, 3, -1, 2 become 0, 0, 0, 2 and the
    // counter grows by 2. With a count of 0 every value is replaced, since no index is in range.
    std::vector<int> values = KFbxWriterFbx6::LayerIndexItems(element);
    for (int& value : values)
        if (value < 0 || value >= count) {
            value = 0;
            ++bad;
        }
    // The list keeps its length and order, because a value's position says which polygon, vertex
    // or control point it belongs to. That is why bad values are replaced here and not dropped.
    return values;
}

// Does nothing when the count is zero, so callers can call it unconditionally at the end of their
// work.
void WarnBadIndices(const KFbxObject& object, const char* what, int bad) {
    if (bad == 0) return;
    KFbx7Warn(object, "Fbx5BadIndices",
              (std::string("Geometry \"") + object.GetName() + "\": " + std::to_string(bad) + " " +
               what + " outside their array are written as 0.")
                  .c_str());
}

// Searches the layers in order and returns the first element of the given kind, or null when no
// layer has one. The cast is unchecked: the caller must choose a T that matches the kind and the
// isUV flag, which tells UV elements from the other elements of the same kind.
template <typename T>
T* FirstLayerElement(const KFbxLayerContainer& geometry, int kind, bool isUV = false) {
    for (int l = 0; l < geometry.GetLayerCount(); ++l)
        if (const KFbxLayer* layer = geometry.GetLayer(l))
            if (auto* element = layer->GetLayerElementOfType(kind, isUV))
                return static_cast<T*>(element);
    return nullptr;
}

}  // namespace

// Appends the position of every point whose x, y or z differs between the two lists. The
// comparison is exact, so the smallest movement counts, and it stops at the end of the shorter
// list. The output is not cleared first, so the caller passes an empty vector to get just this
// shape's indices.
void KFbxWriterFbx::CollectShapeChangedIndices(const std::vector<const double*>& base,
                                               const std::vector<const double*>& shape,
                                               std::vector<int>& indices) {
    for (size_t i = 0; i < base.size() && i < shape.size(); ++i) {
        const double* a = base[i];
        const double* b = shape[i];
        // Written as "not equal" so that a NaN counts as a change.
        if (!(a[0] == b[0]) || !(a[1] == b[1]) || !(a[2] == b[2])) indices.push_back(int(i));
    }
}

// ----- Shared geometry fields -----

bool KFbxWriterFbx::WriteGeometryCommon(KFbxGeometry& geometry) {
    // A geometry need not hang on a node. Without one there is no material list to write, but
    // textures, links, shapes and layers still follow.
    KFbxNode* node = geometry.GetNode();
    if (node && GetOption("Material", true))
        for (int i = 0; i < node->GetMaterialCount(); ++i)
            if (const KFbxSurfaceMaterial* material = node->GetMaterial(i))
                WriteMaterial(*material);
    // Walks all layers but takes just the diffuse textures, and skips empty slots in the direct
    // array. The slot order is kept, since the texture ids written later are positions in that
    // array.
    if (GetOption("Texture", true))
        for (int l = 0; l < geometry.GetLayerCount(); ++l) {
            const KFbxLayerElementTexture* textures = geometry.GetLayer(l)->GetTextures(DIFFUSE);
            for (int t = 0; textures && t < textures->GetDirectArray().GetCount(); ++t)
                if (const KFbxTexture* texture = textures->GetDirectArray().GetAt(t))
                    WriteTexture(*texture);
        }
    // One deformer is used, the first of the requested type, and the cast relies on that type
    // being a skin. The control point count goes along so that WriteLink can check each cluster's
    // indices against it.
    if (auto* skin = static_cast<KFbxSkin*>(geometry.GetDeformer(0, 1)))
        for (int c = 0; c < skin->GetClusterCount(); ++c)
            if (KFbxCluster* cluster = skin->GetCluster(c))
                WriteLink(*cluster, geometry.GetControlPointsCount());
    // The shape is written as differences from this geometry, so WriteShape needs the base
    // geometry as well as the shape and the name it has here.
    if (GetOption("Shape", true))
        for (int s = 0; s < geometry.GetShapeCount(); ++s)
            if (const KFbxShape* shape = geometry.GetShape(s))
                WriteShape(*shape, geometry.GetShapeName(s), geometry);
    // The texture layers come last. Their ids refer to texture slots whose blocks were written
    // above.
    WriteGeometryLayers(geometry);
    return true;
}

// Writes one cluster as a Link block. A cluster with no link node produces nothing and returns
// false, which WriteGeometryCommon ignores, so the other clusters are still written. A negative
// point count turns off the upper limit on indices, while negative indices are still refused.
bool KFbxWriterFbx::WriteLink(KFbxCluster& cluster, int points) {
    KFbxNode* link = cluster.GetLink();
    if (!link) return false;
    // Brings the cluster's stored link name up to date with the node before it is used as the
    // block's name. This changes the cluster itself.
    cluster.SetLinkName(link->GetName());
    Block(*mFile, "Link", cluster.GetLinkName(), [&] {
        const int mode = cluster.GetLinkMode();
        // Modes 1 and 2 have a name in the file. For any other mode the field is left out
        // altogether.
        if (mode == 1) mFile->FieldWriteStringNamed("Mode", "Additive");
        if (mode == 2) mFile->FieldWriteStringNamed("Mode", "Total1");
        mFile->FieldWriteBegin("UserData");
        mFile->FieldWriteString(cluster.GetUserDataID());
        mFile->FieldWriteString(cluster.GetUserData());
        mFile->FieldWriteEnd();
        // Indices that name no control point are left out with their weights.
        std::vector<int> indices;
        std::vector<double> weights;
        // The two source arrays run in parallel: entry i of the weights belongs to entry i of the
        // indices.
        const int* sourceIndices = cluster.GetControlPointIndices();
        const double* sourceWeights = cluster.GetControlPointWeights();
        int bad = 0;
        for (int i = 0; i < cluster.GetControlPointIndicesCount(); ++i) {
            // With 8 points the accepted indices are 0 to 7. Dropping an entry, and not replacing
            // it by 0 as CheckedIndices does, keeps a stray weight from being applied to point 0.
            if (sourceIndices[i] < 0 || (points >= 0 && sourceIndices[i] >= points)) {
                ++bad;
                continue;
            }
            indices.push_back(sourceIndices[i]);
            // Every accepted index pushes exactly one weight, 0 when the cluster has no weight
            // array, so the Indexes and Weights fields have the same length.
            weights.push_back(sourceWeights ? sourceWeights[i] : 0.0);
        }
        if (bad > 0)
            KFbx7Warn(cluster, "Fbx5BadIndices",
                      (std::string("Cluster \"") + cluster.GetName() +
                       "\": " + std::to_string(bad) + " indices outside the geometry are left out.")
                          .c_str());
        WriteInts(*mFile, "Indexes", indices);
        mFile->FieldWriteDoublesNamed("Weights", weights.data(), int(weights.size()));
        KFbxMatrix linkMatrix, transform, other;
        cluster.GetTransformLinkMatrix(linkMatrix);
        cluster.GetTransformMatrix(transform);
        // Computed once and used for both the geometry's own transform and the associate model's,
        // so that both are expressed relative to the link.
        const KFbxMatrix inverse = linkMatrix.Inverse();
        const auto matrix = [&](const char* name, const KFbxMatrix& m) {
            mFile->FieldWriteBegin(name);
            // Sixteen values, row by row: k / 4 is the row and k % 4 the column, so k = 6 reads
            // row 1, column 2.
            for (int k = 0; k < 16; ++k) mFile->FieldWriteDouble(m.Get(k / 4, k % 4));
            mFile->FieldWriteEnd();
        };
        // The file holds the transform relative to the link, not the stored one. If the transform
        // is a pure move of 5 along x and the link one of 3, the value written is a move of 2;
        // equal matrices give the identity.
        matrix("Transform", inverse * transform);
        // Written as stored, so that a reader can multiply it with the relative matrix above and
        // get the original transform back.
        matrix("TransformLink", linkMatrix);
        // The nested block reuses the field name Transform, for the associate model's matrix
        // relative to the same link. The enclosing block keeps the two apart.
        if (cluster.GetAssociateModel()) {
            cluster.GetTransformAssociateModelMatrix(other);
            Block(*mFile, "AssociateModel", cluster.GetAssociateModelName(),
                  [&] { matrix("Transform", inverse * other); });
        }
        // Optional, and unlike the two Transform fields it is written as stored, without the
        // link's inverse.
        if (cluster.IsTransformParentSet()) {
            cluster.GetTransformParentMatrix(other);
            matrix("TransformParent", other);
        }
    });
    return true;
}

bool KFbxWriterFbx::WriteShape(const KFbxShape& shape, const char* name,
                               const KFbxGeometry& geometry) {
    // The pivot is taken from the base geometry and used for the shape's points too, so both sides
    // of each difference are in the same space.
    const PivotSpace space(geometry);
    const int count = geometry.GetControlPointsCount();
    std::vector<int> indices;
    // Points are paired by position, so a shape with a different number of points cannot be
    // compared. It then has no changed indices and is written as an empty shape below.
    if (shape.GetControlPointsCount() == count) {
        const KFbxVector4* basePoints = geometry.GetControlPoints();
        const KFbxVector4* shapePoints = shape.GetControlPoints();
        std::vector<const double*> a, b;
        for (int i = 0; i < count; ++i) {
            a.push_back(basePoints[i].mData);
            b.push_back(shapePoints[i].mData);
        }
        // Compares the stored points, before the pivot. Both sides later go through the same
        // pivot, so equal points would give a zero difference anyway and can be left out.
        CollectShapeChangedIndices(a, b, indices);
    }
    const bool deltas = !indices.empty();
    // A shape that changes nothing still gets one entry, index 0 with a zero offset, so that the
    // block and its name stay in the file and its arrays are not empty.
    if (!deltas) indices.assign(1, 0);
    std::vector<double> vertices;
    // Each listed point gives three offsets: the shape's position minus the base position, both in
    // pivot space, so the pivot's translation cancels out. With an identity pivot, a base of (1,
    // 0, 0) and a shape point of (1, 2, 0) give 0, 2, 0.
    for (int index : indices)
        for (int k = 0; k < 3; ++k)
            vertices.push_back(deltas ? space.Point(shape.GetControlPoints()[index]).mData[k] -
                                            space.Point(geometry.GetControlPoints()[index]).mData[k]
                                      : 0.0);
    Block(*mFile, "Shape", name ? name : "", [&] {
        WriteInts(*mFile, "Indexes", indices);
        mFile->FieldWriteDoublesNamed("Vertices", vertices.data(), int(vertices.size()));
        // Leaves the block after the vertices: shapes of NURBS and patches carry no normals field.
        if (geometry.GetAttributeType() != KFbxNodeAttribute::eMESH) return;
        const auto normalsOf =
            [&](const KFbxLayerContainer& owner) -> const KFbxLayerElementNormal* {
            // Normals can be subtracted point by point only when there is exactly one per control
            // point, stored directly. Anything else on layer 0, such as normals per polygon vertex
            // or an indexed array, yields null.
            const KFbxLayer* layer = owner.GetLayer(0);
            const KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
            return normals && normals->GetMappingMode() == E::MappingByControlPoint &&
                           normals->GetReferenceMode() == E::ReferenceDirect &&
                           normals->GetDirectArray().GetCount() == count
                       ? normals
                       : nullptr;
        };
        const KFbxLayerElementNormal* from = normalsOf(geometry);
        const KFbxLayerElementNormal* to = normalsOf(shape);
        std::vector<double> normals;
        // Three values are written for every entry in Indexes, even when either side lacks usable
        // normals. The differences are then zero, and the array stays in step with Indexes and
        // Vertices.
        for (int index : indices) {
            KFbxVector4 difference(0, 0, 0, 0);
            if (deltas && from && to) {
                const KFbxVector4 a = space.Direction(to->GetDirectArray().GetAt(index));
                const KFbxVector4 b = space.Direction(from->GetDirectArray().GetAt(index));
                for (int k = 0; k < 3; ++k) difference.mData[k] = a.mData[k] - b.mData[k];
            }
            for (int k = 0; k < 3; ++k) normals.push_back(difference.mData[k]);
        }
        mFile->FieldWriteDoublesNamed("Normals", normals.data(), int(normals.size()));
    });
    return true;
}

// For a mesh the first diffuse texture layer is left to WriteMeshAttribute, which writes it in the
// mesh body, so the loop starts at the second. Other geometries write all of theirs here. With
// three such layers, a mesh gets two blocks and a patch three.
bool KFbxWriterFbx::WriteGeometryLayers(KFbxGeometry& geometry) {
    const int layers = geometry.GetLayerCountOfType(DIFFUSE);
    const bool mesh = geometry.GetAttributeType() == KFbxNodeAttribute::eMESH;
    int written = 0;
    for (int n = mesh ? 1 : 0; n < layers; ++n) {
        // Here n counts just the layers that have diffuse textures. It must be turned into a
        // position among all layers before GetLayer can use it.
        const int layer = geometry.GetLayerIndexOfType(n, DIFFUSE);
        Block(*mFile, "GeometryLayer", nullptr, [&] {
            // Numbered from 0 in the order written, independent of the layer's own position. The
            // block stands even if WriteLayerTextureInfo then refuses the layer, in which case the
            // number is all it holds.
            mFile->FieldWriteIntNamed("LayerIndex", written++);
            WriteLayerTextureInfo(geometry, layer);
        });
    }
    return true;
}

// Writes the texture ids of one layer and the UVs that go with them. It returns false and writes
// nothing when the layer has no diffuse textures or when their layout cannot be expressed in these
// fields.
bool KFbxWriterFbx::WriteLayerTextureInfo(KFbxGeometry& geometry, int layerIndex) {
    KFbxLayer* layer = geometry.GetLayer(layerIndex);
    const KFbxLayerElementTexture* textures = layer ? layer->GetTextures(DIFFUSE) : nullptr;
    if (!textures) return false;
    auto* mesh = KFbxCast<KFbxMesh>(&geometry);
    const int mapping = textures->GetMappingMode();
    const int ids = textures->GetIndexArray().GetCount();
    // The textures must be stored through an index array. One texture for all allows at most one
    // id; by polygon needs a mesh and exactly one id per polygon. The first condition rejects by
    // polygon when there is no mesh, so the last one never uses a null mesh.
    const bool accepted = (mapping == E::MappingNone || mapping == E::MappingAllSame ||
                           (mesh && mapping == E::MappingByPolygon)) &&
                          textures->GetReferenceMode() == E::ReferenceIndexToDirect &&
                          (mapping != E::MappingAllSame || ids <= 1) &&
                          (mapping != E::MappingByPolygon || ids == mesh->GetPolygonCount());
    if (!accepted) return false;
    Block(*mFile, "LayerTextureInfo", nullptr, [&] {
        mFile->FieldWriteIntNamed("TextureBlendMode", textures->GetBlendMode());
        // No mapping gives 0 and by polygon gives 6. The 2 is left for one texture for all, the
        // remaining mapping that passed the test above.
        mFile->FieldWriteIntNamed("TextureMode", mapping == E::MappingNone        ? 0
                                                 : mapping == E::MappingByPolygon ? 6
                                                                                  : 2);
        mFile->FieldWriteIntNamed("TextureIdCount", ids);
        int bad = 0;
        WriteInts(*mFile, "TextureId",
                  CheckedIndices(*textures, textures->GetDirectArray().GetCount(), bad));
        KFbxLayerElementUV* uvs = layer->GetUVs(DIFFUSE);
        // Mode 0 stands for a layer without UVs, and no UV arrays follow it.
        if (!uvs) {
            mFile->FieldWriteIntNamed("UVMode", 0);
            return;
        }
        // The element is normalised as the older conventions need it: what they cannot hold
        // becomes "no mapping".
        const int uvMapping = uvs->GetMappingMode();
        // Read before the mapping may be reset below. Just the mapping is changed there, so this
        // value stays valid for the rest of the block.
        const int reference = uvs->GetReferenceMode();
        // The number of UV entries the mapping calls for: one per control point, or one per
        // polygon corner. Without a mesh there are no polygon corners, and -1 can match no array
        // size.
        const int expected = uvMapping == E::MappingByControlPoint
                                 ? geometry.GetControlPointsCount()
                             : mesh ? mesh->GetPolygonVertexCount()
                                    : -1;
        // Counts the entries in the array that is addressed per point or corner: the UVs
        // themselves when direct, the index array when indexed. An indexed cube mapped by polygon
        // corner needs 24 indices, however few distinct UVs it has.
        const int held = reference == E::ReferenceDirect ? uvs->GetDirectArray().GetCount()
                                                         : uvs->GetIndexArray().GetCount();
        if ((uvMapping != E::MappingNone && uvMapping != E::MappingByControlPoint &&
             uvMapping != E::MappingByPolygonVertex) ||
            (reference != E::ReferenceDirect && reference != E::ReferenceIndexToDirect) ||
            (uvMapping == E::MappingByPolygonVertex && !mesh) ||
            (uvMapping != E::MappingNone && held != expected))
            uvs->SetMappingMode(E::MappingNone);
        // Read again because the test above may just have changed it on the element itself, and
        // not merely in what is written.
        const int finalMapping = uvs->GetMappingMode();
        const bool indexed = reference == E::ReferenceIndexToDirect;
        // The mode encodes mapping and storage together: 3 and 4 are by control point, 7 and 8 by
        // polygon vertex, and the higher of each pair means that an index array follows.
        mFile->FieldWriteIntNamed("UVMode", finalMapping == E::MappingNone ? 0
                                            : finalMapping == E::MappingByControlPoint
                                                ? (indexed ? 4 : 3)
                                                : (indexed ? 8 : 7));
        if (finalMapping == E::MappingNone) return;
        const auto& direct = uvs->GetDirectArray();
        mFile->FieldWriteIntNamed("UVCount", direct.GetCount());
        // The UVs are written in stored order and not expanded, since the UVId values further down
        // are positions in this list.
        mFile->FieldWriteBegin("UV");
        for (int i = 0; i < direct.GetCount(); ++i)
            mFile->FieldWriteDoubles(direct.GetAt(i).mData, 2);
        mFile->FieldWriteEnd();
        if (indexed) {
            mFile->FieldWriteIntNamed("UVIdCount", uvs->GetIndexArray().GetCount());
            WriteInts(*mFile, "UVId", CheckedIndices(*uvs, direct.GetCount(), bad));
        }
        WarnBadIndices(geometry, "texture layer indices", bad);
    });
    return true;
}

// ----- Meshes -----

bool KFbxWriterFbx::WriteMeshAttribute(KFbxMesh& mesh) {
    // A mesh without control points writes nothing at all, not even its materials, and still
    // counts as a success.
    const int points = mesh.GetControlPointsCount();
    if (points == 0) return true;
    // The shared blocks go ahead of the mesh's own fields. The material and texture numbers
    // written further down refer to what they list.
    WriteGeometryCommon(mesh);
    mFile->FieldWriteIntNamed("GeometryVersion", 123);
    const PivotSpace space(mesh);
    const KFbxVector4* controlPoints = mesh.GetControlPoints();
    mFile->FieldWriteBegin("Vertices");
    for (int i = 0; i < points; ++i)
        mFile->FieldWriteDoubles(space.Point(controlPoints[i]).mData, 3);
    mFile->FieldWriteEnd();
    // One counter for the whole body. Materials, textures, polygons, UVs and colours all add to
    // it, and a single warning at the end reports the total.
    int bad = 0;
    // Normals.
    if (const auto* normals = FirstLayerElement<KFbxLayerElementNormal>(mesh, E::KindNormal)) {
        // The normals are written as stored, with no field for their mapping. Each goes through
        // the pivot as a direction, so the pivot's translation does not affect it.
        const auto& direct = normals->GetDirectArray();
        mFile->FieldWriteBegin("Normals");
        for (int i = 0; i < direct.GetCount(); ++i)
            mFile->FieldWriteDoubles(space.Direction(direct.GetAt(i)).mData, 3);
        mFile->FieldWriteEnd();
    }
    // Material assignment.
    const KFbxLayer* layer0 = mesh.GetLayer(0);
    // Material assignment is read from layer 0 alone, unlike normals, textures and UVs, which take
    // the first layer that has them.
    const KFbxLayerElementMaterial* materials = layer0 ? layer0->GetMaterials() : nullptr;
    const int materialMapping = materials ? materials->GetMappingMode() : E::MappingAllSame;
    const int materialCount = mesh.GetNode() ? mesh.GetNode()->GetMaterialCount() : 0;
    // Without a material element, or with a mapping other than by control point or by polygon, the
    // whole mesh is declared to use one material.
    mFile->FieldWriteStringNamed("MaterialAssignation",
                                 materialMapping == E::MappingByControlPoint ? "ByVertice"
                                 : materialMapping == E::MappingByPolygon    ? "ByPolygon"
                                                                             : "AllSame");
    // The length of the Materials field must agree with the assignment named above: one value per
    // control point, one per polygon, or a single one.
    const int values = materialMapping == E::MappingByControlPoint ? points
                       : materialMapping == E::MappingByPolygon    ? mesh.GetPolygonCount()
                                                                   : 1;
    const bool indexed = materials &&
                         (materials->GetReferenceMode() == E::ReferenceIndex ||
                          materials->GetReferenceMode() == E::ReferenceIndexToDirect) &&
                         materials->GetIndexArray().GetCount() > 0;
    // Indices are checked against the node's materials. With none, the limit is raised to 1 so
    // that 0 remains a valid value and is not counted as bad.
    const std::vector<int> materialIndices =
        indexed ? CheckedIndices(*materials, std::max(materialCount, 1), bad) : std::vector<int>();
    mFile->FieldWriteBegin("Materials");
    // No materials gives 0 throughout; usable indices are copied, with 0 past their end; otherwise
    // the last material is used. Four polygons with just the indices 1 and 0 are written as 1, 0,
    // 0, 0. A node with three materials and no material element writes a single 2.
    for (int i = 0; i < values; ++i)
        mFile->FieldWriteInt(
            materialCount == 0 ? 0
            : indexed ? (size_t(i) < materialIndices.size() ? materialIndices[size_t(i)] : 0)
                      : materialCount - 1);
    mFile->FieldWriteEnd();
    // Texture assignment.
    if (const auto* textures = FirstLayerElement<KFbxLayerElementTexture>(mesh, DIFFUSE)) {
        // By polygon needs an id for each polygon, while one texture for the whole model needs
        // none. Any other mapping writes neither field.
        if (textures->GetMappingMode() == E::MappingByPolygon) {
            mFile->FieldWriteStringNamed("TextureMode", "ByPolygon");
            WriteInts(*mFile, "TextureId",
                      CheckedIndices(*textures, textures->GetDirectArray().GetCount(), bad));
        } else if (textures->GetMappingMode() == E::MappingAllSame) {
            mFile->FieldWriteStringNamed("TextureMode", "ByModel");
        }
    }
    // Polygons: every index names a control point.
    const int polygons = mesh.GetPolygonCount();
    if (polygons > 0) {
        // The indices of all polygons lie end to end in this one array. Each polygon is the run
        // that begins at its start and is as long as its size.
        const int* vertices = mesh.GetPolygonVertices();
        mFile->FieldWriteBegin("PolygonVertexIndex");
        for (int p = 0; p < polygons; ++p) {
            const int start = mesh.GetPolygonVertexStart(p);
            const int size = mesh.GetPolygonSize(p);
            for (int v = 0; v < size; ++v) {
                // The range check must come before the complement below, because a complemented
                // index is negative and would look invalid.
                int index = vertices[start + v];
                if (index < 0 || index >= points) {
                    index = 0;
                    ++bad;
                }
                // The last index of each polygon is written as its bitwise complement, which is
                // -index - 1 and marks where the polygon ends. The triangle 0, 1, 2 is written 0,
                // 1, -3. Plain negation would not do, since a final index of 0 would stay 0; its
                // complement is -1.
                mFile->FieldWriteInt(v == size - 1 ? ~index : index);
            }
        }
        mFile->FieldWriteEnd();
        // Groups are worth writing only if they divide the mesh. Every polygon is compared with
        // the first, and the loop stops at the first that differs. When all share one group, the
        // field is left out whatever the group's number is.
        bool oneGroup = true;
        for (int p = 1; p < polygons && oneGroup; ++p)
            oneGroup = mesh.GetPolygonGroup(p) == mesh.GetPolygonGroup(0);
        if (!oneGroup) {
            mFile->FieldWriteBegin("PolygonGroup");
            for (int p = 0; p < polygons; ++p) mFile->FieldWriteInt(mesh.GetPolygonGroup(p));
            mFile->FieldWriteEnd();
        }
    }
    // UVs.
    Block(*mFile, "GeometryUVInfo", nullptr, [&] {
        mFile->FieldWriteIntNamed("Version", 240);
        // The last argument asks for the UV element. Without it the same kind would find the
        // texture element, and the cast would be wrong.
        const auto* uvs = FirstLayerElement<KFbxLayerElementUV>(mesh, DIFFUSE, true);
        const int uvMapping = uvs ? uvs->GetMappingMode() : E::MappingNone;
        // The block is still written when there are no usable UVs; it then says so and ends here.
        // By control point and by polygon vertex are the two mappings that this block can express.
        if (!uvs || mesh.GetTextureUVCount(DIFFUSE) == 0 ||
            (uvMapping != E::MappingByControlPoint && uvMapping != E::MappingByPolygonVertex)) {
            mFile->FieldWriteStringNamed("MappingInformationType", "NoMappingInformation");
            return;
        }
        mFile->FieldWriteStringNamed("MappingInformationType", uvMapping == E::MappingByControlPoint
                                                                   ? "ByVertice"
                                                                   : "ByPolygon");
        const auto& direct = uvs->GetDirectArray();
        mFile->FieldWriteBegin("TextureUV");
        for (int i = 0; i < direct.GetCount(); ++i)
            mFile->FieldWriteDoubles(direct.GetAt(i).mData, 2);
        mFile->FieldWriteEnd();
        // Per-corner UVs with an index array also need the list that picks a UV for every polygon
        // corner. Its values are positions in TextureUV, hence the check against that array's
        // size.
        if (uvMapping == E::MappingByPolygonVertex && uvs->GetIndexArray().GetCount() > 0)
            WriteInts(*mFile, "TextureUVVerticeIndex",
                      CheckedIndices(*uvs, direct.GetCount(), bad));
    });
    // Vertex colours.
    const KFbxLayerElementVertexColor* colors = layer0 ? layer0->GetVertexColors() : nullptr;
    if (colors) {
        const int mapping = colors->GetMappingMode();
        const int reference = colors->GetReferenceMode();
        // As with the layer UVs, -1 marks a mapping that cannot be written, and the test below
        // rejects it before any comparison of sizes.
        const int expected = mapping == E::MappingByControlPoint    ? points
                             : mapping == E::MappingByPolygonVertex ? mesh.GetPolygonVertexCount()
                                                                    : -1;
        // The array addressed per point or corner must have exactly the expected length: the
        // colours when direct, the indices when indexed. Otherwise the whole block is left out,
        // since values and vertices could not be matched up.
        const bool fits =
            expected >= 0 &&
            ((reference == E::ReferenceDirect && colors->GetDirectArray().GetCount() == expected) ||
             (reference == E::ReferenceIndexToDirect &&
              colors->GetIndexArray().GetCount() == expected));
        if (fits)
            Block(*mFile, "VertexColorInfo", nullptr, [&] {
                mFile->FieldWriteIntNamed("Version", 100);
                mFile->FieldWriteStringNamed(
                    "MappingInformationType",
                    mapping == E::MappingByControlPoint ? "ByVertice" : "ByPolygonVertex");
                // The colours are written as stored, red, green, blue, alpha. When they are
                // indexed, the ColorIndex list that follows says which vertex uses which.
                const auto& direct = colors->GetDirectArray();
                mFile->FieldWriteBegin("Colors");
                for (int i = 0; i < direct.GetCount(); ++i) {
                    const KFbxColor color = direct.GetAt(i);
                    const double rgba[4] = {color.mRed, color.mGreen, color.mBlue, color.mAlpha};
                    mFile->FieldWriteDoubles(rgba, 4);
                }
                mFile->FieldWriteEnd();
                if (reference == E::ReferenceIndexToDirect)
                    WriteInts(*mFile, "ColorIndex",
                              CheckedIndices(*colors, direct.GetCount(), bad));
            });
    }
    // Comes after the last array has been checked, so that the total is complete.
    WarnBadIndices(mesh, "indices", bad);
    return true;
}

// ----- NURBS and patches -----

bool KFbxWriterFbx::WriteNurbAttribute(KFbxNurb& source) {
    // Stays null unless a flip is requested and the conversion succeeds. It is owned by this
    // method, which destroys it at the end.
    KFbxNurb* converted = nullptr;
    if (source.GetApplyFlipU() || source.GetApplyFlipV()) {
        KFbxGeometryConverter converter(mManager);
        converted =
            converter.ConvertToNurb(&source, source.GetApplyFlipU(), source.GetApplyFlipV());
    }
    // From here on the surface data is read through this reference, which is either the flipped
    // copy or the source. If the converter returns null, the source is written as it stands.
    KFbxNurb& nurb = converted ? *converted : source;
    if (nurb.GetControlPointsCount() > 0) {
        mFile->FieldWriteStringNamed("Type", "Nurb");
        // Materials, textures, links, shapes and layers are taken from the source and not from the
        // temporary copy. The material count at the end comes from the source's node as well.
        WriteGeometryCommon(source);
        mFile->FieldWriteIntNamed("NurbVersion", 100);
        WriteSurfaceDisplay(*mFile, nurb.GetSurfaceMode(), nurb.GetUStep(), nurb.GetVStep());
        WriteIntPair(*mFile, "NurbOrder", nurb.GetUOrder(), nurb.GetVOrder());
        WriteIntPair(*mFile, "Dimensions", nurb.GetUCount(), nurb.GetVCount());
        WriteIntPair(*mFile, "Step", nurb.GetUStep(), nurb.GetVStep());
        mFile->FieldWriteBegin("Form");
        // U first, then V. Codes 0 and 1 have names of their own, and every other value is written
        // as Open.
        for (int form : {nurb.GetUForm(), nurb.GetVForm()})
            mFile->FieldWriteString(form == 0 ? "Periodic" : form == 1 ? "Closed" : "Open");
        mFile->FieldWriteEnd();
        const PivotSpace space(nurb);
        mFile->FieldWriteBegin("Points");
        for (int i = 0; i < nurb.GetControlPointsCount(); ++i) {
            const KFbxVector4& point = nurb.GetControlPoints()[i];
            const KFbxVector4 moved = space.Point(point);
            // The position goes through the pivot but the weight is the stored one, because Point
            // computes with a fourth component of 1. With a pivot that moves by 1 along x, (2, 0,
            // 0) with weight 0.5 is written 3, 0, 0, 0.5.
            const double values[4] = {moved.mData[0], moved.mData[1], moved.mData[2],
                                      point.mData[3]};
            mFile->FieldWriteDoubles(values, 4);
        }
        mFile->FieldWriteEnd();
        // The arrays are written as far as they hold values.
        const auto ints = [&](const char* name, const int* values, int count) {
            mFile->FieldWriteBegin(name);
            for (int i = 0; values && i < count; ++i) mFile->FieldWriteInt(values[i]);
            mFile->FieldWriteEnd();
        };
        ints("MultiplicityU", nurb.GetUMultiplicityVector(), nurb.GetUCount());
        ints("MultiplicityV", nurb.GetVMultiplicityVector(), nurb.GetVCount());
        const auto knots = [&](const char* name, const double* values, int count) {
            mFile->FieldWriteBegin(name);
            if (values && count > 0) mFile->FieldWriteDoubles(values, count);
            mFile->FieldWriteEnd();
        };
        // The knot count that follows from the surface's settings can be larger than the number of
        // knots stored. Taking the smaller keeps the write from reading past the end of the array;
        // V is handled the same way.
        knots("KnotVectorU", nurb.GetUKnotVector(),
              std::min(nurb.GetUKnotCount(), nurb.GetStoredUKnotCount()));
        knots("KnotVectorV", nurb.GetVKnotVector(),
              std::min(nurb.GetVKnotCount(), nurb.GetStoredVKnotCount()));
        mFile->FieldWriteIntNamed("Materials",
                                  source.GetNode() ? source.GetNode()->GetMaterialCount() : 0);
    }
    // Must stay after the last use of the nurb reference, which may point at this object.
    if (converted) converted->Destroy();
    return true;
}

bool KFbxWriterFbx::WritePatchAttribute(KFbxPatch& patch) {
    // Like a mesh, a patch with no control points writes nothing and still reports success.
    if (patch.GetControlPointsCount() == 0) return true;
    mFile->FieldWriteStringNamed("Type", "Patch");
    WriteGeometryCommon(patch);
    mFile->FieldWriteIntNamed("PatchVersion", 100);
    WriteSurfaceDisplay(*mFile, patch.GetSurfaceMode(), patch.GetUStep(), patch.GetVStep());
    mFile->FieldWriteBegin("PatchType");
    // U first, then V. A type outside 0 to 4 has no name to look up and is skipped, so the field
    // can hold fewer than two strings.
    for (int type : {patch.GetPatchUType(), patch.GetPatchVType()})
        if (type >= 0 && type <= 4) mFile->FieldWriteString(KFbxPatch::GetPatchTypeName(type));
    mFile->FieldWriteEnd();
    WriteIntPair(*mFile, "Dimensions", patch.GetUCount(), patch.GetVCount());
    WriteIntPair(*mFile, "Step", patch.GetUStep(), patch.GetVStep());
    WriteIntPair(*mFile, "Closed", patch.GetUClosed(), patch.GetVClosed());
    // Bottom comes before top in both capped fields, and position is all that tells the two apart.
    WriteIntPair(*mFile, "UCapped", patch.GetUCappedBottom(), patch.GetUCappedTop());
    WriteIntPair(*mFile, "VCapped", patch.GetVCappedBottom(), patch.GetVCappedTop());
    const PivotSpace space(patch);
    mFile->FieldWriteBegin("Points");
    // Three values per point. Patch points are written without a weight, unlike the four values of
    // a NURBS point.
    for (int i = 0; i < patch.GetControlPointsCount(); ++i)
        mFile->FieldWriteDoubles(space.Point(patch.GetControlPoints()[i]).mData, 3);
    mFile->FieldWriteEnd();
    // Just the number of materials on the node, or 0 without a node. Patches have no assignment
    // per point or face in this format.
    mFile->FieldWriteIntNamed("Materials",
                              patch.GetNode() ? patch.GetNode()->GetMaterialCount() : 0);
    return true;
}

}  // namespace QOR::Fbx
