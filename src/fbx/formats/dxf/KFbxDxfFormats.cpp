// The DXF reader takes its place in the built-in formats when the toolkit is loaded.
#include "fbx/core/KFbxNew.h"
#include "fbx/formats/dxf/KFbxReaderDxf.h"
#include "fbx/io/KFbxBuiltInFormats.h"

namespace QOR::Fbx {

namespace {

KFbxReader* NewReader(KFbxSdkManager* manager, KFbxImporter*, int formatId) {
    return KFbxNew<KFbxReaderDxf>(manager, formatId);
}

const bool g_installed = [] {
    KFbxGetBuiltInFormats().mDxfReader = &NewReader;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
