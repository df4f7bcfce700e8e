/*
 * Builds selection nodes and sets, exclusive collections, display layers and scene references on
 * the connections between objects. Membership is a link from a member to the root property of its
 * collection, so the classes keep no member list of their own: a set lists its members by walking
 * its sources, and an exclusive collection tests an object by counting its destinations. A
 * selection node is a source of its set and of what it selects, and it reacts when such a link is
 * cut. Properties come into being in CreateProperties, where each class first lets its base class
 * make its own.
 */
#include "fbx/scene/KFbxSelectionSet.h"

#include <cstring>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"
#include "fbx/scene/KFbxSrcObjectIterator.h"

namespace QOR::Fbx {

namespace {

using L = KFbxDisplayLayer;
// Each row ties a property member to its name, data type and default. CreateProperties walks the
// table, so a property added to the class needs a row here as well.
const KFbxPropertyRow<L> LAYER_PROPERTIES[] = {
    {&L::Color, "Color", &DTColor, DefaultDouble3(0.8, 0.8, 0.8)},
    {&L::Show, "Show", &DTBool, DefaultBool(true)},
    {&L::Freeze, "Freeze", &DTBool, DefaultBool(false)},
    {&L::LODBox, "LODBox", &DTBool, DefaultBool(false)},
};

using R = KFbxReference;
const KFbxPropertyRow<R> REFERENCE_PROPERTIES[] = {
    {&R::ReferenceFilePath, "ReferenceFilePath", &DTString, DefaultString("")},
    {&R::ReferenceNameSpace, "ReferenceNameSpace", &DTString, DefaultString("")},
    {&R::ReferenceNodeName, "ReferenceNodeName", &DTString, DefaultString("")},
    {&R::ReferenceDepth, "ReferenceDepth", &DTInteger, DefaultInt(0)},
    {&R::IsLoaded, "IsLoaded", &DTBool, DefaultBool(false)},
    {&R::IsLocked, "IsLocked", &DTBool, DefaultBool(false)},
    {&R::IsOriginalProxy, "IsOriginalProxy", &DTBool, DefaultBool(false)},
    {&R::IsActiveProxy, "IsActiveProxy", &DTBool, DefaultBool(false)},
    {&R::ProxyManagerName, "ProxyManagerName", &DTString, DefaultString("")},
    {&R::ProxyTag, "ProxyTag", &DTString, DefaultString("")},
};

}  // namespace

// ----- KFbxSelectionNode -----

KFbxSelectionNode* KFbxSelectionNode::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxSelectionNode>(manager, name);
}

// The pointer leads to the node's own vector: what a caller writes through it changes the node,
// and it must not be kept longer than the node lives.
std::vector<int>* KFbxSelectionNode::GetIndexArray(int component) {
    switch (component) {
        case eVertex:
            return &mVertexIndexArray;
        case eEdge:
            return &mEdgeIndexArray;
        case ePolygon:
            return &mPolygonIndexArray;
        default:
            return nullptr;
    }
}

bool KFbxSelectionNode::OnConnectionEvent(const ConnectionEvent& event) {
    if (event.mKind == ConnectionEvent::eDisconnected &&
        event.mDirection == ConnectionEvent::eOnSource && event.mDestination.IsRoot()) {
        const KFbxObject* other = event.mDestination.GetFbxObject();
        // A link to a set is passed over, so a node taken out of one set does not drop out of
        // another in turn.
        if (other && !other->IsKindOf(KFbxSelectionSet::ClassId)) {
            // Index 0 picks the first set alone: a node in sets A and B, connected in that order,
            // leaves A.
            KFbxObject* set = RootProperty.GetDstObject(KFbxSelectionSet::ClassId, 0);
            if (set) RootProperty.DisconnectDstObject(set);
        }
    }
    KFbxObject::OnConnectionEvent(event);
    return true;
}

// ----- KFbxSelectionSet -----

KFbxSelectionSet* KFbxSelectionSet::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxSelectionSet>(manager, name);
}

KFbxObject* KFbxSelectionSet::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KFbxSelectionSet* KFbxSelectionSet::CloneAs(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxSelectionSet>(this, container, cloneType);
}

bool KFbxSelectionSet::CreateProperties(bool forceSet) {
    KFbxCollection::CreateProperties(forceSet);
    KFbxProperty::InitString(SelectionSetAnnotation, this, "SelectionSetAnnotation", DTString, "",
                             forceSet);
    return true;
}

// Both vectors are appended to and not emptied first, so a caller that reuses them must clear
// them.
void KFbxSelectionSet::GetSelectionNodesAndDirectObjects(std::vector<KFbxSelectionNode*>& nodes,
                                                         std::vector<KFbxObject*>& objects) const {
    KFbxSrcObjectIterator members(this, KFbxObject::ClassId);
    while (KFbxObject* member = members.GetNext()) {
        // The class is matched by its exact name, which is what makes the cast below valid. An
        // object whose class has another name goes to the direct objects.
        if (std::strcmp(member->GetClassId().GetName(), "KFbxSelectionNode") == 0)
            nodes.push_back(static_cast<KFbxSelectionNode*>(member));
        else
            objects.push_back(member);
    }
}

// ----- KFbxCollectionExclusive -----

KFbxCollectionExclusive* KFbxCollectionExclusive::Create(KFbxSdkManager* manager,
                                                         const char* name) {
    return KFbxCreateOf<KFbxCollectionExclusive>(manager, name);
}

KFbxObject* KFbxCollectionExclusive::Clone(KFbxObject* container, int cloneType) const {
    // The virtual GetClassId() is passed, not the static ClassId, because KFbxDisplayLayer
    // inherits this method: a layer is then cloned under its own class.
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType);
}

bool KFbxCollectionExclusive::AddMember(KFbxObject* member) {
    // Membership is counted for the class of this object, again through the virtual call. With an
    // object already in layer X, AddMember on layer Y finds a count of 1 and returns false, and so
    // does a second call on X. The object has to leave X first.
    if (!member || member->RootProperty.GetDstObjectCount(GetClassId()) > 0) return false;
    return KFbxCollection::AddMember(member);
}

// ----- KFbxDisplayLayer -----

KFbxDisplayLayer* KFbxDisplayLayer::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxDisplayLayer>(manager, name);
}

bool KFbxDisplayLayer::CreateProperties(bool forceSet) {
    KFbxCollectionExclusive::CreateProperties(forceSet);
    KFbxInitProperties(this, LAYER_PROPERTIES, forceSet);
    return true;
}

// ----- KFbxReference -----

KFbxReference* KFbxReference::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxReference>(manager, name);
}

bool KFbxReference::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxInitProperties(this, REFERENCE_PROPERTIES, forceSet);
    return true;
}

}  // namespace QOR::Fbx
