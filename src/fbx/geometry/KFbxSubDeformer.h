// KFbxSubDeformer: the base of the parts of a deformer, connected as sources of it (the
// clusters of a skin). Its type tells the kinds apart.
#pragma once

#include "fbx/core/KError.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxSubDeformer : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSubDeformer];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum ESubDeformerType {
        UNIDENTIFIED = 0,
        eCLUSTER = 1
    };

    static KFbxSubDeformer* Create(KFbxSdkManager* manager, const char* name);
    KFbxSubDeformer(KFbxSdkManager* manager, const char* name);

    KString GetTypeName() const override { return KString(""); }
    virtual ESubDeformerType GetSubDeformerType() const { return UNIDENTIFIED; }

    void SetMultiLayer(bool multiLayer) { mMultiLayer = multiLayer; }
    bool GetMultiLayer() const { return mMultiLayer; }
    const KError& GetError() const { return mError; }

protected:
    KError mError;

private:
    bool mMultiLayer = false;
};

}  // namespace QOR::Fbx
