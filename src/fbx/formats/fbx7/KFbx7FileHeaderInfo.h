// KFbx7FileHeaderInfo: the header information of an FBX 7 file being read, with the document
// information that its "SceneInfo" record holds (owned until the reader hands a copy on).
#pragma once

#include "fbx/io/KFbxFileHeaderInfo.h"

namespace QOR::Fbx {

class KFbxDocumentInfo;
class KFbxSdkManager;

class KFbx7FileHeaderInfo : public KFbxFileHeaderInfo {
public:
    explicit KFbx7FileHeaderInfo(KFbxSdkManager* manager) : mManager(manager) {}
    ~KFbx7FileHeaderInfo() override;
    KFbx7FileHeaderInfo(const KFbx7FileHeaderInfo&) = delete;
    KFbx7FileHeaderInfo& operator=(const KFbx7FileHeaderInfo&) = delete;

    void Reset() override;
    void ReadExtendedHeaderInformation(KFbx* fbx) override;
    KFbxDocumentInfo* GetDocumentInfo() const { return mDocumentInfo; }

private:
    void Forget();

    KFbxSdkManager* mManager;
    KFbxDocumentInfo* mDocumentInfo = nullptr;
};

}  // namespace QOR::Fbx
