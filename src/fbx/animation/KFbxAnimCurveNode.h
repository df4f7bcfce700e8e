// KFbxAnimCurveNode: the animation of one property on one animation layer. It has one channel
// per animated component of the property (children of its compound property "d") and, on
// each channel, the curves connected to it as sources; other curve nodes connected to it as
// sources are its sub-nodes. This is the interface through which properties, the readers and
// writers and the scene model reach curve nodes: the channel values and curve connections
// are answered here from "d"; the rest comes with the animation curves.
#pragma once

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KTime.h"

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
    // Widens start and stop by the key times of every curve under the node (sub-nodes
    // included); true when a curve contributed.
    virtual bool GetAnimationInterval(KTime& start, KTime& stop) const = 0;
    // Whether the rotation channels interpolate as quaternions.
    virtual void SetQuaternionInterpolate(bool on) = 0;

    // The channel-th child of "d"; the empty handle when there are fewer.
    KFbxProperty GetChannel(int channel) const;
    // The channel's value; the default when the channel does not exist.
    double GetChannelValue(int channel, double defaultValue) const;
    // Nothing when the channel does not exist.
    void SetChannelValue(int channel, double value);
    // Connects the curve to the channel, after its other curves or, with asFirst, before
    // them; false for a missing channel or a NULL curve.
    bool ConnectToChannel(KFbxAnimCurve* curve, int channel, bool asFirst = false);
    bool DisconnectFromChannel(KFbxAnimCurve* curve, int channel);
};

}  // namespace QOR::Fbx
