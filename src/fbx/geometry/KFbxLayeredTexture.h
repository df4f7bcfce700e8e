// KFbxLayeredTexture: a texture made of other textures stacked in order (its KFbxTexture
// sources), each with its own blend mode. Connecting a texture appends a blend mode 0;
// disconnecting it removes the mode at its position.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/geometry/KFbxTexture.h"

namespace QOR::Fbx {

class KFbxLayeredTexture : public KFbxTexture {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxLayeredTexture];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxLayeredTexture* Create(KFbxSdkManager* manager, const char* name);
    KFbxLayeredTexture(KFbxSdkManager* manager, const char* name) : KFbxTexture(manager, name) {}

    // Type 1 only; NULL for any other type.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxLayeredTexture* CloneLayeredTexture(KFbxObject* container, int cloneType) const;
    bool OnConnectionEvent(const ConnectionEvent& event) override;

    // False for an index outside the stored modes or a negative mode.
    bool SetTextureBlendMode(int index, int mode);
    // False for an index outside the stored modes (mode is then left alone).
    bool GetTextureBlendMode(int index, int& mode) const;
    int GetBlendModeCount() const { return mBlendModes.GetCount(); }
    // The same textures at the same positions with the same modes, and equal as textures.
    bool IsEqual(const KFbxLayeredTexture& other) const;
    // The object when it is a layered texture; NULL otherwise.
    static KFbxLayeredTexture* SafeCast(KFbxObject* object) {
        return KFbxCast<KFbxLayeredTexture>(object);
    }

private:
    KBaseArray<int> mBlendModes;
};

}  // namespace QOR::Fbx
