// KFbxAnimStack: one animation (a take) of a scene: a collection of animation layers, its
// sources in order (source 0 is the base layer), with its description, its local and
// reference time spans and the take's thumbnail (not owned).
#pragma once

#include "fbx/core/KTimeSpan.h"
#include "fbx/scene/KFbxCollection.h"

namespace QOR::Fbx {

class KFbxTakeInfo;
class KFbxThumbnail;

class KFbxAnimStack : public KFbxCollection {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimStack];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimStack(KFbxSdkManager* manager, const char* name) : KFbxCollection(manager, name) {}

    static KFbxAnimStack* Create(KFbxSdkManager* manager, const char* name);
    static KFbxAnimStack* CreateInContainer(KFbxObject* container, const char* name);
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // The clone when it is a stack; NULL (and no clone left) otherwise.
    KFbxAnimStack* CloneStack(KFbxObject* container, int cloneType) const;

    // Clears the description and the time spans, then, with a take, takes its time spans
    // (not its description).
    virtual void Reset(const KFbxTakeInfo* takeInfo = nullptr);
    void SetLocalTimeSpan(const KTimeSpan& span);
    KTimeSpan GetLocalTimeSpan() const;
    void SetReferenceTimeSpan(const KTimeSpan& span);
    KTimeSpan GetReferenceTimeSpan() const;
    void SetThumbnail(KFbxThumbnail* thumbnail) { mThumbnail = thumbnail; }
    KFbxThumbnail* GetThumbnail() const { return mThumbnail; }

    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;

    KFbxProperty Description;
    KFbxProperty LocalStart;
    KFbxProperty LocalStop;
    KFbxProperty ReferenceStart;
    KFbxProperty ReferenceStop;

private:
    KFbxThumbnail* mThumbnail = nullptr;
};

}  // namespace QOR::Fbx
