/*
 * Numbers repeated object names through one map of the names seen, and restores names from the
 * marks in their text alone. MarkScene sends each collected object through MarkName, whose two
 * forms both end in MarkClash, except for the scene names that the second form numbers itself. The
 * map is kept until Reset or destruction, so clashes count across all the classes and across
 * successive calls of MarkScene.
 */
#include "fbx/core/KFbxRenamingStrategyBase.h"

#include <atomic>
#include <cctype>

#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxRenamingClasses.h"

namespace QOR::Fbx {

namespace {

constexpr const char* EXACT_MARK = "_ncl1_";
constexpr const char* CASE_MARK = "_ncl2_";

// The number of the next object named "Scene" that the FBX 6 files mark, for the process.
std::atomic<int> gSceneNameCounter{1};

}  // namespace

KFbxRenamingStrategyBase::KFbxRenamingStrategyBase(char separator) : mSeparator(separator) {
    mNames.mCaseSensitive = true;
}

// The derived destructors call Reset as well; this call then finds the map already empty.
KFbxRenamingStrategyBase::~KFbxRenamingStrategyBase() { Reset(); }

void KFbxRenamingStrategyBase::Reset() {
    // The map's entries point to records owned here, so they are deleted while the map can still
    // list them.
    for (int i = 0; i < mNames.GetCount(); ++i)
        KFbxDelete(static_cast<KFbxClashRecord*>(mNames.GetAt(i)));
    mNames.Clear();
}

KString KFbxRenamingStrategyBase::AppendClashNumber(const KString& name, int number) {
    return KString(name + EXACT_MARK).AppendInt(number);
}

bool KFbxRenamingStrategyBase::RemoveClashNumber(KString& name) {
    int cut = name.Find(EXACT_MARK);
    const int caseMark = name.Find(CASE_MARK);
    if (cut < 0) {
        const int close = name.ReverseFind(')');
        // Without an exact mark, a ")" at index 2 or later is needed, with only digits between it
        // and the last "(". "box(12)" gives "box", and so does "box()".
        if (close <= 1) return false;
        cut = name.ReverseFind('(');
        if (cut < 0) return false;
        for (int i = cut + 1; i < close; ++i)
            if (!std::isdigit(static_cast<unsigned char>(name[size_t(i)]))) return false;
    }
    // A case mark behind the cut is joined on again: "box_ncl1_2_ncl2_ul1" becomes "box_ncl2_ul1".
    // One before the cut is part of the kept text anyway.
    name = name.Left(cut) + (caseMark > cut ? name.Mid(caseMark) : KString());
    return true;
}

bool KFbxRenamingStrategyBase::RestoreCase(KString& name) { return KFbxRestoreCaseMark(name); }

bool KFbxRenamingStrategyBase::RestoreName(KFbxObjectNames& record) {
    KString name = record.GetCurrentName();
    const bool numbered = RemoveClashNumber(name);
    // Both removals run whatever the first one answers, as a name can carry both marks.
    const bool cased = RestoreCase(name);
    if (!numbered && !cased) return false;
    record.SetCurrentName(name.GetBuffer());
    return true;
}

bool KFbxRenamingStrategyBase::MarkClash(KFbxObjectNames& record) {
    KString name = record.GetCurrentName();
    bool changed = false;
    if (auto* seen = static_cast<KFbxClashRecord*>(mNames.Find(name.GetBuffer()))) {
        ++seen->mClashCount;
        name = AppendClashNumber(seen->mName, seen->mClashCount);
        record.SetCurrentName(name.GetBuffer());
        changed = true;
    }
    const int last = name.ReverseFind(mSeparator);
    if (last >= 0) record.SetNameSpace(name.Left(last).GetBuffer());
    // The name is noted in its marked form, so a later object that already bears that form is
    // numbered in turn. A record the map refuses is deleted, as nothing else owns it.
    KFbxClashRecord* added = KFbxNew<KFbxClashRecord>();
    if (added) {
        added->mName = name;
        if (!mNames.Add(name.GetBuffer(), added)) KFbxDelete(added);
    }
    return changed;
}

bool KFbxRenamingStrategyBase::RestoreScene(KFbxObject* scene) {
    if (!scene) return false;
    bool changed = false;
    KFbxRenamedObjects rows;
    KFbxCollectRenamedObjects(*scene, rows);
    for (const std::vector<KFbxObject*>& row : rows) {
        for (KFbxObject* object : row) {
            KFbxObjectNames record(object->GetName());
            if (RestoreName(record)) changed = true;
            object->SetNameSpace(record.GetNameSpace().GetBuffer());
            object->SetName(record.GetCurrentName().GetBuffer());
        }
    }
    return changed;
}

bool KFbxRenamingStrategyBase::MarkScene(KFbxObject* scene) {
    if (!scene) return false;
    bool changed = false;
    KFbxRenamedObjects rows;
    KFbxCollectRenamedObjects(*scene, rows);
    for (const std::vector<KFbxObject*>& row : rows) {
        for (KFbxObject* object : row) {
            KFbxObjectNames record(object->GetName());
            // The map is not emptied between the rows, so a material with the name of a node is
            // numbered too.
            if (MarkName(record, false)) changed = true;
            object->SetName(record.GetCurrentName().GetBuffer());
            object->SetNameSpace(record.GetNameSpace().GetBuffer());
        }
    }
    return changed;
}

bool KFbxRenamingStrategyFbx5::MarkName(KFbxObjectNames& name, bool) { return MarkClash(name); }

bool KFbxRenamingStrategyFbx6::MarkName(KFbxObjectNames& name, bool keepSceneName) {
    // Such a name is numbered even at its first appearance. It skips MarkClash, so it is not noted
    // in the map and its name space is not set.
    if (!keepSceneName && name.GetCurrentName().Upper() == "SCENE") {
        name.SetCurrentName(
            AppendClashNumber(name.GetCurrentName(), gSceneNameCounter++).GetBuffer());
        return true;
    }
    return MarkClash(name);
}

}  // namespace QOR::Fbx
