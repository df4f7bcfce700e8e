// KFbxAnimCurveNode: the animation of one property on one animation layer. It has one channel
// per animated component of the property (children of its compound property "d") and, on
// each channel, the curves connected to it as sources; other curve nodes connected to it as
// sources are its sub-nodes. This is the interface through which properties and the readers
// and writers reach curve nodes; the class itself comes with the animation curves.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxAnimCurve;

class KFbxAnimCurveNode : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimCurveNode];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxAnimCurveNode(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // The number of channels, 0 or more.
    virtual int GetChannelsCount() const = 0;
    // The index of the first channel of exactly that name; 0 for a NULL or empty name; -1
    // when none has it.
    virtual int GetChannelIndex(const char* channelName) const = 0;
    // The index-th curve of the channel of the named sub-node (of this node when no name is
    // given or none has it); NULL when there is none.
    virtual KFbxAnimCurve* GetCurve(int channel, int index = 0,
                                    const char* subNodeName = nullptr) const = 0;
    // A new curve connected to the channel of the named (sub-)node; NULL on failure.
    virtual KFbxAnimCurve* CreateCurve(const char* nodeName, int channel = 0) = 0;
    // The sub-node of that name, or this node when the name designates it; NULL when there
    // is none or the name is empty.
    virtual KFbxAnimCurveNode* FindSubNode(const char* name) = 0;
};

}  // namespace QOR::Fbx
