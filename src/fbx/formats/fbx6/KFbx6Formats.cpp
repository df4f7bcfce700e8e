// The FBX 5 frame and the FBX 6 reader take their places in the built-in formats when the
// toolkit is loaded; the FBX reader's factory picks between them by the file's version.
#include "fbx/core/KFbxNew.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/io/KFbxBuiltInFormats.h"

namespace QOR::Fbx {

namespace {

KFbxReader* NewFbx5Reader(KFbxSdkManager* manager, KFbxImporter* importer, int formatId) {
    return KFbxNew<KFbxReaderFbx>(manager, importer, formatId);
}

KFbxReader* NewFbx6Reader(KFbxSdkManager* manager, KFbxImporter* importer, int formatId) {
    return KFbxNew<KFbxReaderFbx6>(manager, importer, formatId);
}

const bool g_installed = [] {
    KFbxBuiltInFormats& formats = KFbxGetBuiltInFormats();
    formats.mFbx5Reader = &NewFbx5Reader;
    formats.mFbx6Reader = &NewFbx6Reader;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
