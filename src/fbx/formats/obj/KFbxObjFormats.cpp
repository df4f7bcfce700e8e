// The OBJ reader takes its place in the built-in formats when the toolkit is loaded.
#include "fbx/core/KFbxNew.h"
#include "fbx/formats/obj/KFbxReaderObj.h"
#include "fbx/io/KFbxBuiltInFormats.h"

namespace QOR::Fbx {

namespace {

KFbxReader* NewReader(KFbxSdkManager* manager, KFbxImporter*, int formatId) {
    return KFbxNew<KFbxReaderObj>(manager, formatId);
}

const bool g_installed = [] {
    KFbxGetBuiltInFormats().mObjReader = &NewReader;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
