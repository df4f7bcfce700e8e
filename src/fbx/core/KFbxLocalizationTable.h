// KFbxLocalizationTable: the translations of one language, read from an XLIFF file. Each
// entry holds an identifier, a source text and a target text; it is found by its identifier,
// or by its source text when it has none. Every text is kept once (equal texts share one
// copy). A loaded table does not change, so it is read without a lock.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxLocalizationTable {
public:
    explicit KFbxLocalizationTable(const char* locale);
    KFbxLocalizationTable(const KFbxLocalizationTable&) = delete;
    KFbxLocalizationTable& operator=(const KFbxLocalizationTable&) = delete;

    // The target text of a non-empty text that has one; otherwise the default when it is not
    // NULL, else the text itself (the same pointer).
    const char* Lookup(const char* text, const char* defaultText = nullptr) const;
    bool Contains(const char* text) const;
    // Stores the entry under the id, else under the source (both empty: nothing stored,
    // true); an entry of the same key is overwritten. False for a NULL target.
    bool Add(const char* id, const char* source, const char* target);
    const char* GetLocale() const { return mLocale.GetBuffer(); }
    int GetEntryCount() const { return int(mEntries.size()); }

    // The table of an XLIFF file for the locale; NULL with the reason when the file does not
    // exist or does not parse.
    static KFbxLocalizationTable* Load(const char* path, const char* locale, KString& reason);
    static void Destroy(KFbxLocalizationTable* table);

private:
    struct Entry {
        const char* mId;
        const char* mSource;
        const char* mTarget;
    };
    const char* Intern(const char* text);
    static KFbxLocalizationTable* FromDocument(void* document, const char* locale);

    KString mLocale;
    std::map<std::string_view, Entry> mEntries;
    std::set<std::string, std::less<>> mPool;
};

}  // namespace QOR::Fbx
