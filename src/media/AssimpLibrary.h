// AssimpLibrary: the table of the Assimp library's functions that the adapter calls. The
// library and the many it loads in turn are large, and a start that never imports through it
// (an empty launch, a native scene, an FBX file) should not load them: they live in a module
// of their own (media/assimp/), loaded at the first call of LoadAssimpLibrary, that is, at the
// first import, extension query or conversion that needs the library.
//
// The adapter reads the library's scenes through their declared layout; only what is compiled
// into the library goes through the table. The module sees nothing of the program but the
// file functions it is handed: the program's own objects that the library takes (the file
// streams, the progress handler, the log stream) are made and deleted on the program's side.
#pragma once

#include <cstddef>
#include <cstdint>

#include <assimp/material.h>

namespace Assimp {
class Importer;
class IOStream;
class LogStream;
class ProgressHandler;
}  // namespace Assimp
struct aiNode;
struct aiScene;

namespace QOR {

// The program's file system, as the library's readers see it (AssimpIOSystem).
struct AssimpFiles {
    bool (*exists)(const char* name);
    // A stream for reading, or null; close deletes it.
    Assimp::IOStream* (*open)(const char* name);
    void (*close)(Assimp::IOStream* stream);
};

struct AssimpLibrary {
    // The library's version.
    unsigned int (*versionMajor)();
    unsigned int (*versionMinor)();
    unsigned int (*versionPatch)();

    // The default logger, made verbose with the stream attached for the severities given (it
    // deletes the stream when it is killed).
    void (*createLogger)(Assimp::LogStream* stream, unsigned int severity);
    void (*killLogger)();

    // An importer reading through the program's files, which owns the progress handler; null
    // when it cannot be made.
    Assimp::Importer* (*createImporter)(Assimp::ProgressHandler* progress);
    void (*deleteImporter)(Assimp::Importer* importer);
    void (*setPropertyFloat)(Assimp::Importer* importer, const char* name, float value);
    void (*setPropertyInteger)(Assimp::Importer* importer, const char* name, int value);
    // The scene read, or null (errorString says why); the library's exceptions pass through.
    const aiScene* (*readFile)(Assimp::Importer* importer, const char* path, unsigned int flags);
    const aiScene* (*readFileFromMemory)(Assimp::Importer* importer, const void* data, size_t size,
                                         unsigned int flags, const char* hint);
    const char* (*errorString)(const Assimp::Importer* importer);
    // The scene the importer holds (during a read: the one its post-processing works on), or
    // null.
    const aiScene* (*currentScene)(const Assimp::Importer* importer);
    // The scene last read, which the caller then owns and frees with deleteScene.
    aiScene* (*orphanedScene)(Assimp::Importer* importer);
    void (*deleteScene)(aiScene* scene);
    // The library's extensions as "*.a;*.b"; the text lives until the next call.
    const char* (*extensionList)(Assimp::Importer* importer);
    // Whether one of the library's readers takes the extension (".obj" or "obj").
    bool (*readsExtension)(const Assimp::Importer* importer, const char* extension);

    // The library's material queries.
    aiReturn (*materialString)(const aiMaterial* material, const char* key, unsigned int type,
                               unsigned int index, aiString* out);
    aiReturn (*materialColor)(const aiMaterial* material, const char* key, unsigned int type,
                              unsigned int index, aiColor4D* out);
    aiReturn (*materialFloat)(const aiMaterial* material, const char* key, unsigned int type,
                              unsigned int index, ai_real* out);
    aiReturn (*materialInteger)(const aiMaterial* material, const char* key, unsigned int type,
                                unsigned int index, int* out);
    unsigned int (*materialTextureCount)(const aiMaterial* material, aiTextureType type);
    aiReturn (*materialTexture)(const aiMaterial* material, aiTextureType type, unsigned int index,
                                aiString* path, aiTextureMapping* mapping, unsigned int* uvIndex,
                                ai_real* blend, aiTextureOp* op, aiTextureMapMode* mapMode,
                                unsigned int* flags);

    // Scenes that the program builds for the conversion: an empty scene, a node of that name
    // and an empty material, whose constructors are the library's; properties of floats and of
    // text added to a material under the library's key, semantic and index.
    aiScene* (*newScene)();
    aiNode* (*newNode)(const char* name);
    aiMaterial* (*newMaterial)();
    void (*addMaterialFloats)(aiMaterial* material, const float* values, unsigned int count,
                              const char* key, unsigned int type, unsigned int index);
    void (*addMaterialString)(aiMaterial* material, const char* value, const char* key,
                              unsigned int type, unsigned int index);
};

// The module's one exported function: its table, given the program's files.
using AssimpLibraryEntry = const AssimpLibrary* (*)(const AssimpFiles* files);
constexpr const char* ASSIMP_LIBRARY_ENTRY = "qor_assimp_library";
constexpr const char* ASSIMP_LIBRARY_MODULE = "qor_assimp.so";

// The table, loading the module at the first call (which also makes the library's default
// logger, passing its warnings and errors to the system log, and logs the library's
// version); null, with a log line the first time, when the module cannot be loaded. Any
// thread may call it; a call during the load waits for it.
const AssimpLibrary* LoadAssimpLibrary();
// The table when the module is loaded, else null (loads nothing).
const AssimpLibrary* LoadedAssimpLibrary();
// The library's default logger lives from StartAssimpLogging to StopAssimpLogging (the media
// services' start and end); it is made when the module is loaded in between. No read of the
// library may run on another thread when logging stops.
void StartAssimpLogging();
void StopAssimpLogging();

}  // namespace QOR
