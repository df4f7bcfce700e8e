#pragma once
// The scene of the export benchmarks on both sides: a flat grid of columns x rows quads, two
// triangles each, as a toolkit mesh and as the peer's scene records, and a one-material list.
#include <assimp/material.h>
#include <assimp/scene.h>

#include "fbx/geometry/KFbxMesh.h"

namespace QOR::Bench {

inline int GridPoint(int columns, int x, int y) { return y * (columns + 1) + x; }

inline Fbx::KFbxMesh* MakeToolkitGrid(Fbx::KFbxSdkManager* manager, const char* name, int columns,
                                      int rows) {
    const auto point = [columns](int x, int y) { return GridPoint(columns, x, y); };
    Fbx::KFbxMesh* mesh = Fbx::KFbxMesh::Create(manager, name);
    mesh->InitControlPoints((columns + 1) * (rows + 1));
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            mesh->GetControlPoints()[point(x, y)] = Fbx::KFbxVector4(x, y, 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            for (const int corners : {0, 1}) {
                mesh->BeginPolygon();
                mesh->AddPolygon(point(x, y));
                mesh->AddPolygon(corners ? point(x + 1, y + 1) : point(x + 1, y));
                mesh->AddPolygon(corners ? point(x, y + 1) : point(x + 1, y + 1));
            }
    return mesh;
}

inline aiMesh* MakeAssimpGrid(const char* name, int columns, int rows) {
    const auto point = [columns](int x, int y) { return unsigned(GridPoint(columns, x, y)); };
    auto* mesh = new aiMesh;
    mesh->mName = name;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = unsigned((columns + 1) * (rows + 1));
    mesh->mVertices = new aiVector3D[mesh->mNumVertices];
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) mesh->mVertices[point(x, y)] = aiVector3D(x, y, 0);
    mesh->mNumFaces = unsigned(columns * rows * 2);
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    unsigned f = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            for (const int corners : {0, 1}) {
                aiFace& face = mesh->mFaces[f++];
                face.mNumIndices = 3;
                face.mIndices =
                    new unsigned[3]{point(x, y), corners ? point(x + 1, y + 1) : point(x + 1, y),
                                    corners ? point(x, y + 1) : point(x + 1, y + 1)};
            }
    return mesh;
}

inline void SetAssimpMaterial(aiScene* scene, const char* name) {
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial* [1] { new aiMaterial };
    aiString materialName(name);
    scene->mMaterials[0]->AddProperty(&materialName, AI_MATKEY_NAME);
}

// A scene of one node "body" below the root "bench" that shows the mesh, with one material of
// the given name; the scene takes the mesh.
inline aiScene* MakeAssimpBodyScene(aiMesh* mesh, const char* material) {
    auto* scene = new aiScene;
    scene->mRootNode = new aiNode("bench");
    aiNode* root = scene->mRootNode;
    root->mNumChildren = 1;
    root->mChildren = new aiNode* [1] { new aiNode("body") };
    root->mChildren[0]->mParent = root;
    root->mChildren[0]->mNumMeshes = 1;
    root->mChildren[0]->mMeshes = new unsigned[1]{0};
    SetAssimpMaterial(scene, material);
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { mesh };
    return scene;
}

}  // namespace QOR::Bench
