// The OBJ reader takes its place in the built-in formats when the toolkit is loaded.
#include "fbx/core/KFbxNew.h"
#include "fbx/formats/obj/KFbxReaderObj.h"
#include "fbx/formats/obj/KFbxWriterObj.h"
#include "fbx/io/KFbxBuiltInFormats.h"

namespace QOR::Fbx {

namespace {

KFbxReader* NewReader(KFbxSdkManager* manager, KFbxImporter*, int formatId) {
    return KFbxNew<KFbxReaderObj>(manager, formatId);
}

KFbxWriter* NewWriter(KFbxSdkManager* manager, KFbxExporter*, int, int formatId) {
    return KFbxNew<KFbxWriterObj>(manager, formatId);
}

const bool g_installed = [] {
    KFbxGetBuiltInFormats().mObjReader = &NewReader;
    KFbxGetBuiltInFormats().mObjWriter = &NewWriter;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
