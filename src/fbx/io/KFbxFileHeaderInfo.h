// KFbxFileHeaderInfo: what the header extension of an FBX file says about it: the current
// camera resolution, the creation time stamp, the creating tool and two flags. Readers collect
// it while a file opens (a reader may derive its own and refuse a header in AcceptHeader);
// writers hand one to the field file to choose the version of a new file.
#pragma once

#include "fbx/core/KFbxTimeStamp.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbx;

struct KFbxCameraResolution {
    bool mIsOK = false;  // present in the header
    KString mCameraName;
    KString mResolutionMode;
    double mResolutionW = 0.0;
    double mResolutionH = 0.0;
};

class KFbxFileHeaderInfo {
public:
    KFbxFileHeaderInfo() { KFbxFileHeaderInfo::Reset(); }
    virtual ~KFbxFileHeaderInfo() = default;

    virtual void Reset();
    // Receives the file once its header extension is read; false stops the opening. The base
    // accepts every header.
    virtual bool AcceptHeader(KFbx* fbx);
    // Reads what a format keeps in the header extension besides the fields above, while its
    // block is the open one. Nothing here.
    virtual void ReadExtendedHeaderInformation(KFbx* fbx);

    KFbxCameraResolution mDefaultRenderResolution;
    // The version a file is created with (0: the current one); not filled by reading.
    int mFileVersion;
    bool mCreationTimeStampPresent;
    KFbxTimeStamp mCreationTimeStamp;
    KString mCreator;
    bool mIOPlugin;
    bool mPLE;
};

}  // namespace QOR::Fbx
