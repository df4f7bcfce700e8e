// The 3DS reader and writer take their places in the built-in formats when the toolkit is
// loaded.
#include "fbx/core/KFbxNew.h"
#include "fbx/formats/3ds/KFbxReader3DS.h"
#include "fbx/formats/3ds/KFbxWriter3DS.h"
#include "fbx/io/KFbxBuiltInFormats.h"

namespace QOR::Fbx {

namespace {

KFbxReader* NewReader(KFbxSdkManager* manager, KFbxImporter*, int formatId) {
    return KFbxNew<KFbxReader3DS>(manager, formatId);
}

KFbxWriter* NewWriter(KFbxSdkManager* manager, KFbxExporter*, int, int formatId) {
    return KFbxNew<KFbxWriter3DS>(manager, formatId);
}

const bool g_installed = [] {
    KFbxGetBuiltInFormats().m3dsReader = &NewReader;
    KFbxGetBuiltInFormats().m3dsWriter = &NewWriter;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
