// Feeds arbitrary FBX field files to the curve node reader: every "Channel" tree of the main
// section is read as a root (with a time warp registered for one ID), then read again into the
// first tree as an existing one, evaluated with and without candidates, stored back and
// filtered by the rotation and key filters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FbxFieldWalk.h"
#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterConstantKeyReducer.h"
#include "fbx/animation/KFCurveFilterUnroll.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveNodeLayers.h"
#include "fbx/core/KDataType.h"
#include "fbx/scene/KFbxScene.h"

namespace {

using QOR::Fbx::KFCurveNode;
using QOR::Fbx::KTime;

void Exercise(KFCurveNode& node) {
    double values[256];
    if (node.GetValueCount() > 256) return;
    for (int i = -2; i < 12; ++i) {
        const KTime time(int64_t(i) * (KTime::ONE_SECOND / 4));
        double* end = node.Evaluate(values, time, nullptr, (i & 1) != 0);
        if (end < values || end > values + 256) std::abort();
        end = node.EvaluateLayer(values, time, 2);
        if (end < values || end > values + 256) std::abort();
    }
    KTime start(KTime::INFINITE), stop(KTime::MINUS_INFINITE);
    (void)node.GetAnimationInterval(start, stop);
    (void)node.GetNextKeyTime(KTime(0), nullptr, true);
    if (KFCurveNode* rotation = node.FindRecurse("R")) {
        QOR::Fbx::KFCurveFilterUnroll unroll;
        (void)unroll.Apply(*rotation, true);
    }
    QOR::Fbx::KFCurveFilterConstantKeyReducer reducer;
    (void)reducer.Apply(node, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    QOR::Fuzz::InputFile input(data, size);
    QOR::Fbx::KFbx fbx;
    fbx.SetFbx7Mode(true);
    if (!fbx.ProjectOpenStream(&input, nullptr, true, false, nullptr)) return 0;
    QOR::Fbx::KFbxTimeWarpSet warps;
    KFCurveNode* warp = KFCurveNode::Create("Warp", QOR::Fbx::KDataType::Find("TimeWarp"));
    if (QOR::Fbx::KFCurve* curve = QOR::Fbx::KFCurve::Create()) {
        curve->KeyAppendFast(KTime(0), 0.0f);
        curve->KeyAppendFast(KTime(KTime::ONE_SECOND), 2.0f);
        warp->SetCurve(curve);
    }
    warp->Retain();
    warps.mMap.Add(7, warp);
    QOR::Fbx::SetTimeWarpSet(&warps);
    KFCurveNode* first = nullptr;
    for (int i = 0; i < 8; ++i) {
        KFCurveNode* root = KFCurveNode::FbxRetrieveRoot(&fbx);
        if (!root) break;
        Exercise(*root);
        if (!first)
            first = root;
        else
            KFCurveNode::Destroy(root);
    }
    if (first && fbx.FieldReadBeginAt("Channel", 0)) {
        // The same fields into the tree read first, which may not grow.
        if (fbx.FieldReadBlockBegin()) {
            while (KFCurveNode::FbxRetrieve(&fbx, first, false, false)) {}
            fbx.FieldReadBlockEnd();
        }
        fbx.FieldReadEnd();
        Exercise(*first);
    }
    KFCurveNode::Destroy(first);
    QOR::Fbx::SetTimeWarpSet(nullptr);
    KFCurveNode::Release(warp);
    fbx.ProjectClose();
    return 0;
}
