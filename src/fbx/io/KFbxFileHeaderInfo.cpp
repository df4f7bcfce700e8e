/*
 * Puts a header record back to its defaults and supplies the base versions of the two hooks a
 * reader can override.
 */
#include "fbx/io/KFbxFileHeaderInfo.h"

namespace QOR::Fbx {

void KFbxFileHeaderInfo::Reset() {
    mDefaultRenderResolution = KFbxCameraResolution();
    mFileVersion = 0;
    mCreationTimeStampPresent = false;
    mCreationTimeStamp.Clear();
    mCreator.Clear();
    mIOPlugin = false;
    mPLE = false;
}

bool KFbxFileHeaderInfo::AcceptHeader(KFbx*) { return true; }

void KFbxFileHeaderInfo::ReadExtendedHeaderInformation(KFbx*) {}

}  // namespace QOR::Fbx
