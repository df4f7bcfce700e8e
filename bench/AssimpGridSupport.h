#pragma once
// The peer's side of the export benchmarks: a grid of columns x rows quads, two triangles each,
// built directly as the peer's scene records, and a one-material list.
#include <assimp/material.h>
#include <assimp/scene.h>

namespace QOR::Bench {

inline aiMesh* MakeAssimpGrid(const char* name, int columns, int rows) {
    const auto point = [columns](int x, int y) { return unsigned(y * (columns + 1) + x); };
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

}  // namespace QOR::Bench
