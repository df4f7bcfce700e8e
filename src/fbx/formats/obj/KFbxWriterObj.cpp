/*
 * Writes a scene as a Wavefront OBJ file, with an MTL library beside it when a mesh, NURBS or
 * patch has materials or textures. Write first walks the tree to learn whether a library is
 * needed, then walks it again and writes each geometry as world-space points, texture coordinates,
 * normals and faces. OBJ numbers run through the whole file, so the counters must advance by
 * exactly what was written. Library entries are made while faces are written, on the first use of
 * a material and texture pair. Failed writes set mFailed, which Write checks last.
 */
#include "fbx/formats/obj/KFbxWriterObj.h"
#include "fbx/io/KFbxNamedFile.h"

#include <algorithm>
#include <cstdarg>
#include <filesystem>

#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxObjectNames.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KTime.h"
#include "fbx/formats/KFbxTextureFileCopy.h"
#include "fbx/formats/obj/KFbxTextPut.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

using E = KFbxLayerElement;

// The direct-array index of an element's item for a polygon corner; -1 when it has none.
template <typename Element>
int ItemIndex(const Element* element, int controlPoint, int corner, int polygon) {
    if (!element) return -1;
    int index = -1;
    switch (element->GetMappingMode()) {
        case E::MappingByControlPoint:
            index = controlPoint;
            break;
        case E::MappingByPolygonVertex:
            index = corner;
            break;
        case E::MappingByPolygon:
            index = polygon;
            break;
        case E::MappingAllSame:
            index = 0;
            break;
        default:
            return -1;
    }
    // In the indirect modes the mapped position only selects an entry of the index array: corner 3
    // with 7 stored there reads direct item 7.
    if (element->GetReferenceMode() != E::ReferenceDirect) {
        const auto& indices = element->GetIndexArray();
        index = index >= 0 && index < indices.GetCount() ? indices.GetAt(index) : -1;
    }
    return index >= 0 && index < element->GetDirectArray().GetCount() ? index : -1;
}

}  // namespace

KFbxWriterObj::KFbxWriterObj(KFbxSdkManager* manager, int formatId)
    : KFbxWriter(manager, formatId) {}

KFbxWriterObj::~KFbxWriterObj() { FileClose(); }

bool KFbxWriterObj::FileCreate(const char* fileName) {
    if (IsFileOpen()) FileClose();
    if (fileName) KFbxPath::CreateFolders(fileName);
    return CreateFileWithMode(mObjFile, mObjFileName, fileName, "wt");
}

bool KFbxWriterObj::FileClose() { return KFbxCloseNamedFile(mObjFile, mObjFileName); }

bool KFbxWriterObj::IsFileOpen() { return mObjFile.IsOpen(); }

void KFbxWriterObj::Put(KFbxFile& file, const char* format, ...) {
    // A closed file is passed over without setting mFailed, so a material library that could not
    // be opened drops its text and the OBJ file is still written.
    if (!file.IsOpen()) return;
    va_list arguments;
    va_start(arguments, format);
    // One failed piece is enough for Write to return false. A text of 512 bytes or more, such as a
    // "g" line with a very long node name, counts as failed too.
    if (!KFbxPutText(file, format, arguments)) mFailed = true;
    va_end(arguments);
}

bool KFbxWriterObj::Write(KFbxDocument* document) {
    KFbxScene* scene = SceneToWrite(document);
    if (!scene) return false;
    KFbxNode* root = scene->GetRootNode();
    if (!root || !mObjFile.IsOpen()) return false;
    PreprocessScene(scene);
    mTriangulate = mIOSettings ? mIOSettings->GetBoolProp(TRIANGULATE_OPTION, true) : true;
    mDeformation = mIOSettings ? mIOSettings->GetBoolProp(DEFORMATION_OPTION, true) : true;
    mHasMaterials = false;
    mFailed = false;
    // The "mtllib" line has to stand before the first "usemtl", so the whole tree is checked for
    // materials before any geometry is written.
    Prepare(root);
    Put(mObjFile, "# \n# Wavefront OBJ file\n# Created with Rezeviv FBX\n# \n");
    if (mHasMaterials) {
        OpenLibrary();
        Put(mObjFile, "mtllib %s\n\n", mMtlFileName.c_str());
        KFbxObjectNames names("default");
        mRenaming.Rename(names);
        mDefaultName = names.GetCurrentName().GetBuffer();
    }
    WriteNode(*scene, root);
    mEntries.clear();
    mMaterialTextures.clear();
    if (mMtlFile.IsOpen() && !mMtlFile.Close()) mFailed = true;
    mMtlFileName.clear();
    PostprocessScene(scene);
    if (mFailed) {
        mError.SetCode(eOutOfDiskSpace);
        mMessage += "The OBJ file or its material library could not be written in full.\n";
        return false;
    }
    return true;
}

bool KFbxWriterObj::PreprocessScene(KFbxScene*) {
    mMaterialTextures.clear();
    return true;
}

KFbxTexture* KFbxWriterObj::MaterialTexture(const KFbxSurfaceMaterial* material) {
    // The null entry is added first, so that a material without a diffuse property or texture is
    // remembered too and is not searched again for every polygon.
    const auto [entry, added] = mMaterialTextures.try_emplace(material, nullptr);
    if (!added) return entry->second;
    const KFbxProperty diffuse = material->FindProperty("DiffuseColor");
    if (!diffuse.IsValid()) return nullptr;
    // A stack of textures gives its bottom one.
    KFbxObject* texture = diffuse.GetSrcObject(KFbxLayeredTexture::ClassId, 0);
    if (texture)
        texture = texture->RootProperty.GetSrcObject(KFbxTexture::ClassId, 0);
    else
        texture = diffuse.GetSrcObject(KFbxTexture::ClassId, 0);
    entry->second = static_cast<KFbxTexture*>(texture);
    return entry->second;
}

// Only ever sets mHasMaterials, so Write must clear it beforehand. A texture without any material
// is enough, since EntryName makes an entry for that pair as well.
bool KFbxWriterObj::Prepare(KFbxNode* node) {
    if (KFbxNodeAttribute* attribute = node->GetNodeAttribute()) {
        const int type = attribute->GetAttributeType();
        if (type == KFbxNodeAttribute::eMESH || type == KFbxNodeAttribute::eNURB ||
            type == KFbxNodeAttribute::ePATCH) {
            if (auto* geometry = dynamic_cast<KFbxLayerContainer*>(attribute))
                if (node->GetMaterialCount() > 0 || geometry->GetMaterialCount() > 0 ||
                    geometry->GetTextureCount() > 0)
                    mHasMaterials = true;
        }
    }
    for (int i = 0; i < node->GetChildCount(); ++i) Prepare(node->GetChild(i));
    return true;
}

// The library beside the output file: its name with the extension ".mtl".
bool KFbxWriterObj::OpenLibrary() {
    std::filesystem::path path(mObjFileName.GetBuffer());
    path.replace_extension(".mtl");
    mMtlFileName = path.filename().string();
    if (!mMtlFile.Open(path.string().c_str(), "wt")) {
        mMessage += ("Cannot create the material library " + path.string() + ".\n").c_str();
        return false;
    }
    Put(mMtlFile, "# \n# Wavefront material file\n# Created with Rezeviv FBX\n# \n");
    return true;
}

// Writes the node's geometry, then its children. NURBS and patches are converted whatever the
// triangulate option says; a mesh only when the option is on and it is not all triangles.
void KFbxWriterObj::WriteNode(KFbxScene& scene, KFbxNode* node) {
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    const int type = attribute ? int(attribute->GetAttributeType()) : -1;
    KFbxMesh* copy = nullptr;
    KFbxMesh* mesh = nullptr;
    KFbxGeometryConverter converter(mManager);
    if (type == KFbxNodeAttribute::eMESH) {
        mesh = node->GetMesh();
        if (mTriangulate && mesh && !mesh->IsTriangleMesh())
            mesh = copy = converter.TriangulateMesh(mesh);
    } else if (type == KFbxNodeAttribute::eNURB && node->GetNurb()) {
        mesh = copy = converter.TriangulateNurb(node->GetNurb());
    } else if (type == KFbxNodeAttribute::ePATCH && node->GetPatch()) {
        mesh = copy = converter.TriangulatePatch(node->GetPatch());
    }
    if (mesh) WriteMesh(scene, node, *mesh);
    // Only a mesh made by the converter is destroyed here; the node's own mesh is never put in
    // copy and must stay in the scene.
    if (copy) copy->Destroy();
    for (int i = 0; i < node->GetChildCount(); ++i) WriteNode(scene, node->GetChild(i));
}

void KFbxWriterObj::WriteMesh(KFbxScene& scene, KFbxNode* node, KFbxMesh& mesh) {
    const KFbxMatrix global =
        scene.GetEvaluator()->GetNodeGlobalTransform(node, KTime(KTime::INFINITE), 0);
    // The inverse transpose keeps normals at right angles to the surface under uneven scaling:
    // with x scaled by 2, the normal (1, 1, 0) becomes (0.5, 1, 0) before it is normalized.
    const KFbxMatrix normalMatrix = global.Inverse().Transposed();
    KFbxLayer* layer = mesh.GetLayer(0);
    const KFbxLayerElementUV* uvs = layer ? layer->GetUVs() : nullptr;
    const KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    const KFbxLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
    const KFbxLayerElementTexture* textures = layer ? layer->GetTextures(E::KindDiffuse) : nullptr;
    const int pointCount = mesh.GetControlPointsCount();
    const int polygonCount = mesh.GetPolygonCount();

    Put(mObjFile, "g %s\n", node->GetName());
    const std::vector<KFbxVector4> points =
        mDeformation ? DeformedPoints(scene, node, mesh)
                     : std::vector<KFbxVector4>(mesh.GetControlPoints(),
                                                mesh.GetControlPoints() + pointCount);
    for (int i = 0; i < pointCount; ++i) {
        const KFbxVector4 p = global.MultVector(points[size_t(i)]);
        Put(mObjFile, "v %f %f %f\n", p[0], p[1], p[2]);
    }
    // A skinned point's normal turns with it.
    std::vector<KFbxMatrix> normalTransforms =
        mDeformation && normals ? SkinTransforms(scene, node, mesh) : std::vector<KFbxMatrix>();
    // Skin matrices can scale and shear, so normals need their inverse transpose too. Without
    // deformation or a skin the vector is empty.
    for (KFbxMatrix& transform : normalTransforms) transform = transform.Inverse().Transposed();
    // Texture coordinates and normals one per polygon corner, (0, 0) for a corner without.
    const bool hasUVs = uvs != nullptr;
    const bool hasNormals = normals != nullptr && pointCount > 0;
    // The numbers of this mesh's first texture coordinate and normal, kept because the counters
    // move on in the loop below while the faces written afterwards still count from here.
    const int firstUV = mUVNumber, firstNormal = mNormalNumber;
    // Without a material layer mapped by polygon, the node's first material serves the whole mesh.
    // Polygons beyond the end of the index array get none.
    const auto materialOf = [&](int polygon) -> KFbxSurfaceMaterial* {
        if (node->GetMaterialCount() == 0) return nullptr;
        int index = 0;
        if (materials && materials->GetMappingMode() == E::MappingByPolygon) {
            const auto& indices = materials->GetIndexArray();
            index = polygon < indices.GetCount() ? indices.GetAt(polygon) : -1;
        }
        return index >= 0 ? node->GetMaterial(index) : nullptr;
    };
    // The layers' texture of the polygon, else the one its material holds; a texture without
    // a file is none.
    const auto textureOf = [&](int polygon) -> KFbxTexture* {
        KFbxTexture* texture = nullptr;
        // With a texture layer present the material's texture is not consulted, even for a polygon
        // the layer gives none. The -1 arguments rule out layers mapped by control point or
        // corner.
        if (textures) {
            const int index = ItemIndex(textures, -1, -1, polygon);
            texture = index >= 0 ? textures->GetDirectArray().GetAt(index) : nullptr;
        } else if (const KFbxSurfaceMaterial* material = materialOf(polygon)) {
            texture = MaterialTexture(material);
        }
        return KFbxHasTextureFile(texture) ? texture : nullptr;
    };
    // Coordinates and normals go out once per corner, shared or not, so the face loop can number
    // them by counting corners. Both loops must visit corners in the same order.
    for (int p = 0, corner = 0; p < polygonCount; ++p) {
        KFbxTexture* texture = textureOf(p);
        const bool swap = texture && texture->GetSwapUV();
        for (int c = 0; c < mesh.GetPolygonSize(p); ++c, ++corner) {
            const int point = mesh.GetPolygonVertex(p, c);
            if (hasUVs) {
                const int index = ItemIndex(uvs, point, corner, p);
                KFbxVector2 uv;
                if (index >= 0) uv = uvs->GetDirectArray().GetAt(index);
                Put(mObjFile, "vt %f %f\n", swap ? uv[1] : uv[0], swap ? uv[0] : uv[1]);
                ++mUVNumber;
            }
            if (hasNormals) {
                const int index = ItemIndex(normals, point, corner, p);
                KFbxVector4 n;
                if (index >= 0) n = normals->GetDirectArray().GetAt(index);
                n[3] = 0.0;
                if (point >= 0 && size_t(point) < normalTransforms.size())
                    KFbxMatrix::TransformVector3(n, normalTransforms[size_t(point)], n);
                n = normalMatrix.MultVector(n);
                n.Normalize();
                Put(mObjFile, "vn %f %f %f\n", n[0], n[1], n[2]);
                ++mNormalNumber;
            }
        }
    }
    // Polygons, with a "usemtl" wherever the pair of material and texture changes.
    KFbxSurfaceMaterial* lastMaterial = nullptr;
    KFbxTexture* lastTexture = nullptr;
    // Forces a "usemtl" at the start of each mesh. Otherwise first polygons without material and
    // texture would match the null pointers above and keep the previous mesh's material.
    bool first = true;
    for (int p = 0, corner = 0; p < polygonCount; ++p) {
        if (mHasMaterials) {
            KFbxSurfaceMaterial* material = materialOf(p);
            KFbxTexture* texture = textureOf(p);
            if (first || material != lastMaterial || texture != lastTexture)
                Put(mObjFile, "usemtl %s\n", EntryName(material, texture).c_str());
            first = false;
            lastMaterial = material;
            lastTexture = texture;
        }
        Put(mObjFile, "f");
        for (int c = 0; c < mesh.GetPolygonSize(p); ++c, ++corner) {
            // Polygon vertices count from zero within the mesh, and mVertexNumber is the file-wide
            // number of its first point: with 9 there, vertex 2 is written as 11.
            Put(mObjFile, " %d", mesh.GetPolygonVertex(p, c) + mVertexNumber);
            // The forms are "11", "11/5", "11//5" and "11/5/5" for no extras, coordinates only,
            // normals only and both. The second slash is what marks a number as a normal.
            if (hasUVs || hasNormals) Put(mObjFile, "/");
            if (hasUVs) Put(mObjFile, "%d", firstUV + corner);
            if (hasNormals) Put(mObjFile, "/%d", firstNormal + corner);
        }
        Put(mObjFile, "\n");
    }
    // Advanced only after the faces, which still need the number of this mesh's first point.
    mVertexNumber += pointCount;
}

// Adds each shape's offset from the stored points, so the order of shapes does not matter. A
// coordinate of 1 with targets 3 and 5 at weights 0.5 and 0.25 becomes 1 + 1 + 1 = 3.
std::vector<KFbxVector4> KFbxWriterObj::ApplyShapes(const KFbxMesh& mesh) {
    const int count = mesh.GetControlPointsCount();
    const KFbxVector4* stored = mesh.GetControlPoints();
    std::vector<KFbxVector4> points(stored, stored + (stored ? count : 0));
    for (int s = 0; s < mesh.GetShapeCount(); ++s) {
        const KFbxShape* shape = mesh.GetShape(s);
        const double weight = mesh.GetShapeChannelValue(s);
        if (!shape || weight == 0.0) continue;
        const KFbxVector4* target = shape->GetControlPoints();
        const int shared = std::min(count, shape->GetControlPointsCount());
        for (int i = 0; target && i < shared; ++i)
            for (int axis = 0; axis < 3; ++axis)
                points[size_t(i)][axis] += (target[i][axis] - stored[i][axis]) * weight;
    }
    return points;
}

namespace {

// a * wa + b * wb, element by element.
KFbxMatrix Blend(const KFbxMatrix& a, double wa, const KFbxMatrix& b, double wb) {
    // The fourth column is blended too, so for affine matrices its last element holds the sum of
    // the weights until SkinTransforms brings that sum to 1.
    KFbxMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.Set(r, c, a.Get(r, c) * wa + b.Get(r, c) * wb);
    return out;
}

// The affine transform that applies first then second, for row vectors.
KFbxMatrix Then(const KFbxMatrix& first, const KFbxMatrix& second) {
    KFbxMatrix out;
    // The first three rows are directions, which a translation must not move; the last row is the
    // translation and goes through as a point. The fourth column stays that of an identity matrix.
    for (int r = 0; r < 4; ++r) {
        KFbxVector4 row = first[r];
        if (r < 3)
            KFbxMatrix::TransformVector3(row, second, first[r]);
        else
            KFbxMatrix::TransformPoint3(row, second, first[r]);
        for (int c = 0; c < 3; ++c) out.Set(r, c, row[c]);
    }
    return out;
}

}  // namespace

// Gives one matrix per control point, in the node's local space, or an empty vector without a
// skin. Only the first skin is used, and its first cluster's link mode holds for all clusters.
std::vector<KFbxMatrix> KFbxWriterObj::SkinTransforms(KFbxScene& scene, KFbxNode* node,
                                                      const KFbxMesh& mesh) {
    auto* skin = mesh.GetDeformerCount(KFbxDeformer::eSKIN) > 0
                     ? static_cast<KFbxSkin*>(mesh.GetDeformer(0, KFbxDeformer::eSKIN))
                     : nullptr;
    if (!skin || skin->GetClusterCount() == 0 || !skin->GetCluster(0)) return {};
    KFbxAnimEvaluator* evaluator = scene.GetEvaluator();
    const KTime now(KTime::INFINITE);
    const KFbxMatrix global = evaluator->GetNodeGlobalTransform(node, now, 0);
    const int mode = skin->GetCluster(0)->GetLinkMode();
    constexpr int NORMALIZE = 0, ADDITIVE = 1;
    const size_t count = size_t(std::max(0, mesh.GetControlPointsCount()));
    const KFbxMatrix identity;
    KFbxMatrix zero;
    for (int r = 0; r < 4; ++r) zero[r] = KFbxVector4(0, 0, 0, 0);
    // Additive mode chains matrices and so starts from identity; the other modes sum weighted
    // matrices and start from zero.
    std::vector<KFbxMatrix> transforms(count, mode == ADDITIVE ? identity : zero);
    std::vector<double> weights(count, 0.0);
    for (int c = 0; c < skin->GetClusterCount(); ++c) {
        const KFbxCluster* cluster = skin->GetCluster(c);
        KFbxNode* link = cluster ? cluster->GetLink() : nullptr;
        if (!link) continue;
        // The bind matrices as stored, shear included: a bind pose under a rotated,
        // non-uniformly scaled parent is not a translation, rotation and scaling.
        KFbxMatrix initial = cluster->GetStoredTransformMatrix(), current = global;
        const KFbxMatrix& linkInitial = cluster->GetStoredTransformLinkMatrix();
        KFbxNode* associate = cluster->GetAssociateModel();
        if (mode == ADDITIVE && associate) {
            initial = cluster->GetStoredTransformAssociateModelMatrix();
            current = evaluator->GetNodeGlobalTransform(associate, now, 0);
        }
        const KFbxMatrix linkCurrent = evaluator->GetNodeGlobalTransform(link, now, 0);
        // Carries a point from its place at binding, through the link's movement since then, back
        // into the node's present local space. With link and node where the bind matrices have
        // them, the two factors cancel and the point stays put.
        const KFbxMatrix m =
            (linkCurrent.Inverse() * current).Inverse() * (linkInitial.Inverse() * initial);
        const int* indices = cluster->GetControlPointIndices();
        const double* clusterWeights = cluster->GetControlPointWeights();
        for (int i = 0; indices && clusterWeights && i < cluster->GetControlPointIndicesCount();
             ++i) {
            const int k = indices[i];
            const double w = clusterWeights[i];
            if (k < 0 || size_t(k) >= count || w == 0.0) continue;
            KFbxMatrix& t = transforms[size_t(k)];
            if (mode == ADDITIVE)
                t = Then(t, Blend(m, w, identity, 1.0 - w));
            else
                t = Blend(t, 1.0, m, w);
            weights[size_t(k)] += w;
        }
    }
    // Brings the sums to a total weight of 1. With weights 0.5 and 0.3, normalizing multiplies by
    // 1 / 0.8 = 1.25, while the remaining mode adds 0.2 of the identity, which holds the point
    // nearer its old place. Points without weight do not move.
    for (size_t k = 0; k < count; ++k) {
        if (mode == ADDITIVE) continue;
        if (weights[k] == 0.0)
            transforms[k] = identity;
        else if (mode == NORMALIZE)
            transforms[k] = Blend(transforms[k], 1.0 / weights[k], identity, 0.0);
        else
            transforms[k] = Blend(transforms[k], 1.0, identity, 1.0 - weights[k]);
    }
    return transforms;
}

std::vector<KFbxVector4> KFbxWriterObj::DeformedPoints(KFbxScene& scene, KFbxNode* node,
                                                       const KFbxMesh& mesh) {
    // Shape offsets are measured against the stored points, before the skin moves them, so they
    // have to be applied first.
    std::vector<KFbxVector4> points = ApplyShapes(mesh);
    const std::vector<KFbxMatrix> transforms = SkinTransforms(scene, node, mesh);
    for (size_t k = 0; k < transforms.size() && k < points.size(); ++k)
        KFbxMatrix::TransformPoint3(points[k], transforms[k], points[k]);
    return points;
}

// Finds or makes the entry of a material and texture pair. One material used with two textures
// gets two entries, since an entry holds a single "map_Kd". The reference returned points into
// mEntries, which Write clears.
const std::string& KFbxWriterObj::EntryName(KFbxSurfaceMaterial* material, KFbxTexture* texture) {
    for (const Entry& entry : mEntries)
        if (entry.mMaterial == material && entry.mTexture == texture) return entry.mName;
    std::string name = material ? material->GetName() : mDefaultName;
    if (material) {
        const size_t blank = name.find(' ');
        if (blank != std::string::npos) name[blank] = '_';
        KFbxObjectNames names(name.c_str());
        mRenaming.Rename(names);
        name = names.GetCurrentName().GetBuffer();
    }
    mEntries.push_back({material, texture, name});
    if (mMtlFile.IsOpen()) {
        Put(mMtlFile, "\nnewmtl %s\n", name.c_str());
        if (texture && texture->GetTextureUse() == 0) {
            CopyTexture(texture->GetFileName());
            Put(mMtlFile, "map_Kd %s\n",
                KFbxPath::GetFileName(texture->GetFileName(), true).GetBuffer());
        }
        WriteMaterialValues(material);
    }
    return mEntries.back().mName;
}

void KFbxWriterObj::WriteMaterialValues(KFbxSurfaceMaterial* material) {
    // A property's value, with its factor; a missing factor counts as 1.
    const auto colour = [&](const char* name, const char* factorName, double out[3]) {
        const KFbxProperty property = material->FindProperty(name);
        if (!property.IsValid()) return false;
        const KFbxProperty factor = material->FindProperty(factorName);
        const double scale = factor.IsValid() ? factor.GetDoubleValue() : 1.0;
        const KFbxDouble3 value = property.GetDouble3();
        // A diffuse colour of 0.8 with a factor of 0.5 is written as 0.4, as no factor goes into
        // the library.
        for (int i = 0; i < 3; ++i) out[i] = value.mData[i] * scale;
        return true;
    };
    if (!material) {
        Put(mMtlFile, "illum 2\n");
        return;
    }
    double rgb[3];
    static constexpr const char* COLOURS[][3] = {{"AmbientColor", "AmbientFactor", "Ka"},
                                                 {"DiffuseColor", "DiffuseFactor", "Kd"},
                                                 {"SpecularColor", "SpecularFactor", "Ks"}};
    for (const auto& [name, factor, key] : COLOURS)
        if (colour(name, factor, rgb)) Put(mMtlFile, "%s %f %f %f\n", key, rgb[0], rgb[1], rgb[2]);
    // Phong is a subclass of Lambert, so the Lambert test alone would also take Phong materials
    // and deny them the highlight of model 2. A material that is neither gets 2 as well.
    const bool lambertOnly =
        dynamic_cast<KFbxSurfaceLambert*>(material) && !dynamic_cast<KFbxSurfacePhong*>(material);
    Put(mMtlFile, "illum %d\n", lambertOnly ? 1 : 2);
    const KFbxProperty shininess = material->FindProperty("ShininessExponent");
    if (shininess.IsValid()) Put(mMtlFile, "Ns %f\n", shininess.GetDoubleValue());
    // "Tr" is the transparency: the mean of the transparent colour times its factor.
    const KFbxProperty transparent = material->FindProperty("TransparentColor");
    const KFbxProperty factor = material->FindProperty("TransparencyFactor");
    if (transparent.IsValid() || factor.IsValid()) {
        // A transparent colour of (0.2, 0.4, 0.6) has the mean 0.4 and with a factor of 0.5 gives
        // a "Tr" of 0.2. With only the factor present, the 1 lets it through unchanged.
        double mean = 1.0;
        if (transparent.IsValid()) {
            const KFbxDouble3 value = transparent.GetDouble3();
            mean = (value.mData[0] + value.mData[1] + value.mData[2]) / 3.0;
        }
        Put(mMtlFile, "Tr %f\n", mean * (factor.IsValid() ? factor.GetDoubleValue() : 1.0));
    }
}

// The destination is derived from the OBJ file's folder, so mObjFileName must still be set. The
// copy's result does not touch mFailed, so a texture that cannot be copied does not fail Write.
void KFbxWriterObj::CopyTexture(const char* source) {
    const KString folder = KFbxPath::GetFolderName(mObjFileName.GetBuffer());
    const KString destination =
        KFbxTextureFilePath(folder.GetBuffer(), KFbxPath::GetFileName(source, true).GetBuffer());
    KFbxCopyTextureFile(source, destination.GetBuffer(), mMessage);
}

}  // namespace QOR::Fbx
