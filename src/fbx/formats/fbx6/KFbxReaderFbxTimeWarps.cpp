// The "TimeWarps" block of a take, shared by the FBX 5 and FBX 6 readers.
#include <cstdint>
#include <vector>

#include "fbx/animation/KFCurveNode.h"
#include "fbx/core/KPtrMap.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxScene.h"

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

}  // namespace QOR::Fbx
