// KFbxRenamingStrategy: makes the names of a scene's objects fit a file format and unique,
// reversibly. Marking (direction 0) turns the input separator of name spaces into the output
// separator, replaces the characters that are not ASCII letters or digits (the separator
// kept) by "_", and marks clashes: an exact clash gets "_ncl1_" and a number, a clash that
// differs only by case gets "_ncl2_" and a record of the letters that differ ("ul" and the
// positions that were upper case in the name seen first, "lu" those that were lower case, as
// bit sets). Restoring (any other direction) takes the marks off again. Name spaces used in
// unrelated branches of the node tree are numbered with "_NSclash".
//
// KFbxSceneRenamer drives a strategy over every object of the classes that files name (nodes,
// node attributes, poses, global settings, materials, textures, videos, deformers,
// sub-deformers and constraints) with the options of a renaming case.
#pragma once

#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KRenamingStrategy.h"

namespace QOR::Fbx {

class KFbxNode;
class KFbxScene;

class KFbxRenamingStrategy : public KRenamingStrategy {
public:
    enum EClashMode {
        eCLASH_BOTH = 0,
        eCLASH_EXACT = 1,
        eCLASH_CASE = 2
    };

    explicit KFbxRenamingStrategy(int direction);
    ~KFbxRenamingStrategy() override;
    KFbxRenamingStrategy(const KFbxRenamingStrategy&) = delete;
    KFbxRenamingStrategy& operator=(const KFbxRenamingStrategy&) = delete;

    void Reset() override {}
    // MarkName in direction 0, RestoreName otherwise.
    bool Rename(KFbxObjectNames& name) override;
    KRenamingStrategy* CreateCopy() override { return nullptr; }

    virtual const char* GetSplitNameSpace() const { return mSplitNameSpace.GetBuffer(); }
    virtual void SetInputSeparator(const char* separator) { mInputSeparator = separator; }
    virtual void SetOutputSeparator(const char* separator) { mOutputSeparator = separator; }
    virtual void SetNoCaseClashCheck(bool noCheck) { mNoCaseClashCheck = noCheck; }
    virtual void SetReplaceInvalidCharacters(bool replace) { mReplaceInvalidCharacters = replace; }
    virtual void SetPrefixLeadingDigit(bool prefix) { mPrefixLeadingDigit = prefix; }
    // Numbers the name-space components that unrelated branches share (the first branch
    // keeps it: ns, ns_NSclash1, ns_NSclash2 ...); false.
    virtual bool NumberNameSpaceClashes(KFbxNode* node, bool topLevel);
    // Takes the "_NSclash" marks out of the names of the subtree; false.
    virtual bool RemoveNameSpaceClashMarks(KFbxNode* node);
    // The name-space components of the node's ancestors, each once, nearest first.
    virtual void CollectAncestorNameSpaces(const KFbxNode* node, KBaseArray<KString*>& list);
    // The first occurrence of oldText in the names of the subtree becomes newText.
    virtual void ReplaceNameSpace(KFbxNode* node, const char* oldText, const char* newText);
    virtual bool MarkName(KFbxObjectNames& name);
    virtual bool RestoreName(KFbxObjectNames& name);
    // Every character but ASCII letters, digits and the separator becomes the first of
    // replacement. Without wholeName the name space before the last separator is split off
    // (GetSplitNameSpace) and the rest answered.
    virtual KString ReplaceInvalidCharacters(const KString& name, const char* replacement,
                                             bool wholeName);

    // A change of mode forgets the names seen.
    void SetClashMode(int mode);
    int GetClashMode() const { return mClashMode; }

private:
    char Separator() const;
    void ForgetNames();
    void AddName(const KString& name);
    void SetNodeNameSpaceFromName(KFbxNode* node);

    int mDirection;
    int mClashMode = eCLASH_BOTH;
    // The records of mRecords sorted by their names, exactly and (but in the exact mode, which
    // never looks there) ignoring case. Each name is kept once, in its record.
    std::vector<KFbxClashRecord*> mExactNames;
    std::vector<KFbxClashRecord*> mFoldedNames;
    KBaseArray<KFbxClashRecord*> mRecords;
    KBaseArray<KFbxClashRecord*> mNameSpaces;
    bool mNoCaseClashCheck = false;
    bool mReplaceInvalidCharacters = true;
    bool mPrefixLeadingDigit = false;
    KString mSplitNameSpace;
    KString mInputSeparator{":"};
    KString mOutputSeparator{":"};
};

// The options of one scene renaming.
struct KFbxRenamingOptions {
    bool mDirection = false;
    bool mNoCaseClashCheck = false;
    bool mReplaceInvalidCharacters = true;
    bool mPrefixLeadingDigit = false;
    KString mInputSeparator{":"};
    KString mOutputSeparator{":"};
    bool mNumberNameSpaceClashes = false;
    bool mRemoveNameSpaceClashMarks = false;
};

class KFbxSceneRenamer {
public:
    explicit KFbxSceneRenamer(KFbxScene* scene) : mScene(scene) {}
    virtual ~KFbxSceneRenamer() = default;

    // The options of a renaming case (1 to 17); cases without options do nothing.
    void RenameForCase(int renamingCase);
    // Direction 0: per class, case clashes are marked over all its objects, then exact
    // clashes; any other direction restores every name. Then the name-space passes asked.
    void RenameObjects(const KFbxRenamingOptions& options);
    // The options of a case; false for a case that does nothing.
    static bool GetCaseOptions(int renamingCase, KFbxRenamingOptions& options);

private:
    KFbxScene* mScene;
};

}  // namespace QOR::Fbx
