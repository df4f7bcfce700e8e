/*
 * Maps locale names to translation tables that are read from disk when first asked for. Both table
 * getters call Load, which lists the folder once and enters a NULL table for a language it finds;
 * GetLocaleTable fills that entry later through LoadTable. The map owns the tables and the English
 * pointer is a second reference to one of them, so a returned table lives until the localisation
 * is destroyed. Folder and prefix must be set before the first lookup, because the scan is not
 * repeated.
 */
#include "fbx/core/KFbxLocalization.h"

#include "fbx/core/KFbxFolder.h"
#include "fbx/core/KFbxLocalizationTable.h"
#include "fbx/core/KFbxLogMsg.h"
#include "fbx/core/KFbxMessageEmitter.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSystemPath.h"

namespace QOR::Fbx {

KFbxLocalization::KFbxLocalization() = default;

KFbxLocalization::~KFbxLocalization() {
    // Every loaded table, the English one included, is in the map.
    for (auto& [locale, table] : mTables) KFbxLocalizationTable::Destroy(table);
    mTables.clear();
    mEnglishTable = nullptr;
}

void KFbxLocalization::SetFolder(const char* folder) {
    if (!folder || !*folder) return;
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mFolder = folder;
}

void KFbxLocalization::SetPrefix(const char* prefix) {
    if (!prefix || !*prefix) return;
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mPrefix = prefix;
}

KString KFbxLocalization::GetPrefix() const {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mPrefix;
}

void KFbxLocalization::SetMessageEmitter(KFbxMessageEmitter* emitter) {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    mEmitter = emitter;
}

KString KFbxLocalization::GetFileName(const char* locale) const {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    const KString name = mPrefix + "-" + (locale ? locale : "") + "." + mExtension;
    return KFbxPath::BindAndClean(mFolder.GetBuffer(), name.GetBuffer());
}

void KFbxLocalization::Load() {
    // The test without the lock keeps later calls cheap; the one under it stops a thread that
    // waited from scanning again.
    if (mScanned) return;
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (mScanned) return;
    const KString folder = mFolder.IsEmpty() ? KString("./") : mFolder;
    if (mTables.size() <= 1 && !mPrefix.IsEmpty()) {
        KFbxFolder listing;
        const int prefixLength = int(mPrefix.GetLen());
        const int extensionLength = int(mExtension.GetLen());
        for (bool more = listing.Open(folder.GetBuffer()); more; more = listing.Next()) {
            if (listing.IsEntryFolder()) continue;
            const KString name = listing.GetEntryName();
            if (name.Left(prefixLength).CompareNoCase(mPrefix.GetBuffer()) != 0) continue;
            if (KString(listing.GetEntryExtension()) != mExtension) continue;
            // The 2 stands for the "-" and the ".". With prefix "app", "app-de.xlf" gives 10 - 3 -
            // 3 - 2 = 2 and the locale "de"; "app.xlf" gives -1 and is skipped.
            const int length = int(name.GetLen()) - extensionLength - prefixLength - 2;
            if (length <= 0) continue;
            mTables.emplace(name.Mid(prefixLength + 1, length), nullptr);
        }
    }
    // Must come before the request for English: GetLocaleTable calls Load again, which has to
    // return at its first test. It also takes the lock again, hence a recursive mutex.
    mScanned = true;
    if (!mEnglishTable) mEnglishTable = const_cast<KFbxLocalizationTable*>(GetLocaleTable("en"));
}

KFbxLocalizationTable* KFbxLocalization::LoadTable(const KString& locale) {
    const KString path = GetFileName(locale.GetBuffer());
    // A missing file is not an error and is not reported; only a file that exists but gives no
    // table is.
    if (!KFbxPath::FileExists(path.GetBuffer())) return nullptr;
    KString reason;
    KFbxLocalizationTable* table =
        KFbxLocalizationTable::Load(path.GetBuffer(), locale.GetBuffer(), reason);
    if (!table && mEmitter) {
        KFbxLogMsg* message = KFbxLogMsg::NewErrorMessage(
            "Localisation table \"{file}\" cannot be read ({reason}); its texts stay "
            "untranslated.",
            "LocalizationUnreadable");
        if (message) {
            const std::string file = SystemPath::Existing(path.GetBuffer());
            message->SetAttribute("file", file.c_str()).SetAttribute("reason", reason.GetBuffer());
            mEmitter->Emit(message);
        }
    }
    return table;
}

const KFbxLocalizationTable* KFbxLocalization::GetLocaleTable(const char* locale) {
    if (!locale || !*locale) return nullptr;
    Load();
    std::lock_guard<std::recursive_mutex> hold(mLock);
    const auto at = mTables.find(KString(locale));
    if (at == mTables.end()) {
        // A locale the scan did not list is entered only once it loads, so a failed request does
        // not change the locale count.
        KFbxLocalizationTable* table = LoadTable(KString(locale));
        if (table) mTables.emplace(KString(locale), table);
        return table;
    }
    // Keys ignore case, so the file name is built from the listed spelling, not from the one the
    // caller used.
    if (!at->second) at->second = LoadTable(at->first);
    return at->second;
}

const KFbxLocalizationTable* KFbxLocalization::GetTable() {
    Load();
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mEnglishTable;
}

int KFbxLocalization::GetLocaleCount() const {
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return int(mTables.size());
}

}  // namespace QOR::Fbx
