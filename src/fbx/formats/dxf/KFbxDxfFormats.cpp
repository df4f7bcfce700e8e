// The DXF reader takes its place in the built-in formats when the toolkit is loaded.
#include "fbx/core/KFbxNew.h"
#include "fbx/formats/dxf/KFbxReaderDxf.h"
#include "fbx/formats/dxf/KFbxWriterDxf.h"
#include "fbx/io/KFbxBuiltInFormats.h"

namespace QOR::Fbx {

namespace {

KFbxReader* NewReader(KFbxSdkManager* manager, KFbxImporter*, int formatId) {
    return KFbxNew<KFbxReaderDxf>(manager, formatId);
}

KFbxWriter* NewWriter(KFbxSdkManager* manager, KFbxExporter*, int, int formatId) {
    return KFbxNew<KFbxWriterDxf>(manager, formatId);
}

const bool g_installed = [] {
    KFbxGetBuiltInFormats().mDxfReader = &NewReader;
    KFbxGetBuiltInFormats().mDxfWriter = &NewWriter;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
