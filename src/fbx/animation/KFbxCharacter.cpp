/*
 * Ties body part ids to scene nodes and keeps the link entry, the node's back reference and the
 * link property's connections related to each other. SetCharacterLink is the central step: callers
 * use it directly, and OnConnectionEvent uses it when a node is connected to or disconnected from
 * a link property, which it recognises by a user tag set in CreateProperties. The input is held as
 * connections and not as a field, so its type is worked out from the connected object. The
 * catalogue lookups are static and read constant tables only.
 */
#include "fbx/animation/KFbxCharacter.h"

#include <cstdio>
#include <cstring>

#include "fbx/animation/KFbxCharacterTables.h"
#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KStringList.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

// The constructor passes the length of this list as 1; the two have to change together.
const char* const ERRORS[] = {"internal error"};
// Added to a node id to form the user tag of its link property: id 5 is tagged 1005, and
// OnConnectionEvent subtracts 1000 to get 5 back.
constexpr int LINK_TAG = 1000;
// The back reference a link's node carries.
constexpr int CHARACTER_LINK_REFERENCE = 0;

}  // namespace

// ----- KFbxCharacterLink -----

KFbxCharacterLink& KFbxCharacterLink::operator=(const KFbxCharacterLink& other) {
    // The property handles are left out on purpose of the copy, since they belong to the character
    // that holds the link. The copy constructor and Reset both go through this list, so a new
    // value field missing here would be neither copied nor reset.
    mNode = other.mNode;
    mTemplateName = other.mTemplateName;
    mOffsetT = other.mOffsetT;
    mOffsetR = other.mOffsetR;
    mOffsetS = other.mOffsetS;
    mParentROffset = other.mParentROffset;
    mHasRotSpace = other.mHasRotSpace;
    mPreRotation = other.mPreRotation;
    mPostRotation = other.mPostRotation;
    mRotOrder = other.mRotOrder;
    mAxisLen = other.mAxisLen;
    for (int k = 0; k < 3; ++k) {
        mRLimitsMinActive[k] = other.mRLimitsMinActive[k];
        mRLimitsMaxActive[k] = other.mRLimitsMaxActive[k];
    }
    mRLimitsMin = other.mRLimitsMin;
    mRLimitsMax = other.mRLimitsMax;
    return *this;
}

void KFbxCharacterLink::Reset() {
    KFbxCharacterLink fresh;
    *this = fresh;
}

// ----- The catalogue -----

int KFbxCharacter::GetCharacterGroupCount(int group) {
    return group >= 0 && group < GROUP_COUNT ? CHARACTER_GROUPS[group].mCount : 0;
}

int KFbxCharacter::GetCharacterGroupElementByIndex(int group, int index) {
    // A group out of range counts 0 elements, so this one test rejects a bad group as well as a
    // bad index.
    if (index < 0 || index >= GetCharacterGroupCount(group)) return -1;
    return CHARACTER_GROUPS[group].mIds[index];
}

const char* KFbxCharacter::GetCharacterGroupNameByIndex(int group, int index) {
    // A bad group or index turns into id -1, for which GetCharacterNodeName returns null.
    return GetCharacterNodeName(GetCharacterGroupElementByIndex(group, index));
}

int KFbxCharacter::GetCharacterGroupVersionByIndex(int group, int index) {
    const int id = GetCharacterGroupElementByIndex(group, index);
    // Id 89 gives 4000 and id 90 gives 4500; a position without an element gives 0.
    return id < 0 ? 0 : id >= 90 ? 4500 : 4000;
}

bool KFbxCharacter::FindCharacterGroupIndexByName(const char* name, bool limited, int& group,
                                                  int& index) {
    if (!name) return false;
    // With limited, group is an input as well as an output: it is read here before a match
    // overwrites it. Group 2 searches groups 0, 1 and 2, and a negative group searches none.
    // Without a match, group and index keep the caller's values.
    const int last = limited ? group : GROUP_COUNT - 1;
    for (int g = 0; g <= last && g < GROUP_COUNT; ++g)
        for (int i = 0; i < CHARACTER_GROUPS[g].mCount; ++i)
            if (std::strcmp(name, CHARACTER_NODE_NAMES[CHARACTER_GROUPS[g].mIds[i]]) == 0) {
                group = g;
                index = i;
                return true;
            }
    return false;
}

bool KFbxCharacter::FindCharacterGroupIndexByElement(int id, int& group, int& index) {
    for (int g = 0; g < GROUP_COUNT; ++g)
        for (int i = 0; i < CHARACTER_GROUPS[g].mCount; ++i)
            if (CHARACTER_GROUPS[g].mIds[i] == id) {
                group = g;
                index = i;
                return true;
            }
    return false;
}

const char* KFbxCharacter::GetCharacterNodeName(int id) {
    return id >= 0 && id < NODE_COUNT ? CHARACTER_NODE_NAMES[id] : nullptr;
}

// On an unknown id the caller's string is left unchanged.
bool KFbxCharacter::GetCharacterNodeNameFromNodeId(int id, KString& name) {
    const char* found = GetCharacterNodeName(id);
    if (!found) return false;
    name = found;
    return true;
}

int KFbxCharacter::GetCharacterPropertyCount() { return CHARACTER_PROPERTY_INFO_COUNT; }

const KFbxCharacterPropertyInfo* KFbxCharacter::GetCharacterPropertyInfoByIndex(int index) {
    return index >= 0 && index < CHARACTER_PROPERTY_INFO_COUNT ? &CHARACTER_PROPERTY_INFOS[index]
                                                               : nullptr;
}

const KFbxCharacterPropertyInfo* KFbxCharacter::FindCharacterPropertyInfo(const char* fbxName) {
    // The test of fbxName in the loop condition makes a null name end the search before strcmp
    // sees it.
    for (int i = 0; fbxName && i < CHARACTER_PROPERTY_INFO_COUNT; ++i)
        if (std::strcmp(fbxName, CHARACTER_PROPERTY_INFOS[i].mFbxName) == 0)
            return &CHARACTER_PROPERTY_INFOS[i];
    return nullptr;
}

// ----- The character -----

KFbxCharacter* KFbxCharacter::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxCharacter>(manager, name);
}

KFbxCharacter* KFbxCharacter::CreateInContainer(KFbxObject* container, const char* name) {
    return KFbxCreateInContainerOf<KFbxCharacter>(container, name);
}

KFbxCharacter::KFbxCharacter(KFbxSdkManager* manager, const char* name)
    : KFbxConstraint(manager, name), mError(ERRORS, 1) {
    // Gives the control set its way back to the character that holds it.
    mControlSet.SetCharacter(this);
}

KFbxCharacter::~KFbxCharacter() = default;

void KFbxCharacter::Destruct(bool recursive, bool dependents) {
    for (int id = 0; id < NODE_COUNT; ++id) {
        // The back reference must be withdrawn while mNode is still known, as Reset clears it;
        // otherwise the node would go on referring to a character that is being destroyed. The
        // base class is torn down last.
        if (mLinks[id].mNode)
            mLinks[id].mNode->RemoveCharacterLink(this, id, CHARACTER_LINK_REFERENCE, 0);
        mLinks[id].Reset();
    }
    mControlSet.Reset();
    KFbxConstraint::Destruct(recursive, dependents);
}

bool KFbxCharacter::ConstructFrom(const KFbxObject* source) {
    return KFbxConstraint::ConstructFrom(source);
}

bool KFbxCharacter::CreateProperties(bool forceSet) {
    KFbxConstraint::CreateProperties(forceSet);
    char name[64];
    for (int id = 0; id < NODE_COUNT; ++id) {
        std::snprintf(name, sizeof name, "%sLink", CHARACTER_NODE_NAMES[id]);
        KFbxProperty& handle = mLinks[id].mPropertyLink;
        KFbxProperty::InitNoValue(handle, this, name, DTObject);
        // Without the tag, OnConnectionEvent could not tell which body part a connection on this
        // property belongs to.
        handle.SetUserTag(LINK_TAG + id);
    }
    // A throwaway handle for properties that have no member. Code that needs one later looks it up
    // by name, as SetCharacterInput does with "Character" and "ControlSet".
    KFbxProperty handle;
    KFbxProperty::InitNoValue(SourceObject, this, "SourceObject", DTObject);
    for (const char* reference : {"DestinationObject", "Actor", "Character", "ControlSet"})
        KFbxProperty::InitNoValue(handle, this, reference, DTObject);
    for (int i = 0; i < CHARACTER_PARAMETER_COUNT; ++i) {
        const KFbxCharacterParameter& row = CHARACTER_PARAMETERS[i];
        // Three parameters have a member of their own and are picked out by name; the remaining
        // rows of the table share the throwaway handle.
        KFbxProperty& target = std::strcmp(row.mName, "Characterize") == 0 ? Characterize
                               : std::strcmp(row.mName, "LockXForm") == 0  ? LockXForm
                               : std::strcmp(row.mName, "LockPick") == 0   ? LockPick
                                                                           : handle;
        // Rows whose default is a reference have no value to store, so they are created without
        // one and forceSet plays no part for them.
        if (row.mDefault.mCode == eFbxReference)
            KFbxProperty::InitNoValue(target, this, row.mName, *row.mType, row.mFlags);
        else
            KFbxInitProperty(target, this, row.mName, *row.mType, row.mDefault, forceSet,
                             row.mFlags);
    }
    return true;
}

KStringList KFbxCharacter::GetTypeFlags() const {
    KStringList flags;
    flags.Add("Character");
    return flags;
}

KFbxObject* KFbxCharacter::Clone(KFbxObject* container, int cloneType) const {
    if (cloneType != eDeepClone) return nullptr;
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

KFbxObject& KFbxCharacter::Copy(const KFbxObject& source) {
    const KFbxCharacter* other = KFbxCast<KFbxCharacter>(&source);
    if (!other || other == this || !IsSameClassAs(other)) return *this;
    KFbxObject::Copy(source);
    SetCharacterInput(other->GetCharacterInputType(), other->GetCharacterInputObject());
    // Links go through SetCharacterLink rather than plain assignment, so that the nodes learn of
    // this character too. A link with only a template name counts as in use and is copied as well.
    for (int id = 0; id < NODE_COUNT; ++id)
        if (other->mLinks[id].IsInUse()) SetCharacterLink(id, other->mLinks[id], true);
    mControlSet.CopyFrom(other->mControlSet);
    return *this;
}

bool KFbxCharacter::SetCharacterLink(int id, const KFbxCharacterLink& link, bool updateProperty) {
    if (id < 0 || id >= NODE_COUNT) return false;
    KFbxCharacterLink& current = mLinks[id];
    // The old node is released before the entry is overwritten, because afterwards it could no
    // longer be found. The new node is registered once the entry holds it.
    if (current.mNode) current.mNode->RemoveCharacterLink(this, id, CHARACTER_LINK_REFERENCE, 0);
    current = link;
    if (current.mNode) current.mNode->AddCharacterLink(this, id, CHARACTER_LINK_REFERENCE, 0);
    if (updateProperty && current.mPropertyLink.IsValid()) {
        current.mPropertyLink.DisconnectAllSrcObjects();
        if (current.mNode) current.mPropertyLink.ConnectSrcObject(current.mNode);
    }
    return true;
}

bool KFbxCharacter::GetCharacterLink(int id, KFbxCharacterLink* link) const {
    // A null link is allowed and turns the call into a plain test of whether the part is in use.
    if (id < 0 || id >= NODE_COUNT || !mLinks[id].IsInUse()) return false;
    if (link) *link = mLinks[id];
    return true;
}

KFbxCharacterLink* KFbxCharacter::GetLink(int id) {
    return id >= 0 && id < NODE_COUNT ? &mLinks[id] : nullptr;
}

void KFbxCharacter::SetCharacterInput(int type, KFbxObject* object) {
    if (!object) return;
    // The type has to agree with the object's class: eInputCharacter with a control set plug, for
    // example, returns before any connection is changed.
    if (!(type == eInputCharacter && KFbxCast<KFbxCharacter>(object)) &&
        !(type == eInputMarkerSet && KFbxCast<KFbxControlSetPlug>(object)))
        return;
    SourceObject.DisconnectAllSrcObjects();
    SourceObject.ConnectSrcObject(object);
    // The input is connected a second time, to the property named after its kind;
    // GetCharacterInputObject reads SourceObject alone.
    KFbxProperty target = FindProperty(type == eInputCharacter ? "Character" : "ControlSet");
    target.DisconnectAllSrcObjects();
    target.ConnectSrcObject(object);
}

// Nothing stores the type; it follows from the class of the connected object, and eInputStancePose
// is the answer when neither class fits.
int KFbxCharacter::GetCharacterInputType() const {
    const KFbxObject* input = GetCharacterInputObject();
    if (KFbxCast<KFbxCharacter>(input)) return eInputCharacter;
    if (KFbxCast<KFbxControlSetPlug>(input)) return eInputMarkerSet;
    return eInputStancePose;
}

KFbxObject* KFbxCharacter::GetCharacterInputObject() const {
    return SourceObject.IsValid() ? SourceObject.GetSrcObjectAny(0) : nullptr;
}

void KFbxCharacter::ResetAllLinks() {
    SetInitialName("");
    for (int id = 0; id < NODE_COUNT; ++id) {
        if (mLinks[id].mNode)
            mLinks[id].mNode->RemoveCharacterLink(this, id, CHARACTER_LINK_REFERENCE, 0);
        mLinks[id].Reset();
    }
    mControlSet.Reset();
}

void KFbxCharacter::ForgetNode(const KFbxNode* node) {
    // Unlike ResetAllLinks, this does not call back into the node, which is going away. Offsets
    // and template name stay, so a link with a template name is still in use afterwards.
    for (KFbxCharacterLink& link : mLinks)
        if (link.mNode == node) link.mNode = nullptr;
    mControlSet.ForgetNode(node);
}

bool KFbxCharacter::OnConnectionEvent(const ConnectionEvent& event) {
    if (event.mDirection == ConnectionEvent::eOnDestination &&
        event.mDestination.GetFbxObject() == this) {
        const KFbxProperty& own = event.mDestination;
        const KFbxProperty& other = event.mSource;
        KFbxObject* otherObject = other.GetFbxObject();
        // Refuses a second connection to the character itself from something already connected to
        // it. Requests that end at one of its properties are not stopped here.
        if (event.mKind == ConnectionEvent::eRequestConnect && own.IsRoot() &&
            other.IsConnectedDstObject(this))
            return false;
        // Connections to the root get -1, and a property whose tag is below 1000 comes out
        // negative too, so the range check below lets only link properties through.
        const int id = !own.IsRoot() ? own.GetUserTag() - LINK_TAG : -1;
        KFbxNode* node = other.IsRoot() ? KFbxCast<KFbxNode>(otherObject) : nullptr;
        if (node && id >= 0 && id < NODE_COUNT &&
            (event.mKind == ConnectionEvent::eConnected ||
             event.mKind == ConnectionEvent::eDisconnected)) {
            // Works on a copy with just the node exchanged, so offsets and template name survive
            // both connecting and disconnecting. Passing false for updateProperty matters: the
            // connection is already changing, and altering it again from inside its own event
            // would set off further events.
            KFbxCharacterLink link = mLinks[id];
            link.mNode = event.mKind == ConnectionEvent::eConnected ? node : nullptr;
            SetCharacterLink(id, link, false);
        }
        // An object connected to the character as a whole becomes its input, and a plug also fills
        // the control set first. The connections SetCharacterInput makes end at properties, not at
        // the root, so they do not lead back into this branch.
        if (event.mKind == ConnectionEvent::eConnected && own.IsRoot() && other.IsRoot()) {
            if (KFbxControlSetPlug* plug = KFbxCast<KFbxControlSetPlug>(otherObject)) {
                mControlSet.FromPlug(plug);
                SetCharacterInput(eInputMarkerSet, plug);
            } else if (KFbxCharacter* character = KFbxCast<KFbxCharacter>(otherObject)) {
                if (character != this) SetCharacterInput(eInputCharacter, character);
            }
        }
    }
    // The base class sees the event as well, except for a request refused above.
    return KFbxConstraint::OnConnectionEvent(event);
}

}  // namespace QOR::Fbx
