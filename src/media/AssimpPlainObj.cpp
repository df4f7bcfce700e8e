// The adapter's road for plain OBJ files: PlainObjReader reads the file, and the scene the
// library's read would give is built from its parts for the usual conversion.
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/IOStream.hpp>

#include "import/obj/PlainObjReader.h"
#include "media/AssimpAdapter.h"
#include "media/AssimpIOSystem.h"
#include "media/AssimpLibrary.h"

namespace QOR {

namespace {

// The whole file as the library's reader would open it, in one block; false when it cannot be
// read whole.
bool ReadWhole(const std::string& path, std::unique_ptr<char[]>& data, size_t& size) {
    AssimpIOSystem files;
    std::unique_ptr<Assimp::IOStream> stream(files.Open(path.c_str()));
    if (!stream) return false;
    size = stream->FileSize();
    data.reset(new (std::nothrow) char[size + 1]);
    return data && stream->Read(data.get(), 1, size) == size;
}

// One part as the library's mesh: named after the object, of triangles of material 0. The
// part's arrays are let go as they are copied.
aiMesh* MeshOf(PlainObjPart& part, const std::string& name, bool texCoords) {
    auto mesh = std::make_unique<aiMesh>();
    mesh->mName = aiString(name);
    mesh->mMaterialIndex = 0;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    const unsigned int vertices = unsigned(part.Positions.size() / 3);
    mesh->mNumVertices = vertices;
    mesh->mVertices = new aiVector3D[vertices];
    mesh->mNormals = new aiVector3D[vertices];
    for (unsigned int v = 0; v < vertices; ++v) {
        mesh->mVertices[v].Set(part.Positions[v * 3], part.Positions[v * 3 + 1],
                               part.Positions[v * 3 + 2]);
        mesh->mNormals[v].Set(part.Normals[v * 3], part.Normals[v * 3 + 1],
                              part.Normals[v * 3 + 2]);
    }
    std::vector<float>().swap(part.Positions);
    std::vector<float>().swap(part.Normals);
    if (texCoords) {
        mesh->mTextureCoords[0] = new aiVector3D[vertices];
        mesh->mNumUVComponents[0] = 2;
        for (unsigned int v = 0; v < vertices; ++v)
            mesh->mTextureCoords[0][v].Set(part.TexCoords[v * 2], part.TexCoords[v * 2 + 1], 0.0f);
        std::vector<float>().swap(part.TexCoords);
    }
    // The faces' indices in one block that the first face owns (DetachPlainFaces), not one
    // small block per face.
    const unsigned int faces = unsigned(part.Indices.size() / 3);
    // A part without faces makes no block: no face would own it.
    std::unique_ptr<unsigned int[]> indices(faces ? new unsigned int[size_t(faces) * 3] : nullptr);
    if (faces)
        std::memcpy(indices.get(), part.Indices.data(), size_t(faces) * 3 * sizeof(unsigned int));
    std::vector<uint32_t>().swap(part.Indices);
    mesh->mFaces = new aiFace[faces];
    mesh->mNumFaces = faces;
    for (unsigned int f = 0; f < faces; ++f) {
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 3;
        face.mIndices = indices.get() + size_t(f) * 3;
    }
    indices.release();
    return mesh.release();
}

// The material's properties that the library's reader gives and the conversion reads.
aiMaterial* MaterialOf(const AssimpLibrary& library, const PlainObjMaterial& source) {
    aiMaterial* material = library.newMaterial();
    library.addMaterialString(material, source.Name.c_str(), AI_MATKEY_NAME);
    library.addMaterialFloats(material, source.Ambient.data(), 3, AI_MATKEY_COLOR_AMBIENT);
    library.addMaterialFloats(material, source.Diffuse.data(), 3, AI_MATKEY_COLOR_DIFFUSE);
    library.addMaterialFloats(material, source.Specular.data(), 3, AI_MATKEY_COLOR_SPECULAR);
    library.addMaterialFloats(material, source.Emissive.data(), 3, AI_MATKEY_COLOR_EMISSIVE);
    library.addMaterialFloats(material, &source.Shininess, 1, AI_MATKEY_SHININESS);
    library.addMaterialFloats(material, &source.Opacity, 1, AI_MATKEY_OPACITY);
    library.addMaterialFloats(material, &source.Refraction, 1, AI_MATKEY_REFRACTI);
    return material;
}

}  // namespace

void AssimpAdapter::DetachPlainFaces(aiMesh* mesh) {
    if (!mesh || !mesh->mFaces) return;
    for (unsigned int f = 1; f < mesh->mNumFaces; ++f) mesh->mFaces[f].mIndices = nullptr;
}

aiScene* AssimpAdapter::ReadPlainObj() const {
    const AssimpLibrary* library = LoadAssimpLibrary();
    if (!library) return nullptr;
    try {
        PlainObjModel model;
        std::string reason;
        const size_t slash = m_path.find_last_of("\\/");
        // A material library beside the file, as the library's reader looks for it.
        const std::string folder = slash == std::string::npos ? "" : m_path.substr(0, slash + 1);
        const auto loadLibrary = [&folder](const std::string& name, std::string& text) {
            std::unique_ptr<char[]> data;
            size_t size = 0;
            if (!ReadWhole(folder + name, data, size)) return false;
            text.assign(data.get(), size);
            return true;
        };
        {
            std::unique_ptr<char[]> data;
            size_t size = 0;
            if (!ReadWhole(m_path, data, size)) return nullptr;
            if (!PlainObjReader::Read(std::string_view(data.get(), size), loadLibrary, model,
                                      reason))
                return nullptr;
        }

        const auto deleteScene = [library](aiScene* scene) {
            for (unsigned int m = 0; m < scene->mNumMeshes; ++m)
                DetachPlainFaces(scene->mMeshes[m]);
            library->deleteScene(scene);
        };
        std::unique_ptr<aiScene, decltype(deleteScene)> scene(library->newScene(), deleteScene);
        const std::string fileName = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
        aiNode* root = library->newNode(fileName.c_str());
        scene->mRootNode = root;
        aiNode* object = library->newNode(model.ObjectName.c_str());
        root->mChildren = new aiNode* [1] { object };
        root->mNumChildren = 1;
        object->mParent = root;

        const unsigned int parts = unsigned(model.Parts.size());
        object->mMeshes = new unsigned int[parts];
        object->mNumMeshes = parts;
        scene->mMeshes = new aiMesh*[parts]();
        scene->mNumMeshes = parts;
        for (unsigned int p = 0; p < parts; ++p) {
            scene->mMeshes[p] = MeshOf(model.Parts[p], model.ObjectName, model.HasTexCoords);
            object->mMeshes[p] = p;
        }
        scene->mMaterials = new aiMaterial* [1] { MaterialOf(*library, model.Material) };
        scene->mNumMaterials = 1;
        return scene.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace QOR
