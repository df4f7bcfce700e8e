// KFbxAnimCurveNode: the animation of one property on one animation layer. It has one channel
// per animated component of the property (children of its compound property "d") and, on
// each channel, the curves connected to it as sources (the first one is evaluated); other
// curve nodes connected to it as sources are its sub-nodes. A node made for a property is a
// source of the property and of the layer.
#pragma once

#include <vector>

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KFbxAnimCurve;
class KFbxAnimStack;
class KFCurveNode;
class KFbxScene;

class KFbxAnimCurveNode : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxAnimCurveNode];
    KFbxClassId GetClassId() const override { return ClassId; }

    // Kinds of node: the transform channel it animates.
    enum EKind {
        ePlain = 0,
        eTranslation = 1,
        eEulerRotation = 2,
        eScaling = 3,
        eQuaternion = 4
    };

    KFbxAnimCurveNode(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    static KFbxAnimCurveNode* Create(KFbxSdkManager* manager, const char* name);
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // A node named after the property ("T", "R", "S" for the local transform) with one
    // channel per component holding the property's value; connected to nothing. NULL without
    // a scene or a valid property. The second form also hands back the channels made, in order,
    // in made (room for MAX_CHANNELS) and their number in madeCount (0 when none is made): a
    // caller that connects curves to them needs no walk over the node's channels by name.
    // madeValues, when given (room for MAX_CHANNELS), receives the number each channel holds
    // for a node of several channels; the one channel of a single-channel node copies the
    // property's value in its own type and is read as a number where it is needed.
    static KFbxAnimCurveNode* CreateTypedCurveNode(KFbxProperty& property, KFbxScene* scene);
    static KFbxAnimCurveNode* CreateTypedCurveNode(KFbxProperty& property, KFbxScene* scene,
                                                   KFbxProperty* made, int* madeCount,
                                                   double* madeValues = nullptr);
    // The most channels a node made for a property has (those of a matrix).
    static constexpr int MAX_CHANNELS = 16;
    // "T", "R" and "S" for the local translation, rotation and scaling; other names as they
    // are; "" for NULL.
    static KString GetCurveNodeNamePrefix(const char* name);
    void SetDataTypeFromProperty(const KFbxProperty& property);
    int GetKind() const { return mKind; }
    int GetComponentCount() const { return mComponentCount; }

    // The number of channels, 0 or more.
    virtual int GetChannelsCount() const;
    // The index of the first channel of exactly that name; 0 for a NULL or empty name; -1
    // when none has it.
    virtual int GetChannelIndex(const char* channelName) const;
    // The number of curves of the channel of the named sub-node (this node when none).
    int GetCurveCount(int channel, const char* subNodeName = nullptr) const;
    // The index-th curve of the channel of the named sub-node (of this node when no name is
    // given or none has it); NULL when there is none.
    virtual KFbxAnimCurve* GetCurve(int channel, int index = 0,
                                    const char* subNodeName = nullptr) const;
    // A new curve connected to the channel of the named (sub-)node, its default the
    // channel's value; NULL on failure.
    virtual KFbxAnimCurve* CreateCurve(const char* nodeName, int channel = 0);
    KFbxAnimCurve* CreateCurveByName(const char* nodeName, const char* channelName);
    // A new curve in this node's scene, connected to the channel (a property of this node or
    // of a sub-node), its default valueOf's value (0 when it has none); NULL on failure.
    KFbxAnimCurve* CreateChannelCurve(KFbxProperty& channel, const KFbxProperty& valueOf) {
        return CreateChannelCurve(channel, valueOf, GetScene());
    }
    // The same with the node's scene (GetScene) found once by a caller making many curves.
    KFbxAnimCurve* CreateChannelCurve(KFbxProperty& channel, const KFbxProperty& valueOf,
                                      KFbxScene* scene);
    // The same with the number valueOf holds known to the caller (as CreateTypedCurveNode
    // hands it back), so that it is not read again.
    KFbxAnimCurve* CreateChannelCurveWithDefault(KFbxProperty& channel, double value,
                                                 KFbxScene* scene);
    // The sub-node of that name, or this node when the name designates it; NULL when there
    // is none or the name is empty.
    virtual KFbxAnimCurveNode* FindSubNode(const char* name);
    // Widens start and stop by the key times of every curve under the node (sub-nodes
    // included); true when a curve contributed.
    virtual bool GetAnimationInterval(KTime& start, KTime& stop) const;
    // Whether the rotation channels interpolate as quaternions (the mirror follows).
    virtual void SetQuaternionInterpolate(bool on);
    bool GetQuaternionInterpolate() const { return mQuaternionInterpolate; }
    // values[i] = the first curve of channel i at the time, or the channel's value.
    void Evaluate(double* values, KTime time);
    // The same into values, which grows to hold every channel; its other entries stay.
    void Evaluate(std::vector<double>& values, KTime time);
    // Every curve of every channel of every curve node of the stack's layers.
    static void GetAllCurvesOfStack(KFbxAnimStack* stack, std::vector<KFbxAnimCurve*>& curves);
    // Every curve of the object's properties on the stack's layers (layer by layer, property
    // by property); nothing for a NULL object or stack.
    static void GetAllCurvesOfObject(KFbxObject* object, KFbxAnimStack* stack,
                                     std::vector<KFbxAnimCurve*>& curves);
    // The default value of the curve's function curve; nothing for another object.
    static void SetCurveDefault(KFbxObject* curve, double value);
    // The curves among a channel's sources, in order: objects of the curve class connected by
    // their root property, as a question by class counts them. NULL past the last.
    static KFbxAnimCurve* GetChannelCurve(const KFbxProperty& channel, int index = 0);
    static int GetChannelCurveCount(const KFbxProperty& channel);
    // Each channel takes the default value of its first curve's function curve, or of the
    // mirror's curve for a channel without curves.
    void SyncChannelsFromKFCurves();

    // The legacy curve node tree mirroring the channels: one leaf (or the node itself for a
    // single channel) per channel, holding the function curve of the channel's first curve, or
    // a curve the mirror makes (and owns) for a channel without one. Rebuilt on every call;
    // NULL when there is none and doNotCreate is set.
    KFCurveNode* GetKFCurveNode(bool doNotCreate = false);
    // Empties the mirror: the curves of curve objects are detached, those the mirror made are
    // destroyed.
    void ClearKFCurveNode();
    void ReleaseKFCurveNode();
    // The curve the mirror made for the channel outlives the mirror (a reader kept it).
    void ReleaseMirrorCurve(int channel);

    // The compound property "d" whose children are the channels; the empty handle before it
    // is made. Found by name once per page of the node, as every channel walk starts there.
    KFbxProperty GetChannelsProperty() const;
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

    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    // Both CreateTypedCurveNode, the channels handed back only when Report is set.
    template <bool Report>
    static KFbxAnimCurveNode* MakeTypedCurveNode(KFbxProperty& property, KFbxScene* scene,
                                                 KFbxProperty* made, int* madeCount,
                                                 double* madeValues);
    KFbxAnimCurveNode* FindSubNodeRecursive(const KString& prefix);
    // The first channel, the evaluation hints made for the channels at the first call.
    KFbxProperty FirstChannelToEvaluate();
    // The index-th channel's value at the time.
    double EvaluateChannel(const KFbxProperty& channel, int index, KTime time);

    uint8_t mComponentCount = 0;
    int mKind = ePlain;
    bool mQuaternionInterpolate = false;
    std::vector<int> mEvaluationHints;
    KFCurveNode* mMirror = nullptr;
    std::vector<uint8_t> mMirrorOwned;
    // "d" as last found; a copy of the node finds its own.
    mutable KFbxProperty mChannelsProperty;
};

}  // namespace QOR::Fbx
