// The geometry of FBX 6 files: the mesh body, its layer elements as fields of plain values
// numbered by their typed index, the "Layer" blocks that list them, and the shapes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// An empty list still writes the field, only without values.
void WriteInts(KFbx& file, const char* name, const std::vector<int>& values) {
    file.FieldWriteBegin(name);
    for (int value : values) file.FieldWriteInt(value);
    file.FieldWriteEnd();
}

void WriteDoubles(KFbx& file, const char* name, const std::vector<double>& values) {
    file.FieldWriteBegin(name);
    // The field is opened and closed even for an empty vector, but the array call is left out
    // because data() may then be null.
    if (!values.empty()) file.FieldWriteDoubles(values.data(), int(values.size()));
    file.FieldWriteEnd();
}

// The first width components of every item, as one field of doubles, without a copy of the
// array.
template <typename V>
void WriteVectors(KFbx& file, const char* name, const KFbxLayerElementArrayTemplate<V>& array,
                  int width) {
    file.FieldWriteBegin(name);
    // Each item goes out with its own call inside one open field, so the values form a single run.
    // Width must not exceed the number of doubles in V's mData: UVs pass 2, normals pass 3.
    for (int i = 0; i < array.GetCount(); ++i) file.FieldWriteDoubles(array.GetAt(i).mData, width);
    file.FieldWriteEnd();
}

// Takes a point through the pivot matrix. The fourth component is set to 1 first, so a control
// point's weight kept there has no part in the product. With plain set, the point comes back
// untouched, its fourth component included; callers that need the weight must read it from the
// source point.
KFbxVector4 ThroughPivot(const KFbxMatrix& pivot, bool plain, const KFbxVector4& point) {
    if (plain) return point;
    KFbxVector4 p = point;
    p.mData[3] = 1.0;
    return pivot.MultVector(p);
}

// The comparison is exact. A matrix that differs from identity by rounding alone counts as a real
// pivot, and points then take the multiplication instead of the shortcut.
bool IsIdentity(const KFbxMatrix& matrix) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (matrix.Get(r, c) != (r == c ? 1.0 : 0.0)) return false;
    return true;
}

// Export version tags for which WriteLayerElement reduces smoothing values to 0 or 1 and writes
// version 101. A tag has to match one of these strings exactly.
const char* const OLD_SMOOTHING_TAGS[] = {"FBX60_MB60", "FBX200508_MB70", "FBX200602_MB75",
                                          "FBX200608", "FBX200611"};

}  // namespace

// Reads the index array through its untyped base, so it works for each element kind without
// knowing the type of the direct array. An element with no index array gives an empty list, which
// callers take to mean that there are no indices.
std::vector<int> KFbxWriterFbx6::LayerIndexItems(const KFbxLayerElement& element) {
    std::vector<int> out;
    const KFbxLayerElementArray* array = element.GetIndexArrayBase();
    for (int i = 0; array && i < array->GetCount(); ++i) {
        int value = 0;
        void* slot = &value;
        // The array writes through a pointer to a pointer, and eFbxInteger asks for the value as
        // an int; slot therefore has to point at an int.
        array->GetAt(i, &slot, eFbxInteger);
        out.push_back(value);
    }
    return out;
}

// Collects the control points that a shape moves, with three doubles in moves for each entry of
// indexes. The result tells whether anything moved, but neither list is ever empty on return. If
// base point 4 is (1, 0, 0), the shape has it at (1, 2, 0) and the pivot is identity, indexes
// holds 4 and moves holds 0, 2, 0.
bool KFbxWriterFbx6::GetShapeMoves(const KFbxShape& shape, const KFbxGeometry& base,
                                   std::vector<int>& indexes, std::vector<double>& moves) {
    indexes.clear();
    moves.clear();
    const int count = base.GetControlPointsCount();
    KFbxMatrix pivot;
    base.GetPivot(pivot);
    // Points are paired by position, so a shape with another number of points can't be compared
    // and ends up as unchanged.
    if (shape.GetControlPointsCount() == count) {
        const KFbxVector4* moved = shape.GetControlPoints();
        const KFbxVector4* still = base.GetControlPoints();
        for (int i = 0; i < count; ++i) {
            // The test is exact and made before the pivot is applied, so rounding in the
            // multiplication can't make a still point look moved. The fourth component isn't
            // compared.
            if (moved[i].mData[0] == still[i].mData[0] && moved[i].mData[1] == still[i].mData[1] &&
                moved[i].mData[2] == still[i].mData[2])
                continue;
            indexes.push_back(i);
            const KFbxVector4 a = pivot.MultVector(moved[i]);
            const KFbxVector4 b = pivot.MultVector(still[i]);
            for (int k = 0; k < 3; ++k) moves.push_back(a.mData[k] - b.mData[k]);
        }
    }
    if (!indexes.empty()) return true;
    // Nothing moved: point 0 with a zero move stands in, so the fields written from these lists
    // still hold one entry. The false result lets WriteShape tell this from a real move of point
    // 0.
    indexes.push_back(0);
    moves.assign(3, 0.0);
    return false;
}

// Flattens the control points into one run of doubles, three or four per point. With weights, two
// points give eight values and the weight of the second is at place 7.
std::vector<double> KFbxWriterFbx6::PivotedPoints(const KFbxGeometry& geometry, bool weights) {
    const int count = geometry.GetControlPointsCount();
    const KFbxVector4* points = geometry.GetControlPoints();
    KFbxMatrix pivot;
    geometry.GetPivot(pivot);
    const bool plain = IsIdentity(pivot);
    const size_t width = weights ? 4 : 3;
    // A null point array or a count of 0 gives an empty vector, and then the loop, which takes its
    // limit from the vector's size, never reads points.
    std::vector<double> out(points && count > 0 ? size_t(count) * width : 0);
    for (size_t i = 0; i < out.size() / width; ++i) {
        const KFbxVector4 point = ThroughPivot(pivot, plain, points[i]);
        for (size_t k = 0; k < 3; ++k) out[i * width + k] = point.mData[k];
        // The weight comes from the source point, because ThroughPivot returns a product made with
        // 1 in that place.
        if (weights) out[i * width + 3] = points[i].mData[3];
    }
    return out;
}

// Writes the body of a mesh into the block that the caller has open. Points come first, then
// corners, edges and layers.
bool KFbxWriterFbx6::WriteMesh(KFbxMesh& mesh) {
    const int count = mesh.GetControlPointsCount();
    // A mesh without control points counts as written: the method reports success but adds no
    // field, and its layers and shapes are left out with it.
    if (count <= 0) return true;
    // The subdivision fields go together, and appear only for a smoothness of 2 or more.
    if (mesh.GetSmoothness() > 1) {
        mFile->FieldWriteIntNamed("Smoothness", mesh.GetSmoothness());
        mFile->FieldWriteIntNamed("PreviewDivisionLevels", mesh.GetPreviewDivisionLevels());
        mFile->FieldWriteIntNamed("RenderDivisionLevels", mesh.GetRenderDivisionLevels());
        mFile->FieldWriteIntNamed("DisplaySubdivisions", mesh.GetDisplaySubdivisions() ? 1 : 0);
        mFile->FieldWriteIntNamed("BoundaryRule", mesh.GetBoundaryRule());
        mFile->FieldWriteIntNamed("PreserveBorders", mesh.GetPreserveBorders() ? 1 : 0);
        mFile->FieldWriteIntNamed("PreserveHardEdges", mesh.GetPreserveHardEdges() ? 1 : 0);
        mFile->FieldWriteIntNamed("PropagateEdgeHardness", mesh.GetPropagateEdgeHardness() ? 1 : 0);
    }
    WriteDoubles(*mFile, "Vertices", PivotedPoints(mesh, false));
    const int vertexCount = mesh.GetPolygonVertexCount();
    const int* vertices = mesh.GetPolygonVertices();
    if (vertexCount > 0 && vertices) {
        // The last corner of each polygon is complemented: it ends the polygon.
        std::vector<int> indices(vertices, vertices + vertexCount);
        // Each polygon's end is the start of the next one, and the last polygon ends at the vertex
        // count. Triangles 0, 1, 2 and 2, 1, 3 start at 0 and 3, so places 2 and 5 change and the
        // field reads 0, 1, -3, 2, 1, -4. Subtracting 1 after the sign change lets index 0 be
        // marked too, as -1; a bare minus would leave it 0.
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            const int end =
                p + 1 < mesh.GetPolygonCount() ? mesh.GetPolygonVertexStart(p + 1) : vertexCount;
            // An end outside the array is passed over, so the write below stays within the copied
            // indices. The mesh's own array isn't changed.
            if (end > 0 && end <= vertexCount)
                indices[size_t(end - 1)] = -indices[size_t(end - 1)] - 1;
        }
        WriteInts(*mFile, "PolygonVertexIndex", indices);
    }
    // The "Edges" field appears only when the mesh has edges in its list; they aren't derived from
    // the polygons here.
    if (mesh.GetMeshEdgeCount() > 0) {
        std::vector<int> edges;
        for (int e = 0; e < mesh.GetMeshEdgeCount(); ++e) edges.push_back(mesh.GetMeshEdge(e));
        WriteInts(*mFile, "Edges", edges);
    }
    WriteGeometryLayers(mesh);
    return true;
}

// Writes one element as a record: its kind's name, the typed index, then a block with the mapping,
// the reference mode and the values. The typed index must be the one stored in mTypedIndices,
// since WriteLayers refers to the element by that number. WriteGeometryLayers filters out
// unsuitable reference modes beforehand; this method doesn't check them again.
void KFbxWriterFbx6::WriteLayerElement(KFbxGeometry& geometry, KFbxLayerElement& element, int kind,
                                       bool isUV, int typedIndex) {
    const bool toDirect = element.GetReferenceMode() == E::ReferenceIndexToDirect;
    // Two questions are kept apart: indexed is true for both index modes, toDirect only for the
    // one whose indices point into a direct array.
    const bool indexed = element.GetReferenceMode() != E::ReferenceDirect;
    KFbxLayerElement* written = &element;
    bool oldSmoothing = false;
    if (kind == E::KindSmoothing) {
        // Older versions hold smoothing flags; by-polygon elements are written as they are
        // (the toolkit has no conversion to edges).
        for (const char* tag : OLD_SMOOTHING_TAGS) oldSmoothing |= mExportVersionTag == tag;
    }
    mFile->FieldWriteBegin(E::GetFbxElementName(kind, isUV));
    mFile->FieldWriteInt(typedIndex);
    mFile->FieldWriteBlockBegin();
    // The version depends on the kind: smoothing has 102, or 101 for the older tags; creases and
    // holes have 100; the rest have 101.
    const int version =
        kind == E::KindSmoothing ? (oldSmoothing ? 101 : 102)
        : kind == E::KindEdgeCrease || kind == E::KindVertexCrease || kind == E::KindHole ? 100
                                                                                          : 101;
    mFile->FieldWriteIntNamed("Version", version);
    mFile->FieldWriteStringNamed("Name", written->GetName());
    mFile->FieldWriteStringNamed("MappingInformationType",
                                 MappingModeName(written->GetMappingMode()));
    mFile->FieldWriteStringNamed("ReferenceInformationType",
                                 ReferenceModeName(written->GetReferenceMode()));
    // This test has to come before the channel test. UV sets are asked for by channel kind as
    // well, so with the order turned round a UV element would be cast to a texture element.
    if (isUV) {
        WriteVectors(*mFile, "UV", static_cast<KFbxLayerElementUV&>(element).GetDirectArray(), 2);
        if (toDirect) WriteInts(*mFile, "UVIndex", KFbxWriterFbx6::LayerIndexItems(element));
    } else if (E::IsChannel(kind)) {
        const auto& textures = static_cast<const KFbxLayerElementTexture&>(element);
        mFile->FieldWriteStringNamed("BlendMode", BlendModeName(textures.GetBlendMode()));
        mFile->FieldWriteDoubleNamed("TextureAlpha", textures.GetAlpha());
        // Ids start as the element's own indices. In index-to-direct mode each one is replaced by
        // the texture's place among the textures connected to the node; -1, for no texture, is
        // kept.
        std::vector<int> ids = KFbxWriterFbx6::LayerIndexItems(element);
        if (toDirect) {
            // The model being written goes first, and the geometry's own node serves when no
            // current model is set. With neither, GetNodeTextureIndex answers -1 for each entry.
            const KFbxNode* node = mCurrentModel ? mCurrentModel : geometry.GetNode();
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] != -1) ids[i] = GetNodeTextureIndex(node, textures, int(i));
        }
        WriteInts(*mFile, "TextureId", ids);
    } else {
        switch (kind) {
            case E::KindNormal:
            case E::KindBinormal:
            case E::KindTangent: {
                // The table is addressed by kind - 1, so its rows depend on the numeric values of
                // these three kinds. In a row, entry 0 names the vector field and entry 1 the
                // index field.
                const char* const* names = KFbxWriterFbx6::VECTOR_FIELDS[kind - 1];
                // The three kinds hold vectors of the same layout: read them through their
                // common base, which each of the element classes is.
                const auto& vectors =
                    static_cast<const KFbxLayerElementTemplate<KFbxVector4>&>(element);
                WriteVectors(*mFile, names[0], vectors.GetDirectArray(), 3);
                const std::vector<int> index = KFbxWriterFbx6::LayerIndexItems(element);
                // Both index modes write their indices here, unlike UVs and colours, which do so
                // only for index-to-direct. An empty index array leaves the field out.
                if (indexed && !index.empty()) WriteInts(*mFile, names[1], index);
                break;
            }
            case E::KindMaterial: {
                // All the same: the first index stands for every polygon.
                const std::vector<int> indices = KFbxWriterFbx6::LayerIndexItems(element);
                const bool allSame = element.GetMappingMode() == E::MappingAllSame;
                // For example, indices 3, 3, 3 with all-same mapping become a single 3. An empty
                // list is written as it is, because front() needs at least one element.
                WriteInts(
                    *mFile, "Materials",
                    allSame && !indices.empty() ? std::vector<int>{indices.front()} : indices);
                break;
            }
            case E::KindPolygonGroup:
                WriteInts(*mFile, "PolygonGroup", KFbxWriterFbx6::LayerIndexItems(element));
                break;
            case E::KindVertexColor: {
                // Each colour becomes four doubles in the order red, green, blue, alpha, so ten
                // colours make forty values.
                std::vector<double> colors;
                for (const KFbxColor& color : KFbxWriterFbx6::LayerItems(
                         static_cast<KFbxLayerElementVertexColor&>(element).GetDirectArray()))
                    colors.insert(colors.end(),
                                  {color.mRed, color.mGreen, color.mBlue, color.mAlpha});
                WriteDoubles(*mFile, "Colors", colors);
                if (toDirect)
                    WriteInts(*mFile, "ColorIndex", KFbxWriterFbx6::LayerIndexItems(element));
                break;
            }
            case E::KindSmoothing: {
                std::vector<int> values = KFbxWriterFbx6::LayerItems(
                    static_cast<KFbxLayerElementSmoothing&>(element).GetDirectArray());
                // Older tags take flags instead of numbers: values 0, 4, 1 become 0, 1, 1. Only
                // the local copy changes, and the element keeps its values.
                if (oldSmoothing)
                    for (int& value : values) value = value != 0 ? 1 : 0;
                WriteInts(*mFile, "Smoothing", values);
                break;
            }
            case E::KindVisibility:
            case E::KindHole: {
                // One boolean list serves both kinds; the cast has to match the kind, as the two
                // element classes differ. The values are written as 0 and 1.
                const std::vector<bool> values =
                    kind == E::KindHole
                        ? KFbxWriterFbx6::LayerItems(
                              static_cast<KFbxLayerElementHole&>(element).GetDirectArray())
                        : KFbxWriterFbx6::LayerItems(
                              static_cast<KFbxLayerElementVisibility&>(element).GetDirectArray());
                WriteInts(*mFile, kind == E::KindHole ? "Hole" : "Visibility",
                          std::vector<int>(values.begin(), values.end()));
                break;
            }
            case E::KindEdgeCrease:
            case E::KindVertexCrease:
                WriteDoubles(*mFile, kind == E::KindEdgeCrease ? "EdgeCrease" : "VertexCrease",
                             KFbxWriterFbx6::LayerItems(
                                 static_cast<KFbxLayerElementCrease&>(element).GetDirectArray()));
                break;
            case E::KindUserData: {
                const auto& user = static_cast<const KFbxLayerElementUserData&>(element);
                // User data holds several parallel fields, each in its own "UserDataArray" block
                // with type, name and values. The index list follows once, after the blocks, and
                // applies to the element as a whole.
                mFile->FieldWriteIntNamed("UserDataId", user.GetId());
                for (int k = 0; k < user.GetFieldCount(); ++k) {
                    const KFbxDataType type = user.GetFieldDataType(k);
                    mFile->FieldWriteBegin("UserDataArray");
                    mFile->FieldWriteBlockBegin();
                    mFile->FieldWriteStringNamed("UserDataType",
                                                 type.GetName() ? type.GetName() : "");
                    mFile->FieldWriteStringNamed("UserDataName",
                                                 user.GetFieldName(k) ? user.GetFieldName(k) : "");
                    mFile->FieldWriteBegin("UserData");
                    // The first typed view that isn't null decides how the values are written. A
                    // field of a type other than these four still gets its block, with "UserData"
                    // left empty.
                    if (const auto* bools = user.GetFieldArrayOf<bool>(k))
                        for (bool value : KFbxWriterFbx6::LayerItems(*bools))
                            mFile->FieldWriteInt(value ? 1 : 0);
                    else if (const auto* ints = user.GetFieldArrayOf<int>(k))
                        for (int value : KFbxWriterFbx6::LayerItems(*ints))
                            mFile->FieldWriteInt(value);
                    else if (const auto* floats = user.GetFieldArrayOf<float>(k))
                        for (float value : KFbxWriterFbx6::LayerItems(*floats))
                            mFile->FieldWriteFloat(value);
                    else if (const auto* doubles = user.GetFieldArrayOf<double>(k))
                        for (double value : KFbxWriterFbx6::LayerItems(*doubles))
                            mFile->FieldWriteDouble(value);
                    mFile->FieldWriteEnd();
                    mFile->FieldWriteBlockEnd();
                    mFile->FieldWriteEnd();
                }
                if (toDirect)
                    WriteInts(*mFile, "UserDataIndex", KFbxWriterFbx6::LayerIndexItems(element));
                break;
            }
            // A kind without a case above still gets a complete record, holding just the common
            // header fields.
            default:
                break;
        }
    }
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
}

// Turns a position in the element's index list into the place of that texture among the node's
// connected textures. With indices 0, 0, 1, position 2 leads to direct entry 1; if that texture is
// the third one connected to the node, the result is 2. The comparison is by pointer, so an equal
// copy of the texture isn't a match. A missing node, a position or entry out of range, or a
// texture not connected to the node gives -1.
int KFbxWriterFbx6::GetNodeTextureIndex(const KFbxNode* node,
                                        const KFbxLayerElementTexture& element, int position) {
    const std::vector<int> index = KFbxWriterFbx6::LayerIndexItems(element);
    if (!node || position < 0 || size_t(position) >= index.size()) return -1;
    const int entry = index[size_t(position)];
    const auto& direct = element.GetDirectArray();
    if (entry < 0 || entry >= direct.GetCount()) return -1;
    const KFbxTexture* texture = direct.GetAt(entry);
    const int count = node->RootProperty.GetSrcObjectCount(KFbxTexture::ClassId);
    for (int t = 0; texture && t < count; ++t)
        if (node->RootProperty.GetSrcObject(KFbxTexture::ClassId, t) == texture) return t;
    return -1;
}

// Runs in a fixed order: the elements are written and numbered in mTypedIndices, the "Layer"
// blocks then look those numbers up, and the shapes come last. WriteLayers therefore can't be
// moved ahead of the element loops.
void KFbxWriterFbx6::WriteGeometryLayers(KFbxGeometry& geometry) {
    mFile->FieldWriteIntNamed("GeometryVersion", 124);
    // The map is keyed by element address, so entries of an earlier geometry must be gone before
    // this one is numbered.
    mTypedIndices.clear();
    // Material and texture indices refer to what is connected to a node, so they make sense only
    // where there is one.
    const bool inModel = mCurrentModel != nullptr || geometry.GetNode() != nullptr;
    // Writes the elements of one kind across the layers that have it. A UV set is chosen by its
    // channel together with isUV, which tells it from the texture element of the same channel.
    const auto writeKind = [&](int kind, bool isUV) {
        const int layers = geometry.GetLayerCountOfType(kind, isUV);
        int written = 0;
        for (int b = 0; b < layers; ++b) {
            const KFbxLayer* layer = geometry.GetLayerOfType(b, kind, isUV);
            KFbxLayerElement* element = layer ? layer->GetLayerElementOfType(kind, isUV) : nullptr;
            if (!element) continue;
            const int reference = element->GetReferenceMode();
            // Elements whose form isn't written are passed over. Materials and textures need a
            // model and an index mode, polygon groups need an index mode, and colours and UVs
            // can't be in plain index mode. Smoothing must be direct and mapped by edge or by
            // polygon.
            const bool skip =
                ((kind == E::KindMaterial || (E::IsChannel(kind) && !isUV)) &&
                 (!inModel || reference == E::ReferenceDirect)) ||
                (kind == E::KindPolygonGroup && reference == E::ReferenceDirect) ||
                ((kind == E::KindVertexColor || isUV) && reference == E::ReferenceIndex) ||
                (kind == E::KindSmoothing && (reference != E::ReferenceDirect ||
                                              (element->GetMappingMode() != E::MappingByEdge &&
                                               element->GetMappingMode() != E::MappingByPolygon)));
            if (skip) continue;
            // UV sets count only the sets written; the other kinds count their layers.
            const int typedIndex = isUV ? written : b;
            // Suppose there are three elements and the first is skipped: UV sets get 0 and 1,
            // while another kind gets 1 and 2.
            mTypedIndices[element] = typedIndex;
            WriteLayerElement(geometry, *element, kind, isUV, typedIndex);
            ++written;
        }
    };
    // Normals, colours, UVs, smoothing and the like go out for meshes only; materials and textures
    // below go out for other geometry too.
    if (geometry.GetAttributeType() == KFbxNodeAttribute::eMESH) {
        for (int kind : {E::KindNormal, E::KindBinormal, E::KindTangent, E::KindPolygonGroup,
                         E::KindVertexColor})
            writeKind(kind, false);
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel)
            writeKind(channel, true);
        for (int kind : {E::KindSmoothing, E::KindUserData, E::KindVisibility, E::KindEdgeCrease,
                         E::KindVertexCrease, E::KindHole})
            writeKind(kind, false);
    }
    writeKind(E::KindMaterial, false);
    for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel)
        writeKind(channel, false);
    WriteLayers(geometry);
    // Shapes are left out for trimmed NURBS surfaces. Null shapes are passed over, and the name is
    // fetched with the same index as the shape.
    if (geometry.GetAttributeType() != KFbxNodeAttribute::eTRIM_NURBS_SURFACE)
        for (int s = 0; s < geometry.GetShapeCount(); ++s)
            if (const KFbxShape* shape = geometry.GetShape(s))
                WriteShape(*shape, geometry.GetShapeName(s), geometry);
    mTypedIndices.clear();
}

// Lists, layer by layer, which elements belong together, by kind name and typed index. It relies
// on mTypedIndices as filled by WriteGeometryLayers.
void KFbxWriterFbx6::WriteLayers(KFbxGeometry& geometry) {
    int number = 0;
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        const KFbxLayer* layer = geometry.GetLayer(l);
        if (!layer) continue;
        std::vector<std::pair<const char*, const KFbxLayerElement*>> entries;
        const auto add = [&](int kind, bool isUV) {
            if (const KFbxLayerElement* element = layer->GetLayerElementOfType(kind, isUV))
                entries.emplace_back(E::GetFbxElementName(kind, isUV), element);
        };
        // UV is left out of this range because UV sets hang on the texture channels and are added
        // with them below.
        for (int kind = E::KindNormal; kind <= E::KindVisibility; ++kind)
            if (kind != E::KindUV) add(kind, false);
        for (int channel = E::FIRST_CHANNEL; channel <= E::LAST_CHANNEL; ++channel) {
            add(channel, false);
            add(channel, true);
        }
        if (entries.empty()) continue;
        mFile->FieldWriteBegin("Layer");
        // The number rises only for layers that have something to list. If layers 0 and 2 have
        // elements and layer 1 has none, the blocks are numbered 0 and 1.
        mFile->FieldWriteInt(number++);
        mFile->FieldWriteBlockBegin();
        mFile->FieldWriteIntNamed("Version", 100);
        for (const auto& [name, element] : entries) {
            // Looking up with find leaves the map unchanged; an element that has no number there
            // is listed with index 0.
            const auto found = mTypedIndices.find(element);
            mFile->FieldWriteBegin("LayerElement");
            mFile->FieldWriteBlockBegin();
            mFile->FieldWriteStringNamed("Type", name);
            mFile->FieldWriteIntNamed("TypedIndex",
                                      found == mTypedIndices.end() ? 0 : found->second);
            mFile->FieldWriteBlockEnd();
            mFile->FieldWriteEnd();
        }
        mFile->FieldWriteBlockEnd();
        mFile->FieldWriteEnd();
    }
}

// Writes a shape as differences from its base: the indices of the moved points, their moves and,
// for meshes with normals, the change of normal at each of those points. The three lists run in
// step, one triple per index.
void KFbxWriterFbx6::WriteShape(const KFbxShape& shape, const char* name,
                                const KFbxGeometry& base) {
    KFbxMatrix pivot;
    base.GetPivot(pivot);
    const bool plain = IsIdentity(pivot);
    std::vector<int> indexes;
    std::vector<double> moves;
    const bool unchanged = !GetShapeMoves(shape, base, indexes, moves);
    mFile->FieldWriteBegin("Shape");
    mFile->FieldWriteString(name ? name : "");
    mFile->FieldWriteBlockBegin();
    WriteInts(*mFile, "Indexes", indexes);
    WriteDoubles(*mFile, "Vertices", moves);
    const KFbxLayer* baseLayer = base.GetLayer(0);
    const auto* baseNormals = baseLayer ? static_cast<const KFbxLayerElementNormal*>(
                                              baseLayer->GetLayerElementOfType(E::KindNormal))
                                        : nullptr;
    if (base.GetAttributeType() == KFbxNodeAttribute::eMESH && baseNormals) {
        const KFbxLayer* shapeLayer = shape.GetLayer(0);
        const auto* shapeNormals = shapeLayer
                                       ? static_cast<const KFbxLayerElementNormal*>(
                                             shapeLayer->GetLayerElementOfType(E::KindNormal))
                                       : nullptr;
        const int mapping = baseNormals->GetMappingMode();
        // Normals can be subtracted entry by entry only if both sides use the same mapping and
        // reference mode, and the mapping is by control point or by polygon vertex. Otherwise the
        // "Normals" field is still written, filled with zeros.
        const bool computed =
            !unchanged && shapeNormals && shapeNormals->GetMappingMode() == mapping &&
            shapeNormals->GetReferenceMode() == baseNormals->GetReferenceMode() &&
            (mapping == E::MappingByControlPoint || mapping == E::MappingByPolygonVertex);
        std::vector<KFbxVector4> differences;
        if (computed) {
            // Only over the entries that both arrays hold.
            const std::vector<KFbxVector4> from =
                KFbxWriterFbx6::LayerItems(baseNormals->GetDirectArray());
            const std::vector<KFbxVector4> to =
                KFbxWriterFbx6::LayerItems(shapeNormals->GetDirectArray());
            for (size_t i = 0; i < std::min(from.size(), to.size()); ++i) {
                // Both normals go through the same pivot as the points before they are subtracted,
                // so moves and normal changes are in the same space.
                const KFbxVector4 a = ThroughPivot(pivot, plain, to[i]);
                const KFbxVector4 b = ThroughPivot(pivot, plain, from[i]);
                differences.emplace_back(a.mData[0] - b.mData[0], a.mData[1] - b.mData[1],
                                         a.mData[2] - b.mData[2], 0.0);
            }
        }
        const std::vector<int> baseIndex = KFbxWriterFbx6::LayerIndexItems(*baseNormals);
        const auto* mesh = KFbxCast<KFbxMesh>(&base);
        std::vector<double> normals;
        for (int point : indexes) {
            int entry = point;
            if (computed && baseNormals->GetReferenceMode() != E::ReferenceDirect) {
                int position = point;
                // With mapping by polygon vertex, a point has one normal per corner, and the first
                // corner that uses it speaks for all of them. For corners 0, 1, 2, 2, 1, 3, point
                // 2 is found at position 2, so baseIndex[2] is its entry. A point that no polygon
                // uses keeps -1.
                if (mapping == E::MappingByPolygonVertex) {
                    position = -1;
                    const int* vertices = mesh ? mesh->GetPolygonVertices() : nullptr;
                    for (int v = 0; vertices && v < mesh->GetPolygonVertexCount(); ++v)
                        if (vertices[v] == point) {
                            position = v;
                            break;
                        }
                }
                entry = position >= 0 && size_t(position) < baseIndex.size()
                            ? baseIndex[size_t(position)]
                            : -1;
            }
            // An entry outside the differences gives three zeros instead of being dropped, which
            // keeps the normals in step with the indices.
            const bool known = computed && entry >= 0 && size_t(entry) < differences.size();
            for (int k = 0; k < 3; ++k)
                normals.push_back(known ? differences[size_t(entry)].mData[k] : 0.0);
        }
        WriteDoubles(*mFile, "Normals", normals);
    }
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
}

}  // namespace QOR::Fbx
