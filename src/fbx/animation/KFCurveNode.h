// KFCurveNode: a named node of the legacy animation tree. A leaf owns one function curve (a
// channel such as "X"); a compound holds child nodes ("T" with "X", "Y", "Z"; a whole take with
// one child per animated property). Besides its tree a node may carry a chain of layer nodes
// (one per animation layer, IDs strictly increasing, each combining with the one below by the
// layer type), a time-warp node whose value is the warped time in seconds, a rotation order
// for Euler compounds and the values of its last candidate-mode evaluation. The FBX 5 and 6
// files store whole trees as "Channel" fields; the curve filters read and rewrite trees.
#pragma once

#include <cstdint>
#include <vector>

#include "fbx/core/KString.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KDataType;
class KFbx;
class KFCurve;
class KFCurveNode;

// The name, display name and data type shared by template copies and by the layer nodes of
// one channel read from a file.
struct KFCurveNodeNameRecord {
    KString mName;
    KString mUserName;
    const KDataType* mDataType = nullptr;
    int mReferenceCount = 0;
};

using KFCurveNodeCallback = void (*)(KFCurveNode* node, struct KFCurveNodeNotification* record,
                                     void* data);

// Change bits gathered until an enabled record delivers them.
struct KFCurveNodeNotification {
    uint32_t mBits = 0;
    int mCount = 0;
    int mThirdCount = 0;
    std::vector<KFCurveNodeCallback> mCallbacks;
    std::vector<void*> mData;
    bool mEnabled = true;
};

class KFCurveNode {
public:
    // Flags word bits.
    enum EFlag : uint32_t {
        eFLAG_COPIED = 0x02,
        eFLAG_NO_PARENT = 0x08,
        eFLAG_CREATED = 0x20,
        eFLAG_LAYERS = 0x40,
        eFLAG_STORED_ANY_TIME = 0x80
    };
    // Layer types: how this node's values combine with its next layer's.
    enum ELayerType {
        eLAYER_PLAIN = 0,
        eLAYER_TRANSLATION = 1,
        eLAYER_EULER = 2,
        eLAYER_SCALING = 3,
        eLAYER_QUATERNION = 4
    };
    // Change bits sent to the notification record.
    enum EChange : uint32_t {
        eCHANGE_DESTROY = 0x02,
        eCHANGE_CURVE = 0x04,
        eCHANGE_TIME_WARP = 0x08,
        eCHANGE_LAYERS = 0x10
    };
    static constexpr int SPHERIC_ORDER = 12;
    // Values a candidate-mode evaluation keeps.
    static constexpr int STORED_VALUES = 4;

    KFCurveNode(const char* name, const char* userName, const KDataType* dataType, int layerType,
                int layerId);
    // A node sharing the template's name record, type, rotation order and stored values;
    // children, curve, layers and time warp are not copied.
    explicit KFCurveNode(KFCurveNode* templateNode);
    virtual ~KFCurveNode();
    KFCurveNode(const KFCurveNode&) = delete;
    KFCurveNode& operator=(const KFCurveNode&) = delete;

    // A node whose user name is the name (empty for a "TimeWarp" node); NULL when memory fails.
    static KFCurveNode* Create(const char* name, const KDataType* dataType, int layerType = 0,
                               int layerId = 0);
    static KFCurveNode* CreateFromTemplate(KFCurveNode* templateNode);
    // A plain node named and user-named name, without data type (channels met in a file).
    static KFCurveNode* CreatePlain(const char* name);
    // Destroys a node made by one of the factories; NULL is ignored.
    static void Destroy(KFCurveNode* node);

    // ----- Name and children -----
    virtual void Clear();
    virtual int Add(KFCurveNode* child);
    virtual KFCurveNode* Remove(int index);
    virtual void Delete(int index);
    virtual int GetCount() const { return int(mChildren.size()); }
    virtual KFCurveNode* Get(int index) const;
    virtual bool IsChild(const KFCurveNode* node, bool recursive = false) const;
    virtual KFCurveNode* FindByDataType(const KDataType* dataType) const;
    virtual int IndexOf(const KFCurveNode* node) const;
    virtual int IndexOfName(const char* name) const;
    virtual void SetParent(KFCurveNode* parent) { mParent = parent; }
    virtual KFCurveNode* GetParent() const { return mParent; }
    virtual int AddSorted(KFCurveNode* child);

    const char* GetName() const;
    const char* GetUserName() const;
    void SetUserName(const char* name);
    const KDataType* GetDataType() const;
    KFCurveNodeNameRecord* GetNameRecord() const { return mNameRecord; }
    void SetNameRecord(KFCurveNodeNameRecord* record);

    // ----- Searches -----
    // Depth first, pre-order; "T", "R" and "S" also match the local transform data types.
    KFCurveNode* FindRecurse(const char* name) const;
    KFCurveNode* FindRecurseByDataType(const KDataType* dataType) const;
    // The X, Y, Z curves of the translation, rotation and scaling compounds; false at the
    // first one missing (later outputs untouched).
    bool GetTransformCurves(KFCurve* translation[3], KFCurve* rotation[3],
                            KFCurve* scaling[3]) const;

    // ----- Curve, time warp, layers, flags -----
    KFCurve* GetCurve() const { return mCurve; }
    KFCurve* SetCurve(KFCurve* curve, bool deleteOld = true);
    void ReplaceCurve(KFCurve* curve) { SetCurve(curve, true); }
    void CreateMissingCurves();
    KFCurveNode* GetTimeWarp() const { return mTimeWarp; }
    void SetTimeWarp(KFCurveNode* warp);
    KFCurveNode* GetNextLayer() const { return mNextLayer; }
    void SetNextLayer(KFCurveNode* layer, bool deleteOld = true);
    KFCurveNode* GetBaseNode() const { return mBaseNode; }
    void SetBaseNode(KFCurveNode* node) { mBaseNode = node ? node : this; }
    KFCurveNode* GetTemplate() const { return mTemplate; }
    int GetLayerType() const { return mLayerType; }
    void SetLayerType(int type, KFCurveNode* baseNode = nullptr);
    int GetLayerID() const { return mLayerId; }
    void SetLayerID(int id) { mLayerId = id; }
    KFCurveNode* AddLayer(int layerId);
    KFCurveNode* CreateLayer(int layerId, bool deleteOld = true);
    KFCurveNode* GetLayer(int layerId);
    KFCurveNode* FindLayer(int layerId);
    int GetRotationOrder() const { return mRotationOrder; }
    void SetRotationOrder(int code);
    bool GetQuaternionInterpolation() const { return mQuaternionInterpolation; }
    void SetQuaternionInterpolation(bool on);
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    int GetReferenceCount() const { return mReferenceCount; }
    // A holder's reference to a shared node (a time warp kept by a take's warp set); Release
    // destroys the node when the last reference goes.
    void Retain() { ++mReferenceCount; }
    static void Release(KFCurveNode* node);
    uint32_t GetUserWord() const { return mUserWord; }
    void SetUserWord(uint32_t word) { mUserWord = word; }
    uint32_t GetChangeCounter() const { return mChangeCounter; }
    void Notify(uint32_t bits);
    // The record is owned by the node from here on (NULL removes and frees it).
    void SetNotification(KFCurveNodeNotification* record);
    KFCurveNodeNotification* GetNotification() const { return mNotification; }

    // ----- Values and keys -----
    // Each writes the node's values at out and returns the position after them.
    double* Evaluate(double* out, KTime time, int* hint = nullptr, bool candidate = false);
    double* EvaluateLayer(double* out, KTime time, int layerId, int* hint = nullptr);
    double* EvaluateCurves(double* out, KTime time, int* hint = nullptr);
    double* GetCurveDefaults(double* out) const;
    // The values that leave a layer's result unchanged (as many as the node has channels).
    void GetNeutralValues(double* out) const;
    // The number of values the node writes on layer 0 (its curve and every child's values).
    int GetValueCount() const;
    int KeyGetCount(bool withLayers = false) const;
    bool GetAnimationInterval(KTime& start, KTime& stop) const;
    // mask: one byte per channel (NULL: every channel); the time itself when none qualifies.
    KTime GetPreviousKeyTime(KTime time, const uint8_t* mask = nullptr) const;
    KTime GetNextKeyTime(KTime time, const uint8_t* mask = nullptr, bool withLayers = false) const;
    void CandidateClear(int layerId = 0, bool withLayers = true);
    // The stored values of the last candidate evaluation, valid when the stored state is 2.
    int GetStoredState() const { return mStoredState; }
    const double* GetStoredValues() const { return mStoredValues; }
    int GetStoredCount() const { return mStoredCount; }
    KTime GetStoredTime() const { return KTime(mStoredTime); }

    double* KeyAppendFast(KTime time, double* values, bool eulerFix = false);
    void Replace(KFCurveNode* source, KTime start, KTime stop, bool exactSpan, bool keyEnds,
                 KTime offset);
    double* EvaluateRotation(double* out, KTime time, int* hint, bool candidate);
    bool EulerContinuityOffset(double* offsets, const double* from, const double* to) const;
    void GetClosestEulerCandidate(double* out, const double* angles, KTime time) const;

    KFCurveNode* Copy(bool fromTemplate, bool copyKeys, bool emptyCurves, int layerId);
    KFCurveNode* Clone(bool fromTemplate) { return Copy(fromTemplate, true, false, -1); }

    // ----- Stored form -----
    bool FbxStore(KFbx* file, bool defaultsOnly = false, bool shortNames = true,
                  bool omitUserNames = true, const char* fieldName = "Channel",
                  bool writeColor = true, int keyVersion = 4005);
    static KFCurveNode* FbxRetrieveRoot(KFbx* file, bool defaultsOnly = false,
                                        bool readColor = false);
    static KFCurveNode* FbxRetrieve(KFbx* file, KFCurveNode* parent, bool defaultsOnly = false,
                                    bool createMissing = true, bool readColor = false);
    bool FbxRetrieveContent(KFbx* file, bool defaultsOnly = false, bool createMissing = true,
                            bool readColor = false);
    KFCurveNode* FbxRetrieveLayerChannel(KFbx* file, bool defaultsOnly = false);

private:
    void InitFields();
    void ReleaseTimeWarp();
    void ReleaseNextLayer();
    void StoreCandidate(const double* begin, const double* end, KTime time);
    double* EvaluatePerChannel(double* out, KTime time, int* hint, bool candidate);
    double* EvaluateQuaternionPath(double* out, KTime time, int* hint, double fx);
    static KFCurveNode* FbxRetrieveDepth(KFbx* file, KFCurveNode* parent, bool defaultsOnly,
                                         bool createMissing, bool readColor, int depth);
    KFCurveNode* LayerChannelDepth(KFbx* file, bool defaultsOnly, int depth);
    bool FbxRetrieveContentDepth(KFbx* file, bool defaultsOnly, bool createMissing, bool readColor,
                                 int depth);

    bool mQuaternionInterpolation = false;
    KFCurveNodeNameRecord* mNameRecord = nullptr;
    uint32_t mFlags = eFLAG_CREATED | eFLAG_LAYERS;
    int mReferenceCount = 0;
    std::vector<KFCurveNode*> mChildren;
    KFCurve* mCurve = nullptr;
    KFCurveNode* mTimeWarp = nullptr;
    KFCurveNode* mNextLayer = nullptr;
    KFCurveNode* mBaseNode = nullptr;
    KFCurveNode* mTemplate = nullptr;
    KFCurveNode* mParent = nullptr;
    int mLayerType = 0;
    int mLayerId = 0;
    uint32_t mChangeCounter = 0;
    int mRotationOrder = 0;
    int mEvaluationState = 1;
    int mStoredState = 1;
    double mStoredValues[STORED_VALUES] = {0.0, 0.0, 0.0, 0.0};
    int mStoredCount = 0;
    int64_t mStoredTime = KTime::INFINITE;
    KFCurveNodeNotification* mNotification = nullptr;
    uint32_t mUserWord = 0;
};

// The closest equivalent of three Euler angles to a reference: the direct form (a0, a1, a2)
// or the alternate form (a0 + 180, 180 - a1, a2 + 180) over the axis order (i0, i1, i2), each
// angle moved by whole turns nearest its reference. True when the alternate form was chosen.
bool EulerClosestEquivalent(double* out, const double* angles, const double* reference,
                            const int* axisOrder);
// The same with the axis order of a rotation-order code; code 12 copies the angles (false).
bool EulerClosestEquivalentByOrder(double* out, const double* angles, const double* reference,
                                   int rotationOrder);
// angle + 360 k nearest the reference.
double NearestAngle(double angle, double reference);
// Rotation matrices and Euler angles in the order of a rotation-order code.
class KFbxMatrix;
void EulerToMatrixByOrder(int rotationOrder, KFbxMatrix& out, const double* angles);
void MatrixToEulerByOrder(int rotationOrder, double* angles, const KFbxMatrix& m);
// a x b on the 3x3 rotation blocks, as written (row i of a by column j of b).
KFbxMatrix RotationProduct(const KFbxMatrix& a, const KFbxMatrix& b);

}  // namespace QOR::Fbx
