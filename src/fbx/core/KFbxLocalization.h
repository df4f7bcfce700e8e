// KFbxLocalization: a family of XLIFF files that share a folder and a file-name prefix, one
// file per language, named prefix "-" locale ".xlf". It finds the languages present in the
// folder, loads each file on first use into a KFbxLocalizationTable, and translates through
// the English one. A file that is malformed or truncated gives no table (the texts stay as
// they are) and is reported on the message emitter given to the localisation, when there is
// one. Every operation is guarded by the localisation's own lock, so translations may be
// asked from any thread.
#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFbxLocalizationTable;
class KFbxMessageEmitter;

class KFbxLocalization {
public:
    KFbxLocalization();
    ~KFbxLocalization();
    KFbxLocalization(const KFbxLocalization&) = delete;
    KFbxLocalization& operator=(const KFbxLocalization&) = delete;

    // A NULL or empty text changes nothing.
    void SetFolder(const char* folder);
    void SetPrefix(const char* prefix);
    KString GetPrefix() const;
    // Where failures to read a file are reported (not owned); NULL reports nothing.
    void SetMessageEmitter(KFbxMessageEmitter* emitter);
    // folder / prefix "-" locale "." extension.
    KString GetFileName(const char* locale) const;
    // Scans the folder once for the languages present and loads the English table.
    void Load();
    // The English table, NULL when there is none.
    const KFbxLocalizationTable* GetTable();
    // The table of the locale, loaded on first use; NULL when its file is missing or does
    // not parse (a listed locale is tried again on the next call).
    const KFbxLocalizationTable* GetLocaleTable(const char* locale);
    // The locales found so far, loaded or not.
    int GetLocaleCount() const;

private:
    struct NoCase {
        bool operator()(const KString& a, const KString& b) const {
            return a.CompareNoCase(b.GetBuffer()) < 0;
        }
    };
    KFbxLocalizationTable* LoadTable(const KString& locale);

    mutable std::recursive_mutex mLock;
    KString mFolder;
    KString mPrefix;
    KString mExtension{"xlf"};
    std::atomic<bool> mScanned{false};
    std::map<KString, KFbxLocalizationTable*, NoCase> mTables;
    KFbxLocalizationTable* mEnglishTable = nullptr;
    KFbxMessageEmitter* mEmitter = nullptr;
};

}  // namespace QOR::Fbx
