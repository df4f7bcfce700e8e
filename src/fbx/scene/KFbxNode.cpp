/*
 * Builds scene nodes: the parent and child graph, attributes, materials, targets, pivots, limits
 * and the global transform. Links to other objects are connections on the root property or on a
 * reference property, while pivots, limits and transform caches live in a private record. Many
 * settings exist twice, as a property and inside that record; UpdatePivotInfoFromProperties and
 * UpdatePropertiesFromPivotInfo carry them across in either direction. ComputeGlobalTransform
 * reads local values and limits and keeps its matrices until the model change count moves, so code
 * that alters transform state must call NoteModelChange. Destruct deletes the private record, and
 * the methods that use it must not be called afterwards.
 */
#include "fbx/scene/KFbxNode.h"

#include <typeinfo>
#include <vector>

#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxChangeCount.h"
#include "fbx/core/KFbxConnectedObjects.h"
#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsCurve.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSubdiv.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPivotSet.h"
#include "fbx/scene/KFbxPropertyRow.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"

namespace QOR::Fbx {

// One use of the node by a character. The four fields together identify a link, and the character
// is referred to, not owned.
struct KFbxNodeCharacterLink {
    KFbxObject* mCharacter;
    int mLinkIndex;
    int mKind;
    int mSubIndex;
};

// The transform caches of both pivot sets: made at the first question, since most nodes are
// never asked (until then every cache reads as empty).
struct KFbxNodeCacheSet {
    KFbxNodeTransformCache mTransform[2];
    KFbxNodeMatrixCache mMatrix[2];
};

// Holds the node state that is not kept in properties. It owns the pivot sets, the caches and the
// pending child names, and refers back to its node without owning it.
struct KFbxNodePrivateData {
    // mLimits receives the address of mTransformData, which is declared before it and is therefore
    // built earlier and destroyed later. Keep that member order.
    explicit KFbxNodePrivateData(KFbxNode* node) : mNode(node), mLimits(node, &mTransformData) {}
    ~KFbxNodePrivateData() {
        KFbxDelete(mCaches);
        ResetPivots();
        for (int i = 0; i < mPendingChildNames.GetCount(); ++i) KFbxDelete(mPendingChildNames[i]);
    }
    // Copying is forbidden because two records would delete the same pivot sets, caches and names.
    // CopyNode moves the contents over piece by piece instead.
    KFbxNodePrivateData(const KFbxNodePrivateData&) = delete;
    KFbxNodePrivateData& operator=(const KFbxNodePrivateData&) = delete;

    // The set to read: the shared defaults while it is absent.
    const KFbxPivotSet& Read(int set) const {
        // One default set serves every node that has no set of its own, which lets most getters
        // work without allocating.
        static const KFbxPivotSet defaults;
        return mPivotSets[set] ? *mPivotSets[set] : defaults;
    }
    // The set to write: made when absent; no longer pristine; its state refreshed.
    KFbxPivotSet* Write(int set) {
        NoteModelChange();
        // The pristine mark falls even if the allocation below fails, so callers must still test
        // the returned pointer. Merely asking for a set to write is enough to make it exist.
        mPristine[set] = false;
        if (!mPivotSets[set]) mPivotSets[set] = KFbxNew<KFbxPivotSet>();
        // SetPivotState may have been called while the set was absent; the state kept beside the
        // sets is handed over here.
        if (mPivotSets[set]) mPivotSets[set]->mState = mPivotStates[set];
        return mPivotSets[set];
    }
    void ResetPivots() {
        NoteModelChange();
        for (int set = 0; set < 2; ++set) {
            KFbxDelete(mPivotSets[set]);
            mPivotSets[set] = nullptr;
            // The states go back to reference here; SetPivotState ignores a request for that
            // value, so this reset is the way back to it.
            mPivotStates[set] = KFbxNode::ePIVOT_STATE_REFERENCE;
            mPristine[set] = true;
        }
    }

    KFbxPivotSet* mPivotSets[2] = {nullptr, nullptr};
    int mPivotStates[2] = {KFbxNode::ePIVOT_STATE_REFERENCE, KFbxNode::ePIVOT_STATE_REFERENCE};
    // True while a set has not been asked for writing since the last reset. StorePivotVector and
    // SetRotationOrder use it to skip writing defaults, so an untouched node needs no set.
    bool mPristine[2] = {true, true};
    KFbxNode* mNode;
    KFbxNodeTransformData mTransformData;
    // The strings are owned here: AddPendingChildName allocates them and the destructor deletes
    // them.
    KBaseArray<KString*> mPendingChildNames;
    KFbxVector4 mPostTargetRotation;
    KFbxVector4 mUpTargetRotation;
    int mShading = 0;
    bool mMultiLayer = false;
    int mMultiTake = 1;
    KFbxNodeCacheSet* mCaches = nullptr;
    KFbxNodeLimitSet mLimits;
    KBaseArray<KFbxNodeCharacterLink> mCharacterLinks;
};

namespace {

constexpr uint32_t ANIMATED = 9;
// Written by ConstructFrom over the initial 0 of mShading, with or without a template.
constexpr int SHADING_AFTER_CONSTRUCTION = 3;
// An item's position is the value "RotationOrder" holds and the index a pivot set stores. "Euler
// XZY" is 1 and "Spheric XYZ" is 6; the transform data is given twice the index.
const char* const ROTATION_ORDERS[] = {"Euler XYZ", "Euler XZY", "Euler YZX",   "Euler YXZ",
                                       "Euler ZXY", "Euler ZYX", "Spheric XYZ", nullptr};
const char* const INHERIT_TYPES[] = {"RrSs", "RSrs", "Rrs", nullptr};

using N = KFbxNode;
// Binds each member to its property name, type and default. Scaling defaults are 1 so that an
// untouched node does not collapse its geometry. "DefaultAttributeIndex" starts at -1, which
// GetNodeAttribute answers with NULL and AddNodeAttribute takes as the sign to select the first
// attribute added.
const KFbxPropertyRow<KFbxNode> PROPERTIES[] = {
    {&N::QuaternionInterpolate, "QuaternionInterpolate", &DTBool, DefaultBool(false)},
    {&N::RotationOffset, "RotationOffset", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::RotationPivot, "RotationPivot", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::ScalingOffset, "ScalingOffset", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::ScalingPivot, "ScalingPivot", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::TranslationActive, "TranslationActive", &DTBool, DefaultBool(false)},
    {&N::TranslationMin, "TranslationMin", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::TranslationMax, "TranslationMax", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::TranslationMinX, "TranslationMinX", &DTBool, DefaultBool(false)},
    {&N::TranslationMinY, "TranslationMinY", &DTBool, DefaultBool(false)},
    {&N::TranslationMinZ, "TranslationMinZ", &DTBool, DefaultBool(false)},
    {&N::TranslationMaxX, "TranslationMaxX", &DTBool, DefaultBool(false)},
    {&N::TranslationMaxY, "TranslationMaxY", &DTBool, DefaultBool(false)},
    {&N::TranslationMaxZ, "TranslationMaxZ", &DTBool, DefaultBool(false)},
    {&N::RotationOrder, "RotationOrder", &DTEnum, DefaultEnum(0, ROTATION_ORDERS)},
    {&N::RotationSpaceForLimitOnly, "RotationSpaceForLimitOnly", &DTBool, DefaultBool(false)},
    {&N::RotationStiffnessX, "RotationStiffnessX", &DTNumber, DefaultNumber(0.0)},
    {&N::RotationStiffnessY, "RotationStiffnessY", &DTNumber, DefaultNumber(0.0)},
    {&N::RotationStiffnessZ, "RotationStiffnessZ", &DTNumber, DefaultNumber(0.0)},
    {&N::AxisLen, "AxisLen", &DTNumber, DefaultNumber(10.0)},
    {&N::PreRotation, "PreRotation", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::PostRotation, "PostRotation", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::RotationActive, "RotationActive", &DTBool, DefaultBool(false)},
    {&N::RotationMin, "RotationMin", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::RotationMax, "RotationMax", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::RotationMinX, "RotationMinX", &DTBool, DefaultBool(false)},
    {&N::RotationMinY, "RotationMinY", &DTBool, DefaultBool(false)},
    {&N::RotationMinZ, "RotationMinZ", &DTBool, DefaultBool(false)},
    {&N::RotationMaxX, "RotationMaxX", &DTBool, DefaultBool(false)},
    {&N::RotationMaxY, "RotationMaxY", &DTBool, DefaultBool(false)},
    {&N::RotationMaxZ, "RotationMaxZ", &DTBool, DefaultBool(false)},
    {&N::InheritType, "InheritType", &DTEnum, DefaultEnum(0, INHERIT_TYPES)},
    {&N::ScalingActive, "ScalingActive", &DTBool, DefaultBool(false)},
    {&N::ScalingMin, "ScalingMin", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::ScalingMax, "ScalingMax", &DTVector, DefaultDouble3(1, 1, 1)},
    {&N::ScalingMinX, "ScalingMinX", &DTBool, DefaultBool(false)},
    {&N::ScalingMinY, "ScalingMinY", &DTBool, DefaultBool(false)},
    {&N::ScalingMinZ, "ScalingMinZ", &DTBool, DefaultBool(false)},
    {&N::ScalingMaxX, "ScalingMaxX", &DTBool, DefaultBool(false)},
    {&N::ScalingMaxY, "ScalingMaxY", &DTBool, DefaultBool(false)},
    {&N::ScalingMaxZ, "ScalingMaxZ", &DTBool, DefaultBool(false)},
    {&N::GeometricTranslation, "GeometricTranslation", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::GeometricRotation, "GeometricRotation", &DTVector, DefaultDouble3(0, 0, 0)},
    {&N::GeometricScaling, "GeometricScaling", &DTVector, DefaultDouble3(1, 1, 1)},
    {&N::MinDampRangeX, "MinDampRangeX", &DTNumber, DefaultNumber(0.0)},
    {&N::MinDampRangeY, "MinDampRangeY", &DTNumber, DefaultNumber(0.0)},
    {&N::MinDampRangeZ, "MinDampRangeZ", &DTNumber, DefaultNumber(0.0)},
    {&N::MaxDampRangeX, "MaxDampRangeX", &DTNumber, DefaultNumber(0.0)},
    {&N::MaxDampRangeY, "MaxDampRangeY", &DTNumber, DefaultNumber(0.0)},
    {&N::MaxDampRangeZ, "MaxDampRangeZ", &DTNumber, DefaultNumber(0.0)},
    {&N::MinDampStrengthX, "MinDampStrengthX", &DTNumber, DefaultNumber(0.0)},
    {&N::MinDampStrengthY, "MinDampStrengthY", &DTNumber, DefaultNumber(0.0)},
    {&N::MinDampStrengthZ, "MinDampStrengthZ", &DTNumber, DefaultNumber(0.0)},
    {&N::MaxDampStrengthX, "MaxDampStrengthX", &DTNumber, DefaultNumber(0.0)},
    {&N::MaxDampStrengthY, "MaxDampStrengthY", &DTNumber, DefaultNumber(0.0)},
    {&N::MaxDampStrengthZ, "MaxDampStrengthZ", &DTNumber, DefaultNumber(0.0)},
    {&N::PreferedAngleX, "PreferedAngleX", &DTNumber, DefaultNumber(0.0)},
    {&N::PreferedAngleY, "PreferedAngleY", &DTNumber, DefaultNumber(0.0)},
    {&N::PreferedAngleZ, "PreferedAngleZ", &DTNumber, DefaultNumber(0.0)},
    {&N::LookAtProperty, "LookAtProperty", &DTObject, NoValue()},
    {&N::UpVectorProperty, "UpVectorProperty", &DTObject, NoValue()},
    {&N::Show, "Show", &DTBool, DefaultBool(true)},
    {&N::NegativePercentShapeSupport, "NegativePercentShapeSupport", &DTBool, DefaultBool(true)},
    {&N::DefaultAttributeIndex, "DefaultAttributeIndex", &DTInteger, DefaultInt(-1)},
    {&N::Freeze, "Freeze", &DTBool, DefaultBool(false)},
    {&N::LODBox, "LODBox", &DTBool, DefaultBool(false)},
    {&N::LclTranslation, "Lcl Translation", &DTLclTranslation, DefaultDouble3(0, 0, 0), ANIMATED},
    {&N::LclRotation, "Lcl Rotation", &DTLclRotation, DefaultDouble3(0, 0, 0), ANIMATED},
    {&N::LclScaling, "Lcl Scaling", &DTLclScaling, DefaultDouble3(1, 1, 1), ANIMATED},
    {&N::Visibility, "Visibility", &DTVisibility, DefaultNumber(1.0), ANIMATED},
};

// The three limit kinds with their properties, in the order they are written back.
struct LimitProperties {
    // Pointers to members let one loop serve translation, rotation and scaling without naming the
    // properties of each.
    KFbxProperty KFbxNode::*mActive;
    KFbxProperty KFbxNode::*mMinEnable[3];
    KFbxProperty KFbxNode::*mMin;
    KFbxProperty KFbxNode::*mMaxEnable[3];
    KFbxProperty KFbxNode::*mMax;
    // The value ClearLimitsRecursive writes to both bounds: 0 per axis for translation and
    // rotation, 1 for scaling.
    KFbxVector4 mCleared;
};
// The index is also the limit kind passed to GetLimits, so the rows must stay in the order
// translation 0, rotation 1, scaling 2.
const LimitProperties LIMIT_PROPERTIES[3] = {
    {&N::TranslationActive,
     {&N::TranslationMinX, &N::TranslationMinY, &N::TranslationMinZ},
     &N::TranslationMin,
     {&N::TranslationMaxX, &N::TranslationMaxY, &N::TranslationMaxZ},
     &N::TranslationMax,
     KFbxVector4(0, 0, 0)},
    {&N::RotationActive,
     {&N::RotationMinX, &N::RotationMinY, &N::RotationMinZ},
     &N::RotationMin,
     {&N::RotationMaxX, &N::RotationMaxY, &N::RotationMaxZ},
     &N::RotationMax,
     KFbxVector4(0, 0, 0)},
    {&N::ScalingActive,
     {&N::ScalingMinX, &N::ScalingMinY, &N::ScalingMinZ},
     &N::ScalingMin,
     {&N::ScalingMaxX, &N::ScalingMaxY, &N::ScalingMaxZ},
     &N::ScalingMax,
     KFbxVector4(1, 1, 1)},
};

// The pivot-set vectors and the properties that mirror set 0's, in the order they are stored.
struct PivotProperty {
    KFbxPivotSet::EVector mVector;
    KFbxProperty KFbxNode::*mProperty;
};
// A vector listed here is compared, loaded and written back by both Update methods; one that is
// left out would not follow its property.
constexpr PivotProperty PIVOT_PROPERTIES[] = {
    {KFbxPivotSet::eROTATION_OFFSET, &N::RotationOffset},
    {KFbxPivotSet::eROTATION_PIVOT, &N::RotationPivot},
    {KFbxPivotSet::ePRE_ROTATION, &N::PreRotation},
    {KFbxPivotSet::ePOST_ROTATION, &N::PostRotation},
    {KFbxPivotSet::eSCALING_OFFSET, &N::ScalingOffset},
    {KFbxPivotSet::eSCALING_PIVOT, &N::ScalingPivot},
    {KFbxPivotSet::eGEOMETRIC_TRANSLATION, &N::GeometricTranslation},
    {KFbxPivotSet::eGEOMETRIC_ROTATION, &N::GeometricRotation},
    {KFbxPivotSet::eGEOMETRIC_SCALING, &N::GeometricScaling},
};

// The attribute types of geometries.
constexpr int GEOMETRY_TYPES[] = {KFbxNodeAttribute::eMESH,
                                  KFbxNodeAttribute::eNURB,
                                  KFbxNodeAttribute::ePATCH,
                                  KFbxNodeAttribute::eNURBS_CURVE,
                                  KFbxNodeAttribute::eTRIM_NURBS_SURFACE,
                                  KFbxNodeAttribute::eBOUNDARY,
                                  KFbxNodeAttribute::eNURBS_SURFACE,
                                  KFbxNodeAttribute::eSUBDIV};

// Must be asked before a set number is used as an index, since the arrays of the private record
// have two entries.
bool ValidSet(int set) { return set == KFbxNode::eSOURCE_SET || set == KFbxNode::eDESTINATION_SET; }

KFbxVector4 ReadVector(const KFbxProperty& property) {
    const KFbxDouble3 value = property.GetDouble3();
    // The property has three numbers; w is filled with 1. KFbxLimits answers with w 0, so the two
    // kinds of vector must not be compared whole.
    return KFbxVector4(value.mData[0], value.mData[1], value.mData[2], 1.0);
}

void WriteVector(KFbxProperty& property, const KFbxVector4& vector) {
    property.Set(vector.mData, eFbxVector);
}

void WriteBool(KFbxProperty& property, bool value) {
    // Set takes an address and a type tag, so the value is first put into a variable of the width
    // that goes with the tag: one byte for a bool, 32 bits for an enum item.
    const uint8_t byte = value ? 1 : 0;
    property.Set(&byte, eFbxBool);
}

void WriteEnum(KFbxProperty& property, int value) {
    const int32_t item = value;
    property.Set(&item, eFbxEnum);
}

// Exact comparison without w. Because w is 1 for vectors read from properties and 0 for those read
// from limits, including it would make equal values look different.
bool SameXYZ(const KFbxVector4& a, const KFbxVector4& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The node's scene. A node connected to nothing (one being made, or one outside any scene
// such as a producer camera's) has none, and asking would only make its root keep a list of
// scenes that stays empty.
KFbxScene* SceneOf(const KFbxNode& node) {
    const KFbxConnectionPoint* point = node.RootProperty.GetConnectionPoint();
    return point && point->GetDstCount() > 0 ? node.GetScene() : nullptr;
}

}  // namespace

// ----- Creation and lifetime -----

KFbxNode* KFbxNode::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxNode>(manager, name);
}

KFbxNode* KFbxNode::CreateForScene(KFbxObject* scene, const char* name) {
    return KFbxCreateInContainerOf<KFbxNode>(scene, name);
}

KFbxNode::KFbxNode(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name),
      mPrivate(KFbxNew<KFbxNodePrivateData>(this)),
      mError(KFbxErrorTables::Node.mTexts, KFbxErrorTables::Node.mSize) {}

// After Destruct the private pointer is already NULL; the deletion here serves nodes destroyed
// without it. The global cache entry is given back separately because it is not part of the
// private record.
KFbxNode::~KFbxNode() {
    KFbxNodeGlobalCache::Release(mGlobalCache);
    KFbxDelete(mPrivate);
}

bool KFbxNode::ConstructFrom(const KFbxObject* source) {
    // The constructor's allocation may have failed; the object then reports that it could not be
    // built instead of going on without its record.
    if (!mPrivate) return false;
    const bool result = KFbxObject::ConstructFrom(source);
    // Only a node made without a template gets default pivots and is made visible. With a template
    // these steps would overwrite what the base class took from it.
    if (!source) {
        mPrivate->ResetPivots();
        SetVisibility(true);
    }
    mPrivate->mShading = SHADING_AFTER_CONSTRUCTION;
    return result;
}

bool KFbxNode::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    // The whole table is created inside one begin and end pair on the root property. The two calls
    // belong together, so do not return between them.
    RootProperty.BeginCreateOrFind();
    KFbxInitProperties(this, PROPERTIES, forceSet);
    RootProperty.EndCreateOrFind();
    return true;
}

void KFbxNode::Destruct(bool recursive, bool dependents) {
    if (mPrivate) {
        // Characters and their control sets forget the node before it goes.
        KBaseArray<KFbxNodeCharacterLink>& links = mPrivate->mCharacterLinks;
        while (links.GetCount() > 0) {
            KFbxObject* character = links[links.GetCount() - 1].mCharacter;
            // The link is taken off the list before the character is told. The list therefore
            // shrinks at each turn, even when the cast fails, and ForgetNode does not meet the
            // entry being handled.
            links.RemoveAt(links.GetCount() - 1);
            if (KFbxCharacter* owner = KFbxCast<KFbxCharacter>(character)) owner->ForgetNode(this);
        }
        KBaseArray<KFbxPose*> poses;
        KBaseArray<int> indices;
        // Poses that list this node lose their entry for it here, so that none keeps a pointer to
        // a destroyed node.
        if (KFbxPose::GetPosesContaining(GetSdkManager(), this, poses, indices))
            for (int i = 0; i < poses.GetCount(); ++i) poses[i]->Remove(indices[i]);
    }
    // Must run before the base class is destructed, since SceneOf finds the scene through the
    // node's connections.
    if (KFbxScene* scene = SceneOf(*this)) scene->ForgetRootNode(this);
    KFbxObject::Destruct(recursive, dependents);
    // The record goes after the base class has finished, because events raised during its work may
    // still reach this node. Clearing the pointer makes the tests on mPrivate and the later
    // destructor see that it is gone.
    KFbxDelete(mPrivate);
    mPrivate = nullptr;
}

// A reference clone is created from this node as template and then given its property values; a
// deep clone is created under the same name without a template. Any other clone type, or a missing
// manager, gives NULL. The container, if there is one, receives the clone as a source at the very
// end.
KFbxObject* KFbxNode::Clone(KFbxObject* container, int cloneType) const {
    KFbxSdkManager* manager = GetSdkManager();
    if (!manager) return nullptr;
    KFbxNode* clone = nullptr;
    if (cloneType == eReferenceClone) {
        clone = static_cast<KFbxNode*>(manager->CreateObjectFrom(ClassId, GetName(), this));
        if (clone) {
            clone->RootProperty.BeginCreateOrFind();
            for (KFbxProperty property = GetFirstProperty(); property.IsValid();
                 property = GetNextProperty(property)) {
                // Properties are matched by their full hierarchical name, so members of compounds
                // find their counterpart. A property the clone does not have is skipped, not
                // created.
                KFbxProperty target =
                    clone->FindPropertyHierarchical(property.GetHierarchicalName().GetBuffer());
                if (target.IsValid()) target.CopyValue(property);
            }
            clone->RootProperty.EndCreateOrFind();
        }
    } else if (cloneType == eDeepClone) {
        clone = static_cast<KFbxNode*>(manager->CreateObject(ClassId, GetName()));
    }
    if (!clone) return nullptr;
    clone->CopyNode(*clone, false);
    if (container) container->RootProperty.ConnectSrcObject(clone);
    return clone;
}

KFbxNode* KFbxNode::CloneNode(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxNode>(this, container, cloneType);
}

int KFbxNode::GetChangeCount(int deep) const {
    int count = KFbxObject::GetChangeCount(deep);
    // With deep 1 the counts of all ancestors are added, so a change above the node shows in its
    // own number. For own counts of 3, 2 and 1 from the node up to the root, the answer is 6.
    if (deep == 1)
        if (const KFbxNode* parent = GetParent()) count += parent->GetChangeCount(1);
    return count;
}

KFbxObject& KFbxNode::Copy(const KFbxObject& source) {
    if (IsSameClassAs(&source)) CopyNode(static_cast<const KFbxNode&>(source), true);
    return *this;
}

// Copies the state the base class does not know: target, attributes, display settings, pivots and
// limits. The base class copy comes last. Children and materials are not handled here.
void KFbxNode::CopyNode(const KFbxNode& source, bool copyAttributes) {
    if (!mPrivate || !source.mPrivate) return;
    if (source.LookAtProperty.IsValid()) {
        KFbxNode* target = source.GetTarget();
        // The copy points at the same target node as the source; the target is not cloned.
        if (LookAtProperty.IsValid()) SetReferenceNode(LookAtProperty, target);
    }
    mPrivate->mPostTargetRotation = source.mPrivate->mPostTargetRotation;
    mPrivate->mUpTargetRotation = source.mPrivate->mUpTargetRotation;
    const int count = source.GetNodeAttributeCount();
    // SetNodeAttribute(nullptr) disconnects all attributes and destroys all but the selected one,
    // which it returns. Destroying that one here leaves the node without attributes before the
    // clones are added.
    if (KFbxNodeAttribute* former = SetNodeAttribute(nullptr)) former->Destroy(false, false);
    for (int i = 0; copyAttributes && i < count; ++i) {
        KFbxNodeAttribute* attribute = source.GetNodeAttributeByIndex(i);
        KFbxObject* clone = attribute ? attribute->Clone(nullptr, eDeepClone) : nullptr;
        if (!clone) continue;
        // A clone that is not a node attribute cannot be attached and has no other owner, so it is
        // destroyed on the spot.
        if (!clone->IsKindOf(KFbxNodeAttribute::ClassId)) {
            clone->Destroy(false, false);
            continue;
        }
        AddNodeAttribute(static_cast<KFbxNodeAttribute*>(clone));
    }
    const bool visible = source.GetVisibility();
    if (Visibility.IsValid()) {
        const double value = visible ? 1.0 : 0.0;
        Visibility.Set(&value, eFbxNumber);
    }
    WriteBool(Show, visible);
    mPrivate->mShading = source.mPrivate->mShading;
    mPrivate->mMultiLayer = source.mPrivate->mMultiLayer;
    mPrivate->mMultiTake = source.mPrivate->mMultiTake;
    const KFbxPivotSet::EVector copied[] = {
        KFbxPivotSet::eROTATION_OFFSET, KFbxPivotSet::eROTATION_PIVOT, KFbxPivotSet::ePRE_ROTATION,
        KFbxPivotSet::ePOST_ROTATION, KFbxPivotSet::eSCALING_PIVOT};
    for (int set = 0; set < 2; ++set) {
        for (KFbxPivotSet::EVector which : copied)
            StorePivotVector(set, which, source.mPrivate->Read(set).Get(which));
        const bool quaternion = source.mPrivate->Read(set).mQuaternionInterpolate;
        // Write is called for both sets whatever the flag is, so after a copy neither set counts
        // as pristine.
        if (KFbxPivotSet* pivots = mPrivate->Write(set))
            pivots->mQuaternionInterpolate = quaternion;
    }
    // Results computed from the former pivots and limits must not survive. If no cache was ever
    // made, there is nothing to clear.
    if (KFbxNodeCacheSet* caches = mPrivate->mCaches) {
        for (int set = 0; set < 2; ++set) {
            caches->mTransform[set].Reset();
            caches->mMatrix[set].mStamp = KFbxNodeMatrixCache::EMPTY;
        }
    }
    NoteModelChange();
    mPrivate->mLimits = source.mPrivate->mLimits;
    mCullingType = source.mCullingType;
    KFbxObject::Copy(source);
}

bool KFbxNode::OnConnectionEvent(const ConnectionEvent& event) {
    // Refuses a child connection that would close a loop, also when it is made directly on the
    // root property and not through AddChild. It acts on requests whose destination is this node's
    // root and whose source has property id 0; everything else goes to the base class.
    if (event.mKind == ConnectionEvent::eRequestConnect && event.mDestination == RootProperty &&
        event.mSource.GetId() == 0) {
        const KFbxNode* child = KFbxCast<KFbxNode>(event.mSource.GetFbxObject());
        if (child && IsAncestorOrSelf(child)) {
            mError.SetCode(eCYCLIC_GRAPH);
            return false;
        }
    }
    return KFbxObject::OnConnectionEvent(event);
}

bool KFbxNode::TakesPlainPropertyEvents() const {
    // True when OnPropertyEvent would do nothing beyond the base class: no caches to clear and no
    // scene whose evaluator must hear of it. The exact type is compared because a derived class
    // may override the event. Keep the conditions in step with OnPropertyEvent.
    return typeid(*this) == typeid(KFbxNode) && (!mPrivate || !mPrivate->mCaches) &&
           !SceneOf(*this);
}

bool KFbxNode::OnPropertyEvent(int kind, const KFbxProperty& property) {
    if (kind == eAfterWrite && mPrivate) {
        // Caches never asked for hold nothing to clear.
        if (KFbxNodeCacheSet* caches = mPrivate->mCaches) {
            // Only the source set's cache is cleared. A write to "Lcl Rotation" drops the rotation
            // and the composed result but keeps translation and scaling, so the next question
            // recomputes no more than it must.
            KFbxNodeTransformCache& cache = caches->mTransform[0];
            if (property == LclTranslation) {
                cache.mTranslationValid = false;
                cache.mComposedValid = false;
            } else if (property == LclRotation) {
                cache.mRotationValid = false;
                cache.mComposedValid = false;
            } else if (property == LclScaling) {
                cache.mScalingValid = false;
                cache.mComposedValid = false;
            }
        }
        // The evaluator is told about a write to any property, not just the three local ones,
        // because pivots and limits are properties as well.
        if (KFbxScene* scene = SceneOf(*this))
            if (KFbxAnimEvaluator* evaluator = scene->FindEvaluator())
                evaluator->InvalidateNode(this);
    }
    return KFbxObject::OnPropertyEvent(kind, property);
}

KString KFbxNode::GetTypeName() const {
    // The name comes from the selected attribute, so it changes with the selection; a node without
    // one is called "Null". GetTypeFlags follows the same rule.
    const KFbxNodeAttribute* attribute = GetNodeAttribute();
    return attribute ? attribute->GetTypeName() : KString("Null");
}

KStringList KFbxNode::GetTypeFlags() const {
    if (const KFbxNodeAttribute* attribute = GetNodeAttribute()) return attribute->GetTypeFlags();
    KStringList flags;
    flags.Add("Null");
    return flags;
}

bool KFbxNode::GetAnimationInterval(KTime& start, KTime& stop, KFbxAnimStack* stack,
                                    int layerIndex) {
    // Without a stack, the first one connected to the scene is used; a node outside a scene then
    // gets false.
    if (!stack) {
        KFbxScene* scene = GetScene();
        stack = scene ? KFbxCast<KFbxAnimStack>(
                            scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, 0))
                      : nullptr;
    }
    if (!stack) return false;
    const KFbxObject* layer = stack->GetSrcAnimLayer(layerIndex);
    if (!layer) return false;
    // The search runs on an empty range, from the largest time down to nearly the smallest, so the
    // first curve sets both ends. The caller's values stay untouched if nothing is found.
    KTime localStart(KTime::INFINITE);
    KTime localStop(KTime::MINUS_INFINITE + 1);
    if (!AnimationIntervalRecursive(localStart, localStop, layer)) return false;
    // The caller's range is widened, not replaced, so it must hold meaningful times on entry. A
    // range of 0 to 10 with curves found from 5 to 20 becomes 0 to 20.
    start = KTime::Min(start, localStart);
    stop = KTime::Max(stop, localStop);
    return true;
}

bool KFbxNode::OwnAnimationInterval(KTime& start, KTime& stop, const KFbxObject* layer) const {
    bool contributed = false;
    // Looks at the properties of the node and of its selected attribute, so an animated light
    // intensity counts too. Other attributes of the node are not searched.
    for (const KFbxObject* owner : {static_cast<const KFbxObject*>(this),
                                    static_cast<const KFbxObject*>(GetNodeAttribute())}) {
        if (!owner) continue;
        for (KFbxProperty property = owner->GetFirstProperty(); property.IsValid();
             property = owner->GetNextProperty(property)) {
            const int count = property.GetSrcObjectCount(KFbxAnimCurveNode::ClassId);
            for (int i = 0; i < count; ++i) {
                auto* curveNode = static_cast<KFbxAnimCurveNode*>(
                    property.GetSrcObject(KFbxAnimCurveNode::ClassId, i));
                // A property may carry curve nodes of several layers; those not connected to the
                // wanted layer are passed over before their times are asked for.
                if (layer->RootProperty.IsConnectedSrcObject(curveNode) &&
                    curveNode->GetAnimationInterval(start, stop))
                    contributed = true;
            }
        }
    }
    return contributed;
}

bool KFbxNode::AnimationIntervalRecursive(KTime& start, KTime& stop,
                                          const KFbxObject* layer) const {
    bool contributed = false;
    // The subtree is walked with a list of its own instead of nested calls, so a deep hierarchy
    // cannot exhaust the call stack. The walk does not stop at the first success, since each node
    // may widen the range.
    std::vector<const KFbxNode*> pending{this};
    while (!pending.empty()) {
        const KFbxNode* node = pending.back();
        pending.pop_back();
        if (node->OwnAnimationInterval(start, stop, layer)) contributed = true;
        for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
    }
    return contributed;
}

// ----- Children -----

KFbxNode* KFbxNode::GetParent() const {
    return static_cast<KFbxNode*>(RootProperty.GetDstObject(ClassId, 0));
}

// Tells whether the given node is this one or lies above it. AddChild and OnConnectionEvent ask it
// about a future child, because linking an ancestor below its own descendant would make a loop.
// NULL gives false.
bool KFbxNode::IsAncestorOrSelf(const KFbxNode* node) const {
    // The usual way up is a chain of single parents, followed without keeping the nodes met.
    // From a branch (a node below two parents), or past a chain longer than any a scene holds,
    // every path up counts: the nodes of the chain below it were looked at already.
    constexpr int CHAIN_STEPS = 4096;
    // A node with no child is nobody's ancestor: only the node itself can be the answer.
    if (node && node != this && node->RootProperty.GetSrcObjectCount(ClassId) == 0) return false;
    const KFbxNode* start = this;
    for (int steps = 0; steps < CHAIN_STEPS; ++steps) {
        if (start == node) return true;
        const int parents = start->RootProperty.GetDstObjectCount(ClassId);
        if (parents == 0) return false;
        if (parents > 1) break;
        start = static_cast<const KFbxNode*>(start->RootProperty.GetDstObject(ClassId, 0));
        if (!start) return false;
    }
    std::vector<const KFbxNode*> pending{start};
    std::vector<const KFbxNode*> seen;
    while (!pending.empty()) {
        const KFbxNode* at = pending.back();
        pending.pop_back();
        if (at == node) return true;
        // Two paths can meet at a shared ancestor. Expanding each node once keeps the search
        // finite and avoids walking the part above the meeting point again.
        bool visited = false;
        for (const KFbxNode* earlier : seen) visited = visited || earlier == at;
        if (visited) continue;
        seen.push_back(at);
        const int count = at->RootProperty.GetDstObjectCount(ClassId);
        for (int i = 0; i < count; ++i)
            pending.push_back(static_cast<KFbxNode*>(at->RootProperty.GetDstObject(ClassId, i)));
    }
    return false;
}

bool KFbxNode::AddChild(KFbxNode* child) {
    if (!child) return false;
    // The loop test comes before the child is taken from its present parent, so a refused call
    // leaves the hierarchy as it was. It also refuses the node itself as its own child.
    if (IsAncestorOrSelf(child)) {
        mError.SetCode(eCYCLIC_GRAPH);
        return false;
    }
    // A child is moved, not shared: its first parent lets go of it before the new connection is
    // made. That keeps the single chain of parents that ComputeGlobalTransform follows.
    if (KFbxNode* parent = child->GetParent()) parent->RootProperty.DisconnectSrcObject(child);
    return RootProperty.ConnectSrcObject(child);
}

KFbxNode* KFbxNode::GetChild(int index) const {
    return static_cast<KFbxNode*>(RootProperty.GetSrcObject(ClassId, index));
}

int KFbxNode::GetChildCount(bool recursive) const {
    const int count = RootProperty.GetSrcObjectCount(ClassId);
    if (!recursive) return count;
    // Adds up the direct child counts of every node in the subtree; the node itself is not
    // counted. Two children, one of which has three of its own, give 2 + 3 = 5.
    int total = 0;
    std::vector<const KFbxNode*> pending{this};
    while (!pending.empty()) {
        const KFbxNode* node = pending.back();
        pending.pop_back();
        const int children = node->GetChildCount(false);
        total += children;
        for (int i = 0; i < children; ++i) pending.push_back(node->GetChild(i));
    }
    return total;
}

KFbxNode* KFbxNode::FindChild(const char* name, bool recursive, bool initialName) const {
    const KString wanted(name);
    std::vector<const KFbxNode*> pending;
    // The search starts at the children, so the node itself is never the answer. Children are
    // pushed last to first, which makes the list hand them out in their own order; with equal
    // names the first in depth-first order wins.
    for (int i = GetChildCount() - 1; i >= 0; --i) pending.push_back(GetChild(i));
    while (!pending.empty()) {
        const KFbxNode* node = pending.back();
        pending.pop_back();
        if (wanted == (initialName ? node->GetInitialName() : node->GetName()))
            return const_cast<KFbxNode*>(node);
        if (!recursive) continue;
        for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
    }
    return nullptr;
}

// ----- Node attributes -----

int KFbxNode::GetNodeAttributeCount() const {
    return KFbxCountConnectedObjects(RootProperty, KFbxNodeAttribute::ClassId, true);
}

KFbxNodeAttribute* KFbxNode::GetNodeAttributeByIndex(int index) const {
    // The walk answers NULL past the last attribute: no count of them first.
    if (index < 0) return nullptr;
    return static_cast<KFbxNodeAttribute*>(
        KFbxGetConnectedObject(RootProperty, KFbxNodeAttribute::ClassId, index, true));
}

namespace {

// Searches from the last attribute down and gives -1 for NULL or an attribute that is not
// connected. It records no error, which GetNodeAttributeIndex adds on top.
int FindAttribute(const KFbxNode& node, const KFbxNodeAttribute* attribute) {
    if (!attribute) return -1;
    for (int i = node.GetNodeAttributeCount() - 1; i >= 0; --i)
        if (node.GetNodeAttributeByIndex(i) == attribute) return i;
    return -1;
}

}  // namespace

int KFbxNode::GetNodeAttributeIndex(const KFbxNodeAttribute* attribute) const {
    const int index = FindAttribute(*this, attribute);
    // The method is const, yet callers expect the error to be recorded, hence the cast.
    if (index < 0) const_cast<KError&>(mError).SetCode(eATTRIBUTE_NOT_CONNECTED);
    return index;
}

bool KFbxNode::SetDefaultNodeAttributeIndex(int index) {
    // A bad index records an error and leaves the selection as it was, so the property is written
    // here only with an index that exists.
    if (index < 0 || index >= GetNodeAttributeCount()) {
        mError.SetCode(eINDEX_OUT_OF_RANGE);
        return false;
    }
    const int32_t value = index;
    DefaultAttributeIndex.Set(&value, eFbxInteger);
    return true;
}

KFbxNodeAttribute* KFbxNode::GetNodeAttribute() const {
    // The selection may be -1 or lie past the end; GetNodeAttributeByIndex answers both with NULL.
    return GetNodeAttributeByIndex(DefaultAttributeIndex.GetIntValue());
}

bool KFbxNode::AddNodeAttribute(KFbxNodeAttribute* attribute) {
    if (!attribute || RootProperty.IsConnectedSrcObject(attribute)) return false;
    const bool connected = RootProperty.ConnectSrcObject(attribute);
    // The first attribute of a node becomes its selected one; later additions leave the selection
    // alone. Adding an attribute that is already connected gives false and changes nothing.
    if (connected && DefaultAttributeIndex.GetIntValue() < 0) {
        const int32_t first = 0;
        DefaultAttributeIndex.Set(&first, eFbxInteger);
    }
    return connected;
}

// Makes the given attribute the only and selected one, and returns the attribute that was selected
// before, disconnected but alive, for the caller to keep or destroy. With three attributes and
// number 1 selected, a new attribute causes 0 and 2 to be destroyed, 1 to be returned and the new
// one to sit at 0.
KFbxNodeAttribute* KFbxNode::SetNodeAttribute(KFbxNodeAttribute* attribute) {
    // The attributes are counted once for the look for the attribute and the walk below.
    const int count = GetNodeAttributeCount();
    for (int i = attribute ? count - 1 : -1; i >= 0; --i) {
        if (GetNodeAttributeByIndex(i) != attribute) continue;
        // An attribute that is already connected is merely selected: the others stay, nothing is
        // destroyed and the answer is NULL. The multi-layer and multi-take settings are not
        // revised on this path.
        SetDefaultNodeAttributeIndex(i);
        return nullptr;
    }
    // A node without attributes (every node being built) has no selection to read.
    const int selected = count > 0 ? DefaultAttributeIndex.GetIntValue() : -1;
    KFbxNodeAttribute* former = nullptr;
    // The walk goes from last to first because each disconnection shifts the attributes behind it;
    // the indices still to come, and the comparison with the selected one, stay right.
    for (int i = count - 1; i >= 0; --i) {
        KFbxNodeAttribute* old = GetNodeAttributeByIndex(i);
        RootProperty.DisconnectSrcObject(old);
        if (i == selected)
            former = old;
        else
            old->Destroy(false, false);
    }
    int index = -1;
    if (attribute) {
        RootProperty.ConnectSrcObject(attribute);
        index = 0;
    }
    if (index >= 0 && index < GetNodeAttributeCount()) {
        const int32_t value = index;
        DefaultAttributeIndex.Set(&value, eFbxInteger);
    } else {
        mError.SetCode(eINDEX_OUT_OF_RANGE);
    }
    // The default attribute as GetMarker, GetLight and GetCamera would each find it again.
    const KFbxNodeAttribute* current = GetNodeAttribute();
    const int type = current ? current->GetAttributeType() : KFbxNodeAttribute::eUNIDENTIFIED;
    const auto* marker =
        current && type == KFbxNodeAttribute::eMARKER ? KFbxCast<KFbxMarker>(current) : nullptr;
    // These two settings are derived from the attribute now selected and replace whatever
    // SetMultiLayer and SetMultiTake stored. IK and FK effectors turn multi-layer on; lights,
    // cameras and optical markers set multi-take to 0. A node without an attribute ends with false
    // and 1.
    mPrivate->mMultiLayer = marker && (marker->GetType() == KFbxMarker::eIK_EFFECTOR ||
                                       marker->GetType() == KFbxMarker::eFK_EFFECTOR);
    const bool light = current && type == KFbxNodeAttribute::eLIGHT && KFbxCast<KFbxLight>(current);
    const bool camera =
        current && type == KFbxNodeAttribute::eCAMERA && KFbxCast<KFbxCamera>(current);
    mPrivate->mMultiTake =
        (light || camera || (marker && marker->GetType() == KFbxMarker::eOPTICAL)) ? 0 : 1;
    return former;
}

// Finds an attribute by type for the typed getters. Without the any flag, just the selected
// attribute is considered. With it, the selected geometry is tried first and then all attributes
// in order, so GetMesh finds a mesh behind a selected camera, while GetCamera does not find a
// camera behind a selected mesh.
KFbxNodeAttribute* KFbxNode::AttributeOf(int type, const KFbxClassId& classId, bool any) const {
    KFbxNodeAttribute* chosen =
        any ? static_cast<KFbxNodeAttribute*>(GetGeometry()) : GetNodeAttribute();
    if (chosen && chosen->GetAttributeType() == type)
        return chosen->IsKindOf(classId) ? chosen : nullptr;
    if (!any) return nullptr;
    for (int i = 0; i < GetNodeAttributeCount(); ++i) {
        KFbxNodeAttribute* attribute = GetNodeAttributeByIndex(i);
        // The first attribute with the wanted type number decides. If its class does not fit, the
        // answer is NULL and later attributes are not tried, so the getters' static_cast stays
        // valid.
        if (attribute->GetAttributeType() == type)
            return attribute->IsKindOf(classId) ? attribute : nullptr;
    }
    return nullptr;
}

#define QOR_FBX_NODE_ATTRIBUTE_GETTER(Getter, Class, Type, Any)                                \
    Class* KFbxNode::Getter() const {                                                          \
        return static_cast<Class*>(AttributeOf(KFbxNodeAttribute::Type, Class::ClassId, Any)); \
    }
// The last argument is the any flag of AttributeOf: true for the geometry getters, which search
// all attributes, and false for the rest, which look at the selected one.
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetNull, KFbxNull, eNULL, false)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetMarker, KFbxMarker, eMARKER, false)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetSkeleton, KFbxSkeleton, eSKELETON, false)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetMesh, KFbxMesh, eMESH, true)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetNurb, KFbxNurb, eNURB, true)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetPatch, KFbxPatch, ePATCH, true)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetCamera, KFbxCamera, eCAMERA, false)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetCameraSwitcher, KFbxCameraSwitcher, eCAMERA_SWITCHER, false)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetLight, KFbxLight, eLIGHT, false)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetNurbsCurve, KFbxNurbsCurve, eNURBS_CURVE, true)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetNurbsSurface, KFbxNurbsSurface, eNURBS_SURFACE, true)
QOR_FBX_NODE_ATTRIBUTE_GETTER(GetSubdiv, KFbxSubdiv, eSUBDIV, true)
#undef QOR_FBX_NODE_ATTRIBUTE_GETTER

KFbxGeometry* KFbxNode::GetGeometry() const {
    // Judges the selected attribute only. The type number must be in the geometry list and the
    // cast must succeed as well, so a camera or a light gives NULL.
    KFbxNodeAttribute* attribute = GetNodeAttribute();
    if (!attribute) return nullptr;
    const int type = attribute->GetAttributeType();
    for (int geometryType : GEOMETRY_TYPES)
        if (type == geometryType) return KFbxCast<KFbxGeometry>(attribute);
    return nullptr;
}

// ----- Materials -----

int KFbxNode::AddMaterial(KFbxSurfaceMaterial* material) {
    // Gives the index of the new material, or -1 for NULL, for a material that is already
    // connected and for a refused connection. On a node with two materials the third gets index 2.
    if (!material || RootProperty.IsConnectedSrcObject(material)) return -1;
    if (!RootProperty.ConnectSrcObject(material)) return -1;
    return GetMaterialCount() - 1;
}

int KFbxNode::GetMaterialCount() const {
    return RootProperty.GetSrcObjectCount(KFbxSurfaceMaterial::ClassId);
}

KFbxSurfaceMaterial* KFbxNode::GetMaterial(int index) const {
    return static_cast<KFbxSurfaceMaterial*>(
        RootProperty.GetSrcObject(KFbxSurfaceMaterial::ClassId, index));
}

int KFbxNode::GetMaterialIndex(const char* name) const {
    const KString wanted(name);
    // Names need not be unique; the first match in connection order is returned, and -1 if there
    // is none.
    for (int i = 0; i < GetMaterialCount(); ++i)
        if (wanted == GetMaterial(i)->GetName()) return i;
    return -1;
}

void KFbxNode::RemoveAllMaterials() {
    // The materials are disconnected from this node but not destroyed here, since other nodes may
    // use them.
    RootProperty.DisconnectAllSrcObjectsOfClass(KFbxSurfaceMaterial::ClassId);
}

// ----- Target and up-target -----

bool KFbxNode::SetReferenceNode(KFbxProperty& property, KFbxNode* node) {
    if (!property.IsValid()) return false;
    // Dropping the former sources first keeps at most one node on the property, which is why
    // ObjectSourceNode can read source 0. A NULL node therefore clears the reference and still
    // gives true.
    property.DisconnectAllSrcObjects();
    if (node && !property.IsConnectedSrcObject(node)) property.ConnectSrcObject(node);
    return true;
}

KFbxNode* KFbxNode::ObjectSourceNode(const KFbxProperty& property) const {
    return property.IsValid() ? static_cast<KFbxNode*>(property.GetSrcObject(ClassId, 0)) : nullptr;
}

bool KFbxNode::SetTarget(KFbxNode* node) { return SetReferenceNode(LookAtProperty, node); }
KFbxNode* KFbxNode::GetTarget() const { return ObjectSourceNode(LookAtProperty); }
bool KFbxNode::SetTargetUp(KFbxNode* node) { return SetReferenceNode(UpVectorProperty, node); }
KFbxNode* KFbxNode::GetTargetUp() const { return ObjectSourceNode(UpVectorProperty); }

void KFbxNode::SetPostTargetRotation(const KFbxVector4& vector) {
    mPrivate->mPostTargetRotation = vector;
}

KFbxVector4 KFbxNode::GetPostTargetRotation() const { return mPrivate->mPostTargetRotation; }

void KFbxNode::SetUpTargetRotation(const KFbxVector4& vector) {
    mPrivate->mUpTargetRotation = vector;
}

KFbxVector4 KFbxNode::GetUpTargetRotation() const { return mPrivate->mUpTargetRotation; }

// ----- Display and state -----

void KFbxNode::SetVisibility(bool visible) {
    if (Visibility.IsValid()) {
        const double value = visible ? 1.0 : 0.0;
        Visibility.Set(&value, eFbxNumber);
    }
    // "Visibility" is a number and "Show" a bool; both are written so that they agree.
    // GetVisibility reads only "Visibility".
    WriteBool(Show, visible);
}

bool KFbxNode::GetVisibility() const {
    // Any value other than 0 counts as visible, so 0.25 gives true here and 0.25 from
    // GetVisibilityValue. If the property is missing, this answers false and GetVisibilityValue 1.
    return Visibility.IsValid() && Visibility.GetDoubleValue() != 0.0;
}

double KFbxNode::GetVisibilityValue() const {
    return Visibility.IsValid() ? Visibility.GetDoubleValue() : 1.0;
}

void KFbxNode::SetShading(int mode) { mPrivate->mShading = mode; }
int KFbxNode::GetShading() const { return mPrivate->mShading; }
void KFbxNode::SetMultiLayer(bool multiLayer) { mPrivate->mMultiLayer = multiLayer; }
bool KFbxNode::GetMultiLayer() const { return mPrivate->mMultiLayer; }
void KFbxNode::SetMultiTake(int multiTake) { mPrivate->mMultiTake = multiTake; }
int KFbxNode::GetMultiTake() const { return mPrivate->mMultiTake; }

void KFbxNode::SetInheritType(int type) {
    NoteModelChange();
    WriteEnum(InheritType, type);
    // The type is kept in the property and in the transform data. ComputeGlobalTransform takes the
    // property's value and writes it over this one before computing.
    mPrivate->mTransformData.mInheritType = type;
}

void KFbxNode::GetInheritType(int& type) const { type = InheritType.GetIntValue(); }

void KFbxNode::SetRotationActive(bool active) {
    NoteModelChange();
    // Both copies are needed: EvaluateLocalTRS asks the property whether to limit the rotation at
    // all, and the flag in the limits decides in which space the angles are clamped.
    mPrivate->mLimits.SetRotationActive(active);
    WriteBool(RotationActive, active);
}

// What the caller may change through these is not seen: it counts as changed.
KFbxNodeLimitSet& KFbxNode::GetLimits() {
    NoteModelChange();
    return mPrivate->mLimits;
}
KFbxNodeTransformData* KFbxNode::GetTransformData() {
    NoteModelChange();
    return &mPrivate->mTransformData;
}
const KFbxNodeTransformData* KFbxNode::GetTransformData() const {
    return &mPrivate->mTransformData;
}

namespace {

// The node's caches, made when first asked for. Without memory for them the caller is given
// caches of this thread's own, emptied at each question, so that it only recomputes.
KFbxNodeCacheSet& CachesOf(KFbxNodePrivateData& data) {
    if (!data.mCaches) data.mCaches = KFbxNew<KFbxNodeCacheSet>();
    if (data.mCaches) return *data.mCaches;
    static thread_local KFbxNodeCacheSet spare;
    // Emptying the spare also empties what an earlier call on this thread returned, so its results
    // must be used before the caches of another node are asked for.
    spare = KFbxNodeCacheSet();
    return spare;
}

}  // namespace

KFbxNodeTransformCache& KFbxNode::GetTransformCache(int set) {
    // Any number other than the destination set selects the source set's cache, so the index stays
    // within the two entries. The caches are made here if need be.
    return CachesOf(*mPrivate).mTransform[set == eDESTINATION_SET ? 1 : 0];
}

KFbxNodeMatrixCache& KFbxNode::GetMatrixCache(int set) {
    return CachesOf(*mPrivate).mMatrix[set == eDESTINATION_SET ? 1 : 0];
}

void KFbxNode::AddPendingChildName(const char* name) {
    KString* copy = KFbxNew<KString>(name);
    // The list takes over the string only if it could be added; otherwise it is deleted here so
    // that it does not leak.
    if (copy && mPrivate->mPendingChildNames.Add(copy) < 0) KFbxDelete(copy);
}

int KFbxNode::GetPendingChildCount() const { return mPrivate->mPendingChildNames.GetCount(); }

const char* KFbxNode::GetPendingChildName(int index) const {
    // An index outside the list gives NULL. The text belongs to the node and lasts as long as its
    // pending entry.
    if (index < 0 || index >= GetPendingChildCount()) return nullptr;
    return mPrivate->mPendingChildNames[index]->GetBuffer();
}

void KFbxNode::AddCharacterLink(KFbxObject* character, int linkIndex, int kind, int subIndex) {
    // Links are appended without looking for an equal one, so adding the same link twice keeps two
    // entries, and RemoveCharacterLink takes off one of them per call.
    mPrivate->mCharacterLinks.Add(KFbxNodeCharacterLink{character, linkIndex, kind, subIndex});
}

int KFbxNode::FindCharacterLink(const KFbxObject* character, int linkIndex, int kind,
                                int subIndex) const {
    if (!character) return -1;
    const KBaseArray<KFbxNodeCharacterLink>& links = mPrivate->mCharacterLinks;
    // All four values must agree, because one character can use the same node through several
    // links. The first match is returned, or -1, also for a NULL character.
    for (int i = 0; i < links.GetCount(); ++i)
        if (links[i].mCharacter == character && links[i].mLinkIndex == linkIndex &&
            links[i].mKind == kind && links[i].mSubIndex == subIndex)
            return i;
    return -1;
}

// Returns the index the link had before it was removed, or -1 if there was none. The links behind
// it move down by one.
int KFbxNode::RemoveCharacterLink(const KFbxObject* character, int linkIndex, int kind,
                                  int subIndex) {
    const int index = FindCharacterLink(character, linkIndex, kind, subIndex);
    if (index >= 0) RemoveCharacterLinkAt(index);
    return index;
}

void KFbxNode::RemoveCharacterLinkAt(int index) { mPrivate->mCharacterLinks.RemoveAt(index); }

int KFbxNode::GetCharacterLinkCount() const { return mPrivate->mCharacterLinks.GetCount(); }

// ----- Pivot sets -----

#define QOR_FBX_PIVOT_VECTOR(Name, Vector)                                     \
    const KFbxVector4& KFbxNode::Get##Name(int set) const {                    \
        return ValidSet(set) ? mPrivate->Read(set).Get(KFbxPivotSet::Vector)   \
                             : KFbxPivotSet::GetDefault(KFbxPivotSet::Vector); \
    }                                                                          \
    void KFbxNode::Set##Name(int set, KFbxVector4 vector) {                    \
        StorePivotVector(set, KFbxPivotSet::Vector, vector);                   \
    }
// The getters return a reference into the stored set, or to a default when the set is absent or
// its number is invalid. A later write can change what the reference shows, so copy the value
// first if it must last. The setters take their vector by value, so passing a getter's result is
// fine, and they ignore an invalid set.
QOR_FBX_PIVOT_VECTOR(RotationOffset, eROTATION_OFFSET)
QOR_FBX_PIVOT_VECTOR(RotationPivot, eROTATION_PIVOT)
QOR_FBX_PIVOT_VECTOR(PreRotation, ePRE_ROTATION)
QOR_FBX_PIVOT_VECTOR(PostRotation, ePOST_ROTATION)
QOR_FBX_PIVOT_VECTOR(ScalingOffset, eSCALING_OFFSET)
QOR_FBX_PIVOT_VECTOR(ScalingPivot, eSCALING_PIVOT)
#undef QOR_FBX_PIVOT_VECTOR

#define QOR_FBX_GEOMETRIC_VECTOR(Name, Vector)                                \
    void KFbxNode::Get##Name(KFbxVector4& out, int set) const {               \
        out = ValidSet(set) ? mPrivate->Read(set).Get(KFbxPivotSet::Vector)   \
                            : KFbxPivotSet::GetDefault(KFbxPivotSet::Vector); \
    }                                                                         \
    void KFbxNode::Set##Name(int set, KFbxVector4 vector) {                   \
        StorePivotVector(set, KFbxPivotSet::Vector, vector);                  \
    }
QOR_FBX_GEOMETRIC_VECTOR(GeometricTranslation, eGEOMETRIC_TRANSLATION)
QOR_FBX_GEOMETRIC_VECTOR(GeometricRotation, eGEOMETRIC_ROTATION)
QOR_FBX_GEOMETRIC_VECTOR(GeometricScaling, eGEOMETRIC_SCALING)
#undef QOR_FBX_GEOMETRIC_VECTOR

void KFbxNode::StorePivotVector(int set, int which, const KFbxVector4& vector) {
    NoteModelChange();
    if (!ValidSet(set)) return;
    const auto vectorKind = KFbxPivotSet::EVector(which);
    const bool isDefault = SameXYZ(vector, KFbxPivotSet::GetDefault(vectorKind));
    // Storing a default in an untouched set would change nothing, so no set is made for it. Once a
    // set has been written, defaults must be stored too, or the former value would stay: a pivot
    // of 5 set back to 0 needs the write.
    if (!(mPrivate->mPristine[set] && isDefault))
        if (KFbxPivotSet* pivots = mPrivate->Write(set)) pivots->Set(vectorKind, vector);
    // Transform evaluation works from the source set; values of the destination set wait in their
    // pivot set until ApplyPivotSetToTransformData is called for it.
    if (set != eSOURCE_SET) return;
    KFbxNodeTransformData& data = mPrivate->mTransformData;
    switch (vectorKind) {
        case KFbxPivotSet::eROTATION_OFFSET:
            data.SetRotationOffset(vector);
            break;
        case KFbxPivotSet::eROTATION_PIVOT:
            data.SetRotationPivot(vector);
            break;
        case KFbxPivotSet::eSCALING_OFFSET:
            data.SetScalingOffset(vector);
            break;
        case KFbxPivotSet::eSCALING_PIVOT:
            data.SetScalingPivot(vector);
            break;
        case KFbxPivotSet::ePRE_ROTATION:
            data.mRotation.SetPreRotation(vector);
            break;
        case KFbxPivotSet::ePOST_ROTATION:
            data.mRotation.SetPostRotation(vector);
            break;
        // The three geometric vectors end here: they are kept in the pivot set and are not handed
        // to the transform data.
        default:
            break;
    }
}

void KFbxNode::GetRotationOrder(int set, int& order) const {
    // An absent set reads as the defaults, and an invalid set number gives order 0.
    order = ValidSet(set) ? mPrivate->Read(set).mRotationOrder : 0;
}

bool KFbxNode::GetUseRotationSpaceForLimitOnly(int set) const {
    return ValidSet(set) && mPrivate->Read(set).mRotationSpaceForLimitOnly;
}

bool KFbxNode::GetQuaternionInterpolation(int set) const {
    return ValidSet(set) && mPrivate->Read(set).mQuaternionInterpolate;
}

void KFbxNode::GetPivotState(int set, int& state) const {
    // Reads the state kept beside the sets, which is right even while the pivot set itself does
    // not exist.
    state = ValidSet(set) ? mPrivate->mPivotStates[set] : int(ePIVOT_STATE_REFERENCE);
}

void KFbxNode::SetRotationOrder(int set, int order) {
    NoteModelChange();
    if (!ValidSet(set)) return;
    if (!mPrivate->mPristine[set] || order != 0)
        if (KFbxPivotSet* pivots = mPrivate->Write(set)) pivots->mRotationOrder = order;
    // The pivot set stores the item index while the transform data uses twice that number: "Euler
    // XZY", index 1, is passed on as 2. ApplyPivotSetToTransformData doubles in the same way.
    if (set == eSOURCE_SET) mPrivate->mTransformData.mRotation.mOrder.SetOrder(order * 2);
}

void KFbxNode::SetUseRotationSpaceForLimitOnly(int set, bool limitOnly) {
    NoteModelChange();
    if (!ValidSet(set)) return;
    // Unlike the vectors and the order, the flag is written without regard to the pristine mark,
    // so even storing false makes the set.
    if (KFbxPivotSet* pivots = mPrivate->Write(set)) pivots->mRotationSpaceForLimitOnly = limitOnly;
    if (set == eSOURCE_SET) mPrivate->mTransformData.mRotationSpaceForLimitOnly = limitOnly;
}

void KFbxNode::SetQuaternionInterpolation(int set, bool on) {
    NoteModelChange();
    if (!ValidSet(set)) return;
    // The flag lives in the pivot set alone. Curve nodes learn of it in
    // UpdatePivotInfoFromProperties, not here.
    if (KFbxPivotSet* pivots = mPrivate->Write(set)) pivots->mQuaternionInterpolate = on;
}

void KFbxNode::SetPivotState(int set, int state) {
    NoteModelChange();
    // A request for the reference state is ignored, so a set that has another state keeps it until
    // ResetPivots.
    if (!ValidSet(set) || state == ePIVOT_STATE_REFERENCE) return;
    mPrivate->mPivotStates[set] = state;
    if (mPrivate->mPivotSets[set]) mPrivate->mPivotSets[set]->mState = state;
}

void KFbxNode::SetPivotStateRecursive(KFbxNode* node, int set, int state) {
    // Gives the node and everything below it the same state. A NULL node does nothing, and the
    // order of the visits does not matter because each node is handled on its own.
    std::vector<KFbxNode*> pending;
    if (node) pending.push_back(node);
    while (!pending.empty()) {
        KFbxNode* at = pending.back();
        pending.pop_back();
        at->SetPivotState(set, state);
        for (int i = 0; i < at->GetChildCount(); ++i) pending.push_back(at->GetChild(i));
    }
}

// Puts one pivot set back to its defaults for this node and its whole subtree. It uses
// StorePivotVector, so for the source set the transform data follows at the same time.
void KFbxNode::ResetPivotSet(int set) {
    NoteModelChange();
    if (!ValidSet(set)) return;
    std::vector<KFbxNode*> pending{this};
    const KFbxVector4 zero(0.0, 0.0, 0.0, 1.0);
    const KFbxVector4 unit(1.0, 1.0, 1.0, 1.0);
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        KFbxNodePrivateData& data = *node->mPrivate;
        if (!data.mPristine[set]) {
            if (KFbxPivotSet* pivots = data.Write(set)) pivots->mRotationOrder = 0;
            if (set == eSOURCE_SET) data.mTransformData.mRotation.mOrder.SetOrder(0);
        }
        for (KFbxPivotSet::EVector which :
             {KFbxPivotSet::eROTATION_PIVOT, KFbxPivotSet::eSCALING_PIVOT,
              KFbxPivotSet::eROTATION_OFFSET, KFbxPivotSet::eSCALING_OFFSET,
              KFbxPivotSet::eGEOMETRIC_TRANSLATION, KFbxPivotSet::eGEOMETRIC_ROTATION})
            node->StorePivotVector(set, which, zero);
        node->StorePivotVector(set, KFbxPivotSet::eGEOMETRIC_SCALING, unit);
        // Write also makes the set for nodes that had none, so afterwards no node of the subtree
        // counts as pristine for it.
        KFbxPivotSet* pivots = data.Write(set);
        if (pivots) pivots->mQuaternionInterpolate = false;
        // When the rotation space serves the limits only, the pre- and post-rotation describe the
        // limits and are kept; otherwise they are pivot values and go to zero.
        if (pivots && !pivots->mRotationSpaceForLimitOnly) {
            node->StorePivotVector(set, KFbxPivotSet::ePRE_ROTATION, zero);
            node->StorePivotVector(set, KFbxPivotSet::ePOST_ROTATION, zero);
        }
        for (int i = 0; i < node->GetChildCount(); ++i) pending.push_back(node->GetChild(i));
    }
}

void KFbxNode::UpdatePivotInfoFromProperties() {
    NoteModelChange();
    // First looks whether any pivot property differs from its default. If none does, and the
    // rotation order is 0 and quaternion interpolation is off, the pivot sets are left as they are
    // and none is made for a plain node.
    bool anyPivot = false;
    for (const PivotProperty& pivot : PIVOT_PROPERTIES)
        anyPivot = anyPivot || !SameXYZ(ReadVector(this->*pivot.mProperty),
                                        KFbxPivotSet::GetDefault(pivot.mVector));
    const int order = RotationOrder.GetIntValue();
    const bool quaternion = QuaternionInterpolate.GetBoolValue();
    if (anyPivot || order != 0 || quaternion) {
        SetRotationOrder(eSOURCE_SET, order);
        for (const PivotProperty& pivot : PIVOT_PROPERTIES)
            StorePivotVector(eSOURCE_SET, pivot.mVector, ReadVector(this->*pivot.mProperty));
        SetUseRotationSpaceForLimitOnly(eSOURCE_SET, RotationSpaceForLimitOnly.GetBoolValue());
        SetQuaternionInterpolation(eSOURCE_SET, quaternion);
        // The properties mirror the source set alone, so a destination set that exists goes back
        // to its defaults when new pivots are loaded. None is made for this.
        if (mPrivate->mPivotSets[eDESTINATION_SET]) mPrivate->mPivotSets[eDESTINATION_SET]->Reset();
    }

    KFbxNodeLimitSet& limits = mPrivate->mLimits;
    // The limits are compared with the properties before anything is written. One difference in
    // any kind leads to all three being written again.
    bool differs = false;
    for (int kind = 0; kind < 3; ++kind) {
        const LimitProperties& names = LIMIT_PROPERTIES[kind];
        KFbxLimits& limit = *limits.GetLimits(kind);
        bool minimum[3], maximum[3];
        limit.GetMinActive(minimum[0], minimum[1], minimum[2]);
        limit.GetMaxActive(maximum[0], maximum[1], maximum[2]);
        differs = differs || (this->*names.mActive).GetBoolValue() != limit.GetActive();
        for (int axis = 0; axis < 3; ++axis)
            differs = differs || (this->*names.mMinEnable[axis]).GetBoolValue() != minimum[axis] ||
                      (this->*names.mMaxEnable[axis]).GetBoolValue() != maximum[axis];
        // Compared without w, since ReadVector gives w 1 and the limits give w 0; whole vectors
        // would differ each time.
        differs = differs || !SameXYZ(ReadVector(this->*names.mMin), limit.GetMin()) ||
                  !SameXYZ(ReadVector(this->*names.mMax), limit.GetMax());
    }
    if (differs) {
        for (int kind = 0; kind < 3; ++kind) {
            const LimitProperties& names = LIMIT_PROPERTIES[kind];
            KFbxLimits& limit = *limits.GetLimits(kind);
            limit.SetActive((this->*names.mActive).GetBoolValue());
            limit.SetMinActive((this->*names.mMinEnable[0]).GetBoolValue(),
                               (this->*names.mMinEnable[1]).GetBoolValue(),
                               (this->*names.mMinEnable[2]).GetBoolValue());
            limit.SetMaxActive((this->*names.mMaxEnable[0]).GetBoolValue(),
                               (this->*names.mMaxEnable[1]).GetBoolValue(),
                               (this->*names.mMaxEnable[2]).GetBoolValue());
            limit.SetMin(ReadVector(this->*names.mMin));
            limit.SetMax(ReadVector(this->*names.mMax));
        }
    }

    // The rest passes the quaternion setting on to the animation: in each stack of the scene, the
    // curve node of the local rotation is told. Stacks without such a curve node are skipped, and
    // turning the setting off is not passed on here.
    if (!quaternion) return;
    KFbxScene* scene = GetScene();
    const int stacks = scene ? scene->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId) : 0;
    for (int i = 0; i < stacks; ++i) {
        const KFbxObject* stack = scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, i);
        if (KFbxAnimCurveNode* curveNode =
                LclRotation.GetCurveNodeForStack(false, stack->GetName()))
            curveNode->SetQuaternionInterpolate(true);
    }
}

void KFbxNode::UpdatePropertiesFromPivotInfo() {
    // The opposite direction: the properties take the values of the source set, or the defaults if
    // it is absent. The destination set has no properties and is not written.
    const KFbxPivotSet& pivots = mPrivate->Read(eSOURCE_SET);
    for (const PivotProperty& pivot : PIVOT_PROPERTIES)
        WriteVector(this->*pivot.mProperty, pivots.Get(pivot.mVector));
    WriteEnum(RotationOrder, pivots.mRotationOrder);
    WriteBool(RotationSpaceForLimitOnly, pivots.mRotationSpaceForLimitOnly);
    WriteBool(QuaternionInterpolate, pivots.mQuaternionInterpolate);
    for (int kind = 0; kind < 3; ++kind) {
        const LimitProperties& names = LIMIT_PROPERTIES[kind];
        // All limit values are written without a comparison, in the order active, minimum enables,
        // minimum, maximum enables, maximum.
        const KFbxLimits& limit = *mPrivate->mLimits.GetLimits(kind);
        bool minimum[3], maximum[3];
        limit.GetMinActive(minimum[0], minimum[1], minimum[2]);
        limit.GetMaxActive(maximum[0], maximum[1], maximum[2]);
        WriteBool(this->*names.mActive, limit.GetActive());
        for (int axis = 0; axis < 3; ++axis)
            WriteBool(this->*names.mMinEnable[axis], minimum[axis]);
        WriteVector(this->*names.mMin, limit.GetMin());
        for (int axis = 0; axis < 3; ++axis)
            WriteBool(this->*names.mMaxEnable[axis], maximum[axis]);
        WriteVector(this->*names.mMax, limit.GetMax());
    }
}

void KFbxNode::ApplyPivotSetToTransformData(int set) {
    NoteModelChange();
    if (!ValidSet(set)) return;
    // Loads a whole set, also the destination set, into the transform data that evaluation uses.
    // The ordinary setters pass on source values only, so a later call to one of them replaces its
    // part of what was loaded here.
    const KFbxPivotSet& pivots = mPrivate->Read(set);
    KFbxNodeTransformData& data = mPrivate->mTransformData;
    data.mRotation.mOrder.SetOrder(pivots.mRotationOrder * 2);
    data.mRotationSpaceForLimitOnly = pivots.mRotationSpaceForLimitOnly;
    data.SetRotationOffset(pivots.Get(KFbxPivotSet::eROTATION_OFFSET));
    data.SetRotationPivot(pivots.Get(KFbxPivotSet::eROTATION_PIVOT));
    data.SetScalingOffset(pivots.Get(KFbxPivotSet::eSCALING_OFFSET));
    data.SetScalingPivot(pivots.Get(KFbxPivotSet::eSCALING_PIVOT));
    data.mRotation.SetPreRotation(pivots.Get(KFbxPivotSet::ePRE_ROTATION));
    data.mRotation.SetPostRotation(pivots.Get(KFbxPivotSet::ePOST_ROTATION));
}

// Folds the rotation pivot and the scaling offset into the other vectors without moving the
// geometry. On one axis, with rotation offset 1, rotation pivot 2, scaling offset 5, scaling pivot
// 4 and nothing accumulated, the new rotation offset is 3, the carried amount 5 - 2 = 3, the
// scaling pivot 7, and the geometric translation grows by 3.
void KFbxNode::MovePivotsIntoOffsets(const KFbxVector4& accumulated) {
    NoteModelChange();
    KFbxVector4 carried(0.0, 0.0, 0.0, 1.0);
    // A node without a parent keeps its pivots and passes zero on to its children.
    if (GetParent()) {
        // These must be copies, not references. The getters refer into the pivot set, and the
        // rotation pivot is set to zero below before it is used again for the carried amount.
        const KFbxVector4 rotationOffset = GetRotationOffset(eSOURCE_SET);
        const KFbxVector4 rotationPivot = GetRotationPivot(eSOURCE_SET);
        const KFbxVector4 scalingOffset = GetScalingOffset(eSOURCE_SET);
        const KFbxVector4 scalingPivot = GetScalingPivot(eSOURCE_SET);
        KFbxVector4 geometric;
        GetGeometricTranslation(geometric, eSOURCE_SET);
        KFbxVector4 offset = rotationOffset + rotationPivot + accumulated;
        // The sums add up w as well, so it is put back to 1 before each result is stored.
        offset[3] = 1.0;
        SetRotationOffset(eSOURCE_SET, offset);
        SetRotationPivot(eSOURCE_SET, KFbxVector4(0.0, 0.0, 0.0, 1.0));
        carried = scalingOffset - rotationPivot;
        KFbxVector4 pivot = scalingPivot + carried;
        pivot[3] = 1.0;
        SetScalingPivot(eSOURCE_SET, pivot);
        SetScalingOffset(eSOURCE_SET, KFbxVector4(0.0, 0.0, 0.0, 1.0));
        KFbxVector4 moved = geometric + carried;
        moved[3] = 1.0;
        SetGeometricTranslation(eSOURCE_SET, moved);
        MovePivotsIntoClusters(offset, carried);
        carried[3] = 1.0;
    }
    // The children receive the carried amount as their accumulated shift, which goes into their
    // rotation offsets and makes up for the parent's moved scaling pivot.
    for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->MovePivotsIntoOffsets(carried);
}

void KFbxNode::MovePivotsIntoClusters(const KFbxVector4& offset, const KFbxVector4& carried) {
    NoteModelChange();
    auto shift = [](KFbxMatrix matrix, const KFbxVector4& by, double sign) {
        // Row 3 holds the translation, so the shift is added in the matrix's outer space. The
        // matrix is a by-value copy; the stored one changes only through the setter that gets the
        // result.
        for (int axis = 0; axis < 3; ++axis) matrix[3][axis] += sign * by[axis];
        return matrix;
    };
    // The clusters that link this node hold its matrix at bind time.
    if (!GetSkeleton()) {
        for (int i = 0; i < RootProperty.GetDstObjectCount(KFbxCluster::ClassId); ++i) {
            auto* cluster =
                static_cast<KFbxCluster*>(RootProperty.GetDstObject(KFbxCluster::ClassId, i));
            cluster->SetTransformLinkMatrix(
                shift(cluster->GetStoredTransformLinkMatrix(), offset, 1.0));
        }
    }
    // The clusters of this node's skins and the bind poses that list it hold the geometry's
    // matrix at bind time.
    KFbxGeometry* geometry = GetGeometry();
    const int skins = geometry ? geometry->GetDeformerCount(KFbxDeformer::eSKIN) : 0;
    // Called once however many skins there are, because a second call would shift the same poses
    // again.
    if (skins > 0) MovePivotsIntoBindPoses(carried);
    for (int s = 0; s < skins; ++s) {
        auto* skin = static_cast<KFbxSkin*>(geometry->GetDeformer(s, KFbxDeformer::eSKIN));
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            KFbxCluster* cluster = skin->GetCluster(c);
            // The carried amount was added to the geometric translation, so the geometry's matrix
            // at bind time is moved back by the same amount and the skin keeps its shape.
            cluster->SetTransformMatrix(shift(cluster->GetStoredTransformMatrix(), carried, -1.0));
        }
    }
}

void KFbxNode::ClearLimitsRecursive() {
    NoteModelChange();
    std::vector<KFbxNode*> pending{this};
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        // The properties are cleared first, and the call after this loop copies them into the
        // limits. Writing the properties alone would leave the old bounds active in the transform
        // data.
        for (const LimitProperties& names : LIMIT_PROPERTIES) {
            WriteBool(node->*names.mActive, false);
            for (int axis = 0; axis < 3; ++axis) {
                WriteBool(node->*names.mMinEnable[axis], false);
                WriteBool(node->*names.mMaxEnable[axis], false);
            }
            WriteVector(node->*names.mMin, names.mCleared);
            WriteVector(node->*names.mMax, names.mCleared);
        }
        node->UpdatePivotInfoFromProperties();
        for (int i = 0; i < node->GetChildCount(); ++i) pending.push_back(node->GetChild(i));
    }
}

// ----- Transform evaluation -----

void KFbxNode::EvaluateLocalTRS(KFbxVector4& translation, KFbxVector4& rotation,
                                KFbxVector4& scaling) const {
    // Starts from the plain local properties and clamps each of the three only if its "Active"
    // property is on. Animation curves are not consulted here.
    translation = ReadVector(LclTranslation);
    rotation = ReadVector(LclRotation);
    scaling = ReadVector(LclScaling);
    const KFbxNodeTransformData& data = mPrivate->mTransformData;
    if (TranslationActive.GetBoolValue()) data.mTranslationLimits.Apply(translation, translation);
    if (RotationActive.GetBoolValue()) {
        const KFbxNodeLimitBlock& limits = data.mRotation.mLimits;
        // With this flag on, the stored angles and the limit angles belong to different spaces, so
        // the rotation goes through a matrix: to the limit space, clamped there, and back.
        // Otherwise the angles are clamped directly.
        if (GetUseRotationSpaceForLimitOnly(eSOURCE_SET)) {
            // The rotation is clamped in the space of the limits and brought back.
            const bool active = limits.mFlags & KFbxNodeLimitBlock::eACTIVE;
            // The pivot set's flag and the transform data's own flag can differ, for example after
            // ApplyPivotSetToTransformData with the destination set. Only if the data's flag is
            // off do the local angles go through its rotation record; otherwise they are plain
            // Euler angles.
            const bool full = active && !data.mRotationSpaceForLimitOnly;
            KFbxMatrix m;
            if (full)
                data.mRotation.ComputeLocalRotation(m, rotation);
            else
                KFbxMatrix::SetEulerRotation(m, rotation[0], rotation[1], rotation[2]);
            KFbxVector4 angles = rotation;
            if (active)
                data.mRotation.ExtractRotationAngles(angles, m);
            else
                KFbxMatrix::ToEulerClamped(angles, m);
            limits.Apply(angles, angles);
            if (active)
                data.mRotation.ComputeLocalRotation(m, angles);
            else
                KFbxMatrix::SetEulerRotation(m, angles[0], angles[1], angles[2]);
            // The way back must mirror the way in: angles that entered through the rotation record
            // leave through it, and plain Euler angles leave as plain Euler angles.
            if (full)
                data.mRotation.ExtractRotationAngles(rotation, m);
            else
                KFbxMatrix::ToEulerClamped(rotation, m);
        } else {
            limits.Apply(rotation, rotation);
        }
    }
    if (ScalingActive.GetBoolValue()) data.mScalingLimits.Apply(scaling, scaling);
}

// Walks up to the nearest node whose matrix is current, then computes downwards and keeps each
// result. If C lies below B and B below A, and only A is current, the list holds C and B; B is
// computed from A's matrix and C from B's. A second call without a change returns at once. The
// reference points into this node's cache entry and is overwritten by a later computation.
const KFbxMatrix& KFbxNode::ComputeGlobalTransform() const {
    // The matrices of the nodes met since the last change hold.
    const uint64_t now = GetModelChangeCount();
    // The chain up to the nearest node known at this count; a node has one parent (AddChild
    // moves it).
    std::vector<const KFbxNode*> chain;
    const KFbxNode* known = this;
    for (; known && known->mGlobalCache->mStamp != now; known = known->GetParent())
        chain.push_back(known);
    KFbxMatrix global;
    // Unit scaling stands in for the parent of a top node, whose parent matrix is passed as NULL.
    KFbxVector4 parentScaling(1.0, 1.0, 1.0);
    bool top = true;
    if (known) {
        global = known->mGlobalCache->mGlobal;
        parentScaling = known->mGlobalCache->mScaling;
        // A current ancestor supplies both its matrix and its local scaling; the scaling is passed
        // separately to ComputeGlobalMatrix, so the matrix alone would not be enough.
        top = false;
    }
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        const KFbxNode* node = *at;
        KFbxVector4 t, r, s;
        node->EvaluateLocalTRS(t, r, s);
        KFbxNodeTransformData& data = node->mPrivate->mTransformData;
        // The property may have been written without SetInheritType, so its value is copied into
        // the transform data just before the computation uses it.
        data.mInheritType = node->InheritType.GetIntValue();
        KFbxMatrix result;
        data.ComputeGlobalMatrix(result, top ? nullptr : &global, parentScaling, t, r, s);
        global = result;
        parentScaling = s;
        top = false;
        KFbxNodeGlobalCache*& kept = node->mGlobalCache;
        if (kept == KFbxNodeGlobalCache::None()) kept = KFbxNodeGlobalCache::Acquire(&kept);
        kept->mGlobal = global;
        kept->mScaling = s;
        // The stamp is the count read at the start, so a change made later makes the entry stale
        // and the next question computes it again.
        kept->mStamp = now;
    }
    return mGlobalCache->mGlobal;
}

}  // namespace QOR::Fbx
