/*
 * Forwards curve filter calls from toolkit objects to a KFCurveFilter, translating the arguments
 * on the way. Animation curves become function curves and a curve node becomes its tree; an object
 * or stack is first turned into a list of its curves, which then takes the same path as a caller's
 * list. Check and Apply run in parallel, form by form. Each derived constructor creates the filter
 * in mFilter, and the forwards test that pointer, so a wrapper without one returns a fixed
 * fallback.
 */
#include "fbx/animation/KFbxKFCurveFilter.h"

#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterConstantKeyReducer.h"
#include "fbx/animation/KFCurveFilterGimbleKiller.h"
#include "fbx/animation/KFCurveFilterKeyReducer.h"
#include "fbx/animation/KFCurveFilterKeySync.h"
#include "fbx/animation/KFCurveFilterMatrixConverter.h"
#include "fbx/animation/KFCurveFilterResample.h"
#include "fbx/animation/KFCurveFilterScale.h"
#include "fbx/animation/KFCurveFilterTimeShiftAndScale.h"
#include "fbx/animation/KFCurveFilterUnroll.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/core/KDataType.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

// The function curves of the non-NULL animation curves.
std::vector<KFCurve*> Functions(KFbxAnimCurve** curves, int count) {
    // Order is kept but gaps close up: {A, null, B} gives {A, B}, so a position in the result need
    // not match the caller's. A null array gives an empty list.
    std::vector<KFCurve*> out;
    for (int i = 0; curves && i < count; ++i)
        if (curves[i])
            if (KFCurve* curve = curves[i]->GetKFCurve()) out.push_back(curve);
    return out;
}

}  // namespace

// ----- The bare wrapper -----

void KFbxKFCurveFilter::Destruct(bool recursive, bool dependents) {
    // The wrapper owns the filter. Clearing the pointer sends later calls down their no-filter
    // paths and makes a second delete act on null, which does nothing.
    delete mFilter;
    mFilter = nullptr;
    KFbxObject::Destruct(recursive, dependents);
}

const char* KFbxKFCurveFilter::GetName() const { return mFilter ? mFilter->GetName() : nullptr; }
KTime KFbxKFCurveFilter::GetStartTime() const { return mFilter ? mFilter->GetStartTime() : mStart; }
// With no filter the time is dropped; mStart is not written, so GetStartTime keeps returning what
// it held.
void KFbxKFCurveFilter::SetStartTime(KTime time) {
    if (mFilter) mFilter->SetStartTime(time);
}
KTime KFbxKFCurveFilter::GetStopTime() const { return mFilter ? mFilter->GetStopTime() : mStop; }
void KFbxKFCurveFilter::SetStopTime(KTime time) {
    if (mFilter) mFilter->SetStopTime(time);
}
int KFbxKFCurveFilter::GetStartKey(KFCurve& curve) const {
    return mFilter ? mFilter->GetStartKey(curve) : 0;
}
// 0 also stands for a missing filter or function curve, so the result alone does not tell that
// case from key 0.
int KFbxKFCurveFilter::GetStartKey(KFbxAnimCurve& curve) const {
    KFCurve* function = curve.GetKFCurve();
    return mFilter && function ? mFilter->GetStartKey(*function) : 0;
}
int KFbxKFCurveFilter::GetStopKey(KFCurve& curve) const {
    return mFilter ? mFilter->GetStopKey(curve) : 0;
}
int KFbxKFCurveFilter::GetStopKey(KFbxAnimCurve& curve) const {
    KFCurve* function = curve.GetKFCurve();
    return mFilter && function ? mFilter->GetStopKey(*function) : 0;
}

bool KFbxKFCurveFilter::Check(KFCurve& curve) { return mFilter && mFilter->Check(curve); }
bool KFbxKFCurveFilter::Check(KFCurve** curves, int count) {
    return mFilter && mFilter->Check(curves, count);
}
bool KFbxKFCurveFilter::Check(KFCurveNode& node, bool recursive) {
    return mFilter && mFilter->Check(node, recursive);
}
bool KFbxKFCurveFilter::Check(KFbxAnimCurve& curve) {
    KFCurve* function = curve.GetKFCurve();
    return mFilter && function && mFilter->Check(*function);
}
bool KFbxKFCurveFilter::Check(KFbxAnimCurve** curves, int count) {
    if (!mFilter || count < 1) return false;
    std::vector<KFCurve*> functions = Functions(curves, count);
    // The filter gets the length of the reduced list, not count: three curves of which one is null
    // pass at most 2. It is not called when nothing is left.
    return !functions.empty() && mFilter->Check(functions.data(), int(functions.size()));
}
bool KFbxKFCurveFilter::Check(KFbxAnimCurveNode& node) {
    // The tree is asked for only when there is a filter to run on it. The fixed true makes the run
    // take in the nodes below, a choice the KFCurveNode form leaves to its caller.
    KFCurveNode* tree = mFilter ? node.GetKFCurveNode() : nullptr;
    return tree && mFilter->Check(*tree, true);
}
// An object with no curves in the stack yields count 0, which the list form turns into false. That
// call is virtual, so an overridden list form would be used here too.
bool KFbxKFCurveFilter::Check(KFbxObject* object, KFbxAnimStack* stack) {
    if (!object || !stack) return false;
    std::vector<KFbxAnimCurve*> curves;
    KFbxAnimCurveNode::GetAllCurvesOfObject(object, stack, curves);
    return Check(curves.data(), int(curves.size()));
}
bool KFbxKFCurveFilter::Check(KFbxAnimStack* stack) {
    if (!stack) return false;
    std::vector<KFbxAnimCurve*> curves;
    KFbxAnimCurveNode::GetAllCurvesOfStack(stack, curves);
    return Check(curves.data(), int(curves.size()));
}

bool KFbxKFCurveFilter::Apply(KFCurve& curve) { return mFilter && mFilter->Apply(curve); }
bool KFbxKFCurveFilter::Apply(KFCurve** curves, int count) {
    return mFilter && mFilter->Apply(curves, count);
}
bool KFbxKFCurveFilter::Apply(KFCurveNode& node, bool recursive) {
    return mFilter && mFilter->Apply(node, recursive);
}
bool KFbxKFCurveFilter::Apply(KFbxAnimCurve& curve) {
    KFCurve* function = curve.GetKFCurve();
    return mFilter && function && mFilter->Apply(*function);
}
bool KFbxKFCurveFilter::Apply(KFbxAnimCurve** curves, int count) {
    if (!mFilter || count < 1) return false;
    std::vector<KFCurve*> functions = Functions(curves, count);
    return !functions.empty() && mFilter->Apply(functions.data(), int(functions.size()));
}
bool KFbxKFCurveFilter::Apply(KFbxAnimCurveNode& node) {
    KFCurveNode* tree = mFilter ? node.GetKFCurveNode() : nullptr;
    return tree && mFilter->Apply(*tree, true);
}
bool KFbxKFCurveFilter::Apply(KFbxObject* object, KFbxAnimStack* stack) {
    if (!object || !stack) return false;
    std::vector<KFbxAnimCurve*> curves;
    KFbxAnimCurveNode::GetAllCurvesOfObject(object, stack, curves);
    return Apply(curves.data(), int(curves.size()));
}
// The filter gets the curves of the whole stack as one list in a single call, and its answer is
// for that list, not for each curve.
bool KFbxKFCurveFilter::Apply(KFbxAnimStack* stack) {
    if (!stack) return false;
    std::vector<KFbxAnimCurve*> curves;
    KFbxAnimCurveNode::GetAllCurvesOfStack(stack, curves);
    return Apply(curves.data(), int(curves.size()));
}

void KFbxKFCurveFilter::Reset() {
    if (mFilter) mFilter->Reset();
}
KError* KFbxKFCurveFilter::GetError() { return mFilter ? &mFilter->GetError() : nullptr; }
int KFbxKFCurveFilter::GetLastErrorID() const { return mFilter ? mFilter->GetLastErrorID() : -1; }
const char* KFbxKFCurveFilter::GetLastErrorString() const {
    return mFilter ? mFilter->GetLastErrorString() : "";
}

// ----- The wrappers of each filter -----

#define QOR_FBX_WRAPPER_BODY(Class, Filter)                                                      \
    Class::Class(KFbxSdkManager* manager, const char* name) : KFbxKFCurveFilter(manager, name) { \
        mFilter = new Filter();                                                                  \
    }                                                                                            \
    Class* Class::Create(KFbxSdkManager* manager, const char* name) {                            \
        return KFbxCreateOf<Class>(manager, name);                                               \
    }                                                                                            \
    Class* Class::CreateInContainer(KFbxObject* container, const char* name) {                   \
        return KFbxCreateInContainerOf<Class>(container, name);                                  \
    }

// Each line pairs a wrapper with the filter type its constructor creates. The setters below cast
// mFilter to that same type without a check, so a pairing changed here needs its cast changed too.
QOR_FBX_WRAPPER_BODY(KFbxKFCurveFilterKeyReducer, KFCurveFilterKeyReducer)
QOR_FBX_WRAPPER_BODY(KFbxKFCurveFilterConstantKeyReducer, KFCurveFilterConstantKeyReducer)
QOR_FBX_WRAPPER_BODY(KFbxKFCurveFilterResample, KFCurveFilterResample)
QOR_FBX_WRAPPER_BODY(KFbxKFCurveFilterKeySync, KFCurveFilterKeySync)
QOR_FBX_WRAPPER_BODY(KFbxKFCurveFilterScale, KFCurveFilterScale)
QOR_FBX_WRAPPER_BODY(KFbxKFCurveFilterTSS, KFCurveFilterTimeShiftAndScale)
QOR_FBX_WRAPPER_BODY(KFbxKFCurveFilterUnroll, KFCurveFilterUnroll)
QOR_FBX_WRAPPER_BODY(KFbxKFCurveFilterGimbleKiller, KFCurveFilterGimbleKiller)
QOR_FBX_WRAPPER_BODY(KFbxKFCurveFilterMatrixConverter, KFCurveFilterMatrixConverter)
#undef QOR_FBX_WRAPPER_BODY

void KFbxKFCurveFilterKeyReducer::SetPrecision(double precision) {
    if (mFilter) static_cast<KFCurveFilterKeyReducer*>(mFilter)->SetPrecision(precision);
}

void KFbxKFCurveFilterTSS::SetShift(KTime shift) {
    if (mFilter) static_cast<KFCurveFilterTimeShiftAndScale*>(mFilter)->SetShift(shift);
}

void KFbxKFCurveFilterUnroll::SetQualityTolerance(double tolerance) {
    if (mFilter) static_cast<KFCurveFilterUnroll*>(mFilter)->SetQualityTolerance(tolerance);
}

void KFbxKFCurveFilterUnroll::SetQualityTest(bool on) {
    // The quality test is the filter's path test under another name.
    if (mFilter) static_cast<KFCurveFilterUnroll*>(mFilter)->SetTestForPath(on);
}

// Overrides the base form that gathers the stack's curves, so false comes back before a curve is
// looked at, through a base pointer as well. The object and list forms are still the base's.
bool KFbxKFCurveFilterUnroll::Check(KFbxAnimStack*) { return false; }
bool KFbxKFCurveFilterUnroll::Apply(KFbxAnimStack*) { return false; }
bool KFbxKFCurveFilterGimbleKiller::Check(KFbxAnimStack*) { return false; }
bool KFbxKFCurveFilterGimbleKiller::Apply(KFbxAnimStack*) { return false; }
// One curve node alone is refused: the conversion works on translation, rotation and scaling
// together, which the three-node forms below take.
bool KFbxKFCurveFilterMatrixConverter::Check(KFbxAnimCurveNode&) { return false; }
bool KFbxKFCurveFilterMatrixConverter::Check(KFbxAnimStack*) { return false; }
bool KFbxKFCurveFilterMatrixConverter::Apply(KFbxAnimCurveNode&) { return false; }
bool KFbxKFCurveFilterMatrixConverter::Apply(KFbxAnimStack*) { return false; }

bool KFbxKFCurveFilterMatrixConverter::Check(KFbxAnimCurveNode* translation,
                                             KFbxAnimCurveNode* rotation,
                                             KFbxAnimCurveNode* scaling) {
    return RunOnTransform(translation, rotation, scaling, false);
}

bool KFbxKFCurveFilterMatrixConverter::Apply(KFbxAnimCurveNode* translation,
                                             KFbxAnimCurveNode* rotation,
                                             KFbxAnimCurveNode* scaling) {
    return RunOnTransform(translation, rotation, scaling, true);
}

// Hangs the three trees under a temporary "Transform" node, runs the filter on it, then takes the
// trees out again before the node is destroyed. False can mean a missing argument, a missing tree
// or the filter's own answer.
bool KFbxKFCurveFilterMatrixConverter::RunOnTransform(KFbxAnimCurveNode* translation,
                                                      KFbxAnimCurveNode* rotation,
                                                      KFbxAnimCurveNode* scaling, bool apply) {
    if (!mFilter || !translation || !rotation || !scaling) return false;
    KFCurveNode* transform = KFCurveNode::Create("Transform", KDataType::Find("Number"), 1, 0);
    if (!transform) return false;
    // The list order fixes the child order: translation, rotation, scaling. A curve node without a
    // tree is skipped.
    for (KFbxAnimCurveNode* node : {translation, rotation, scaling})
        if (KFCurveNode* tree = node->GetKFCurveNode()) transform->Add(tree);
    // With fewer than three children the filter is not run: a rotation node without a tree leaves
    // 2, and the result is false. The result is stored, not returned at once, because the clean-up
    // below has to happen on either outcome.
    const bool result = transform->GetCount() == 3 && (apply ? mFilter->Apply(*transform, false)
                                                             : mFilter->Check(*transform, false));
    // The mirrors stay with their curve nodes.
    while (transform->GetCount() > 0) transform->Remove(transform->GetCount() - 1);
    KFCurveNode::Destroy(transform);
    return result;
}

}  // namespace QOR::Fbx
