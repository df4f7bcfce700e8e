/*
 * Collects problems by code and writes them as one summary at shutdown. Entries are owned here and
 * reached both through a map by code and through a list that keeps the order of adding; detail
 * records only point at entries, so they are cleared before them. The output is owned too, though
 * an owner may have to be told before it is destroyed. Shutdown writes first and clears
 * afterwards, while plain destruction clears without writing.
 */
#include "fbx/core/KFbxUserNotification.h"

#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxSdkManager.h"

namespace QOR::Fbx {

KFbxUserNotification::~KFbxUserNotification() {
    ClearDetails();
    ClearEntries();
    KFbxDelete(mHeading);
    ReleaseOutput();
}

void KFbxUserNotification::SetOutput(KFbxUserNotificationOutput* output,
                                     KFbxUserNotificationOutputOwner* owner) {
    // Setting the same output again only changes the owner; releasing first would destroy the
    // object that is to be kept.
    if (output == mOutput) {
        mOutputOwner = owner;
        return;
    }
    ReleaseOutput();
    mOutput = output;
    mOutputOwner = output ? owner : nullptr;
}

// The owner is told while the output still exists, and only if it still counts outputs; the output
// is destroyed here in either case.
void KFbxUserNotification::ReleaseOutput() {
    if (mOutput && mOutputOwner && mOutputOwner->GetOutputCount() > 0)
        mOutputOwner->ReleaseOutput(mOutput);
    KFbxDelete(mOutput);
    mOutput = nullptr;
    mOutputOwner = nullptr;
}

void KFbxUserNotification::SetHeading(const char* text) {
    KFbxDelete(mHeading);
    mHeading = text ? KFbxNew<KString>(text) : nullptr;
}

void KFbxUserNotification::OutputSummary() {
    if (!mOutput) return;
    bool headed = false;
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        const Entry* entry = mEntries[i];
        if (entry->mLevel < mOutputLevel) continue;
        // The heading waits for the first entry that passes the level, so a summary with nothing
        // to show writes no line at all.
        if (!headed && mHeading && !mHeading->IsEmpty()) mOutput->WriteLine(mHeading->GetBuffer());
        headed = true;
        mOutput->WriteLine(entry->mSummary.GetBuffer());
        // Details and the description are indented under their summary.
        if (!entry->mDescription.IsEmpty())
            mOutput->WriteLine((KString("    ") + entry->mDescription).GetBuffer());
        for (int d = 0; d < entry->mDetailTexts.GetCount(); ++d)
            mOutput->WriteLine((KString("        ") + *entry->mDetailTexts[d]).GetBuffer());
    }
}

void KFbxUserNotification::FlushOutput() {
    if (mOutput) mOutput->Flush();
}

void KFbxUserNotification::DestroyEntry(Entry* entry) {
    for (int i = 0; i < entry->mDetailTexts.GetCount(); ++i) KFbxDelete(entry->mDetailTexts[i]);
    KFbxDelete(entry);
}

// The code comes back even when memory runs out, so the result does not tell whether the entry
// exists; FindEntry does.
int KFbxUserNotification::AddEntry(int code, const char* summary, const char* description,
                                   int level) {
    if (mEntriesByCode.count(code)) return code;
    Entry* entry = KFbxNew<Entry>();
    if (!entry) return code;
    entry->mLevel = level;
    entry->mSummary = summary;
    entry->mDescription = description;
    // The list takes the entry before the map does, so a failed add can destroy it without leaving
    // a pointer behind in the map.
    if (mEntries.Add(entry) < 0) {
        DestroyEntry(entry);
        return code;
    }
    mEntriesByCode.emplace(code, entry);
    return code;
}

// Each call adds a record, but equal texts are stored once per entry: "A", "B", "A" give three
// records with indexes 0, 1, 0 and two texts. An empty text, or one that could not be stored, is
// recorded with index -1.
int KFbxUserNotification::AddDetail(int code, const char* text) {
    if (code < 0) return -1;
    const auto at = mEntriesByCode.find(code);
    if (at == mEntriesByCode.end()) return -1;
    Entry* entry = at->second;
    entry->mNoDetails = false;
    int index = -1;
    if (text && *text) {
        for (int i = 0; i < entry->mDetailTexts.GetCount() && index < 0; ++i)
            if (*entry->mDetailTexts[i] == text) index = i;
        if (index < 0) {
            KString* copy = KFbxNew<KString>(text);
            index = copy ? entry->mDetailTexts.Add(copy) : -1;
            if (index < 0) KFbxDelete(copy);
        }
    }
    return mDetails.Add(Detail{entry, index});
}

// Counts distinct texts, not occurrences, which GetNbDetails counts over all entries.
int KFbxUserNotification::GetDetailCount(const Entry* entry) const {
    return entry ? entry->mDetailTexts.GetCount() : 0;
}

const KFbxUserNotification::Entry* KFbxUserNotification::GetEntry(int index) const {
    return (index >= 0 && index < mEntries.GetCount()) ? mEntries[index] : nullptr;
}

const KFbxUserNotification::Entry* KFbxUserNotification::FindEntry(int code) const {
    const auto at = mEntriesByCode.find(code);
    return at == mEntriesByCode.end() ? nullptr : at->second;
}

const KFbxUserNotification::Detail* KFbxUserNotification::GetDetail(int index) const {
    return (index >= 0 && index < mDetails.GetCount()) ? &mDetails[index] : nullptr;
}

// Drops the records only; the texts belong to the entries and still appear in the summary.
void KFbxUserNotification::ClearDetails() { mDetails.Clear(); }

// Detail records hold pointers to these entries, so ClearDetails must come first.
void KFbxUserNotification::ClearEntries() {
    for (auto& [code, entry] : mEntriesByCode) DestroyEntry(entry);
    mEntriesByCode.clear();
    mEntries.Clear();
}

// The summary needs the entries, heading and output, so it goes out before any of them is cleared.
// The flag makes a second call do nothing.
void KFbxUserNotification::Shutdown() {
    if (!mInitialised) return;
    OutputSummary();
    FlushOutput();
    ClearDetails();
    ClearEntries();
    KFbxDelete(mHeading);
    mHeading = nullptr;
    ReleaseOutput();
    mOutputLevel = GetDefaultOutputLevel();
    mInitialised = false;
}

void KFbxUserNotification::DestroyUserNotification(KFbxSdkManager* manager) {
    KFbxUserNotification* notification = manager ? manager->GetUserNotification() : nullptr;
    if (!notification) return;
    // Called here because the destructor writes no summary, and while the object is whole, so that
    // overrides of the output methods still run.
    notification->Shutdown();
    manager->SetUserNotification(nullptr);
}

}  // namespace QOR::Fbx
