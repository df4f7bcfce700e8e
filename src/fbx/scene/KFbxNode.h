// KFbxNode: the element of the scene tree. A node carries the local transform of whatever
// hangs under it (translation, rotation, scaling, pivots, pre- and post-rotation, limits and
// the inherit type, in its properties and its pivot sets), display switches, its child nodes,
// its node attributes (what it is: a mesh, a camera, a light ...), its materials and a look-at
// target. Children, attributes and materials are sources of its root property, in connection
// order; its parent is its first node destination. The scene owns the root node; every other
// node is made through the manager and hangs below the root by connections.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KError.h"
#include "fbx/core/KFbxChangeCount.h"
#include "fbx/core/KTime.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxNodeCaches.h"
#include "fbx/scene/KFbxNodeLimitSet.h"

namespace QOR::Fbx {

class KFbxAnimStack;
class KFbxCamera;
class KFbxCameraSwitcher;
class KFbxGeometry;
class KFbxLight;
class KFbxMarker;
class KFbxMesh;
class KFbxNull;
class KFbxNurb;
class KFbxNurbsCurve;
class KFbxNurbsSurface;
class KFbxPatch;
class KFbxScene;
class KFbxSkeleton;
class KFbxSubdiv;
class KFbxSurfaceMaterial;
struct KFbxNodePrivateData;

class KFbxNode : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxNode];
    KFbxClassId GetClassId() const override { return ClassId; }

    // Pivot sets.
    enum EPivotSet {
        eSOURCE_SET = 0,
        eDESTINATION_SET = 1
    };
    // Pivot set states: a conversion treats an active set as the one in use.
    enum EPivotState {
        ePIVOT_STATE_ACTIVE = 0,
        ePIVOT_STATE_REFERENCE = 1
    };
    // "Culling" of FBX files.
    enum ECullingType {
        eCULLING_OFF = 0,
        eCULLING_ON_CCW = 1,
        eCULLING_ON_CW = 2
    };
    // Codes of the node's error record.
    enum EError {
        eTAKE_NODE_ERROR = 0,
        eNODE_NAME_CLASH = 1,
        eMATERIAL_NAME_CLASH = 2,
        eTEXTURE_NAME_CLASH = 3,
        eVIDEO_NAME_CLASH = 4,
        eTARGET_NOT_A_CHILD = 5,
        eCYCLIC_GRAPH = 6,
        eINDEX_OUT_OF_RANGE = 7,
        eATTRIBUTE_NOT_CONNECTED = 8
    };

    static KFbxNode* Create(KFbxSdkManager* manager, const char* name);
    // Made through the scene's manager and connected as a source of the scene.
    static KFbxNode* CreateForScene(KFbxObject* scene, const char* name);
    KFbxNode(KFbxSdkManager* manager, const char* name);

    // Type 1: a node made from this one whose properties take this one's values; type 2: a
    // plain node. Either way the clone has the private data of a new node, no attributes and
    // no children.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxNode* CloneNode(KFbxObject* container, int cloneType) const;
    // With deep 1, the parent's deep count is added.
    int GetChangeCount(int deep = 0) const override;
    // CopyNode with the attributes, from a node of the same class.
    KFbxObject& Copy(const KFbxObject& source) override;
    bool CreateProperties(bool forceSet) override;
    bool ConstructFrom(const KFbxObject* source) override;
    // Refuses to take as a child a node that this node hangs below (or itself): the tree
    // never gets a cycle, whoever connects.
    bool OnConnectionEvent(const ConnectionEvent& event) override;
    // After a write of "Lcl Translation", "Lcl Rotation" or "Lcl Scaling" the first transform
    // cache drops that value; every write is told to the scene's evaluator.
    bool OnPropertyEvent(int kind, const KFbxProperty& property) override;
    // While the node has no transform caches and no scene (a node being made), a node of this
    // very class.
    bool TakesPlainPropertyEvents() const override;
    // The default attribute's; "Null" without one.
    KString GetTypeName() const override;
    KStringList GetTypeFlags() const override;
    // Widens start and stop by the animation of the node, its default attribute and its
    // descendants on layer layerIndex of the stack (the scene's first without one); true
    // when any curve node contributed.
    virtual bool GetAnimationInterval(KTime& start, KTime& stop, KFbxAnimStack* stack = nullptr,
                                      int layerIndex = 0);
    // Widens start and stop to the keys of the layer's curve nodes on this node and on its
    // node attribute (not below it); false when there are none.
    bool OwnAnimationInterval(KTime& start, KTime& stop, const KFbxObject* layer) const;

    // ----- Children -----
    KFbxNode* GetParent() const;
    // Takes the child from its parent first. False for NULL, and, with error 6, for this node
    // or one of its ancestors, which would make a cycle.
    bool AddChild(KFbxNode* child);
    KFbxNode* GetChild(int index) const;
    // With recursive, every descendant.
    int GetChildCount(bool recursive = false) const;
    // Children in order, each child's subtree (with recursive) before the next child.
    KFbxNode* FindChild(const char* name, bool recursive = true, bool initialName = false) const;

    // ----- Node attributes ("DefaultAttributeIndex" selects the default one) -----
    int GetNodeAttributeCount() const;
    KFbxNodeAttribute* GetNodeAttributeByIndex(int index) const;
    // -1 and error 8 when the attribute is NULL or not attached.
    int GetNodeAttributeIndex(const KFbxNodeAttribute* attribute) const;
    // False and error 7 outside 0 to count - 1.
    bool SetDefaultNodeAttributeIndex(int index);
    int GetDefaultNodeAttributeIndex() const { return DefaultAttributeIndex.GetIntValue(); }
    KFbxNodeAttribute* GetNodeAttribute() const;
    // False for NULL or an attribute already attached; the first one becomes the default.
    bool AddNodeAttribute(KFbxNodeAttribute* attribute);
    // Replaces every attribute by the given one (selected). Answers the former default one,
    // detached (the caller owns it), after destroying the others; an attribute already
    // attached is only selected (NULL answered).
    KFbxNodeAttribute* SetNodeAttribute(KFbxNodeAttribute* attribute);
    // The default attribute of that type and class (mesh, NURBS, patch, curve, surface and
    // subdivision also look at the other attributes).
    KFbxNull* GetNull() const;
    KFbxMarker* GetMarker() const;
    KFbxSkeleton* GetSkeleton() const;
    KFbxMesh* GetMesh() const;
    KFbxNurb* GetNurb() const;
    KFbxPatch* GetPatch() const;
    KFbxCamera* GetCamera() const;
    KFbxCameraSwitcher* GetCameraSwitcher() const;
    KFbxLight* GetLight() const;
    KFbxNurbsCurve* GetNurbsCurve() const;
    KFbxNurbsSurface* GetNurbsSurface() const;
    KFbxSubdiv* GetSubdiv() const;
    KFbxGeometry* GetGeometry() const;

    // ----- Materials -----
    // The material's index; -1 when it is connected already.
    int AddMaterial(KFbxSurfaceMaterial* material);
    int GetMaterialCount() const;
    KFbxSurfaceMaterial* GetMaterial(int index) const;
    // The first material of exactly that name; -1 when none.
    int GetMaterialIndex(const char* name) const;
    void RemoveAllMaterials();

    // ----- Target and up-target -----
    // False when the property is missing; otherwise the property keeps at most the node.
    bool SetTarget(KFbxNode* node);
    KFbxNode* GetTarget() const;
    bool SetTargetUp(KFbxNode* node);
    KFbxNode* GetTargetUp() const;
    void SetPostTargetRotation(const KFbxVector4& vector);
    KFbxVector4 GetPostTargetRotation() const;
    void SetUpTargetRotation(const KFbxVector4& vector);
    KFbxVector4 GetUpTargetRotation() const;

    // ----- Display and state -----
    // "Visibility" 1 or 0, and "Show".
    void SetVisibility(bool visible);
    bool GetVisibility() const;
    // 1 when "Visibility" is missing.
    double GetVisibilityValue() const;
    void SetShading(int mode);
    int GetShading() const;
    void SetMultiLayer(bool multiLayer);
    bool GetMultiLayer() const;
    void SetMultiTake(int multiTake);
    int GetMultiTake() const;
    void SetCullingType(int type) { mCullingType = type; }
    int GetCullingType() const { return mCullingType; }
    // Set on nodes read from model records older than version 232.
    void SetLegacyModel(bool legacy) { mLegacyModel = legacy; }
    bool IsLegacyModel() const { return mLegacyModel; }
    // "InheritType" and the transform data's inherit type.
    void SetInheritType(int type);
    void GetInheritType(int& type) const;
    bool GetRotationActive() const { return RotationActive.GetBoolValue(); }
    // The rotation limit's active bit and "RotationActive".
    void SetRotationActive(bool active);
    const char* GetLastErrorString() const { return mError.GetLastErrorString(); }
    int GetLastErrorID() const { return mError.GetLastErrorID(); }
    KFbxNodeLimitSet& GetLimits();
    KFbxNodeTransformData* GetTransformData();
    const KFbxNodeTransformData* GetTransformData() const;
    // The caches of a pivot set (0 or 1).
    KFbxNodeTransformCache& GetTransformCache(int set);
    KFbxNodeMatrixCache& GetMatrixCache(int set);
    // The child names of a file's model block, kept until the reader links them.
    void AddPendingChildName(const char* name);
    int GetPendingChildCount() const;
    const char* GetPendingChildName(int index) const;
    // The links of characters to this node: kind 0 a character link, 1 a control set link,
    // 2 an effector, 3 an auxiliary effector.
    void AddCharacterLink(KFbxObject* character, int linkIndex, int kind, int subIndex);
    int FindCharacterLink(const KFbxObject* character, int linkIndex, int kind, int subIndex) const;
    int RemoveCharacterLink(const KFbxObject* character, int linkIndex, int kind, int subIndex);
    void RemoveCharacterLinkAt(int index);
    int GetCharacterLinkCount() const;

    // ----- Pivot sets -----
    const KFbxVector4& GetRotationOffset(int set) const;
    const KFbxVector4& GetRotationPivot(int set) const;
    const KFbxVector4& GetPreRotation(int set) const;
    const KFbxVector4& GetPostRotation(int set) const;
    const KFbxVector4& GetScalingOffset(int set) const;
    const KFbxVector4& GetScalingPivot(int set) const;
    void GetGeometricTranslation(KFbxVector4& out, int set) const;
    void GetGeometricRotation(KFbxVector4& out, int set) const;
    void GetGeometricScaling(KFbxVector4& out, int set) const;
    void GetRotationOrder(int set, int& order) const;
    bool GetUseRotationSpaceForLimitOnly(int set) const;
    bool GetQuaternionInterpolation(int set) const;
    void GetPivotState(int set, int& state) const;
    // A value equal to its default leaves a set that never had another alone; set 0 also
    // feeds the transform data.
    void SetRotationOffset(int set, KFbxVector4 vector);
    void SetRotationPivot(int set, KFbxVector4 vector);
    void SetPreRotation(int set, KFbxVector4 vector);
    void SetPostRotation(int set, KFbxVector4 vector);
    void SetScalingOffset(int set, KFbxVector4 vector);
    void SetScalingPivot(int set, KFbxVector4 vector);
    void SetGeometricTranslation(int set, KFbxVector4 vector);
    void SetGeometricRotation(int set, KFbxVector4 vector);
    void SetGeometricScaling(int set, KFbxVector4 vector);
    // An order index of "RotationOrder"; set 0 gives the transform data twice the index.
    void SetRotationOrder(int set, int order);
    void SetUseRotationSpaceForLimitOnly(int set, bool limitOnly);
    void SetQuaternionInterpolation(int set, bool on);
    // State 1 is ignored: a set, once active, stays so.
    void SetPivotState(int set, int state);
    static void SetPivotStateRecursive(KFbxNode* node, int set, int state);
    // The set back to its defaults, on this node and every descendant.
    void ResetPivotSet(int set);
    // Set 0 and the limits from the properties (set 1 reset when set 0 has any value).
    void UpdatePivotInfoFromProperties();
    // The properties from set 0 and the limits.
    void UpdatePropertiesFromPivotInfo();
    // The transform data from a set.
    void ApplyPivotSetToTransformData(int set);
    // Makes the set the one the transform data (and so the evaluation) works with.
    void UsePivotSet(int set);
    // Rewrites the transform values and the "Lcl" animation of the named stack (the first
    // without a name) from the source set to the destination set (toDestination) or back,
    // so that the other set gives the same transforms; the animation is sampled at the frame
    // rate (frames a second) and, with keyReduce, keys that change nothing are removed. An
    // inactive set (state other than 0) counts as all defaults. Nothing happens for a frame
    // rate that is not positive.
    void ConvertPivotAnimation(const char* stackName, bool toDestination, double frameRate,
                               bool keyReduce);
    void ConvertPivotAnimationRecursive(const char* stackName, bool toDestination, double frameRate,
                                        bool keyReduce);
    // On the subtree: the pivots moved into offsets (unless keepGeometry), the animation
    // converted into a destination set at its defaults, then the source set reset too (and
    // the limits cleared with clearLimits): the same transforms without any pivot.
    void ResetPivotSetAndConvertAnimation(double frameRate, bool keyReduce, bool keepGeometry,
                                          bool clearLimits);
    // Moves the pivots of set 0 into its offsets (and the geometric translation), so that
    // the same transforms result without rotation and scaling pivots; on the whole subtree.
    // The bind matrices of the clusters that link the node or skin its geometry follow.
    void MovePivotsIntoOffsets(const KFbxVector4& accumulated);
    // Every limit inactive and at its default, on the node and every descendant.
    void ClearLimitsRecursive();

    // ----- Transform evaluation of the property values (no animation) -----
    // "Lcl Translation", "Lcl Rotation" and "Lcl Scaling", clamped by the active limits.
    void EvaluateLocalTRS(KFbxVector4& translation, KFbxVector4& rotation,
                          KFbxVector4& scaling) const;
    // The global matrix, the parents evaluated first. The answer is kept until the model
    // changes, so asking again for a node of an unchanged scene reads one matrix. The
    // reference is to the node's kept matrix: a later evaluation after a change rewrites it,
    // so a caller that holds the matrix across changes copies it.
    const KFbxMatrix& EvaluateGlobalTransform() const {
        const KFbxNodeGlobalCache* kept = KFbxNodeGlobalCache::Find(&mGlobalCache);
        if (!kept || kept->mStamp != GetModelChangeCount()) return ComputeGlobalTransform();
        KFbxNodeGlobalCache::PrefetchSlot(kept->mAhead.load(std::memory_order_relaxed));
        return kept->mGlobal;
    }

    KFbxProperty QuaternionInterpolate;
    KFbxProperty RotationOffset;
    KFbxProperty RotationPivot;
    KFbxProperty ScalingOffset;
    KFbxProperty ScalingPivot;
    KFbxProperty TranslationActive;
    KFbxProperty TranslationMin;
    KFbxProperty TranslationMax;
    KFbxProperty TranslationMinX;
    KFbxProperty TranslationMinY;
    KFbxProperty TranslationMinZ;
    KFbxProperty TranslationMaxX;
    KFbxProperty TranslationMaxY;
    KFbxProperty TranslationMaxZ;
    KFbxProperty RotationOrder;
    KFbxProperty RotationSpaceForLimitOnly;
    KFbxProperty RotationStiffnessX;
    KFbxProperty RotationStiffnessY;
    KFbxProperty RotationStiffnessZ;
    KFbxProperty AxisLen;
    KFbxProperty PreRotation;
    KFbxProperty PostRotation;
    KFbxProperty RotationActive;
    KFbxProperty RotationMin;
    KFbxProperty RotationMax;
    KFbxProperty RotationMinX;
    KFbxProperty RotationMinY;
    KFbxProperty RotationMinZ;
    KFbxProperty RotationMaxX;
    KFbxProperty RotationMaxY;
    KFbxProperty RotationMaxZ;
    KFbxProperty InheritType;
    KFbxProperty ScalingActive;
    KFbxProperty ScalingMin;
    KFbxProperty ScalingMax;
    KFbxProperty ScalingMinX;
    KFbxProperty ScalingMinY;
    KFbxProperty ScalingMinZ;
    KFbxProperty ScalingMaxX;
    KFbxProperty ScalingMaxY;
    KFbxProperty ScalingMaxZ;
    KFbxProperty GeometricTranslation;
    KFbxProperty GeometricRotation;
    KFbxProperty GeometricScaling;
    KFbxProperty MinDampRangeX;
    KFbxProperty MinDampRangeY;
    KFbxProperty MinDampRangeZ;
    KFbxProperty MaxDampRangeX;
    KFbxProperty MaxDampRangeY;
    KFbxProperty MaxDampRangeZ;
    KFbxProperty MinDampStrengthX;
    KFbxProperty MinDampStrengthY;
    KFbxProperty MinDampStrengthZ;
    KFbxProperty MaxDampStrengthX;
    KFbxProperty MaxDampStrengthY;
    KFbxProperty MaxDampStrengthZ;
    KFbxProperty PreferedAngleX;
    KFbxProperty PreferedAngleY;
    KFbxProperty PreferedAngleZ;
    KFbxProperty LookAtProperty;
    KFbxProperty UpVectorProperty;
    KFbxProperty Show;
    KFbxProperty NegativePercentShapeSupport;
    KFbxProperty DefaultAttributeIndex;
    KFbxProperty Freeze;
    KFbxProperty LODBox;
    KFbxProperty LclTranslation;
    KFbxProperty LclRotation;
    KFbxProperty LclScaling;
    KFbxProperty Visibility;

protected:
    ~KFbxNode() override;
    void Destruct(bool recursive, bool dependents) override;

private:
    // The cluster matrices' part of MovePivotsIntoOffsets.
    void MovePivotsIntoClusters(const KFbxVector4& offset, const KFbxVector4& carried);
    // The bind poses' part: the node's entries lose the carried offset.
    void MovePivotsIntoBindPoses(const KFbxVector4& carried);
    // The default attribute when it has the type and class; with any, else the first
    // attached attribute of the type (when it has the class).
    KFbxNodeAttribute* AttributeOf(int type, const KFbxClassId& classId, bool any) const;
    KFbxNode* ObjectSourceNode(const KFbxProperty& property) const;
    bool SetReferenceNode(KFbxProperty& property, KFbxNode* node);
    void StorePivotVector(int set, int which, const KFbxVector4& vector);
    bool IsAncestorOrSelf(const KFbxNode* node) const;
    void CopyNode(const KFbxNode& source, bool copyAttributes);
    bool AnimationIntervalRecursive(KTime& start, KTime& stop, const KFbxObject* layer) const;
    // EvaluateGlobalTransform when this node's kept matrix is stale.
    const KFbxMatrix& ComputeGlobalTransform() const;

    // The global matrix and the local scaling last evaluated (the shared entry that is never
    // valid until the first evaluation). A query finds the entry through the store's index by
    // this field's address and reads the field only when the index does not answer.
    mutable KFbxNodeGlobalCache* mGlobalCache = KFbxNodeGlobalCache::None();

    int mCullingType = eCULLING_OFF;
    bool mLegacyModel = false;
    KFbxNodePrivateData* mPrivate = nullptr;
    KError mError;
};

}  // namespace QOR::Fbx
