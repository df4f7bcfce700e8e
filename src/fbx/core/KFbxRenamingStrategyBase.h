// KFbxRenamingStrategyBase: the renaming of the FBX 5 and FBX 6 files. Before writing,
// MarkScene gives every object that clashes exactly with one named before the mark "_ncl1_"
// and a number (the FBX 6 form also marks an object named "Scene", in any case, with a
// counter of the whole process); after reading, RestoreScene takes every kind of clash mark
// off again (exact, case, and a number in parentheses) and clears the name spaces.
#pragma once

#include "fbx/core/KNameMap.h"
#include "fbx/core/KRenamingStrategy.h"

namespace QOR::Fbx {

class KFbxObject;

class KFbxRenamingStrategyBase {
public:
    explicit KFbxRenamingStrategyBase(char separator);
    virtual ~KFbxRenamingStrategyBase();
    KFbxRenamingStrategyBase(const KFbxRenamingStrategyBase&) = delete;
    KFbxRenamingStrategyBase& operator=(const KFbxRenamingStrategyBase&) = delete;

    // RestoreName over every object the files name; true when a name changed.
    virtual bool RestoreScene(KFbxObject* scene);
    // MarkName over every object the files name; true when a name changed.
    virtual bool MarkScene(KFbxObject* scene);
    virtual bool RestoreName(KFbxObjectNames& name);
    virtual bool MarkName(KFbxObjectNames& name, bool keepSceneName) = 0;
    // Forgets the names seen.
    virtual void Reset();

    // The name before its first exact mark (or a number in parentheses at its end), a case
    // mark after it kept; false when there is nothing to remove.
    static bool RemoveClashNumber(KString& name);
    static bool RestoreCase(KString& name);
    static KString AppendClashNumber(const KString& name, int number);

protected:
    // The common part of MarkName: an exact clash marked, the name space set, the name noted.
    bool MarkClash(KFbxObjectNames& name);

    char mSeparator;
    KNameMap mNames{20};
};

class KFbxRenamingStrategyFbx5 : public KFbxRenamingStrategyBase {
public:
    KFbxRenamingStrategyFbx5() : KFbxRenamingStrategyBase(':') {}
    ~KFbxRenamingStrategyFbx5() override { Reset(); }
    bool MarkName(KFbxObjectNames& name, bool keepSceneName) override;
};

class KFbxRenamingStrategyFbx6 : public KFbxRenamingStrategyBase {
public:
    KFbxRenamingStrategyFbx6() : KFbxRenamingStrategyBase(':') {}
    ~KFbxRenamingStrategyFbx6() override { Reset(); }
    bool MarkName(KFbxObjectNames& name, bool keepSceneName) override;
};

}  // namespace QOR::Fbx
