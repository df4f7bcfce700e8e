// KFbxWriterObj: the writer of Wavefront OBJ files with an MTL material library beside them.
// Every node whose attribute is a mesh (NURBS and patches triangulated first, meshes too with
// the Triangulate option) becomes a group: its points and normals in world space, its texture
// coordinates one per polygon corner, and its polygons, each with the material of the pair of
// material and diffuse texture it uses. The library is named after the output file with the
// extension ".mtl"; textures are copied next to the output file. The scene is left as it was:
// triangulations are made on copies that the write destroys. A write that fails on the disk
// fails.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "fbx/core/KFbxFile.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxVector4.h"
#include "fbx/core/KRenamingStrategy.h"
#include "fbx/io/KFbxWriter.h"

namespace QOR::Fbx {

class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSurfaceMaterial;
class KFbxTexture;

class KFbxWriterObj : public KFbxWriter {
public:
    static constexpr const char* TRIANGULATE_OPTION = "Export|AdvOptGrp|FileFormat|Obj|Triangulate";
    static constexpr const char* DEFORMATION_OPTION = "Export|AdvOptGrp|FileFormat|Obj|Deformation";

    KFbxWriterObj(KFbxSdkManager* manager, int formatId);
    ~KFbxWriterObj() override;

    // Creates the missing folders and the file; writer error 1 when it does not open.
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    void GetWriteOptions() override {}
    // Writer error 5 without a document, 6 for one that is not a scene, 3 when the file or
    // the library cannot be written in full.
    bool Write(KFbxDocument* document) override;
    // Forgets the textures of the materials of an earlier write. The scene is not changed:
    // meshes whose layers list no textures take the diffuse texture of each polygon's material.
    bool PreprocessScene(KFbxScene* scene) override;
    bool PostprocessScene(KFbxScene*) override { return false; }

    // The mesh's control points with its shapes applied at their weights: each point moves
    // by the shape's offset from the stored point times the weight. Normals keep their
    // direction (a normal's tip moves with its point).
    static std::vector<KFbxVector4> ApplyShapes(const KFbxMesh& mesh);
    // The points with the shapes applied and then the mesh's first skin (when it has
    // clusters): each point moved from its place at the bind pose by the clusters' links as
    // they stand now, by the link mode of the first cluster (normalize, additive or total
    // one). The points stay in the mesh's own space; the mesh is not changed. A triangulated
    // copy carries clones of its mesh's shapes and skin.
    static std::vector<KFbxVector4> DeformedPoints(KFbxScene& scene, KFbxNode* node,
                                                   const KFbxMesh& mesh);
    // The skin's transform of each control point (row vectors, as `KFbxMatrix::MultVector`
    // takes them), the clusters' matrices blended as `DeformedPoints` moves the points; empty
    // when the mesh has no skin. Normals turn by the inverse transpose of their point's.
    static std::vector<KFbxMatrix> SkinTransforms(KFbxScene& scene, KFbxNode* node,
                                                  const KFbxMesh& mesh);

private:
    struct Entry {
        KFbxSurfaceMaterial* mMaterial;
        KFbxTexture* mTexture;
        std::string mName;
    };

    bool Prepare(KFbxNode* node);
    bool OpenLibrary();
    void WriteNode(KFbxScene& scene, KFbxNode* node);
    void WriteMesh(KFbxScene& scene, KFbxNode* node, KFbxMesh& mesh);
    // The entry of the pair, written to the library when new.
    const std::string& EntryName(KFbxSurfaceMaterial* material, KFbxTexture* texture);
    void WriteMaterialValues(KFbxSurfaceMaterial* material);
    // The texture connected to the material's diffuse colour (the bottom one of a stack).
    KFbxTexture* MaterialTexture(const KFbxSurfaceMaterial* material);
    void CopyTexture(const char* source);
    // Printf on the file, noting a failure.
    void Put(KFbxFile& file, const char* format, ...) __attribute__((format(printf, 3, 4)));

    KFbxFile mObjFile;
    KFbxFile mMtlFile;
    KString mObjFileName;
    std::string mMtlFileName;
    bool mTriangulate = false;
    bool mDeformation = true;
    bool mHasMaterials = false;
    int mVertexNumber = 1;
    int mUVNumber = 1;
    int mNormalNumber = 1;
    std::string mDefaultName;
    std::vector<Entry> mEntries;
    std::unordered_map<const KFbxSurfaceMaterial*, KFbxTexture*> mMaterialTextures;
    KNumberRenamingStrategy mRenaming;
    bool mFailed = false;
};

}  // namespace QOR::Fbx
