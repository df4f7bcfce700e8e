// What the FBX 5 and FBX 6 take readers share: the "TimeWarps" block, the baking of layered,
// time-warped channels, the path of a separate take file and the take's time offset.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveNodeLayers.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KPtrMap.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"

namespace QOR::Fbx {

namespace {

// Takes the entry of the identifier out of the map; the warp it held, else NULL.
KFCurveNode* TakeOut(KPtrMap& map, uintptr_t key) {
    if (!map.Find(key)) return nullptr;
    std::vector<KPtrMap::Entry> kept;
    KFCurveNode* removed = nullptr;
    for (int i = 0; i < map.GetCount(); ++i) {
        uintptr_t entryKey = 0;
        void* value = map.GetAt(i, &entryKey);
        if (entryKey == key && !removed)
            removed = static_cast<KFCurveNode*>(value);
        else
            kept.push_back(KPtrMap::Entry{entryKey, value});
    }
    map.Clear();
    for (const KPtrMap::Entry& entry : kept) map.Add(entry.mKey, entry.mValue);
    return removed;
}

// The curve of the node's first channel: its own, or its first child's.
const KFCurve* FirstChannelCurve(const KFCurveNode& node) {
    if (node.GetCount() == 0) return node.GetCurve();
    return node.Get(0) ? node.Get(0)->GetCurve() : nullptr;
}

}  // namespace

bool KFbxReaderFbx::ReadTimeWarps(KFbx& file, KFbxTimeWarpSet& set) {
    if (!file.FieldReadBegin("TimeWarps")) return true;
    if (file.FieldReadBlockBegin()) {
        while (file.FieldReadBegin("TW")) {
            const int id = file.FieldGetRemainingValueCount() > 0 ? file.FieldReadInt() : 0;
            if (file.FieldReadBlockBegin()) {
                if (KFCurveNode* warp = KFCurveNode::FbxRetrieveRoot(&file)) {
                    const uintptr_t key = uintptr_t(uint32_t(id));
                    KFCurveNode::Release(TakeOut(set.mMap, key));
                    if (set.mMap.Add(key, warp))
                        warp->Retain();
                    else
                        KFCurveNode::Destroy(warp);
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

void KFbxReaderFbx::ReleaseTimeWarps(KFbxTimeWarpSet& set) {
    for (int i = 0; i < set.mMap.GetCount(); ++i)
        KFCurveNode::Release(static_cast<KFCurveNode*>(set.mMap.GetAt(i)));
    set.mMap.Clear();
}

bool KFbxReaderFbx::MergeLayersAndTimeWarp(KFCurveNode& node) {
    if (!node.GetNextLayer()) return false;
    KTime start(KTime::INFINITE), stop(KTime::MINUS_INFINITE);
    const KFCurveNode* timed = node.GetTimeWarp() ? node.GetTimeWarp() : &node;
    if (!timed->GetAnimationInterval(start, stop) || stop.Get() < start.Get()) return false;
    // The merge puts new curves in place of the base layer's; the same curve afterwards means
    // it refused the span, and the layers must then stay.
    const KFCurve* before = FirstChannelCurve(node);
    MergeLayers(&node, nullptr, 0, eMERGE_REPLACE_CURVES, start, stop, GetLegacyPlotPeriod(),
                nullptr, nullptr, true, nullptr);
    if (FirstChannelCurve(node) == before) return false;
    node.SetNextLayer(nullptr, true);
    node.SetTimeWarp(nullptr);
    ApplyLegacyRotationFilter(&node, KTime(KTime::MINUS_INFINITE), KTime(KTime::INFINITE));
    return true;
}

std::string KFbxReaderFbx::TakeFilePath(KFbx& file, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The toolkit keeps folders with backslashes.
    std::string folderName = file.GetFolder().GetBuffer();
    if (folderName.empty()) return "";
    for (char& c : folderName)
        if (c == '\\') c = '/';
    const fs::path folder = fs::absolute(fs::path(folderName), error).lexically_normal();
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\') c = '/';
    const fs::path candidate = (folder / relative).lexically_normal();
    const fs::path inside = candidate.lexically_relative(folder);
    if (fs::path(relative).is_absolute() || inside.empty() || *inside.begin() == "..") return "";
    return fs::is_regular_file(candidate, error) ? candidate.string() : "";
}

bool KFbxReaderFbx::ReadFromTakeFile(KFbx*& current, const std::string& path,
                                     const std::function<bool(KFbx& file)>& read) {
    KFbx file;
    if (path.empty() || !file.ProjectOpen(path.c_str(), nullptr, false, true, nullptr))
        return false;
    KFbx* main = current;
    current = &file;
    const bool done = read(file);
    current = main;
    file.ProjectClose();
    return done;
}

void KFbxReaderFbx::ApplyTakeTimeOffset(KFbxAnimStack& stack, const KFbxTakeInfo& info) {
    std::vector<KFbxAnimCurve*> curves;
    KFbxAnimCurveNode::GetAllCurvesOfStack(&stack, curves);
    // Offset type 1 moves the keys by the offset; the others start the animation there.
    int64_t shift = info.mImportOffset.Get();
    if (info.mImportOffsetType != 1) {
        int64_t start = KTime::INFINITE;
        for (KFbxAnimCurve* curve : curves)
            if (curve->KeyGetCount() > 0 && curve->KeyGetTime(0).Get() < start)
                start = curve->KeyGetTime(0).Get();
        if (start == KTime::INFINITE) return;
        shift -= start;
    }
    if (shift == 0) return;
    for (KFbxAnimCurve* curve : curves) {
        // Moving the last key first keeps the keys in order whichever way they move.
        const int count = curve->KeyGetCount();
        for (int k = 0; k < count; ++k) {
            const int index = shift > 0 ? count - 1 - k : k;
            curve->KeySetTime(index, KTime(curve->KeyGetTime(index).Get() + shift));
        }
    }
    const KTimeSpan span = stack.GetLocalTimeSpan();
    stack.SetLocalTimeSpan(
        KTimeSpan(KTime(span.GetStart().Get() + shift), KTime(span.GetStop().Get() + shift)));
}

}  // namespace QOR::Fbx
