// KFbxControlSet: a character's control rig, owned by the character: one control set link per
// character node id, 44 effectors and up to 14 auxiliary effectors per effector, each pointing
// to a scene node. Every node it points to carries a back reference to the character (kind 1
// link, 2 effector, 3 auxiliary effector), kept exact as nodes are replaced.
#pragma once

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxCharacter;
class KFbxControlSetPlug;
class KFbxNode;

struct KFbxControlSetLink {
    KFbxNode* mNode = nullptr;
    KString mTemplateName;
};

struct KFbxEffector {
    KFbxNode* mNode = nullptr;
    bool mShow = true;
    bool mTActive = false;
    bool mRActive = false;
    bool mCandidateTActive = false;
    bool mCandidateRActive = false;
};

class KFbxControlSet {
public:
    static constexpr int LINK_COUNT = 191;
    static constexpr int EFFECTOR_COUNT = 44;
    static constexpr int AUX_COUNT = 14;

    enum EType {
        eNone = 0,
        eFkIk = 1,
        eIkOnly = 2
    };
    // The kinds of the node back references.
    enum EReference {
        eLinkReference = 1,
        eEffectorReference = 2,
        eAuxiliaryReference = 3
    };

    KFbxControlSet();
    ~KFbxControlSet();
    KFbxControlSet(const KFbxControlSet&) = delete;
    KFbxControlSet& operator=(const KFbxControlSet&) = delete;

    void SetCharacter(KFbxCharacter* character) { mCharacter = character; }
    // Type 0, no locks, no nodes (their back references removed), default effector flags;
    // use axis unchanged.
    void Reset();

    void SetType(int type) { mType = type; }
    int GetType() const { return mType; }
    void SetUseAxis(bool useAxis) { mUseAxis = useAxis; }
    bool GetUseAxis() const { return mUseAxis; }
    void SetLockTransform(bool lock) { mLockTransform = lock; }
    bool GetLockTransform() const { return mLockTransform; }
    void SetLockPick(bool lock) { mLockPick = lock; }
    bool GetLockPick() const { return mLockPick; }

    // False above 190; a link with neither node nor template name clears the entry.
    bool SetControlSetLink(int id, const KFbxControlSetLink& link);
    // False above 190 or when the entry has neither node nor template name.
    bool GetControlSetLink(int id, KFbxControlSetLink* link = nullptr) const;
    // False above 43; without a node the flags return to show only.
    bool SetEffector(int index, KFbxNode* node, const KFbxEffector& flags);
    bool GetEffector(int index, KFbxEffector* effector = nullptr) const;
    // Slots 1 to 14; false outside them or above effector 43.
    bool SetEffectorAux(int index, KFbxNode* node, int slot);
    bool GetEffectorAux(int index, KFbxNode** node, int slot) const;

    // NULL above 43.
    static const char* GetEffectorNodeName(int index);
    // -1 for a name no effector has.
    static int GetEffectorNodeIndex(const char* name);

    // Takes the plug's type, axis flag, links, effectors and auxiliary effectors.
    void FromPlug(KFbxControlSetPlug* plug);
    // Gives the plug this control set's type, axis flag and nodes.
    void ToPlug(KFbxControlSetPlug* plug) const;
    // The type, locks, links, effectors with their flags and auxiliary slot 1 of each effector
    // of another control set, nodes mapped through map (the same node when NULL).
    void CopyFrom(const KFbxControlSet& source, KFbxNode* (*map)(KFbxNode*, void*) = nullptr,
                  void* context = nullptr);

    // Drops the node's entries without touching the node.
    void ForgetNode(const KFbxNode* node);

private:
    void Reference(KFbxNode* node, int kind, int index, int subIndex, bool add);
    void ResetEffector(int index);

    KFbxCharacter* mCharacter = nullptr;
    int mType = eNone;
    bool mUseAxis = true;
    bool mLockTransform = false;
    bool mLockPick = false;
    KFbxControlSetLink mLinks[LINK_COUNT];
    KFbxEffector mEffectors[EFFECTOR_COUNT];
    KFbxNode* mAux[EFFECTOR_COUNT][AUX_COUNT] = {};
};

}  // namespace QOR::Fbx
