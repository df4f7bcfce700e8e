/*
 * Keeps a tree of animation nodes that can each hold a curve, children, a time warp and a link to
 * the next layer, and walks it recursively for values, key times and copies. Children belong to
 * their parent unless eFLAG_NO_PARENT is set, while layers, time warps and name records are given
 * up by reference count. AddLayer keeps a layer chain in rising id order, which FindLayer and
 * CandidateClear rely on to stop early. Changes of curve, time warp or layers go through Notify.
 * The creation functions use KFbxMalloc memory, so their nodes must end in Destroy or Release, not
 * delete.
 */
#include "fbx/animation/KFCurveNode.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "fbx/animation/KFCurve.h"
#include "fbx/core/KDataType.h"
#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

namespace {

// Ignores case and takes NULL as the empty text, so a NULL name equals an empty one.
bool SameText(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

const KDataType* TypeOf(const char* name) { return KDataType::Find(name); }

// The data type a short transform name stands for; NULL for other names.
const KDataType* ShortNameType(const char* name) {
    // Case counts here, unlike in SameText: "t" stands for no type.
    if (!name) return nullptr;
    if (std::strcmp(name, "T") == 0) return TypeOf("Lcl Translation");
    if (std::strcmp(name, "R") == 0) return TypeOf("Lcl Rotation");
    if (std::strcmp(name, "S") == 0) return TypeOf("Lcl Scaling");
    return nullptr;
}

// Gives up one reference; the last holder deletes the record.
void ReleaseRecord(KFCurveNodeNameRecord* record) {
    if (record && --record->mReferenceCount <= 0) delete record;
}

// Key times of one curve around a time, for the key-time walks.
bool PreviousKey(const KFCurve* curve, KTime time, int64_t& out) {
    if (!curve || curve->KeyGetCount() == 0) return false;
    // KeyFind gives a fractional key position. The small step back makes the search strict: 3.4
    // gives key 3, but exactly 3.0 gives key 2, the one before the key at the time itself.
    const int i = int(std::floor(curve->KeyFind(time) - 1e-6));
    if (i < 0 || i >= curve->KeyGetCount()) return false;
    const int64_t t = curve->KeyGetTime(i).Get();
    // The times are compared as well, since the position alone does not prove that the key lies
    // before the time.
    if (t >= time.Get()) return false;
    out = t;
    return true;
}

bool NextKey(const KFCurve* curve, KTime time, int64_t& out) {
    if (!curve || curve->KeyGetCount() == 0) return false;
    // The mirror of PreviousKey: position 3.4 gives key 4, and exactly 3.0 also gives key 4
    // because of the small step forward.
    const int i = int(std::ceil(curve->KeyFind(time) + 1e-6));
    if (i < 0 || i >= curve->KeyGetCount()) return false;
    const int64_t t = curve->KeyGetTime(i).Get();
    if (t <= time.Get()) return false;
    out = t;
    return true;
}

// Mask byte n of a mask of length bytes; a NULL mask selects everything.
bool MaskSet(const uint8_t* mask, int length, int n) {
    // With a mask, a byte beyond its length counts as not selected.
    return !mask || (n < length && mask[n] != 0);
}

// Finds the latest key time before the given one in the node's curve and its subtree. Byte 0
// covers the node's own curve and byte i covers child i. The child gets the mask from byte i on,
// so its own curve is tested against the same byte that selected it, and its child j against byte
// i + j.
bool PreviousKeyTime(const KFCurveNode& node, KTime time, const uint8_t* mask, int length,
                     int64_t& best) {
    bool found = false;
    int64_t t = 0;
    if (MaskSet(mask, length, 0) && PreviousKey(node.GetCurve(), time, t)) {
        best = found ? std::max(best, t) : t;
        found = true;
    }
    for (int i = 0; i < node.GetCount(); ++i) {
        if (!MaskSet(mask, length, i)) continue;
        int64_t child = 0;
        if (PreviousKeyTime(*node.Get(i), time, mask ? mask + i : nullptr, length - i, child)) {
            best = found ? std::max(best, child) : child;
            found = true;
        }
    }
    return found;
}

// Finds the earliest key time after the given one, with the mask used as in PreviousKeyTime. Only
// the node asked walks its layer chain: children are called without layers, and each next layer
// gets the whole mask because its children line up with those of this node.
bool NextKeyTime(const KFCurveNode& node, KTime time, const uint8_t* mask, int length,
                 bool withLayers, int64_t& best) {
    bool found = false;
    int64_t t = 0;
    if (MaskSet(mask, length, 0) && NextKey(node.GetCurve(), time, t)) {
        best = t;
        found = true;
    }
    for (int i = 0; i < node.GetCount(); ++i) {
        if (!MaskSet(mask, length, i)) continue;
        int64_t child = 0;
        if (NextKeyTime(*node.Get(i), time, mask ? mask + i : nullptr, length - i, false, child)) {
            best = found ? std::min(best, child) : child;
            found = true;
        }
    }
    if (withLayers && node.GetNextLayer()) {
        int64_t layer = 0;
        if (NextKeyTime(*node.GetNextLayer(), time, mask, length, true, layer)) {
            best = found ? std::min(best, layer) : layer;
            found = true;
        }
    }
    return found;
}

// Widens start and stop to take in the keys of the node, its children and their layers. Both must
// hold a range on entry, and they stay as they are when there is no key.
bool IntervalOf(const KFCurveNode& node, int64_t& start, int64_t& stop) {
    bool found = false;
    if (const KFCurve* curve = node.GetCurve(); curve && curve->KeyGetCount() > 0) {
        start = std::min(start, curve->KeyGetTime(0).Get());
        stop = std::max(stop, curve->KeyGetTime(curve->KeyGetCount() - 1).Get());
        found = true;
    }
    // The call stands before the "or" so that it still runs once a key has been found; the other
    // way round, later children could not widen the range.
    for (int i = 0; i < node.GetCount(); ++i)
        found = IntervalOf(*node.Get(i), start, stop) || found;
    if (node.GetNextLayer()) found = IntervalOf(*node.GetNextLayer(), start, stop) || found;
    return found;
}

}  // namespace

// ----- Creation and destruction -----

KFCurveNode::KFCurveNode(const char* name, const char* userName, const KDataType* dataType,
                         int layerType, int layerId) {
    mNameRecord = new KFCurveNodeNameRecord;
    mNameRecord->mName = KString(name ? name : "");
    mNameRecord->mUserName = KString(userName ? userName : "");
    mNameRecord->mDataType = dataType;
    mNameRecord->mReferenceCount = 1;
    mBaseNode = this;
    // There are no children yet, so this only records the type; SetLayerType adds a W channel only
    // to a node that already has three.
    SetLayerType(layerType);
    mLayerId = layerId;
}

KFCurveNode::KFCurveNode(KFCurveNode* templateNode) {
    mBaseNode = this;
    // The name record is shared with the template, not copied, so a later SetUserName on either
    // node shows on both.
    SetNameRecord(templateNode->mNameRecord);
    mTemplate = templateNode;
    mLayerType = templateNode->mLayerType;
    mRotationOrder = templateNode->mRotationOrder;
    mQuaternionInterpolation = templateNode->mQuaternionInterpolation;
    mStoredTime = templateNode->mStoredTime;
    mEvaluationState = templateNode->mEvaluationState;
    mStoredState = templateNode->mStoredState;
    std::copy(templateNode->mStoredValues, templateNode->mStoredValues + STORED_VALUES,
              mStoredValues);
    mStoredCount = templateNode->mStoredCount;
}

KFCurveNode::~KFCurveNode() {
    // Sent first, while the children and the curve are still there for the callbacks to read. The
    // record goes next, so that the teardown below sends nothing more through it.
    Notify(eCHANGE_DESTROY);
    delete mNotification;
    mNotification = nullptr;
    Clear();
    // Remove has already cleared the link for a child deleted through its parent. A node destroyed
    // directly still has it and must leave the list, or the parent would keep a pointer to freed
    // memory.
    if (mParent) {
        auto& siblings = mParent->mChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    SetNameRecord(nullptr);
}

KFCurveNode* KFCurveNode::Create(const char* name, const KDataType* dataType, int layerType,
                                 int layerId) {
    void* memory = KFbxMalloc(sizeof(KFCurveNode));
    if (!memory) return nullptr;
    // The name also serves as user name, except for a node of the TimeWarp type, whose user name
    // stays empty.
    const bool warp = dataType && dataType == TypeOf("TimeWarp");
    return new (memory) KFCurveNode(name, warp ? "" : name, dataType, layerType, layerId);
}

KFCurveNode* KFCurveNode::CreateFromTemplate(KFCurveNode* templateNode) {
    if (!templateNode) return nullptr;
    void* memory = KFbxMalloc(sizeof(KFCurveNode));
    return memory ? new (memory) KFCurveNode(templateNode) : nullptr;
}

KFCurveNode* KFCurveNode::CreatePlain(const char* name) {
    void* memory = KFbxMalloc(sizeof(KFCurveNode));
    return memory ? new (memory) KFCurveNode(name, name, nullptr, 0, 0) : nullptr;
}

// Destroys the node whatever its reference count; Release is the counted way. The destructor is
// called by hand because the memory came from KFbxMalloc.
void KFCurveNode::Destroy(KFCurveNode* node) {
    if (!node) return;
    node->~KFCurveNode();
    KFbxFree(node);
}

void KFCurveNode::Release(KFCurveNode* node) {
    if (node && --node->mReferenceCount <= 0) Destroy(node);
}

// ----- Name and children -----

void KFCurveNode::Clear() {
    // Taken from the end, so no child has to move up in the list. With eFLAG_NO_PARENT the
    // children are only listed here and outlive this node.
    while (!mChildren.empty()) {
        const int last = int(mChildren.size()) - 1;
        if (mFlags & eFLAG_NO_PARENT)
            Remove(last);
        else
            Delete(last);
    }
    mChildren.clear();
    mChildren.shrink_to_fit();
    // The curve goes with the node. A caller that only lends one must take it back first with
    // SetCurve(nullptr, false), as KFCurveFilterUnroll does.
    KFCurveDestroy(mCurve);
    mCurve = nullptr;
    ReleaseNextLayer();
    mBaseNode = this;
    ReleaseTimeWarp();
}

void KFCurveNode::ReleaseNextLayer() {
    // The link is cleared before the count drops. Destroying a layer clears it in turn, which
    // releases the layer behind it, so a chain with no other holders goes down to its end.
    KFCurveNode* layer = mNextLayer;
    mNextLayer = nullptr;
    if (layer && --layer->mReferenceCount < 1) Destroy(layer);
}

void KFCurveNode::ReleaseTimeWarp() {
    KFCurveNode* warp = mTimeWarp;
    mTimeWarp = nullptr;
    if (warp && --warp->mReferenceCount <= 0) Destroy(warp);
}

// Returns the index of the new child, or -1 for NULL. The parent takes the child over without
// raising its reference count.
int KFCurveNode::Add(KFCurveNode* child) {
    if (!child) return -1;
    if (!(mFlags & eFLAG_NO_PARENT)) child->SetParent(this);
    mChildren.push_back(child);
    return int(mChildren.size()) - 1;
}

// Expects the children to be in name order already, ignoring case. The new child goes before the
// first name that is not smaller: "b" added to A, B, C gets index 1, ahead of B.
int KFCurveNode::AddSorted(KFCurveNode* child) {
    if (!child) return -1;
    int i = 0;
    while (i < GetCount() && strcasecmp(mChildren[i]->GetName(), child->GetName()) < 0) ++i;
    mChildren.insert(mChildren.begin() + i, child);
    return i;
}

// Hands the child back to the caller, who then has to destroy it or add it elsewhere; an index out
// of range gives NULL.
KFCurveNode* KFCurveNode::Remove(int index) {
    KFCurveNode* child = Get(index);
    if (!child) return nullptr;
    if (!(mFlags & eFLAG_NO_PARENT)) child->SetParent(nullptr);
    mChildren.erase(mChildren.begin() + index);
    return child;
}

void KFCurveNode::Delete(int index) { Destroy(Remove(index)); }

KFCurveNode* KFCurveNode::Get(int index) const {
    return index >= 0 && index < GetCount() ? mChildren[size_t(index)] : nullptr;
}

bool KFCurveNode::IsChild(const KFCurveNode* node, bool recursive) const {
    for (const KFCurveNode* child : mChildren)
        if (child == node || (recursive && child->IsChild(node, true))) return true;
    return false;
}

KFCurveNode* KFCurveNode::FindByDataType(const KDataType* dataType) const {
    for (KFCurveNode* child : mChildren)
        if (child->GetDataType() == dataType) return child;
    return nullptr;
}

int KFCurveNode::IndexOf(const KFCurveNode* node) const {
    for (int i = 0; i < GetCount(); ++i)
        if (mChildren[size_t(i)] == node) return i;
    return -1;
}

int KFCurveNode::IndexOfName(const char* name) const {
    for (int i = 0; i < GetCount(); ++i)
        if (SameText(mChildren[size_t(i)]->GetName(), name)) return i;
    return -1;
}

const char* KFCurveNode::GetName() const { return mNameRecord->mName.GetBuffer(); }
const char* KFCurveNode::GetUserName() const { return mNameRecord->mUserName.GetBuffer(); }
void KFCurveNode::SetUserName(const char* name) { mNameRecord->mUserName = KString(name); }
const KDataType* KFCurveNode::GetDataType() const { return mNameRecord->mDataType; }

// Without the first check, setting the same record again could delete it on release and then count
// a reference on freed memory.
void KFCurveNode::SetNameRecord(KFCurveNodeNameRecord* record) {
    if (record == mNameRecord) return;
    ReleaseRecord(mNameRecord);
    mNameRecord = record;
    if (record) ++record->mReferenceCount;
}

// ----- Searches -----

KFCurveNode* KFCurveNode::FindRecurse(const char* name) const {
    // Searches depth first: a child's whole subtree comes before its next sibling, and the node
    // itself is not tested. For T, R and S a child of the matching transform type is found too,
    // whatever its name.
    const KDataType* shortType = ShortNameType(name);
    for (KFCurveNode* child : mChildren) {
        if (SameText(child->GetName(), name)) return child;
        if (shortType && child->GetDataType() == shortType) return child;
        if (KFCurveNode* found = child->FindRecurse(name)) return found;
    }
    return nullptr;
}

KFCurveNode* KFCurveNode::FindRecurseByDataType(const KDataType* dataType) const {
    for (KFCurveNode* child : mChildren) {
        if (child->GetDataType() == dataType) return child;
        if (KFCurveNode* found = child->FindRecurseByDataType(dataType)) return found;
    }
    return nullptr;
}

// Fills the outputs in the order translation, rotation, scaling and stops at the first missing
// compound or axis curve. On false the entries before that point are already written, so the
// arrays must not be used as a whole.
bool KFCurveNode::GetTransformCurves(KFCurve* translation[3], KFCurve* rotation[3],
                                     KFCurve* scaling[3]) const {
    static const char* const COMPOUNDS[3][2] = {
        {"T", "Lcl Translation"}, {"R", "Lcl Rotation"}, {"S", "Lcl Scaling"}};
    static const char* const AXES[3] = {"X", "Y", "Z"};
    KFCurve** outputs[3] = {translation, rotation, scaling};
    for (int c = 0; c < 3; ++c) {
        const KFCurveNode* compound = FindRecurse(COMPOUNDS[c][0]);
        if (!compound) compound = FindRecurseByDataType(TypeOf(COMPOUNDS[c][1]));
        if (!compound) return false;
        for (int a = 0; a < 3; ++a) {
            const KFCurveNode* axis = compound->FindRecurse(AXES[a]);
            if (!axis || !axis->GetCurve()) return false;
            outputs[c][a] = axis->GetCurve();
        }
    }
    return true;
}

// ----- Curve, time warp, layers -----

KFCurve* KFCurveNode::SetCurve(KFCurve* curve, bool deleteOld) {
    // Returns the curve that was replaced, which now belongs to the caller, or NULL if deleteOld
    // destroyed it. Setting the curve already held sends no notification and returns that curve,
    // which the node keeps.
    if (curve == mCurve) return mCurve;
    KFCurve* previous = mCurve;
    if (deleteOld && previous) {
        KFCurveDestroy(previous);
        previous = nullptr;
    }
    mCurve = curve;
    Notify(eCHANGE_CURVE);
    return previous;
}

void KFCurveNode::CreateMissingCurves() {
    // Only nodes without children get a curve; a compound is passed through to its channels.
    if (GetCount() > 0) {
        for (KFCurveNode* child : mChildren) child->CreateMissingCurves();
    } else if (!mCurve) {
        mCurve = KFCurve::Create();
        Notify(eCHANGE_CURVE);
    }
}

// The node counts its own reference on the warp, so several nodes can share one.
void KFCurveNode::SetTimeWarp(KFCurveNode* warp) {
    if (warp == mTimeWarp) return;
    ReleaseTimeWarp();
    mTimeWarp = warp;
    if (warp) ++warp->mReferenceCount;
    Notify(eCHANGE_TIME_WARP);
}

// The link takes over a reference the caller holds, so the new layer's count is not raised.
// Without deleteOld the old layer only loses this link's reference and is left to the caller, even
// at a count of zero.
void KFCurveNode::SetNextLayer(KFCurveNode* layer, bool deleteOld) {
    if (layer == mNextLayer) return;
    if (deleteOld)
        ReleaseNextLayer();
    else if (mNextLayer)
        --mNextLayer->mReferenceCount;
    mNextLayer = layer;
    mBaseNode->Notify(eCHANGE_LAYERS);
}

// Fits the channels to the type: three children turned to quaternion gain a W with an empty curve,
// and a quaternion turned to Euler loses its fourth child. Key values are not converted, and any
// other child count stays as it is.
void KFCurveNode::SetLayerType(int type, KFCurveNode* baseNode) {
    if (type == mLayerType) return;
    const int expected = type == eLAYER_EULER ? 3 : type == eLAYER_QUATERNION ? 4 : GetCount();
    if (expected != GetCount()) {
        if (GetCount() == 3 && type == eLAYER_QUATERNION) {
            if (KFCurveNode* w = Create("W", TypeOf("Number"), 0, mLayerId)) {
                Add(w);
                w->SetCurve(KFCurve::Create());
                if (baseNode) w->SetBaseNode(baseNode);
            }
        } else if (GetCount() == 4 && mLayerType == eLAYER_QUATERNION && type == eLAYER_EULER) {
            Delete(3);
        }
    }
    mLayerType = type;
}

KFCurveNode* KFCurveNode::FindLayer(int layerId) {
    for (KFCurveNode* node = this; node; node = node->mNextLayer) {
        if (node->mLayerId == layerId) return node;
        // Ids rise along the chain, so a higher one proves the layer absent: in 0, 2, 5 the search
        // for 3 ends at 5.
        if (node->mLayerId > layerId) return nullptr;
    }
    return nullptr;
}

KFCurveNode* KFCurveNode::GetLayer(int layerId) {
    // A node without eFLAG_LAYERS answers for layer 0 whatever id is asked.
    return FindLayer((mFlags & eFLAG_LAYERS) ? layerId : 0);
}

KFCurveNode* KFCurveNode::CreateLayer(int layerId, bool deleteOld) {
    if (!(mFlags & eFLAG_LAYERS)) return nullptr;
    // Copies the structure with new, empty curves, so the layer has the same channels as this node
    // but none of its keys.
    KFCurveNode* layer = Copy(false, false, true, layerId);
    if (!layer) return nullptr;
    if (layer != mNextLayer) SetNextLayer(layer, deleteOld);
    double neutral[64];
    const int channels = std::max(1, GetCount());
    // A node with more channels than the buffer holds skips this step, so its new curves keep the
    // values and colours they were created with.
    if (channels <= 64) {
        GetNeutralValues(neutral);
        if (KFCurve* curve = layer->GetCurve()) {
            curve->SetValue(float(neutral[0]));
            if (mCurve) curve->SetColor(mCurve->GetColor());
        }
        for (int i = 0; i < layer->GetCount() && i < GetCount(); ++i) {
            KFCurve* mine = Get(i)->GetCurve();
            KFCurve* curve = layer->Get(i)->GetCurve();
            if (!mine || !curve) continue;
            curve->SetValue(float(neutral[i]));
            curve->SetColor(mine->GetColor());
        }
    }
    return layer;
}

KFCurveNode* KFCurveNode::AddLayer(int layerId) {
    if (!(mFlags & eFLAG_LAYERS) || layerId == mLayerId) return nullptr;
    if (!mNextLayer && layerId != 0) return CreateLayer(layerId, true);
    // Stops at the last layer with a smaller id: adding 3 to the chain 0, 2, 5 makes 2 the layer
    // before and 5 the layer after. An id already in the chain is refused.
    KFCurveNode* last = this;
    while (last->mNextLayer && last->mNextLayer->mLayerId < layerId) last = last->mNextLayer;
    KFCurveNode* next = last->mNextLayer;
    if (next && next->mLayerId == layerId) return nullptr;
    if (!next) return last->CreateLayer(layerId, true);
    // Keep the higher layer behind the new one: the link passes its ownership on.
    last->mNextLayer = nullptr;
    KFCurveNode* created = last->CreateLayer(layerId, true);
    if (!created) {
        // The creation failed, so the detached layers are linked back and the chain is as it was.
        last->mNextLayer = next;
        return nullptr;
    }
    created->mNextLayer = next;
    next->mBaseNode = created->mBaseNode;
    // CreateLayer has already notified, but while the higher layers were detached; this tells the
    // callbacks of the whole chain.
    mBaseNode->Notify(eCHANGE_LAYERS);
    return created;
}

void KFCurveNode::SetRotationOrder(int code) {
    // Reaches this node and the layers behind it, not the ones before, and sends no notification.
    for (KFCurveNode* node = this; node; node = node->mNextLayer) node->mRotationOrder = code;
}

void KFCurveNode::SetQuaternionInterpolation(bool on) {
    for (KFCurveNode* node = this; node; node = node->mNextLayer)
        node->mQuaternionInterpolation = on;
    // Results stored under the old setting are dropped from the base node on, through all its
    // layers, before the callbacks run.
    mBaseNode->CandidateClear(0, true);
    mBaseNode->Notify(eCHANGE_LAYERS);
}

// Adds the bits to the record and delivers them at once if it is enabled. While it is disabled,
// bits and count pile up and go out together with the first change after it is enabled again. The
// record is still used after each callback, so a callback must not replace it through
// SetNotification.
void KFCurveNode::Notify(uint32_t bits) {
    KFCurveNodeNotification* record = mNotification;
    if (!record) return;
    record->mBits |= bits;
    ++record->mCount;
    ++mChangeCounter;
    if (!record->mEnabled) return;
    for (size_t i = record->mCallbacks.size(); i-- > 0;)
        record->mCallbacks[i](this, record, record->mData[i]);
    record->mBits = 0;
    record->mCount = 0;
    record->mThirdCount = 0;
}

// The node owns its record and deletes it on replacement or destruction.
void KFCurveNode::SetNotification(KFCurveNodeNotification* record) {
    if (record == mNotification) return;
    delete mNotification;
    mNotification = record;
}

// ----- Values and keys -----

double* KFCurveNode::EvaluateCurves(double* out, KTime time, int* hint) {
    // Writes one value per curve, the node's own first and then the children depth first, and
    // returns the place after the last: three axes with curves fill out[0] to out[2] and return
    // out + 3. A node without a curve leaves no gap, and out must have room for every curve in the
    // subtree.
    if (mCurve) *out++ = mCurve->Evaluate(time, hint);
    for (KFCurveNode* child : mChildren) out = child->EvaluateCurves(out, time, hint);
    return out;
}

// Uses the same order as EvaluateCurves, so the two results match index by index.
double* KFCurveNode::GetCurveDefaults(double* out) const {
    if (mCurve) *out++ = mCurve->GetValue();
    for (const KFCurveNode* child : mChildren) out = child->GetCurveDefaults(out);
    return out;
}

// Gives the values that change nothing: the identity 0, 0, 0, 1 for a quaternion, 1 for scaling
// and 0 otherwise. The quaternion case writes four values whatever the child count, so out must
// hold at least four.
void KFCurveNode::GetNeutralValues(double* out) const {
    const int n = GetCount() > 0 ? GetCount() : (mCurve ? 1 : 0);
    if (mLayerType == eLAYER_QUATERNION) {
        out[0] = out[1] = out[2] = 0.0;
        out[3] = 1.0;
        return;
    }
    std::fill(out, out + n, mLayerType == eLAYER_SCALING ? 1.0 : 0.0);
}

// Sums keys over the channels, not distinct times: X, Y and Z with 5 keys each give 15. Layers are
// followed from this node only, not from its children.
int KFCurveNode::KeyGetCount(bool withLayers) const {
    int n = mCurve ? mCurve->KeyGetCount() : 0;
    for (const KFCurveNode* child : mChildren) n += child->KeyGetCount(false);
    if (withLayers && mNextLayer) n += mNextLayer->KeyGetCount(true);
    return n;
}

// Only widens the range passed in: keys from 1 s to 3 s turn 2 s to 4 s into 1 s to 4 s. Both
// times must be set before the call.
bool KFCurveNode::GetAnimationInterval(KTime& start, KTime& stop) const {
    int64_t first = KTime::INFINITE, last = KFCurve::OPEN_START;
    if (!IntervalOf(*this, first, last)) return false;
    if (first < start.Get()) start = KTime(first);
    if (last > stop.Get()) stop = KTime(last);
    return true;
}

KTime KFCurveNode::GetPreviousKeyTime(KTime time, const uint8_t* mask) const {
    int64_t best = 0;
    // Without such a key the given time comes back, so a caller sees the end of the walk by an
    // unchanged time. A mask counts as four bytes, which leaves out children past the fourth.
    return PreviousKeyTime(*this, time, mask, 4, best) ? KTime(best) : time;
}

KTime KFCurveNode::GetNextKeyTime(KTime time, const uint8_t* mask, bool withLayers) const {
    int64_t best = 0;
    return NextKeyTime(*this, time, mask, 4, withLayers, best) ? KTime(best) : time;
}

// Passes along the chain to the layer with the given id and drops the evaluation state stored
// there and in its children. If the id is absent nothing is cleared, as the walk stops before a
// higher one.
void KFCurveNode::CandidateClear(int layerId, bool withLayers) {
    if (!(mFlags & eFLAG_LAYERS)) layerId = 0;
    if (mLayerId != layerId) {
        if (mNextLayer && mNextLayer->mLayerId <= layerId)
            mNextLayer->CandidateClear(layerId, withLayers);
        return;
    }
    if (mCurve) mCurve->CandidateClear();
    mStoredTime = KTime::INFINITE;
    mEvaluationState = 1;
    mStoredState = 1;
    for (KFCurveNode* child : mChildren) child->CandidateClear(layerId, false);
    // Each later layer is called with its own id, so it clears itself at once, and without layers,
    // so that none is cleared twice.
    if (withLayers)
        for (KFCurveNode* node = mNextLayer; node; node = node->mNextLayer)
            node->CandidateClear(node->mLayerId, false);
}

// Copies the node and its children, but not the layers behind it or its time warp. The copy holds
// full curves with copyKeys, new empty ones with only emptyCurves, and none with neither.
KFCurveNode* KFCurveNode::Copy(bool fromTemplate, bool copyKeys, bool emptyCurves, int layerId) {
    KFCurveNode* copy = nullptr;
    if (fromTemplate) {
        copy = CreateFromTemplate(this);
    } else {
        // An id of -1 keeps the node's own layer; the resolved id is then passed on to the
        // children.
        if (layerId == -1) layerId = mLayerId;
        void* memory = KFbxMalloc(sizeof(KFCurveNode));
        if (memory)
            copy = new (memory)
                KFCurveNode(GetName(), GetUserName(), GetDataType(), mLayerType, layerId);
        if (copy) {
            copy->mUserWord = mUserWord;
            copy->mQuaternionInterpolation = mQuaternionInterpolation;
            copy->SetRotationOrder(mRotationOrder);
            if (mFlags & eFLAG_COPIED) copy->mFlags |= eFLAG_COPIED;
            // A copy on a higher layer shares the source's base node, which is where layer changes
            // are notified; a copy on layer 0 stays its own base.
            if (layerId != 0) copy->mBaseNode = mBaseNode;
        }
    }
    if (!copy) return nullptr;
    if (mCurve && (copyKeys || emptyCurves)) {
        if (KFCurve* curve = KFCurve::Create()) {
            if (copyKeys) curve->CopyFrom(*mCurve, true);
            copy->SetCurve(curve, true);
        }
    }
    for (KFCurveNode* child : mChildren)
        if (KFCurveNode* childCopy = child->Copy(fromTemplate, copyKeys, emptyCurves, layerId))
            copy->Add(childCopy);
    return copy;
}

}  // namespace QOR::Fbx
