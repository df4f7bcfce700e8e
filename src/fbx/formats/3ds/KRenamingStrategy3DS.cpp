/*
 * Hands out distinct names by looking each candidate up in mUsed, the list of names given since
 * the last Reset. Rename passes the current name through RenameWithLimit and writes it back, so
 * direct calls and renames share that list, and the results depend on call order. ShortenTo83 uses
 * no state.
 */
#include "fbx/formats/3ds/KRenamingStrategy3DS.h"

#include <algorithm>

#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

bool KRenamingStrategy3DS::Rename(KFbxObjectNames& names) {
    KString name = names.GetCurrentName();
    const bool numbered = RenameWithLimit(name, OBJECT_NAME_LIMIT);
    names.SetCurrentName(name.GetBuffer());
    return numbered;
}

// The copy starts with an empty list and does not know the names given here.
KRenamingStrategy* KRenamingStrategy3DS::CreateCopy() { return KFbxNew<KRenamingStrategy3DS>(); }

bool KRenamingStrategy3DS::RenameWithLimit(KString& name, int limit) {
    std::string text = name.GetBuffer();
    if (const size_t space = text.find("::"); space != std::string::npos) text.erase(0, space + 2);
    const auto used = [&](const std::string& candidate) {
        return std::find_if(mUsed.begin(), mUsed.end(),
                            [&](const Entry& entry) { return entry.mName == candidate; });
    };
    const size_t cut = size_t(std::max(limit, 0));
    if (text.size() > cut) {
        text.resize(cut);
        // Makes room for a number: with limit 10 a taken LongObject becomes LongObj.
        if (used(text) != mUsed.end()) text.resize(cut >= 3 ? cut - 3 : 0);
    }
    bool numbered = false;
    if (const auto entry = used(text); entry != mUsed.end()) {
        // The count stays with the unnumbered name, while the numbered result is recorded as a
        // name of its own.
        text = entry->mName + std::to_string(++entry->mCount);
        numbered = true;
    }
    mUsed.push_back({text, 0});
    name = text.c_str();
    return numbered;
}

void ShortenTo83(KString& name) {
    const std::string text = name.GetBuffer();
    if (text.size() <= 12) return;
    const size_t dot = text.find('.');
    const size_t stem = dot == std::string::npos || dot >= 8 ? 8 : dot;
    const std::string result =
        text.substr(0, stem) + (dot == std::string::npos ? std::string() : text.substr(dot));
    name = result.c_str();
}

}  // namespace QOR::Fbx
