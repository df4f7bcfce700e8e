// The module over the Assimp library: the functions of the library that the adapter calls
// (media/AssimpLibrary.h), and the file system through which the library reads, which hands
// every request to the program's files.
#include <exception>
#include <string>

#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/version.h>
#include <assimp/DefaultLogger.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>

#include "media/AssimpLibrary.h"

namespace QOR {

namespace {

// Set by qor_assimp_library before it hands out the table, so it is ready by the time any function
// of the table runs. It is not owned and is used without a check, so it must outlive all
// importers.
const AssimpFiles* g_files = nullptr;

// Keeps no state: each call goes to g_files. A stream from open must go back through close,
// because the program's side made it. The mode is dropped, so a request to write cannot be told
// from one to read.
class ProgramFiles final : public Assimp::IOSystem {
public:
    bool Exists(const char* file) const override { return g_files->exists(file); }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* /*mode*/) override {
        return g_files->open(file);
    }
    void Close(Assimp::IOStream* stream) override { g_files->close(stream); }
};

// The logger has to exist before the stream is attached, since until then get() returns Assimp's
// null logger, which ignores streams. The logger owns an attached stream and deletes it in
// KillLogger.
void CreateLogger(Assimp::LogStream* stream, unsigned int severity) {
    Assimp::DefaultLogger::create("", Assimp::Logger::VERBOSE,
                                  aiDefaultLogStream_FILE | aiDefaultLogStream_DEBUGGER);
    Assimp::DefaultLogger::get()->attachStream(stream, severity);
}

void KillLogger() { Assimp::DefaultLogger::kill(); }

// Takes over progress whatever happens: it is deleted when the importer cannot be made, and
// otherwise belongs to the importer, as the ProgramFiles does. A failed construction is reported
// as null.
Assimp::Importer* CreateImporter(Assimp::ProgressHandler* progress) {
    Assimp::Importer* importer = nullptr;
    try {
        importer = new Assimp::Importer;
    } catch (const std::exception&) {
        delete progress;
        return nullptr;
    }
    importer->SetIOHandler(new ProgramFiles);
    importer->SetProgressHandler(progress);
    return importer;
}

void DeleteImporter(Assimp::Importer* importer) { delete importer; }

void SetPropertyFloat(Assimp::Importer* importer, const char* name, float value) {
    importer->SetPropertyFloat(name, value);
}

void SetPropertyInteger(Assimp::Importer* importer, const char* name, int value) {
    importer->SetPropertyInteger(name, value);
}

// The scene stays the importer's and is gone with the next read or DeleteImporter unless
// OrphanedScene takes it out. On failure the result is null and ErrorString has the reason.
const aiScene* ReadFile(Assimp::Importer* importer, const char* path, unsigned int flags) {
    return importer->ReadFile(path, flags);
}

const aiScene* ReadFileFromMemory(Assimp::Importer* importer, const void* data, size_t size,
                                  unsigned int flags, const char* hint) {
    return importer->ReadFileFromMemory(data, size, flags, hint);
}

const char* ErrorString(const Assimp::Importer* importer) { return importer->GetErrorString(); }

const aiScene* CurrentScene(const Assimp::Importer* importer) { return importer->GetScene(); }

// From here on the importer no longer frees the scene, so the caller must pass it to DeleteScene.
aiScene* OrphanedScene(Assimp::Importer* importer) { return importer->GetOrphanedScene(); }

void DeleteScene(aiScene* scene) { delete scene; }

// The static string keeps the text alive after the return, but each call rewrites it, so a caller
// that needs an earlier result must have copied it.
const char* ExtensionList(Assimp::Importer* importer) {
    static std::string list;
    importer->GetExtensionList(list);
    return list.c_str();
}

bool ReadsExtension(const Assimp::Importer* importer, const char* extension) {
    return importer->IsExtensionSupported(extension);
}

aiReturn MaterialFloat(const aiMaterial* material, const char* key, unsigned int type,
                       unsigned int index, ai_real* out) {
    return aiGetMaterialFloat(material, key, type, index, out);
}

aiReturn MaterialInteger(const aiMaterial* material, const char* key, unsigned int type,
                         unsigned int index, int* out) {
    return aiGetMaterialInteger(material, key, type, index, out);
}

// A scene's destructor deletes its nodes and materials, so those hung into it should come from
// NewNode and NewMaterial, which use the same allocator.
aiScene* NewScene() { return new aiScene; }

aiNode* NewNode(const char* name) { return new aiNode(name); }

aiMaterial* NewMaterial() { return new aiMaterial; }

void AddMaterialFloats(aiMaterial* material, const float* values, unsigned int count,
                       const char* key, unsigned int type, unsigned int index) {
    material->AddProperty(values, count, key, type, index);
}

// The material copies the string, so the local one may end here.
void AddMaterialString(aiMaterial* material, const char* value, const char* key, unsigned int type,
                       unsigned int index) {
    const aiString text(value);
    material->AddProperty(&text, key, type, index);
}

// Entries point straight at the library where its function fits, and at the wrappers above
// elsewhere.
const AssimpLibrary LIBRARY = {
    .versionMajor = &aiGetVersionMajor,
    .versionMinor = &aiGetVersionMinor,
    .versionPatch = &aiGetVersionPatch,
    .createLogger = &CreateLogger,
    .killLogger = &KillLogger,
    .createImporter = &CreateImporter,
    .deleteImporter = &DeleteImporter,
    .setPropertyFloat = &SetPropertyFloat,
    .setPropertyInteger = &SetPropertyInteger,
    .readFile = &ReadFile,
    .readFileFromMemory = &ReadFileFromMemory,
    .errorString = &ErrorString,
    .currentScene = &CurrentScene,
    .orphanedScene = &OrphanedScene,
    .deleteScene = &DeleteScene,
    .extensionList = &ExtensionList,
    .readsExtension = &ReadsExtension,
    .materialString = &aiGetMaterialString,
    .materialColor = &aiGetMaterialColor,
    .materialFloat = &MaterialFloat,
    .materialInteger = &MaterialInteger,
    .materialTextureCount = &aiGetMaterialTextureCount,
    .materialTexture = &aiGetMaterialTexture,
    .newScene = &NewScene,
    .newNode = &NewNode,
    .newMaterial = &NewMaterial,
    .addMaterialFloats = &AddMaterialFloats,
    .addMaterialString = &AddMaterialString,
};

}  // namespace

}  // namespace QOR

// C linkage and default visibility let the name be looked up in the loaded module. A second call
// replaces the files for existing importers too.
extern "C" __attribute__((visibility("default"))) const QOR::AssimpLibrary* qor_assimp_library(
    const QOR::AssimpFiles* files) {
    QOR::g_files = files;
    return &QOR::LIBRARY;
}
