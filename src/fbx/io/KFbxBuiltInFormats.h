// The built-in formats of the plug-in registry: readers for FBX, DXF, OBJ, 3DS and COLLADA
// files and writers for FBX (current form and FBX 6, each binary, ASCII or encrypted), DXF,
// 3DS, OBJ and COLLADA files, with their extensions, descriptions and options, registered in
// that order. The FBX reader picks its generation (FBX 5, 6 or 7) by the version in the file's
// header.
//
// The readers and writers themselves are built by the formats: each fills its constructor in
// the table below (KFbxGetBuiltInFormats), which the registry reads when a manager is made. A
// format whose constructor is missing is not listed; the FBX reader is listed when any of its
// generations is.
#pragma once

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbx;
class KFbxDocument;
class KFbxExporter;
class KFbxImporter;
class KFbxIOPluginRegistry;
class KFbxReader;
class KFbxScene;
class KFbxSdkManager;
class KFbxWriter;

struct KFbxBuiltInFormats {
    // A new reader of the format for the importer, under the format id.
    using NewReader = KFbxReader* (*)(KFbxSdkManager* manager, KFbxImporter* importer,
                                      int formatId);
    // A new writer for the exporter; fileMode is a KFbxWriter::EFileMode for the FBX writers
    // and 0 for the others.
    using NewWriter = KFbxWriter* (*)(KFbxSdkManager* manager, KFbxExporter* exporter, int fileMode,
                                      int formatId);
    // The FBX 5 reading and writing of a scene kept inside a field file that is open already;
    // the message text of the read or write goes to message.
    using ReadFromFbx = bool (*)(KFbxSdkManager* manager, KFbxImporter* importer, int formatId,
                                 KFbx& fbx, KFbxScene& scene, KString& message);
    using WriteToFbx = bool (*)(KFbxSdkManager* manager, KFbxExporter* exporter, int formatId,
                                KFbx& fbx, KFbxDocument& document, KString& message);

    NewReader mFbx5Reader = nullptr;
    NewReader mFbx6Reader = nullptr;
    NewReader mFbx7Reader = nullptr;
    NewReader mDxfReader = nullptr;
    NewReader mObjReader = nullptr;
    NewReader m3dsReader = nullptr;
    NewReader mColladaReader = nullptr;
    NewWriter mFbx7Writer = nullptr;
    NewWriter mFbx6Writer = nullptr;
    NewWriter mDxfWriter = nullptr;
    NewWriter m3dsWriter = nullptr;
    NewWriter mObjWriter = nullptr;
    NewWriter mColladaWriter = nullptr;
    ReadFromFbx mReadFromFbx = nullptr;
    WriteToFbx mWriteToFbx = nullptr;
};

// The process-wide table; the registry of each new manager lists what it holds then.
KFbxBuiltInFormats& KFbxGetBuiltInFormats();

// Registers the formats of the table; the first ids of the FBX reader and of the FBX writer of
// the current form (-1 when they are not listed).
void KFbxRegisterBuiltInFormats(KFbxIOPluginRegistry& registry, int& nativeReader,
                                int& nativeWriter);

}  // namespace QOR::Fbx
