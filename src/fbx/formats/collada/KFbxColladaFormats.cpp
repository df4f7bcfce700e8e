// The COLLADA reader and writer take their places in the built-in formats when the toolkit is loaded.
#include "fbx/core/KFbxNew.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/io/KFbxBuiltInFormats.h"
#include "fbx/io/KFbxExporter.h"

namespace QOR::Fbx {

namespace {

KFbxReader* NewReader(KFbxSdkManager* manager, KFbxImporter*, int formatId) {
    return KFbxNew<KFbxReaderCollada>(manager, formatId);
}

KFbxWriter* NewWriter(KFbxSdkManager* manager, KFbxExporter* exporter, int, int formatId) {
    auto* writer = KFbxNew<KFbxWriterCollada>(manager, formatId);
    if (writer && exporter) writer->SetIOSettings(exporter->GetIOSettings());
    return writer;
}

const bool g_installed = [] {
    KFbxGetBuiltInFormats().mColladaReader = &NewReader;
    KFbxGetBuiltInFormats().mColladaWriter = &NewWriter;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
