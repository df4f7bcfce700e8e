// The FBX 7 reader and writer take their places in the built-in formats when the toolkit is
// loaded; the record slots start empty.
#include "fbx/core/KFbxNew.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/io/KFbxBuiltInFormats.h"

namespace QOR::Fbx {

KFbx7RecordHooks& KFbx7GetRecordHooks() {
    static KFbx7RecordHooks hooks;
    return hooks;
}

namespace {

KFbxReader* NewReader(KFbxSdkManager* manager, KFbxImporter* importer, int formatId) {
    return KFbxNew<KFbxReaderFbx7>(manager, importer, formatId);
}

KFbxWriter* NewWriter(KFbxSdkManager* manager, KFbxExporter* exporter, int fileMode, int formatId) {
    return KFbxNew<KFbxWriterFbx7>(manager, exporter, fileMode, formatId);
}

const bool g_installed = [] {
    KFbxBuiltInFormats& formats = KFbxGetBuiltInFormats();
    formats.mFbx7Reader = &NewReader;
    formats.mFbx7Writer = &NewWriter;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
