/*
 * Rewrites the names of a scene's objects so that they fit a format and differ from one another,
 * and reads the marks back into the former names. RenameObjects sorts the objects into rows by
 * class and passes each name through Rename to MarkName or RestoreName; the name-space passes then
 * walk the node tree from its root. MarkName compares a name with the records of the names noted
 * so far, which SetClashMode drops when the mode changes, so the mode must be set before the names
 * it covers. Names are split at the output separator, after the input separator has been turned
 * into it.
 */
#include "fbx/core/KFbxRenamingStrategy.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxRenamingClasses.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

constexpr const char* EXACT_MARK = "_ncl1_";
constexpr const char* CASE_MARK = "_ncl2_";
constexpr const char* NAME_SPACE_MARK = "_NSclash";

// Every occurrence of from replaced by to, first to last.
KString ReplaceAll(KString text, const char* from, const char* to) {
    // An empty search text has no occurrence to step past, so the text goes back as it is.
    if (!from || !*from) return text;
    int start = 0;
    for (int at = text.Find(from, start); at >= 0; at = text.Find(from, start)) {
        text = text.Left(at) + to + text.Mid(at + int(std::strlen(from)));
        // The search goes on behind the inserted text, so a replacement that contains the searched
        // text is not replaced again. With ":" to "::", "a:b" becomes "a::b" and the next search
        // starts at 3.
        start = at + int(std::strlen(to));
    }
    return text;
}

int LastIndexOf(const KString& text, char c) { return text.ReverseFind(c); }

// The signed decimal number that starts at text (0 without one), as a 32-bit set.
uint32_t ReadBits(const char* text) { return uint32_t(int32_t(std::strtol(text, nullptr, 10))); }

// A sorted list must be searched with the same value of exact that it was filled with, or the
// halving goes the wrong way.
int CompareNames(const char* a, const char* b, bool exact) {
    return exact ? std::strcmp(a, b) : strcasecmp(a, b);
}

// The record goes before the records of an equal name.
void InsertName(std::vector<KFbxClashRecord*>& names, KFbxClashRecord* record, bool exact) {
    const char* name = record->mName.GetBuffer();
    int lo = 0;
    int hi = int(names.size()) - 1;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const int c = CompareNames(names[size_t(mid)]->mName.GetBuffer(), name, exact);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            // An equal name leaves hi below lo, which ends the search here: the record goes in
            // directly before the equal one met, and the list stays sorted.
            if (c == 0) lo = mid;
        }
    }
    names.insert(names.begin() + lo, record);
}

// A record of the name (the first that a halving search meets); NULL when none has it.
KFbxClashRecord* FindName(const std::vector<KFbxClashRecord*>& names, const char* name,
                          bool exact) {
    int lo = 0;
    int hi = int(names.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareNames(names[size_t(mid)]->mName.GetBuffer(), name, exact);
        if (c == 0) return names[size_t(mid)];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// The array holds pointers to strings that its holder owns, so they are deleted before the array
// is emptied.
void DeleteStrings(KBaseArray<KString*>& strings) {
    for (int i = 0; i < strings.GetCount(); ++i) KFbxDelete(strings[i]);
    strings.Clear();
}

}  // namespace

// ----- The case marks, shared with the file strategies -----

bool KFbxRestoreCaseMark(KString& name) {
    const int mark = name.Find(CASE_MARK);
    if (mark < 0) return false;
    // The sets are looked for from the mark on only, so that the "ul" of a name such as "hull" is
    // not taken for one.
    const KString tail = name.Mid(mark);
    uint32_t upper = 0;
    uint32_t lower = 0;
    const int ul = tail.Find("ul");
    // Reading stops at the first character that is no digit, so "ul1lu4" gives 1 here and 4 for
    // the other set. A set with bit 31 is written as a negative number and comes back with the
    // same bits.
    if (ul >= 0) upper = ReadBits(tail.GetBuffer() + ul + 2);
    const int lu = tail.Find("lu");
    if (lu >= 0) lower = ReadBits(tail.GetBuffer() + lu + 2);
    for (int bit = 0; bit < 32; ++bit) {
        // The length still counts the mark; a change to the mark's own text does no harm, as it is
        // cut off below.
        if (bit >= int(name.GetLen())) break;
        char& c = name[size_t(bit)];
        if (upper & (1u << bit)) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    for (int bit = 0; bit < 32; ++bit) {
        if (bit >= int(name.GetLen())) break;
        char& c = name[size_t(bit)];
        if (lower & (1u << bit)) c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    name = name.Left(mark);
    return true;
}

void KFbxCollectRenamedObjects(const KFbxObject& scene, KFbxRenamedObjects& rows) {
    for (std::vector<KFbxObject*>& row : rows) row.clear();
    // A class whose id is not valid gets NULL here, and its row stays empty.
    const KFbxClassId* classes[std::size(KFBX_RENAMED_CLASSES)];
    for (size_t row = 0; row < rows.size(); ++row) {
        const KFbxClassId& classId = KFbxClassIdOf(KFBX_RENAMED_CLASSES[row]);
        classes[row] = classId.IsValid() ? &classId : nullptr;
    }
    // A class's view holds the sources that the view of every object holds and that are of
    // the class, in the same order.
    const int count = scene.RootProperty.GetSrcObjectCountAny();
    for (int i = 0; i < count; ++i) {
        KFbxObject* object = scene.RootProperty.GetSrcObjectAny(i);
        if (!object) continue;
        // The search does not stop at the first class that fits, as an object may belong in
        // several rows. The order within a row matters to the callers: of two equal names, the
        // object that comes first keeps its name.
        for (size_t row = 0; row < rows.size(); ++row)
            if (classes[row] && object->IsRuntimeKindOf(*classes[row])) rows[row].push_back(object);
    }
}

// ----- The strategy -----

KFbxRenamingStrategy::KFbxRenamingStrategy(int direction) : mDirection(direction) {}

// Records are owned through two arrays: mRecords, which ForgetNames empties, and mNameSpaces,
// which is emptied here.
KFbxRenamingStrategy::~KFbxRenamingStrategy() {
    ForgetNames();
    for (int i = 0; i < mNameSpaces.GetCount(); ++i) KFbxDelete(mNameSpaces[i]);
    mNameSpaces.Clear();
}

// Only the first character of the output separator splits names, and ":" stands in for an empty
// one.
char KFbxRenamingStrategy::Separator() const {
    return mOutputSeparator.IsEmpty() ? ':' : mOutputSeparator[0];
}

// The two sorted lists only borrow the records of mRecords, so they are emptied before the records
// are deleted.
void KFbxRenamingStrategy::ForgetNames() {
    mExactNames.clear();
    mFoldedNames.clear();
    for (int i = 0; i < mRecords.GetCount(); ++i) KFbxDelete(mRecords[i]);
    mRecords.Clear();
}

void KFbxRenamingStrategy::AddName(const KString& name) {
    KFbxClashRecord* record = KFbxNew<KFbxClashRecord>();
    if (!record) return;
    record->mName = name;
    // A record that mRecords did not take has no owner, so it is deleted before either sorted list
    // can point to it. The name is then simply not noted.
    if (mRecords.Add(record) < 0) {
        KFbxDelete(record);
        return;
    }
    InsertName(mExactNames, record, true);
    // Only case clashes look names up ignoring case, and a change of mode forgets the names.
    if (mClashMode != eCLASH_EXACT) InsertName(mFoldedNames, record, false);
}

void KFbxRenamingStrategy::SetClashMode(int mode) {
    // Setting the mode that is already set keeps the names, so the objects visited before still
    // count.
    if (mode != mClashMode) ForgetNames();
    mClashMode = mode;
}

bool KFbxRenamingStrategy::Rename(KFbxObjectNames& name) {
    return mDirection == 0 ? MarkName(name) : RestoreName(name);
}

KString KFbxRenamingStrategy::ReplaceInvalidCharacters(const KString& name, const char* replacement,
                                                       bool wholeName) {
    const char separator = Separator();
    KString result = name;
    if (!wholeName) {
        const int last = LastIndexOf(name, separator);
        if (last >= 0) {
            // The name space is cleaned by a call with wholeName, which keeps its inner separators
            // and leaves mSplitNameSpace alone. "a:b c:d e" gives the name space "a:b_c" and the
            // answer "d_e".
            mSplitNameSpace = ReplaceInvalidCharacters(name.Left(last), replacement, true);
            result = name.Mid(last + 1);
        } else {
            // Emptied so that RestoreName does not put the name space of an earlier name before
            // this one.
            mSplitNameSpace = "";
        }
    }
    const char with = replacement && *replacement ? replacement[0] : '_';
    const char* text = result.GetBuffer();
    for (size_t i = 0, length = result.GetLen(); i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool letterOrDigit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // The test goes byte by byte, so a character of several bytes becomes as many replacement
        // characters, and the length of the name stays the same.
        if (!letterOrDigit && char(c) != separator) {
            result[i] = with;
            // The pointer is fetched again after a write, so that the loop does not rely on the
            // buffer staying where it was.
            text = result.GetBuffer();
        }
    }
    return result;
}

// Fits the characters first and looks for clashes afterwards, since two different names can become
// equal by the replacement: "a b" and "a-b" both give "a_b".
bool KFbxRenamingStrategy::MarkName(KFbxObjectNames& record) {
    const KString original = record.GetCurrentName();
    KString name = original;
    if (mInputSeparator != mOutputSeparator)
        name = ReplaceAll(name, mInputSeparator.GetBuffer(), mOutputSeparator.GetBuffer());
    // This must follow the change of separators, because only the output separator is spared. With
    // "." to ":", "a.b" becomes "a:b"; in the other order it would end as "a_b".
    if (mReplaceInvalidCharacters) name = ReplaceInvalidCharacters(name, "_", true);
    if (mPrefixLeadingDigit && !name.IsEmpty() && name[0] >= '0' && name[0] <= '9')
        name = KString("_") + name;
    record.SetCurrentName(name.GetBuffer());
    bool changed = name != original;

    // An exact match is looked for first and rules out a case mark. In the case mode such a repeat
    // passes unmarked and is left for a later pass in the exact mode.
    KFbxClashRecord* exact = FindName(mExactNames, name.GetBuffer(), true);
    if (!exact && !mNoCaseClashCheck && mClashMode != eCLASH_EXACT) {
        if (KFbxClashRecord* folded = FindName(mFoldedNames, name.GetBuffer(), false)) {
            const KString& seen = folded->mName;
            uint32_t upper = 0;
            uint32_t lower = 0;
            // The letters that differ are sorted by their case in the name seen first. With "ABc"
            // seen and "aBC" now, position 0 adds 1 to upper and position 2 adds 4 to lower.
            for (size_t i = 0; i < name.GetLen() && i < seen.GetLen(); ++i) {
                if (seen[i] == name[i]) continue;
                const uint32_t weight = 1u << (i % 32);
                if (std::isupper(static_cast<unsigned char>(seen[i])))
                    upper += weight;
                else
                    lower += weight;
            }
            // The new name takes the spelling of the one seen, and the sets say which letters to
            // turn back: "ABc_ncl2_ul1lu4" is restored to "aBC".
            name = seen + CASE_MARK;
            if (upper) name = (name + "ul").AppendInt(int32_t(upper));
            if (lower) name = (name + "lu").AppendInt(int32_t(lower));
            record.SetCurrentName(name.GetBuffer());
            changed = true;
        }
    } else if (exact && mClashMode != eCLASH_CASE) {
        // The count belongs to the record of the name that is repeated, so each name has its own
        // numbers. With a count of 1, a further "box" becomes "box_ncl1_2".
        ++exact->mClashCount;
        name = (exact->mName + EXACT_MARK).AppendInt(exact->mClashCount);
        record.SetCurrentName(name.GetBuffer());
        changed = true;
    }
    // The name space is taken from the final name, "a" for "a:box"; without a separator the
    // record's name space is not touched.
    const int last = LastIndexOf(name, Separator());
    if (last >= 0) record.SetNameSpace(name.Left(last).GetBuffer());
    // Noted in its final form, so that a later object which already bears the marked name is found
    // as a clash too.
    AddName(name);
    return changed;
}

// Works from the text of the name alone and needs none of the names noted by MarkName.
bool KFbxRenamingStrategy::RestoreName(KFbxObjectNames& record) {
    const KString original = record.GetCurrentName();
    KString name = original;
    if (mInputSeparator != mOutputSeparator)
        name = ReplaceAll(name, mInputSeparator.GetBuffer(), mOutputSeparator.GetBuffer());
    bool changed = name != original;
    const int mark = name.Find(EXACT_MARK);
    if (mark >= 0) {
        const int open = LastIndexOf(name, '(');
        // The name is cut at its last "(" when it has one, otherwise at the mark: "box_ncl1_2" is
        // cut at 3 and leaves "box".
        const int cut = open >= 0 ? open : mark;
        const int close = LastIndexOf(name, ')');
        bool digits = true;
        if (cut != -1 && close >= 0 && cut < close)
            for (int i = cut + 1; i < close && digits; ++i)
                digits = std::isdigit(static_cast<unsigned char>(name[size_t(i)])) != 0;
        // Anything but digits between the parentheses keeps the name whole, and so does a cut at
        // 0, which would leave no name.
        if (digits && cut > 0) {
            name = name.Left(cut);
            changed = true;
        }
    }
    if (KFbxRestoreCaseMark(name)) changed = true;
    // Called without wholeName, this leaves only the part after the last separator in name and
    // puts the rest in mSplitNameSpace.
    if (mReplaceInvalidCharacters) name = ReplaceInvalidCharacters(name, "_", false);
    if (!mSplitNameSpace.IsEmpty()) {
        // The part that was split off is put back in front, so "ns:my box" ends as "ns:my_box"
        // with the name space "ns".
        record.SetCurrentName((mSplitNameSpace + mOutputSeparator + name).GetBuffer());
        record.SetNameSpace(mSplitNameSpace.GetBuffer());
    } else {
        record.SetCurrentName(name.GetBuffer());
    }
    // The comparison also catches a change made by the replacement of characters alone, which the
    // flag does not record.
    return changed || record.GetCurrentName() != original;
}

// ----- Name spaces -----

void KFbxRenamingStrategy::SetNodeNameSpaceFromName(KFbxNode* node) {
    // The node must not be NULL. A name without a separator leaves the node's name space as it
    // was.
    const KString name = node->GetNameAsString();
    const int last = LastIndexOf(name, Separator());
    if (last >= 0) node->SetNameSpace(name.Left(last).GetBuffer());
}

void KFbxRenamingStrategy::CollectAncestorNameSpaces(const KFbxNode* node,
                                                     KBaseArray<KString*>& list) {
    // Starts at the parent, so the node's own components are not listed. The list is added to, not
    // emptied first, and the caller deletes its strings.
    for (const KFbxNode* parent = node ? node->GetParent() : nullptr; parent;
         parent = parent->GetParent()) {
        KBaseArray<KString*> parts = parent->GetNameSpaceArray(Separator());
        for (int i = 0; i < parts.GetCount(); ++i) {
            bool listed = false;
            for (int j = 0; j < list.GetCount() && !listed; ++j) listed = *list[j] == *parts[i];
            if (!listed) {
                // A copy is listed because the strings of parts are deleted at the end of each
                // round.
                KString* copy = KFbxNew<KString>(*parts[i]);
                if (copy && list.Add(copy) < 0) KFbxDelete(copy);
            }
        }
        DeleteStrings(parts);
    }
}

void KFbxRenamingStrategy::ReplaceNameSpace(KFbxNode* node, const char* oldText,
                                            const char* newText) {
    if (!node) return;
    KString name = node->GetNameAsString();
    // An empty oldText matches nothing; the walk then only sets the name spaces anew from the
    // names.
    const int at = oldText && *oldText ? name.Find(oldText) : -1;
    if (at >= 0) {
        name = name.Left(at) + newText + name.Mid(at + int(std::strlen(oldText)));
        node->SetName(name.GetBuffer());
    }
    SetNodeNameSpaceFromName(node);
    for (int i = 0; i < node->GetChildCount(); ++i)
        ReplaceNameSpace(node->GetChild(i), oldText, newText);
}

// Visits a node before its children, with mNameSpaces shared by the whole walk. Take siblings
// "ns:a" and "ns:b", the second with a child "ns:c": "ns" is noted at the first, the second
// becomes "ns_NSclash1:b" and its child "ns_NSclash1:c". At the child the component then comes
// from its parent and is not numbered again.
bool KFbxRenamingStrategy::NumberNameSpaceClashes(KFbxNode* node, bool topLevel) {
    auto clear = [this] {
        for (int i = 0; i < mNameSpaces.GetCount(); ++i) KFbxDelete(mNameSpaces[i]);
        mNameSpaces.Clear();
    };
    // Only the outermost call empties the list, before and after the walk; a nested call that did
    // so would forget the branches already visited.
    if (topLevel) clear();
    if (!node) return false;
    KBaseArray<KString*> ancestors;
    CollectAncestorNameSpaces(node, ancestors);
    KBaseArray<KString*> own = node->GetNameSpaceArray(Separator());
    for (int i = 0; i < own.GetCount(); ++i) {
        const KString component = *own[i];
        bool inherited = false;
        for (int j = 0; j < ancestors.GetCount() && !inherited; ++j)
            inherited = *ancestors[j] == component;
        // A component that an ancestor has too is the same name space carried on, not a clash.
        if (inherited) continue;
        KFbxClashRecord* seen = nullptr;
        for (int j = 0; j < mNameSpaces.GetCount() && !seen; ++j)
            if (mNameSpaces[j]->mName == component) seen = mNameSpaces[j];
        KFbxClashRecord* record = KFbxNew<KFbxClashRecord>();
        if (!record) continue;
        if (seen) {
            ++seen->mClashCount;
            record->mName = (component + NAME_SPACE_MARK).AppendInt(seen->mClashCount);
        } else {
            record->mName = component;
        }
        if (mNameSpaces.Add(record) < 0) KFbxDelete(record);
        if (!seen) continue;
        // Built from the count of seen and not from record, which may have been deleted just
        // above.
        const KString numbered = (component + NAME_SPACE_MARK).AppendInt(seen->mClashCount);
        KString name = node->GetNameAsString();
        const int at = name.Find(component.GetBuffer());
        if (at >= 0) {
            name = name.Left(at) + numbered + name.Mid(at + int(component.GetLen()));
            node->SetName(name.GetBuffer());
        }
        SetNodeNameSpaceFromName(node);
        // The subtree is renamed before the walk goes down into it, so that the children are
        // compared under the new component.
        for (int c = 0; c < node->GetChildCount(); ++c)
            ReplaceNameSpace(node->GetChild(c), component.GetBuffer(), numbered.GetBuffer());
    }
    // Both arrays are released before the walk goes down, so they are not held through the nested
    // calls.
    DeleteStrings(own);
    DeleteStrings(ancestors);
    for (int c = 0; c < node->GetChildCount(); ++c)
        NumberNameSpaceClashes(node->GetChild(c), false);
    if (topLevel) clear();
    return false;
}

bool KFbxRenamingStrategy::RemoveNameSpaceClashMarks(KFbxNode* node) {
    if (!node) return false;
    KString name = node->GetNameAsString();
    bool changed = false;
    // Each round shortens the name, and a name with several numbered components takes several
    // rounds. In "ns_NSclash2:arm" the mark is at 2 and the separator at 11, which leaves
    // "ns:arm".
    for (int at = name.Find(NAME_SPACE_MARK); at >= 0; at = name.Find(NAME_SPACE_MARK)) {
        // Up to the next separator; a mark with none after it goes to the end.
        const int end = name.Find(mOutputSeparator.GetBuffer(), at);
        name = name.Left(at) + (end >= 0 ? name.Mid(end) : KString());
        changed = true;
    }
    if (changed) {
        const int last = LastIndexOf(name, Separator());
        if (last >= 0) node->SetNameSpace(name.Left(last).GetBuffer());
        node->SetName(name.GetBuffer());
    }
    for (int c = 0; c < node->GetChildCount(); ++c) RemoveNameSpaceClashMarks(node->GetChild(c));
    return false;
}

// ----- The scene renamer -----

bool KFbxSceneRenamer::GetCaseOptions(int renamingCase, KFbxRenamingOptions& options) {
    struct Case {
        int mCase;
        bool mRestore;
        bool mNoCaseCheck;
        bool mReplace;
        bool mDigitPrefix;
        const char* mInput;
        const char* mOutput;
        bool mNumber;
        bool mRemoveMarks;
    };
    // The columns follow the fields of Case. Cases 1 and 3 are alike, as are 2 and 6; 5, 8, 9, 14
    // and 15 have no row. No row asks for both name-space passes.
    static constexpr Case CASES[] = {
        {1, false, false, true, false, ":", ":", true, false},
        {3, false, false, true, false, ":", ":", true, false},
        {2, false, false, true, false, ":", ":", false, false},
        {6, false, false, true, false, ":", ":", false, false},
        {4, false, true, false, false, ":", ":", true, false},
        {7, true, false, true, false, ":", ":", false, true},
        {10, false, true, true, false, ".", ":", false, true},
        {11, true, false, true, false, ":", ".", true, false},
        {12, false, true, false, false, ":", ":", false, false},
        {13, true, true, false, false, ":", ":", false, true},
        {16, false, true, true, false, ":", ":", false, false},
        {17, false, true, true, true, ":", "_", false, true},
    };
    for (const Case& c : CASES) {
        // The options are written only when a row fits, so a case without one leaves the caller's
        // values as they were.
        if (c.mCase != renamingCase) continue;
        options.mDirection = c.mRestore;
        options.mNoCaseClashCheck = c.mNoCaseCheck;
        options.mReplaceInvalidCharacters = c.mReplace;
        options.mPrefixLeadingDigit = c.mDigitPrefix;
        options.mInputSeparator = c.mInput;
        options.mOutputSeparator = c.mOutput;
        options.mNumberNameSpaceClashes = c.mNumber;
        options.mRemoveNameSpaceClashMarks = c.mRemoveMarks;
        return true;
    }
    return false;
}

void KFbxSceneRenamer::RenameForCase(int renamingCase) {
    KFbxRenamingOptions options;
    if (GetCaseOptions(renamingCase, options)) RenameObjects(options);
}

void KFbxSceneRenamer::RenameObjects(const KFbxRenamingOptions& options) {
    if (!mScene) return;
    KFbxRenamingStrategy strategy(options.mDirection ? 1 : 0);
    strategy.SetNoCaseClashCheck(options.mNoCaseClashCheck);
    strategy.SetInputSeparator(options.mInputSeparator.GetBuffer());
    strategy.SetOutputSeparator(options.mOutputSeparator.GetBuffer());
    strategy.SetReplaceInvalidCharacters(options.mReplaceInvalidCharacters);
    strategy.SetPrefixLeadingDigit(options.mPrefixLeadingDigit);
    const bool restore = options.mDirection;
    // The answer of Rename is not used: the name and name space are written back even when nothing
    // changed.
    auto visit = [&](KFbxObject* object) {
        KFbxObjectNames record(object->GetName());
        strategy.Rename(record);
        if (restore) {
            object->SetNameSpace(record.GetNameSpace().GetBuffer());
            object->SetName(record.GetCurrentName().GetBuffer());
        } else {
            object->SetName(record.GetCurrentName().GetBuffer());
            object->SetNameSpace(record.GetNameSpace().GetBuffer());
        }
    };
    KFbxRenamedObjects rows;
    KFbxCollectRenamedObjects(*mScene, rows);
    for (const std::vector<KFbxObject*>& row : rows) {
        // Restoring compares no names with one another, so one pass in any clash mode is enough.
        if (restore) {
            for (KFbxObject* object : row) visit(object);
            continue;
        }
        // This change of mode also drops the names of the row before, so clashes count within one
        // class. For "Box", "box", "box" the case pass gives "Box" and twice "Box_ncl2_ul1", and
        // the exact pass then numbers the second of those two. In the other order, the case marks
        // could create equal names that nothing numbers any more.
        strategy.SetClashMode(KFbxRenamingStrategy::eCLASH_CASE);
        for (KFbxObject* object : row) visit(object);
        strategy.SetClashMode(KFbxRenamingStrategy::eCLASH_EXACT);
        for (KFbxObject* object : row) visit(object);
    }
    // The name-space passes come last because they split node names at the output separator, which
    // the names have only after the visits above.
    if (options.mNumberNameSpaceClashes)
        strategy.NumberNameSpaceClashes(mScene->GetRootNode(), true);
    if (options.mRemoveNameSpaceClashMarks)
        strategy.RemoveNameSpaceClashMarks(mScene->GetRootNode());
}

}  // namespace QOR::Fbx
