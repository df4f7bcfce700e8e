// KFbxDeformer: the base of what deforms a geometry's points, connected as a source of the
// geometry (skins, vertex cache deformers). Its type tells the kinds apart.
#pragma once

#include "fbx/core/KError.h"
#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxDeformer : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxDeformer];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum EDeformerType {
        UNIDENTIFIED = 0,
        eSKIN = 1,
        eVERTEX_CACHE = 2
    };

    static KFbxDeformer* Create(KFbxSdkManager* manager, const char* name);
    KFbxDeformer(KFbxSdkManager* manager, const char* name);

    KString GetTypeName() const override { return KString(""); }
    virtual EDeformerType GetDeformerType() const { return UNIDENTIFIED; }

    // Read from the FBX 5 field "MultiLayer".
    void SetMultiLayer(bool multiLayer) { mMultiLayer = multiLayer; }
    bool GetMultiLayer() const { return mMultiLayer; }
    const KError& GetError() const { return mError; }

protected:
    KError mError;

private:
    bool mMultiLayer = false;
};

}  // namespace QOR::Fbx
