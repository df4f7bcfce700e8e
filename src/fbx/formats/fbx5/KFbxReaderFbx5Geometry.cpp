// The geometry of FBX 5 model blocks: meshes (control points, polygons, the legacy normals,
// polygon groups and vertex colours), the legacy materials, textures and UVs, the layer
// elements of the newer conventions, NURBS and patches, skin links and shapes. Indices that
// name no item of their array are skipped with a warning.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KString.h"
#include "fbx/formats/fbx5/KFbx5Support.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;
// Both textures and UVs are filed under this one channel, so what one reader stores with
// SetTextures or SetUVs another finds again with GetTextures or the Element helper.
constexpr int DIFFUSE = KFbxLayerElement::KindDiffuse;

// Makes every layer up to the index, since CreateLayer adds one at a time: with no layers yet,
// index 2 creates three. Layers that already exist are left as they are, and null comes back when
// a layer cannot be made.
KFbxLayer* Layer(KFbxLayerContainer& geometry, int index) {
    while (geometry.GetLayerCount() <= index)
        if (geometry.CreateLayer() < 0) return nullptr;
    return geometry.GetLayer(index);
}

// The element of a kind (a texture or UV element of a channel) in layer index, made (with the
// layers before it) when missing.
template <typename T>
T* Element(KFbxLayerContainer& geometry, int index, int kind, bool isUV = false) {
    KFbxLayer* layer = Layer(geometry, index);
    if (!layer) return nullptr;
    KFbxLayerElement* element = layer->GetLayerElementOfType(kind, isUV);
    if (!element) element = layer->CreateLayerElementOfType(kind, isUV);
    // The cast is unchecked, so the caller has to pair T with the right kind and isUV flag.
    // DiffuseTextures and DiffuseUVs below fix that pairing for the diffuse channel.
    return static_cast<T*>(element);
}

KFbxLayerElementTexture* DiffuseTextures(KFbxLayerContainer& geometry, int index) {
    return Element<KFbxLayerElementTexture>(geometry, index, DIFFUSE);
}

KFbxLayerElementUV* DiffuseUVs(KFbxLayerContainer& geometry, int index) {
    // The kind is the same as for textures; only the final true selects the UV element of the
    // channel.
    return Element<KFbxLayerElementUV>(geometry, index, DIFFUSE, true);
}

// Callers count the bad entries of a whole array and report once, so a damaged file gives one
// warning per array and not one per index. A count of zero stays silent, which lets them call this
// unconditionally.
void Warn(const KFbxObject& object, const std::string& what, int skipped) {
    if (skipped > 0)
        Fbx5Warn(object, "Fbx5IndexOutside",
                 std::to_string(skipped) + " " + what + " of \"" + object.GetName() +
                     "\" name no item of their array and are skipped.");
}

// A container that is no KFbxGeometryBase has no control points to count and reads as 0, which
// makes ReadLayerTextureInfo leave its UV indices unread.
int ControlPoints(KFbxLayerContainer& geometry) {
    const auto* base = KFbxCast<KFbxGeometryBase>(&geometry);
    return base ? base->GetControlPointsCount() : 0;
}

// Accepts null, so callers can pass the result of a lookup straight in, as ReadLegacyGeometryEnd
// does. The modes are plain ints because some callers take them from a table.
void SetMapping(KFbxLayerElement* element, int mapping, int reference) {
    if (!element) return;
    element->SetMappingMode(E::EMappingMode(mapping));
    element->SetReferenceMode(E::EReferenceMode(reference));
}

// "Dimensions" (U and V counts) when both are positive and the grid holds at most a million
// points: a count is no allocation size beyond what a surface can sensibly have.
bool ReadDimensions(KFbx& file, const KFbxObject& surface, int dimensions[2]) {
    // A missing field returns false without a warning and leaves the array unwritten, so a caller
    // may look at the dimensions only after a true result.
    if (!file.FieldReadBegin("Dimensions")) return false;
    dimensions[0] = file.FieldReadInt();
    dimensions[1] = file.FieldReadInt();
    file.FieldReadEnd();
    // The product is formed in 64 bits because two large ints would overflow: 65536 x 65536 is
    // already 2^32. The limit is inclusive, so 1024 x 1024 passes and 1024 x 1025 does not.
    const bool fits = dimensions[0] > 0 && dimensions[1] > 0 &&
                      int64_t(dimensions[0]) * dimensions[1] <= (int64_t(1) << 20);
    if (!fits)
        Fbx5Warn(surface, "Fbx5SurfaceDimensions",
                 "The surface \"" + std::string(surface.GetName()) + "\" has dimensions " +
                     std::to_string(dimensions[0]) + " x " + std::to_string(dimensions[1]) +
                     ", out of range: it keeps no control points.");
    return fits;
}

// "SurfaceDisplay" (surface mode, then U and V steps) and "Step" (the steps again).
template <typename Surface> void ReadDisplay(KFbx& file, Surface& surface) {
    if (file.FieldReadBegin("SurfaceDisplay")) {
        surface.SetSurfaceMode(file.FieldReadInt());
        // U is read into a local first because C++ does not fix the order in which call arguments
        // are evaluated; two reads inside one call could swap U and V.
        const int u = file.FieldReadInt();
        surface.SetStep(u, file.FieldReadInt());
        file.FieldReadEnd();
    }
    // Read after "SurfaceDisplay", so when both fields are given the steps set here are the ones
    // that remain.
    if (file.FieldReadBegin("Step")) {
        const int u = file.FieldReadInt();
        surface.SetStep(u, file.FieldReadInt());
        file.FieldReadEnd();
    }
}

}  // namespace

// Turns a mapping name into the number that ReadLayerElements casts to EMappingMode, so the codes
// have to stay equal to the values of that enum. The match is exact and case-sensitive; null and
// unknown names give 0.
int KFbxReaderFbx::ParseMappingMode(const char* name) {
    if (!name) return 0;
    static const struct {
        const char* mName;
        int mCode;
    } MODES[] = {{"ByVertice", 1}, {"ByPolygonVertex", 2}, {"ByPolygon", 3}, {"AllSame", 5}};
    for (const auto& mode : MODES)
        if (std::strcmp(name, mode.mName) == 0) return mode.mCode;
    return 0;
}

// ----- Meshes -----

bool KFbxReaderFbx::ReadMesh(KFbxMesh& mesh) {
    // Kept for the last step of the legacy path. A file without the field reads as version 0 and
    // so gets the texture index repair as well.
    const int version = mFile->FieldReadIntNamed("GeometryVersion", 0);
    // Vertices and polygons have to come first: the later steps compare their data with the
    // control point, polygon and polygon vertex counts, and ReadShape copies the finished control
    // points.
    ReadMeshVertices(mesh);
    ReadMeshPolygonVertexIndex(*mFile, mesh, true);
    // The newer format keeps normals, colours, materials, textures and UVs in layer elements, so
    // one call replaces the legacy steps below. Links and shapes are read on both paths.
    if (!mFile->IsPreVersion6Format()) {
        ReadLayerElements(mesh);
        ReadLinks(mesh);
        ReadGeometryShapes(mesh);
        return true;
    }
    // The order of the legacy steps matters. ReadGeometryTextures fills mTextureList, which the
    // layer, assignation, texture id and UV steps all consult. ReadMaterialAssignation sets the
    // modes and sizes of the index arrays before ReadMeshMaterials and ReadMeshTextureIds write
    // the indices.
    ReadMeshNormals(mesh);
    ReadMeshPolygonGroup(mesh);
    ReadMeshVertexColors(mesh);
    ReadGeometryMaterials(mesh);
    ReadGeometryTextures(mesh);
    ReadLinks(mesh);
    ReadGeometryShapes(mesh);
    ReadGeometryLayers(mesh);
    ReadMaterialAssignation(mesh);
    ReadMeshMaterials(mesh);
    ReadMeshTextureIds(mesh);
    // The UV fields stand either in a block of their own or directly among the fields of the mesh.
    // ReadMeshUV looks them up by name at the current level, so the same call serves both once the
    // block is entered.
    if (mFile->FieldReadBegin("GeometryUVInfo")) {
        if (mFile->FieldReadBlockBegin()) {
            ReadMeshUV(mesh);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    } else {
        ReadMeshUV(mesh);
    }
    // Has to run last, because it compares the indices that the steps above have stored with the
    // textures that are present in each layer.
    if (version <= 123) FixLegacyTextureIndices(mesh);
    return true;
}

// Takes three values per control point and drops an incomplete last triple: 10 values make 3
// points. Only the first three components are written; without the field the geometry keeps the
// points it has.
void KFbxReaderFbx::ReadMeshVertices(KFbxGeometry& geometry) {
    std::vector<double> values;
    if (!Fbx5ReadDoubles(*mFile, "Vertices", values)) return;
    const int count = int(values.size() / 3);
    geometry.SetControlPointCount(count);
    KFbxVector4* points = geometry.GetControlPoints();
    for (int i = 0; i < count && points; ++i)
        for (int k = 0; k < 3; ++k) points[i].mData[k] = values[size_t(i) * 3 + size_t(k)];
}

void KFbxReaderFbx::ReadMeshNormals(KFbxMesh& mesh) {
    std::vector<double> values;
    if (!Fbx5ReadDoubles(*mFile, "Normals", values)) return;
    const int count = int(values.size() / 3);
    const int points = mesh.GetControlPointsCount();
    KFbxLayerElementNormal* normals = Element<KFbxLayerElementNormal>(mesh, 0, E::KindNormal);
    if (!normals) return;
    // The file does not say here how the normals are mapped, so the count decides. A cube with 8
    // control points and 8 normals maps by control point; with 24 normals it maps by polygon
    // vertex, as does any other count that differs from the number of points.
    SetMapping(normals,
               count == 0 || count == points ? E::MappingByControlPoint : E::MappingByPolygonVertex,
               E::ReferenceDirect);
    auto& direct = normals->GetDirectArray();
    // A field that is present but empty still gets one entry per control point, to agree with the
    // mapping chosen above; the copy loop then has nothing to write.
    direct.Resize(count == 0 ? points : count);
    for (int i = 0; i < count; ++i)
        direct.SetAt(i, KFbxVector4(values[size_t(i) * 3], values[size_t(i) * 3 + 1],
                                    values[size_t(i) * 3 + 2]));
}

void KFbxReaderFbx::ReadMeshPolygonGroup(KFbxMesh& mesh) {
    std::vector<int> values;
    const int polygons = mesh.GetPolygonCount();
    // One group per polygon, or none at all: every polygon then in group 0.
    const bool given =
        Fbx5ReadInts(*mFile, "PolygonGroup", values) && int(values.size()) == polygons;
    // The group is kept in two places. The polygons of the mesh always receive one, while the
    // layer element is made only when the file gives a full list.
    for (int i = 0; i < polygons; ++i) mesh.SetPolygonGroup(i, given ? values[size_t(i)] : 0);
    if (!given) return;
    KFbxLayerElementPolygonGroup* groups =
        Element<KFbxLayerElementPolygonGroup>(mesh, 0, E::KindPolygonGroup);
    if (!groups) return;
    // With an index reference the stored values are the group numbers themselves, so no direct
    // array is filled.
    SetMapping(groups, E::MappingByPolygon, E::ReferenceIndex);
    auto& indices = groups->GetIndexArray();
    indices.Resize(polygons);
    for (int i = 0; i < polygons; ++i) indices.SetAt(i, values[size_t(i)]);
}

// Reads colours and indices first and checks them against the mesh afterwards. A mesh without the
// field is fine and returns true; false means that the colours could not be used.
bool KFbxReaderFbx::ReadMeshVertexColors(KFbxMesh& mesh) {
    if (!mFile->FieldReadBegin("VertexColorInfo")) return true;
    KFbxLayerElementVertexColor* colors =
        Element<KFbxLayerElementVertexColor>(mesh, 0, E::KindVertexColor);
    // Declared outside the block because the checks after it need the mapping name. If the block
    // cannot be entered it stays empty, and so does the colour array, which ends in the rejection
    // below.
    std::string mapping;
    if (colors && mFile->FieldReadBlockBegin()) {
        mFile->FieldReadIntNamed("Version", 0);
        mapping = mFile->FieldReadStringNamed("MappingInformationType", "");
        colors->SetReferenceMode(E::ReferenceIndexToDirect);
        std::vector<double> values;
        if (Fbx5ReadDoubles(*mFile, "Colors", values)) {
            auto& direct = colors->GetDirectArray();
            const int count = int(values.size() / 4);
            direct.Resize(count);
            for (int i = 0; i < count; ++i) {
                const double* c = &values[size_t(i) * 4];
                direct.SetAt(i, KFbxColor(c[0], c[1], c[2], c[3]));
            }
        }
        std::vector<int> indices;
        if (Fbx5ReadInts(*mFile, "ColorIndex", indices)) {
            auto& index = colors->GetIndexArray();
            index.Resize(int(indices.size()));
            for (size_t i = 0; i < indices.size(); ++i) index.SetAt(int(i), indices[i]);
        }
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
    if (!colors) return false;
    auto& direct = colors->GetDirectArray();
    auto& index = colors->GetIndexArray();
    // Rejecting the colours means emptying both arrays, so that no half-valid data remains. The
    // element itself stays in layer 0.
    const auto empty = [&] {
        direct.Clear();
        index.Clear();
        return false;
    };
    if (direct.GetCount() == 0) return empty();
    // The arrays that were really read decide the reference mode, replacing the one set while
    // reading: with indices they lead to the colours, without them the colours are used directly.
    colors->SetReferenceMode(index.GetCount() > 0 ? E::ReferenceIndexToDirect : E::ReferenceDirect);
    int expected = 0;
    if (mapping == "ByVertice") {
        colors->SetMappingMode(E::MappingByControlPoint);
        expected = mesh.GetControlPointsCount();
    } else if (mapping == "ByPolygonVertex") {
        colors->SetMappingMode(E::MappingByPolygonVertex);
        expected = mesh.GetPolygonVertexCount();
    } else {
        return empty();
    }
    const bool indexed = index.GetCount() > 0;
    // The array that the mapping walks must have exactly one entry per item. For "ByVertice" on a
    // mesh with 4 control points that means 4 indices, however many colours there are, or 4
    // colours when there are no indices.
    if ((indexed ? index.GetCount() : direct.GetCount()) != expected) return empty();
    // Every index must name a colour.
    int skipped = 0;
    for (int i = 0; indexed && i < index.GetCount(); ++i)
        if (index.GetAt(i) < 0 || index.GetAt(i) >= direct.GetCount()) {
            // The entry is replaced and not removed, since removing it would shift the colours of
            // all later corners. Index 0 exists, because an empty colour array was rejected above.
            index.SetAt(i, 0);
            ++skipped;
        }
    Warn(mesh, "colour indices", skipped);
    return true;
}

// ----- Legacy materials, textures and UVs -----

bool KFbxReaderFbx::ReadGeometryMaterials(KFbxLayerContainer& geometry) {
    // With the option off, the "Material" fields are passed over and the call still counts as a
    // success.
    if (!Option("Material", true)) return true;
    const int count = mFile->FieldGetInstanceCount("Material");
    for (int i = 0; i < count; ++i) {
        if (!mFile->FieldReadBeginAt("Material", i)) continue;
        KFbxSurfacePhong* material = KFbxSurfacePhong::Create(mManager, "");
        if (material && ReadMaterial(*material)) {
            geometry.AddMaterial(material, 0, nullptr, true);
            if (mScene) mScene->AddMember(material);
        } else if (material) {
            // A material that could not be read has not been handed to the geometry or the scene
            // yet, so it is destroyed here.
            material->Destroy();
        }
        mFile->FieldReadEnd();
    }
    return true;
}

// The textures are only collected here, which is why the container has no name. Their position in
// mTextureList is what the texture ids of the file refer to; the later steps put them into layer
// elements.
bool KFbxReaderFbx::ReadGeometryTextures(KFbxLayerContainer&) {
    if (!Option("Texture", true)) return true;
    const int count = mFile->FieldGetInstanceCount("Texture");
    for (int i = 0; i < count; ++i) {
        if (!mFile->FieldReadBeginAt("Texture", i)) continue;
        KFbxTexture* texture = KFbxTexture::Create(mManager, "");
        if (texture && ReadTexture(*texture))
            mTextureList.push_back(texture);
        else if (texture)
            texture->Destroy();
        mFile->FieldReadEnd();
    }
    return true;
}

// Puts a texture of the reader's list into a texture element once; its position there.
static int AddListedTexture(KFbxLayerElementTexture& element, KFbxTexture* texture,
                            KFbxScene* scene) {
    // The search keeps each texture to one entry, and a texture found here returns before it would
    // be made a scene member again. The scene may be null.
    auto& direct = element.GetDirectArray();
    for (int k = 0; k < direct.GetCount(); ++k)
        if (direct.GetAt(k) == texture) return k;
    if (scene) scene->AddMember(texture);
    return direct.Add(texture);
}

bool KFbxReaderFbx::ReadGeometryLayers(KFbxLayerContainer& geometry) {
    const int count = mFile->FieldGetInstanceCount("GeometryLayer");
    // Without layer blocks all listed textures go into layer 0 of a mesh, in list order, so that
    // an id and a position in the direct array agree. Other surfaces get no textures this way.
    if (count == 0) {
        if (!KFbxCast<KFbxMesh>(&geometry) || mTextureList.empty()) return true;
        KFbxLayerElementTexture* element = DiffuseTextures(geometry, 0);
        for (KFbxTexture* texture : mTextureList)
            if (element) AddListedTexture(*element, texture, mScene);
        return true;
    }
    for (int i = 0; i < count; ++i) {
        if (!mFile->FieldReadBeginAt("GeometryLayer", i)) continue;
        // Each begin that succeeds is matched by its own end, inner before outer, and one that
        // fails has no end. This keeps the reading position right for the next instance.
        if (mFile->FieldReadBlockBegin()) {
            if (mFile->FieldReadBegin("LayerTextureInfo")) {
                if (mFile->FieldReadBlockBegin()) {
                    // Every info block gets a new layer behind the existing ones. If the normals
                    // have already made layer 0, the first block fills layer 1.
                    const int layer = geometry.CreateLayer();
                    if (layer >= 0) ReadLayerTextureInfo(geometry, layer);
                    mFile->FieldReadBlockEnd();
                }
                mFile->FieldReadEnd();
            }
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    return true;
}

// Fills one layer from the block that ReadGeometryLayers has entered. The early returns are
// possible because the caller closes that block and its field.
void KFbxReaderFbx::ReadLayerTextureInfo(KFbxLayerContainer& geometry, int layerIndex) {
    KFbxMesh* mesh = KFbxCast<KFbxMesh>(&geometry);
    KFbxLayerElementTexture* textures = DiffuseTextures(geometry, layerIndex);
    if (!textures) return;
    // Starting from no mapping means that a texture mode not handled below, or the by-polygon mode
    // on something other than a mesh, leaves the element unmapped.
    SetMapping(textures, E::MappingNone, E::ReferenceIndexToDirect);
    const int mode = mFile->FieldReadIntNamed("TextureMode", 0);
    if (mode == 2) textures->SetMappingMode(E::MappingAllSame);
    if (mode == 6 && mesh) textures->SetMappingMode(E::MappingByPolygon);
    textures->SetBlendMode(
        KFbxLayerElementTexture::EBlendMode(mFile->FieldReadIntNamed("TextureBlendMode", 2)));
    const int listed = int(mTextureList.size());
    int skipped = 0;
    if (textures->GetMappingMode() == E::MappingByPolygon) {
        const int polygons = mesh ? mesh->GetPolygonCount() : 0;
        std::vector<int> ids;
        if (polygons > 0 && Fbx5ReadInts(*mFile, "TextureId", ids)) {
            // Remembers where each texture id went in the direct array, so a texture used by many
            // polygons is added once. The ids 5, 2, 5 add textures 5 and 2 and store the indices
            // 0, 1, 0.
            std::map<int, int> positions;
            for (int p = 0; p < polygons; ++p) {
                // A list shorter than the polygon count is filled up with id 0, so every polygon
                // still gets an index. Surplus ids are ignored.
                int id = p < int(ids.size()) ? ids[size_t(p)] : 0;
                // An id outside the texture list reads as the first texture.
                if (id < 0 || id >= listed) {
                    ++skipped;
                    id = 0;
                }
                // With an empty texture list even id 0 names nothing, so the loop ends before the
                // list is accessed.
                if (listed == 0) break;
                const auto found = positions.find(id);
                const int position = found != positions.end()
                                         ? found->second
                                         : (positions[id] = textures->GetDirectArray().Add(
                                                mTextureList[size_t(id)]));
                textures->GetIndexArray().Add(position);
            }
        }
    } else {
        // Any mapping other than by polygon takes a single id for the whole surface. If it lies
        // outside the list, no texture and no index are added.
        const int id = mFile->FieldReadIntNamed("TextureId", 0);
        if (id >= 0 && id < listed)
            textures->GetIndexArray().Add(textures->GetDirectArray().Add(mTextureList[size_t(id)]));
    }
    Warn(geometry, "texture ids", skipped);
    const int uvMode = mFile->FieldReadIntNamed("UVMode", 0);
    if (uvMode == 0) return;
    KFbxLayerElementUV* uvs = KFbxLayerElementUV::Create(&geometry, "");
    KFbxLayer* layer = geometry.GetLayer(layerIndex);
    if (!uvs || !layer) return;
    // The new element is set on the layer before its mode is known, so a UV mode not handled below
    // leaves an empty, unmapped UV element in place.
    layer->SetUVs(uvs, DIFFUSE);
    SetMapping(uvs, E::MappingNone, E::ReferenceDirect);
    // The mode chooses mapping and reference together: 3 and 4 map by control point, 7 and 8 by
    // polygon vertex and only on a mesh. Modes 4 and 8 go through indices, 3 and 7 use the
    // coordinates directly.
    if (uvMode == 3) SetMapping(uvs, E::MappingByControlPoint, E::ReferenceDirect);
    if (uvMode == 4) SetMapping(uvs, E::MappingByControlPoint, E::ReferenceIndexToDirect);
    if (uvMode == 7 && mesh) SetMapping(uvs, E::MappingByPolygonVertex, E::ReferenceDirect);
    if (uvMode == 8 && mesh) SetMapping(uvs, E::MappingByPolygonVertex, E::ReferenceIndexToDirect);
    if (uvs->GetMappingMode() == E::MappingNone) return;
    // Both the stated count and the data limit the loop. A count of 10 with only 12 values gives 6
    // UV pairs; a count of 0 leaves the array empty.
    const int count = mFile->FieldReadIntNamed("UVCount", 0);
    std::vector<double> values;
    if (count > 0 && Fbx5ReadDoubles(*mFile, "UV", values))
        for (int i = 0; i < count && size_t(i) * 2 + 1 < values.size(); ++i)
            uvs->GetDirectArray().Add(
                KFbxVector2(values[size_t(i) * 2], values[size_t(i) * 2 + 1]));
    // The number of indices the mapping can use: one per control point or one per polygon vertex.
    // Further entries in "UVId" are dropped, and a shorter list stays short.
    const int expected = uvs->GetMappingMode() == E::MappingByControlPoint
                             ? ControlPoints(geometry)
                             : (mesh ? mesh->GetPolygonVertexCount() : 0);
    std::vector<int> ids;
    if (uvs->GetReferenceMode() == E::ReferenceIndexToDirect && expected > 0 &&
        Fbx5ReadInts(*mFile, "UVId", ids)) {
        const int direct = uvs->GetDirectArray().GetCount();
        for (int i = 0; i < expected && i < int(ids.size()); ++i)
            uvs->GetIndexArray().Add(ids[size_t(i)] >= 0 && ids[size_t(i)] < direct ? ids[size_t(i)]
                                                                                    : 0);
    }
}

// Sets mapping, reference and size of the material and texture index arrays in layer 0. The
// indices themselves follow in ReadMeshMaterials and ReadMeshTextureIds, so this has to run before
// them.
void KFbxReaderFbx::ReadMaterialAssignation(KFbxMesh& mesh) {
    const std::string assignation = mFile->FieldReadStringNamed("MaterialAssignation", "");
    const struct {
        const char* mName;
        int mMapping;
    } MODES[] = {{"ByVertice", E::MappingByControlPoint},
                 {"ByPolygon", E::MappingByPolygon},
                 {"AllSame", E::MappingAllSame}};
    // At most one row matches. An unknown or missing name matches none and leaves the material
    // element as it was, or not made at all.
    for (const auto& mode : MODES) {
        if (assignation != mode.mName) continue;
        KFbxLayerElementMaterial* materials =
            Element<KFbxLayerElementMaterial>(mesh, 0, E::KindMaterial);
        if (!materials) continue;
        SetMapping(materials, mode.mMapping, E::ReferenceIndexToDirect);
        auto& indices = materials->GetIndexArray();
        indices.Clear();
        // One index per item of the mapping: a cube with 8 control points and 6 polygons gets 8, 6
        // or 1 entries.
        indices.Resize(mode.mMapping == E::MappingByControlPoint ? mesh.GetControlPointsCount()
                       : mode.mMapping == E::MappingByPolygon    ? mesh.GetPolygonCount()
                                                                 : 1);
    }
    if (mTextureList.empty()) return;
    // Every value other than "ByPolygon", a missing field included, counts as one texture for the
    // whole mesh.
    const bool byPolygon =
        std::strcmp(mFile->FieldReadStringNamed("TextureMode", ""), "ByPolygon") == 0;
    KFbxLayerElementTexture* textures = DiffuseTextures(mesh, 0);
    if (!textures) return;
    SetMapping(textures, byPolygon ? E::MappingByPolygon : E::MappingAllSame,
               E::ReferenceIndexToDirect);
    // Cleared before resizing, so that indices stored in layer 0 by an earlier step do not survive
    // under the new mapping.
    textures->GetIndexArray().Clear();
    textures->GetIndexArray().Resize(byPolygon ? mesh.GetPolygonCount() : 1);
}

void KFbxReaderFbx::ReadMeshMaterials(KFbxMesh& mesh) {
    std::vector<int> values;
    if (!Fbx5ReadInts(*mFile, "Materials", values)) return;
    // The pointer has no check of its own: Element goes through the same Layer call, so without a
    // layer there is no material element either and the function returns.
    KFbxLayer* layer = Layer(mesh, 0);
    KFbxLayerElementMaterial* materials =
        Element<KFbxLayerElementMaterial>(mesh, 0, E::KindMaterial);
    if (!materials) return;
    // Indices are stored only under a reference mode that reads them; with a direct reference the
    // field has no effect on the element.
    const int reference = materials->GetReferenceMode();
    if (reference == E::ReferenceIndex || reference == E::ReferenceIndexToDirect) {
        auto& indices = materials->GetIndexArray();
        const int direct = materials->GetDirectArray().GetCount();
        indices.Resize(int(values.size()));
        int skipped = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            int value = values[i];
            // Without direct entries there is no range to check against, and the values are stored
            // as they come. Otherwise a bad index becomes 0, which keeps the later entries at
            // their places.
            if (direct > 0 && (value < 0 || value >= direct)) {
                value = 0;
                ++skipped;
            }
            indices.SetAt(int(i), value);
        }
        Warn(mesh, "material indices", skipped);
    }
    // An index-to-direct element with an empty direct array has indices that lead to no material,
    // so it is given up. It is taken off the layer before it is destroyed, so that the layer never
    // holds a dead pointer.
    if (reference == E::ReferenceIndexToDirect && materials->GetDirectArray().GetCount() == 0) {
        layer->SetMaterials(nullptr);
        materials->Destroy();
    }
}

// Stores ids that are positions in mTextureList, not in the direct array of the element. The two
// can differ when several layers carry textures, which FixLegacyTextureIndices deals with for old
// files.
void KFbxReaderFbx::ReadMeshTextureIds(KFbxMesh& mesh) {
    KFbxLayer* layer = Layer(mesh, 0);
    if (!layer) return;
    std::vector<int> values;
    if (Fbx5ReadInts(*mFile, "TextureId", values)) {
        KFbxLayerElementTexture* textures = DiffuseTextures(mesh, 0);
        if (!textures) return;
        auto& indices = textures->GetIndexArray();
        indices.Resize(int(values.size()));
        // A negative or larger id reads as the first texture.
        const int listed = int(mTextureList.size());
        int skipped = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            const bool inside = values[i] >= 0 && values[i] < listed;
            // Counts a bad id and still writes an entry for it below, so the array keeps one entry
            // per value in the file.
            skipped += inside ? 0 : 1;
            indices.SetAt(int(i), inside ? values[i] : 0);
        }
        Warn(mesh, "texture ids", skipped);
    } else if (KFbxLayerElementTexture* textures = layer->GetTextures(DIFFUSE)) {
        // Without the field, one index is added that names the last of the layer's textures: a
        // count of 3 gives index 2. With no texture nothing is added.
        const int count = mesh.GetTextureCount(0, DIFFUSE);
        if (count >= 1) textures->GetIndexArray().Add(count - 1);
    }
}

void KFbxReaderFbx::ReadMeshUV(KFbxMesh& mesh) {
    // UVs are of use only with a texture, so a mesh whose texture list is empty gets no UV element
    // from here.
    if (mTextureList.empty()) return;
    const std::string mapping = mFile->FieldReadStringNamed("MappingInformationType", "");
    KFbxLayerElementUV* uvs = DiffuseUVs(mesh, 0);
    if (!uvs) return;
    // Layer 0 may already have UVs from a layer block; they are emptied so that the two sets do
    // not mix.
    uvs->GetDirectArray().Clear();
    uvs->GetIndexArray().Clear();
    // The names are compared here and not passed to ParseMappingMode, because "ByPolygon" stands
    // for indexed UVs per polygon vertex in this place, while that function turns it into the
    // by-polygon mapping. Any other name counts as one mapping for all.
    if (mapping == "ByVertice")
        SetMapping(uvs, E::MappingByControlPoint, E::ReferenceDirect);
    else if (mapping == "ByPolygon")
        SetMapping(uvs, E::MappingByPolygonVertex, E::ReferenceIndexToDirect);
    else
        SetMapping(uvs, E::MappingAllSame, E::ReferenceDirect);
    std::vector<double> values;
    // The second name is tried only when reading the first one fails, so "TextureUV" wins if a
    // mesh has both.
    if (Fbx5ReadDoubles(*mFile, "TextureUV", values) ||
        Fbx5ReadDoubles(*mFile, "TexturePUV", values)) {
        // Indexed UVs keep all the pairs in the file. The direct mappings are sized by the control
        // points, and missing values become 0: 10 values on a mesh with 8 points give 5 pairs and
        // then 3 times (0, 0).
        const int count = uvs->GetMappingMode() == E::MappingByPolygonVertex
                              ? int(values.size() / 2)
                              : mesh.GetControlPointsCount();
        auto& direct = uvs->GetDirectArray();
        direct.Resize(count);
        for (int i = 0; i < count; ++i) {
            const size_t at = size_t(i) * 2;
            direct.SetAt(i, KFbxVector2(at < values.size() ? values[at] : 0.0,
                                        at + 1 < values.size() ? values[at + 1] : 0.0));
        }
    }
    if (uvs->GetMappingMode() != E::MappingByPolygonVertex) return;
    std::vector<int> indices;
    // Tells a missing field from an empty one, which are treated differently below: a missing one
    // gets generated indices, an empty one leaves the index array empty.
    const bool present = Fbx5ReadInts(*mFile, "TextureVertexIndex", indices) ||
                         Fbx5ReadInts(*mFile, "TextureUVVerticeIndex", indices);
    auto& index = uvs->GetIndexArray();
    const int direct = uvs->GetDirectArray().GetCount();
    if (present && !indices.empty()) {
        index.Resize(int(indices.size()));
        int skipped = 0;
        for (size_t i = 0; i < indices.size(); ++i) {
            const bool inside = indices[i] >= 0 && indices[i] < direct;
            skipped += inside ? 0 : 1;
            index.SetAt(int(i), inside ? indices[i] : 0);
        }
        Warn(mesh, "UV indices", skipped);
    } else if (!present && direct > 0) {
        // Without indices in the file, the UVs are taken to be in polygon vertex order, so entry i
        // simply names pair i.
        index.Resize(direct);
        for (int i = 0; i < direct; ++i) index.SetAt(i, i);
    }
}

// The stored indices refer to the texture list, but an element's direct array may be shorter than
// that list. This extends the direct arrays until each usable index finds its texture; the indices
// themselves are not changed.
bool KFbxReaderFbx::FixLegacyTextureIndices(KFbxMesh& mesh) {
    int layers = 0;
    for (int l = 0; l < mesh.GetLayerCount(); ++l)
        layers += mesh.GetLayer(l)->GetTextures(DIFFUSE) ? 1 : 0;
    // With one textured layer at most there is nothing to spread over several elements, and
    // without listed textures nothing could be added.
    if (layers <= 1 || mTextureList.empty()) return true;
    const int listed = int(mTextureList.size());
    for (int l = 0; l < mesh.GetLayerCount(); ++l) {
        KFbxLayerElementTexture* textures = mesh.GetLayer(l)->GetTextures(DIFFUSE);
        if (!textures || textures->GetReferenceMode() != E::ReferenceIndexToDirect) continue;
        auto& direct = textures->GetDirectArray();
        auto& indices = textures->GetIndexArray();
        for (int i = 0; i < indices.GetCount(); ++i) {
            // With one texture in the direct array and an index of 3, the list entries 1, 2 and 3
            // are appended, so position 3 holds the texture that id 3 means. The range check keeps
            // the list access within bounds, because the array never grows past the value.
            const int value = indices.GetAt(i);
            // Only indices within the texture list grow the direct array.
            if (value < 0 || value >= listed) continue;
            while (direct.GetCount() <= value) direct.Add(mTextureList[size_t(direct.GetCount())]);
        }
    }
    return true;
}

// ----- Layer elements of the newer conventions -----

bool KFbxReaderFbx::ReadLayerElements(KFbxLayerContainer& geometry) {
    // The position in this table is the kind number used throughout the function. CREATORS, the
    // lists, the tests on kind and the switch at the end all rely on the same order, so a new kind
    // has to be added to each of them.
    static const char* const NAMES[] = {"LayerElementMaterial", "LayerElementNormal",
                                        "LayerElementColor",    "LayerElementPolygonGroup",
                                        "LayerElementTexture",  "LayerElementUV"};
    using Creator = KFbxLayerElement* (*)(KFbxLayerContainer&);
    static const Creator CREATORS[] = {[](KFbxLayerContainer& g) -> KFbxLayerElement* {
                                           return KFbxLayerElementMaterial::Create(&g, "");
                                       },
                                       [](KFbxLayerContainer& g) -> KFbxLayerElement* {
                                           return KFbxLayerElementNormal::Create(&g, "");
                                       },
                                       [](KFbxLayerContainer& g) -> KFbxLayerElement* {
                                           return KFbxLayerElementVertexColor::Create(&g, "");
                                       },
                                       [](KFbxLayerContainer& g) -> KFbxLayerElement* {
                                           return KFbxLayerElementPolygonGroup::Create(&g, "");
                                       },
                                       [](KFbxLayerContainer& g) -> KFbxLayerElement* {
                                           return KFbxLayerElementTexture::Create(&g, "");
                                       },
                                       [](KFbxLayerContainer& g) -> KFbxLayerElement* {
                                           return KFbxLayerElementUV::Create(&g, "");
                                       }};
    // Holds the elements by kind until the layers are read. A list contains only what the creator
    // of the same kind made, which is what makes the casts in the second pass valid.
    std::vector<KFbxLayerElement*> lists[6];
    for (int kind = 0; kind < 6; ++kind) {
        const int count = mFile->FieldGetInstanceCount(NAMES[kind]);
        for (int i = 0; i < count; ++i) {
            if (!mFile->FieldReadBeginAt(NAMES[kind], i)) continue;
            KFbxLayerElement* element = CREATORS[kind](geometry);
            // Textures start out unlisted and are listed only once a non-empty "TextureId" has
            // been read; the other kinds are listed as soon as they are created.
            bool listed = element != nullptr && kind != 4;
            if (element && mFile->FieldReadBlockBegin()) {
                if (mFile->FieldReadIntNamed("Version", 0) > 100)
                    element->SetName(
                        Fbx5StripPrefix(mFile->FieldReadStringNamed("Name", "")).c_str());
                // Mapping and reference are read before the data, because the reference mode
                // decides whether the index fields of colours, textures and UVs are looked at.
                element->SetMappingMode(E::EMappingMode(
                    ParseMappingMode(mFile->FieldReadStringNamed("MappingInformationType", ""))));
                element->SetReferenceMode(E::EReferenceMode(ParseReferenceMode(
                    mFile->FieldReadStringNamed("ReferenceInformationType", ""))));
                const int reference = element->GetReferenceMode();
                std::vector<int> ints;
                std::vector<double> doubles;
                if (kind == 0 && Fbx5ReadInts(*mFile, "Materials", ints))
                    for (int v : ints)
                        static_cast<KFbxLayerElementMaterial*>(element)->GetIndexArray().Add(v);
                // The loop condition asks for a full triple, so 7 values give 2 normals and the
                // last value is dropped. Colours and UVs treat incomplete groups in the same way.
                if (kind == 1 && Fbx5ReadDoubles(*mFile, "Normals", doubles))
                    for (size_t k = 0; k + 2 < doubles.size(); k += 3)
                        static_cast<KFbxLayerElementNormal*>(element)->GetDirectArray().Add(
                            KFbxVector4(doubles[k], doubles[k + 1], doubles[k + 2], 0));
                if (kind == 2) {
                    auto* colors = static_cast<KFbxLayerElementVertexColor*>(element);
                    if (Fbx5ReadDoubles(*mFile, "Colors", doubles))
                        for (size_t k = 0; k + 3 < doubles.size(); k += 4)
                            colors->GetDirectArray().Add(KFbxColor(doubles[k], doubles[k + 1],
                                                                   doubles[k + 2], doubles[k + 3]));
                    if (reference == E::ReferenceIndexToDirect &&
                        Fbx5ReadInts(*mFile, "ColorIndex", ints))
                        for (int v : ints) colors->GetIndexArray().Add(v);
                }
                if (kind == 3 && Fbx5ReadInts(*mFile, "PolygonGroup", ints))
                    for (int v : ints)
                        static_cast<KFbxLayerElementPolygonGroup*>(element)->GetIndexArray().Add(v);
                if (kind == 4) {
                    auto* textures = static_cast<KFbxLayerElementTexture*>(element);
                    textures->SetBlendMode(KFbxLayerElementTexture::EBlendMode(
                        ParseBlendMode(mFile->FieldReadStringNamed("BlendMode", ""))));
                    // A missing field gives 0, and anything outside 0 to 1 is brought to the
                    // nearer end: 1.5 becomes 1.
                    textures->SetAlpha(
                        std::clamp(mFile->FieldReadDoubleNamed("TextureAlpha", 0), 0.0, 1.0));
                    if (reference != E::ReferenceDirect &&
                        Fbx5ReadInts(*mFile, "TextureId", ints)) {
                        for (int v : ints) textures->GetIndexArray().Add(v);
                        listed = !ints.empty();
                    }
                }
                if (kind == 5) {
                    auto* uvs = static_cast<KFbxLayerElementUV*>(element);
                    if (Fbx5ReadDoubles(*mFile, "UV", doubles))
                        for (size_t k = 0; k + 1 < doubles.size(); k += 2)
                            uvs->GetDirectArray().Add(KFbxVector2(doubles[k], doubles[k + 1]));
                    if (reference == E::ReferenceIndexToDirect &&
                        Fbx5ReadInts(*mFile, "UVIndex", ints))
                        for (int v : ints) uvs->GetIndexArray().Add(v);
                }
                mFile->FieldReadBlockEnd();
            }
            mFile->FieldReadEnd();
            if (listed) lists[kind].push_back(element);
        }
    }
    const int layers = mFile->FieldGetInstanceCount("Layer");
    for (int i = 0; i < layers; ++i) {
        if (!mFile->FieldReadBeginAt("Layer", i)) continue;
        const int index = mFile->FieldReadInt();
        // Only the next layer may be added; a "Layer" beyond it, or without a block, is skipped.
        if (index >= 0 && index <= geometry.GetLayerCount() && mFile->FieldReadBlockBegin()) {
            const int entries = mFile->FieldGetInstanceCount("LayerElement");
            for (int e = 0; e < entries; ++e) {
                if (!mFile->FieldReadBeginAt("LayerElement", e)) continue;
                if (mFile->FieldReadBlockBegin()) {
                    // The layer is made only when an entry with a block is found, so a "Layer"
                    // without such entries adds none. The index is at most the current layer
                    // count, so one call is enough.
                    if (geometry.GetLayerCount() <= index) geometry.CreateLayer();
                    KFbxLayer* layer = geometry.GetLayer(index);
                    const std::string type = mFile->FieldReadStringNamed("Type", "");
                    // An entry without "TypedIndex" reads as 0 and so names the first element of
                    // its type.
                    const int typed = mFile->FieldReadIntNamed("TypedIndex", 0);
                    for (int kind = 0; kind < 6 && layer; ++kind) {
                        if (type != NAMES[kind]) continue;
                        const bool within = typed >= 0 && typed < int(lists[kind].size());
                        KFbxLayerElement* element = within ? lists[kind][size_t(typed)] : nullptr;
                        // A material or texture entry that asks for the first element when none
                        // was listed gets an empty one instead, mapped the same for the whole
                        // geometry. The other kinds, and higher positions, are skipped.
                        if (!element && typed == 0 && (kind == 0 || kind == 4)) {
                            element = kind == 0
                                          ? static_cast<KFbxLayerElement*>(
                                                KFbxLayerElementMaterial::Create(&geometry, ""))
                                          : KFbxLayerElementTexture::Create(&geometry, "");
                            SetMapping(element, E::MappingAllSame, E::ReferenceDirect);
                        }
                        if (!element) continue;
                        switch (kind) {
                            case 0:
                                layer->SetMaterials(
                                    static_cast<KFbxLayerElementMaterial*>(element));
                                break;
                            case 1:
                                layer->SetNormals(static_cast<KFbxLayerElementNormal*>(element));
                                break;
                            case 2:
                                layer->SetVertexColors(
                                    static_cast<KFbxLayerElementVertexColor*>(element));
                                break;
                            case 3:
                                layer->SetPolygonGroups(
                                    static_cast<KFbxLayerElementPolygonGroup*>(element));
                                break;
                            case 4:
                                layer->SetTextures(DIFFUSE,
                                                   static_cast<KFbxLayerElementTexture*>(element));
                                break;
                            // Only kind 5, the UVs, can get here, as the loop stops at 5 and the
                            // other kinds have cases of their own.
                            default:
                                layer->SetUVs(static_cast<KFbxLayerElementUV*>(element), DIFFUSE);
                                break;
                        }
                    }
                    mFile->FieldReadBlockEnd();
                }
                mFile->FieldReadEnd();
            }
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    return true;
}

// ----- NURBS and patches -----

bool KFbxReaderFbx::ReadNurb(KFbxNurb& nurb) {
    bool ok = true;
    // Records the fault in the file's error and in the reader's error and lets reading go on. One
    // bad array thus costs the caller the true result, but the remaining fields, the links and the
    // shapes are still read.
    const auto problem = [&](int fileCode, const char* message, int readerCode) {
        mFile->GetError().SetCodeAndMessage(fileCode, message);
        mError.SetCode(readerCode);
        ok = false;
    };
    const int version = mFile->FieldReadIntNamed("NurbVersion", 0);
    // Order, forms and dimensions come before the arrays, because the counts asked from the
    // surface further down are the lengths those arrays are checked against.
    if (mFile->FieldReadBegin("NurbOrder")) {
        const int u = mFile->FieldReadInt();
        nurb.SetOrder(u, mFile->FieldReadInt());
        mFile->FieldReadEnd();
    }
    int forms[2] = {0, 0};
    if (mFile->FieldReadBegin("Form")) {
        // The first text is for U, the second for V, in any letter case. "Closed" becomes 1 only
        // above version 100; up to that version it is treated like "Periodic". An unknown text
        // keeps the default 0 and makes the result false.
        for (int& form : forms) {
            const KString text(mFile->FieldReadString());
            if (text.CompareNoCase("Periodic") == 0)
                form = 0;
            else if (text.CompareNoCase("Closed") == 0)
                form = version > 100 ? 1 : 0;
            else if (text.CompareNoCase("Open") == 0)
                form = 2;
            else
                problem(10, "Type of nurb unknown (invalid data).", 0);
        }
        mFile->FieldReadEnd();
    }
    ReadDisplay(*mFile, nurb);
    int dimensions[2];
    // Bad or missing dimensions skip the allocation, and the two ints are then not used. The
    // counts below come from the surface, so the later checks hold whatever it contains.
    if (ReadDimensions(*mFile, nurb, dimensions))
        nurb.InitControlPoints(dimensions[0], forms[0], dimensions[1], forms[1]);
    const int u = nurb.GetUCount(), v = nurb.GetVCount();
    std::vector<double> values;
    if (Fbx5ReadDoubles(*mFile, "Points", values)) {
        // Each point has four values, position and weight, so a 4 x 3 surface needs exactly 48.
        // The product is formed in 64 bits to stay exact for large counts.
        if (int64_t(values.size()) != int64_t(4) * u * v || !nurb.GetControlPoints()) {
            problem(9, "Control point definition error (wrong number of data).", 1);
        } else {
            KFbxVector4* points = nurb.GetControlPoints();
            bool weights = true;
            for (int i = 0; i < u * v; ++i) {
                for (int k = 0; k < 4; ++k) points[i].mData[k] = values[size_t(i) * 4 + size_t(k)];
                // One weight at or below 0.00001 is enough to report an error. All points are
                // copied nevertheless, with their weights as given.
                weights = weights && points[i].mData[3] > 0.00001;
            }
            if (!weights)
                problem(10, "Weight of control point must be greater than 0 (invalid data).", 2);
        }
    }
    const auto readInts = [&](const char* name, int* target, int expected, const char* message,
                              int code) {
        std::vector<int> ints;
        if (!Fbx5ReadInts(*mFile, name, ints)) return;
        // A missing field is no error and leaves the vector as it was. A field that is there must
        // match the expected length exactly, since the copy writes as many values as were read.
        if (int(ints.size()) != expected || !target) return problem(9, message, code);
        std::copy(ints.begin(), ints.end(), target);
    };
    readInts("MultiplicityU", nurb.GetUMultiplicityVector(), u,
             "Multiplicity U definition error (wrong number of data).", 3);
    readInts("MultiplicityV", nurb.GetVMultiplicityVector(), v,
             "Multiplicity V definition error (wrong number of data).", 4);
    const auto readKnots = [&](const char* name, double* target, int expected, int stored,
                               const char* message, int code) {
        // Reuses the buffer of the control points, which are already copied by now.
        if (!Fbx5ReadDoubles(*mFile, name, values)) return;
        // The count has to match and must also fit what the surface has stored; otherwise the copy
        // would write past the end of the knot vector.
        if (int(values.size()) != expected || expected > stored || !target)
            return problem(9, message, code);
        std::copy(values.begin(), values.end(), target);
    };
    readKnots("KnotVectorU", nurb.GetUKnotVector(), nurb.GetUKnotCount(),
              nurb.GetStoredUKnotCount(), "U knot vector definition error (wrong number of data).",
              5);
    readKnots("KnotVectorV", nurb.GetVKnotVector(), nurb.GetVKnotCount(),
              nurb.GetStoredVKnotCount(), "V knot vector definition error (wrong number of data).",
              6);
    // The surface is passed twice because the function takes its layers and its deformers and
    // shapes through two different base types.
    ReadLegacyGeometryEnd(nurb, nurb);
    return ok;
}

bool KFbxReaderFbx::ReadPatch(KFbxPatch& patch) {
    mFile->FieldReadIntNamed("PatchVersion", 100);
    // The type used for a direction when "PatchType" is missing. The types have to be known before
    // the control points are set up, as InitControlPoints takes them.
    int types[2] = {4, 4};
    if (mFile->FieldReadBegin("PatchType")) {
        types[0] = ParseNurbType(*mFile);
        types[1] = ParseNurbType(*mFile);
        mFile->FieldReadEnd();
    }
    int dimensions[2];
    if (ReadDimensions(*mFile, patch, dimensions))
        patch.InitControlPoints(dimensions[0], types[0], dimensions[1], types[1]);
    ReadDisplay(*mFile, patch);
    const auto pair = [&](const char* name, const std::function<void(int, int)>& set) {
        if (!mFile->FieldReadBegin(name)) return;
        // Read into a local for the same reason as in ReadDisplay: the first value in the file
        // must become the first argument.
        const int first = mFile->FieldReadInt();
        set(first, mFile->FieldReadInt());
        mFile->FieldReadEnd();
    };
    pair("Closed", [&](int a, int b) { patch.SetClosed(a != 0, b != 0); });
    pair("UCapped", [&](int a, int b) { patch.SetUCapped(a != 0, b != 0); });
    pair("VCapped", [&](int a, int b) { patch.SetVCapped(a != 0, b != 0); });
    std::vector<double> values;
    if (Fbx5ReadDoubles(*mFile, "Points", values)) {
        KFbxVector4* points = patch.GetControlPoints();
        // The surface's own count rules the loop, not the length of the field. With 16 points and
        // 45 values the last point becomes (0, 0, 0), and surplus values are ignored.
        for (int i = 0; points && i < patch.GetControlPointsCount(); ++i) {
            for (int k = 0; k < 3; ++k) {
                const size_t at = size_t(i) * 3 + size_t(k);
                points[i].mData[k] = at < values.size() ? values[at] : 0.0;
            }
            // Patch points come as three values without a weight, unlike NURBS points, so the
            // fourth component is set here.
            points[i].mData[3] = 1;
        }
    }
    ReadLegacyGeometryEnd(patch, patch);
    return true;
}

// The common last part of ReadNurb and ReadPatch. It needs the control points in place, because
// ReadShape copies them.
void KFbxReaderFbx::ReadLegacyGeometryEnd(KFbxLayerContainer& geometry, KFbxGeometry& links) {
    if (!mFile->IsPreVersion6Format()) {
        ReadLayerElements(geometry);
        ReadLinks(links);
        ReadGeometryShapes(links);
        return;
    }
    // Materials and textures are read before the layers, since ReadGeometryLayers takes its
    // textures from the list that ReadGeometryTextures fills.
    ReadGeometryMaterials(geometry);
    ReadGeometryTextures(geometry);
    ReadGeometryLayers(geometry);
    ReadLinks(links);
    ReadGeometryShapes(links);
    // Adds a layer whatever the count, so that a layer 0 exists even for a surface with neither
    // materials nor layer blocks.
    geometry.CreateLayer();
    if (KFbxLayer* layer = geometry.GetLayer(0)) {
        // A surface has no polygons to assign to, so its material and texture apply as a whole.
        // Either element may be missing, which SetMapping tolerates.
        SetMapping(layer->GetMaterials(), E::MappingAllSame, E::ReferenceDirect);
        SetMapping(layer->GetTextures(DIFFUSE), E::MappingAllSame, E::ReferenceDirect);
    }
}

// ----- Links and shapes -----

bool KFbxReaderFbx::ReadLinks(KFbxGeometry& geometry) {
    if (!Option("Link", true)) return true;
    const int count = mFile->FieldGetInstanceCount("Link");
    // All links of the geometry share one skin. It is looked up or made with the first cluster, so
    // a geometry without links does not get an empty skin.
    KFbxSkin* skin = nullptr;
    for (int i = 0; i < count; ++i) {
        if (!mFile->FieldReadBeginAt("Link", i)) continue;
        KFbxCluster* cluster = KFbxCluster::Create(mManager, "");
        if (cluster) {
            ReadLink(*cluster);
            if (!skin) {
                // A skin that the geometry already has is used again; only if there is none is a
                // new one made and added as a deformer.
                skin = geometry.GetDeformerCount(KFbxDeformer::eSKIN) > 0
                           ? KFbxCast<KFbxSkin>(geometry.GetDeformer(0, KFbxDeformer::eSKIN))
                           : nullptr;
                if (!skin && (skin = KFbxSkin::Create(mManager, "")) != nullptr)
                    geometry.AddDeformer(skin);
            }
            if (skin) skin->RootProperty.ConnectSrcObject(cluster);
        }
        mFile->FieldReadEnd();
    }
    return true;
}

void KFbxReaderFbx::ReadLink(KFbxCluster& cluster) {
    // The name is the value of the field itself and stands ahead of the block, so it has to be
    // read before the block is entered. A link without a block keeps just its name.
    cluster.SetLinkName(mFile->FieldReadString());
    if (!mFile->FieldReadBlockBegin()) return;
    // Set before the body is read, so that it serves as the starting value.
    cluster.SetLinkMode(KFbxCluster::eNORMALIZE);
    ReadClusterBody(cluster, true);
    mFile->FieldReadBlockEnd();
}

bool KFbxReaderFbx::ReadGeometryShapes(KFbxGeometry& geometry) {
    if (!Option("Shape", true)) return true;
    const int count = mFile->FieldGetInstanceCount("Shape");
    for (int i = 0; i < count; ++i) {
        if (!mFile->FieldReadBeginAt("Shape", i)) continue;
        KFbxShape* shape = KFbxShape::Create(mManager, "");
        // Read even when no shape could be created, and ahead of the block that ReadShape enters.
        // The shape is filled first and added to the geometry afterwards under this name.
        const std::string name = Fbx5StripPrefix(mFile->FieldReadString());
        if (shape) {
            ReadShape(*shape, geometry);
            // A negative result means that the geometry did not take the shape, so it is destroyed
            // here.
            if (geometry.AddShape(shape, name.c_str()) < 0) shape->Destroy();
        }
        mFile->FieldReadEnd();
    }
    return true;
}

// A shape is stored in the file as offsets for some control points. "Indexes" says which: the k-th
// triple of "Vertices", and of "Normals", belongs to the point that the k-th index names.
void KFbxReaderFbx::ReadShape(KFbxShape& shape, KFbxGeometry& geometry) {
    if (!mFile->FieldReadBlockBegin()) return;
    std::vector<int> indices;
    Fbx5ReadInts(*mFile, "Indexes", indices);
    std::vector<double> values;
    const int points = geometry.GetControlPointsCount();
    int skipped = 0;
    if (Fbx5ReadDoubles(*mFile, "Vertices", values)) {
        shape.InitControlPoints(points);
        // The shape starts as a full copy of the geometry's points, so points that no index names
        // stay where they are. This is why the vertices of the geometry must be read before its
        // shapes.
        for (int p = 0; p < points; ++p) shape.SetControlPointAt(geometry.GetControlPoints()[p], p);
        KFbxVector4* target = shape.GetControlPoints();
        for (size_t k = 0; k < values.size() / 3; ++k) {
            // A triple without an index of its own gets -1 and is skipped by the check below, so a
            // short index list cannot lead to a read past its end.
            const int index = k < indices.size() ? indices[k] : -1;
            if (index < 0 || index >= points || !target) {
                ++skipped;
                continue;
            }
            // The values are added to the copied point: a point at (1, 2, 3) with the offset (0,
            // 0.5, 0) ends at (1, 2.5, 3). An index that occurs twice adds both offsets.
            for (int c = 0; c < 3; ++c) target[index].mData[c] += values[k * 3 + size_t(c)];
        }
    }
    if (KFbxCast<KFbxMesh>(&geometry)) {
        KFbxLayer* layer = Layer(shape, 0);
        KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
        if (normals) {
            SetMapping(normals, E::MappingByControlPoint, E::ReferenceDirect);
            if (Fbx5ReadDoubles(*mFile, "Normals", values)) {
                auto& direct = normals->GetDirectArray();
                const int count = int(values.size() / 3);
                // Only ever grows the array, so normals beyond the number of offsets are not cut
                // off.
                if (direct.GetCount() < count) direct.Resize(count);
                for (int k = 0; k < count; ++k) {
                    const int index = size_t(k) < indices.size() ? indices[size_t(k)] : -1;
                    if (index < 0 || index >= direct.GetCount()) {
                        ++skipped;
                        continue;
                    }
                    // The normal is taken out, changed and written back, so the components that
                    // are not touched keep their values.
                    KFbxVector4 normal = direct.GetAt(index);
                    for (int c = 0; c < 3; ++c)
                        normal.mData[c] += values[size_t(k) * 3 + size_t(c)];
                    direct.SetAt(index, normal);
                }
            }
        }
    }
    // One count covers both vertex and normal offsets, and the warning names the geometry, not the
    // shape.
    Warn(geometry, "shape indices", skipped);
    mFile->FieldReadBlockEnd();
}

}  // namespace QOR::Fbx
