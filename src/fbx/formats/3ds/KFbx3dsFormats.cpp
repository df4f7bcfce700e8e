// The 3DS reader takes its place in the built-in formats when the toolkit is loaded.
#include "fbx/core/KFbxNew.h"
#include "fbx/formats/3ds/KFbxReader3DS.h"
#include "fbx/io/KFbxBuiltInFormats.h"

namespace QOR::Fbx {

namespace {

KFbxReader* NewReader(KFbxSdkManager* manager, KFbxImporter*, int formatId) {
    return KFbxNew<KFbxReader3DS>(manager, formatId);
}

const bool g_installed = [] {
    KFbxGetBuiltInFormats().m3dsReader = &NewReader;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
