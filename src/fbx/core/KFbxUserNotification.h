// KFbxUserNotification: the problems that a user should be told about after an import or
// export, as one summary. Each kind of problem is an entry (a code with a summary, a
// description and a level) and each occurrence adds a detail to it (usually the name of the
// object concerned), so that a problem met a hundred times is shown once with its list. The
// SDK manager holds at most one; the readers and writers add to it only when it exists.
// When it shuts down, the summary goes to its output (when it has one): a heading, then each
// entry of at least the output level with its description and its detail texts.
#pragma once

#include <map>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxUserNotificationOutput.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxSdkManager;

class KFbxUserNotification {
public:
    struct Entry {
        bool mNoDetails = true;
        int mLevel;
        KString mSummary;
        KString mDescription;
        // Distinct texts, in the order first added.
        KBaseArray<KString*> mDetailTexts;
    };
    struct Detail {
        Entry* mEntry;
        // Into the entry's texts; -1 for a detail without text.
        int mIndex;
    };

    KFbxUserNotification() = default;
    virtual ~KFbxUserNotification();
    KFbxUserNotification(const KFbxUserNotification&) = delete;
    KFbxUserNotification& operator=(const KFbxUserNotification&) = delete;

    // The code; an entry of the same code stays as it was.
    int AddEntry(int code, const char* summary, const char* description, int level);
    // The index of the new detail record; -1 (nothing recorded) for a negative or unknown
    // code.
    int AddDetail(int code, const char* text);
    int GetDetailCount(const Entry* entry) const;
    int GetEntryCount() const { return mEntries.GetCount(); }
    const Entry* GetEntry(int index) const;
    const Entry* FindEntry(int code) const;
    int GetNbDetails() const { return mDetails.GetCount(); }
    const Detail* GetDetail(int index) const;
    void ClearDetails();
    void ClearEntries();
    // The output of the summary (made with KFbxNew), which the notification destroys; owner, when given, is the
    // one it came from. An earlier output is given back and destroyed first.
    void SetOutput(KFbxUserNotificationOutput* output,
                   KFbxUserNotificationOutputOwner* owner = nullptr);
    KFbxUserNotificationOutput* GetOutput() const { return mOutput; }
    // The first line of the summary (none when not set).
    void SetHeading(const char* text);
    const KString* GetHeading() const { return mHeading; }
    // Entries below this level are left out of the summary.
    void SetOutputLevel(int level) { mOutputLevel = level; }
    int GetOutputLevel() const { return mOutputLevel; }

    // The level that a notification shut down starts again with.
    virtual int GetDefaultOutputLevel() const { return 0; }
    // Writes the summary to the output (nothing without one, or without entries to show).
    virtual void OutputSummary();
    // Lets the output send out what it kept back.
    virtual void FlushOutput();
    // Once: the summary goes out, then entries, details, heading and output are cleared
    // (the output given back to its owner), and the output level is the default again.
    virtual void Shutdown();

    // Shuts down and destroys the manager's notification, and clears its pointer.
    static void DestroyUserNotification(KFbxSdkManager* manager);

private:
    static void DestroyEntry(Entry* entry);
    void ReleaseOutput();

    KString* mHeading = nullptr;
    KFbxUserNotificationOutput* mOutput = nullptr;
    KFbxUserNotificationOutputOwner* mOutputOwner = nullptr;
    bool mInitialised = true;
    int mOutputLevel = 0;
    std::map<int, Entry*> mEntriesByCode;
    KBaseArray<Entry*> mEntries;
    KBaseArray<Detail> mDetails;
};

}  // namespace QOR::Fbx
