/*
 * Keeps the nodes a character is controlled by, in tables of links, effectors and auxiliary
 * effectors, and keeps each node's record of the character in step with them. The setters withdraw
 * the old node's record, write the slot and then register the new node. FromPlug and CopyFrom fill
 * the tables through these setters, while ToPlug turns the tables into property connections.
 * Nothing is registered on nodes while mCharacter is null.
 */
#include "fbx/animation/KFbxControlSet.h"

#include <cstring>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace {

// The position is the effector index, and ResetEffector relies on it for 0 to 4, so the order must
// not change. A name too few would leave a null entry at the end, which GetEffectorNodeIndex would
// pass to strcmp.
const char* const EFFECTOR_NAMES[KFbxControlSet::EFFECTOR_COUNT] = {
    "HipsEffector",
    "LeftAnkleEffector",
    "RightAnkleEffector",
    "LeftWristEffector",
    "RightWristEffector",
    "LeftKneeEffector",
    "RightKneeEffector",
    "LeftElbowEffector",
    "RightElbowEffector",
    "ChestOriginEffector",
    "ChestEndEffector",
    "LeftFootEffector",
    "RightFootEffector",
    "LeftShoulderEffector",
    "RightShoulderEffector",
    "HeadEffector",
    "LeftHipEffector",
    "RightHipEffector",
    "LeftHandEffector",
    "RightHandEffector",
    "LeftHandThumbEffector",
    "LeftHandIndexEffector",
    "LeftHandMiddleEffector",
    "LeftHandRingEffector",
    "LeftHandPinkyEffector",
    "LeftHandExtraFingerEffector",
    "RightHandThumbEffector",
    "RightHandIndexEffector",
    "RightHandMiddleEffector",
    "RightHandRingEffector",
    "RightHandPinkyEffector",
    "RightHandExtraFingerEffector",
    "LeftFootThumbEffector",
    "LeftFootIndexEffector",
    "LeftFootMiddleEffector",
    "LeftFootRingEffector",
    "LeftFootPinkyEffector",
    "LeftFootExtraFingerEffector",
    "RightFootThumbEffector",
    "RightFootIndexEffector",
    "RightFootMiddleEffector",
    "RightFootRingEffector",
    "RightFootPinkyEffector",
    "RightFootExtraFingerEffector",
};

// Offset between a plug property's user tag and its table index: tag 1003 stands for index 3, and
// a tag below 1000 gives a negative index, which both plug methods pass over.
constexpr int TAG = 1000;

// The flags as KFbxEffector initialises them, without the active ones that ResetEffector switches
// on.
KFbxEffector ShowOnly() { return KFbxEffector{}; }

}  // namespace

KFbxControlSet::KFbxControlSet() {
    for (int i = 0; i < EFFECTOR_COUNT; ++i) ResetEffector(i);
}

KFbxControlSet::~KFbxControlSet() = default;

// Removal has to name the same kind, index and subIndex as the addition did. A null node is
// ignored, so callers can hand over the old content of a slot without testing it.
void KFbxControlSet::Reference(KFbxNode* node, int kind, int index, int subIndex, bool add) {
    if (!node || !mCharacter) return;
    if (add)
        node->AddCharacterLink(mCharacter, index, kind, subIndex);
    else
        node->RemoveCharacterLink(mCharacter, index, kind, subIndex);
}

// Overwrites the slot, node included, without withdrawing the node's record; a caller that still
// needs the node released must call Reference first, as Reset does.
void KFbxControlSet::ResetEffector(int index) {
    KFbxEffector& effector = mEffectors[index];
    effector = ShowOnly();
    // The hips, ankles and wrists start active.
    if (index == 0) effector.mTActive = effector.mRActive = true;
    if (index == 1 || index == 2)
        effector.mTActive = effector.mRActive = effector.mCandidateTActive =
            effector.mCandidateRActive = true;
    // The wrists get the translation flags only; their rotation flags stay as initialised.
    if (index == 3 || index == 4) effector.mTActive = effector.mCandidateTActive = true;
}

void KFbxControlSet::Reset() {
    mType = eNone;
    mLockTransform = mLockPick = false;
    for (int id = 0; id < LINK_COUNT; ++id) {
        // Must come before the slot is overwritten, since the slot is the only place here that
        // tells which node to release.
        Reference(mLinks[id].mNode, eLinkReference, id, 0, false);
        mLinks[id] = KFbxControlSetLink{};
    }
    for (int i = 0; i < EFFECTOR_COUNT; ++i) {
        Reference(mEffectors[i].mNode, eEffectorReference, i, 0, false);
        ResetEffector(i);
        for (int slot = 0; slot < AUX_COUNT; ++slot) {
            Reference(mAux[i][slot], eAuxiliaryReference, i, slot, false);
            mAux[i][slot] = nullptr;
        }
    }
}

// Clears the slots without calling Reference, so the node's own record is left alone. One node may
// fill several slots, hence the full scan. The argument must not be null: it would match each slot
// without a node and wipe links that hold just a template name.
void KFbxControlSet::ForgetNode(const KFbxNode* node) {
    for (KFbxControlSetLink& link : mLinks)
        if (link.mNode == node) link = KFbxControlSetLink{};
    for (int i = 0; i < EFFECTOR_COUNT; ++i) {
        if (mEffectors[i].mNode == node) ResetEffector(i);
        for (KFbxNode*& aux : mAux[i])
            if (aux == node) aux = nullptr;
    }
}

bool KFbxControlSet::SetControlSetLink(int id, const KFbxControlSetLink& link) {
    if (id < 0 || id >= LINK_COUNT) return false;
    Reference(mLinks[id].mNode, eLinkReference, id, 0, false);
    // A link with neither node nor template name counts as empty; storing one is the way to clear
    // a slot, and it succeeds.
    if (!link.mNode && link.mTemplateName.IsEmpty()) {
        mLinks[id] = KFbxControlSetLink{};
        return true;
    }
    mLinks[id] = link;
    // With only a template name the node is null and this does nothing. Setting the same node
    // again is fine, as its earlier record was withdrawn above and is now added once.
    Reference(link.mNode, eLinkReference, id, 0, true);
    return true;
}

// False means a bad id or an empty slot. The output pointer is optional, so a call with null just
// asks whether the link is set.
bool KFbxControlSet::GetControlSetLink(int id, KFbxControlSetLink* link) const {
    if (id < 0 || id >= LINK_COUNT) return false;
    const KFbxControlSetLink& entry = mLinks[id];
    if (!entry.mNode && entry.mTemplateName.IsEmpty()) return false;
    if (link) *link = entry;
    return true;
}

bool KFbxControlSet::SetEffector(int index, KFbxNode* node, const KFbxEffector& flags) {
    if (index < 0 || index >= EFFECTOR_COUNT) return false;
    Reference(mEffectors[index].mNode, eEffectorReference, index, 0, false);
    if (!node) {
        // Clearing by a null node leaves the initial flags, not the active ones that ResetEffector
        // would restore for the hips, ankles and wrists.
        mEffectors[index] = ShowOnly();
        return true;
    }
    mEffectors[index] = flags;
    // The node argument wins over the one inside flags. CopyFrom depends on this, because it
    // passes flags that still carry the source's node.
    mEffectors[index].mNode = node;
    Reference(node, eEffectorReference, index, 0, true);
    return true;
}

bool KFbxControlSet::GetEffector(int index, KFbxEffector* effector) const {
    if (index < 0 || index >= EFFECTOR_COUNT || !mEffectors[index].mNode) return false;
    if (effector) *effector = mEffectors[index];
    return true;
}

// Slots count from 1 for callers and from 0 in the table and in the node's record: slot 1 is
// mAux[index][0], registered with subIndex 0. A null node clears the slot.
bool KFbxControlSet::SetEffectorAux(int index, KFbxNode* node, int slot) {
    if (index < 0 || index >= EFFECTOR_COUNT || slot < 1 || slot > AUX_COUNT) return false;
    KFbxNode*& entry = mAux[index][slot - 1];
    Reference(entry, eAuxiliaryReference, index, slot - 1, false);
    entry = node;
    Reference(entry, eAuxiliaryReference, index, slot - 1, true);
    return true;
}

bool KFbxControlSet::GetEffectorAux(int index, KFbxNode** node, int slot) const {
    if (index < 0 || index >= EFFECTOR_COUNT || slot < 1 || slot > AUX_COUNT) return false;
    KFbxNode* entry = mAux[index][slot - 1];
    if (!entry) return false;
    if (node) *node = entry;
    return true;
}

const char* KFbxControlSet::GetEffectorNodeName(int index) {
    return index >= 0 && index < EFFECTOR_COUNT ? EFFECTOR_NAMES[index] : nullptr;
}

int KFbxControlSet::GetEffectorNodeIndex(const char* name) {
    // The null test sits in the loop condition, so a null name skips the search and gives -1, like
    // an unknown name.
    for (int i = 0; name && i < EFFECTOR_COUNT; ++i)
        if (std::strcmp(name, EFFECTOR_NAMES[i]) == 0) return i;
    return -1;
}

void KFbxControlSet::FromPlug(KFbxControlSetPlug* plug) {
    // Releases the nodes held so far, even when the plug is null; the set is then left in its
    // reset state.
    Reset();
    if (!plug) return;
    mType = plug->ControlSetType.GetIntValue();
    mUseAxis = plug->UseAxis.GetBoolValue();
    for (int i = 0; i < plug->GetLinkPropertyCount(); ++i) {
        const KFbxProperty property = plug->GetLinkProperty(i);
        const int id = property.GetUserTag() - TAG;
        // Only the lower bound is tested here; SetControlSetLink refuses ids that are too large.
        if (id < 0) continue;
        KFbxControlSetLink link;
        link.mNode = static_cast<KFbxNode*>(property.GetSrcObject(KFbxNode::ClassId, 0));
        SetControlSetLink(id, link);
    }
    for (int i = 0; i < plug->GetEffectorPropertyCount(); ++i) {
        const KFbxProperty property = plug->GetEffectorProperty(i);
        const int index = property.GetUserTag() - TAG;
        if (index < 0) continue;
        const int sources = property.GetSrcObjectCount(KFbxNode::ClassId);
        // The first connected node is the effector and the following ones are its auxiliaries,
        // with j serving directly as the slot number counted from 1. Nodes beyond AUX_COUNT
        // auxiliaries are ignored.
        for (int j = 0; j < sources && j <= AUX_COUNT; ++j) {
            auto* node = static_cast<KFbxNode*>(property.GetSrcObject(KFbxNode::ClassId, j));
            if (j == 0)
                SetEffector(index, node, ShowOnly());
            else
                SetEffectorAux(index, node, j);
        }
    }
}

// Carries over the type, the axis flag and the nodes. Effector flags and link template names are
// not written, and FromPlug gives its effectors the initial flags.
void KFbxControlSet::ToPlug(KFbxControlSetPlug* plug) const {
    if (!plug) return;
    plug->ControlSetType.Set(&mType, eFbxEnum);
    plug->UseAxis.Set(&mUseAxis, eFbxBool);
    for (int i = 0; i < plug->GetLinkPropertyCount(); ++i) {
        KFbxProperty property = plug->GetLinkProperty(i);
        // Old connections go first, so a slot that is now empty ends up unconnected instead of
        // keeping its former node.
        property.DisconnectAllSrcObjects();
        const int id = property.GetUserTag() - TAG;
        if (id >= 0 && id < LINK_COUNT && mLinks[id].mNode)
            property.ConnectSrcObject(mLinks[id].mNode);
    }
    for (int i = 0; i < plug->GetEffectorPropertyCount(); ++i) {
        KFbxProperty property = plug->GetEffectorProperty(i);
        property.DisconnectAllSrcObjects();
        const int index = property.GetUserTag() - TAG;
        if (index < 0 || index >= EFFECTOR_COUNT) continue;
        // The effector's node is connected ahead of the auxiliaries because FromPlug takes source
        // 0 for the effector.
        if (mEffectors[index].mNode) property.ConnectSrcObject(mEffectors[index].mNode);
        for (int slot = 0; slot < AUX_COUNT; ++slot)
            if (mAux[index][slot]) property.ConnectSrcObject(mAux[index][slot]);
    }
}

void KFbxControlSet::CopyFrom(const KFbxControlSet& source, KFbxNode* (*map)(KFbxNode*, void*),
                              void* context) {
    // Without a map function the nodes are taken over unchanged, so both sets then refer to the
    // same nodes.
    const auto mapped = [&](KFbxNode* node) { return map && node ? map(node, context) : node; };
    mType = source.mType;
    mLockTransform = source.mLockTransform;
    mLockPick = source.mLockPick;
    for (int id = 0; id < LINK_COUNT; ++id) {
        KFbxControlSetLink link;
        if (!source.GetControlSetLink(id, &link)) continue;
        // The map may find no counterpart. The link is then stored with its template name alone,
        // or cleared if it has none.
        link.mNode = mapped(link.mNode);
        SetControlSetLink(id, link);
    }
    for (int i = 0; i < EFFECTOR_COUNT; ++i) {
        KFbxEffector effector;
        if (source.GetEffector(i, &effector)) {
            KFbxNode* node = mapped(effector.mNode);
            // Unlike a link, an effector whose node has no counterpart is skipped, and the
            // destination keeps what it had in that slot.
            if (node) SetEffector(i, node, effector);
        }
        KFbxNode* aux = nullptr;
        if (source.GetEffectorAux(i, &aux, 1)) {
            KFbxNode* node = mapped(aux);
            if (node) SetEffectorAux(i, node, 1);
        }
    }
}

}  // namespace QOR::Fbx
