/*
 * Keeps two tables, one of readers and one of writers, in which a format's id is simply its index.
 * Both public registration calls end in Register, which asks the plug-in's info callback for its
 * texts and flags and appends one entry per extension. Entries are only ever appended, so ids stay
 * stable. Lookups go the other way: an extension or file name is turned into an id, and At turns
 * the id back into an entry for the creators and getters.
 */
#include "fbx/io/KFbxIOPluginRegistry.h"

#include <strings.h>

#include <cstring>

#include "fbx/core/KString.h"
#include "fbx/io/KFbxBuiltInFormats.h"

namespace QOR::Fbx {

// The default member initializers have already run, so registration starts from empty tables and
// native ids of -1.
KFbxIOPluginRegistry::KFbxIOPluginRegistry() { RegisterBuiltInFormats(); }

void KFbxIOPluginRegistry::RegisterBuiltInFormats() {
    // Register copies this flag into each entry's mBuiltIn, so it must be true only while the
    // built-in formats register.
    mRegisteringBuiltIns = true;
    KFbxRegisterBuiltInFormats(*this, mNativeReaderFormat, mNativeWriterFormat);
    mRegisteringBuiltIns = false;
}

void KFbxIOPluginRegistry::RegisterReader(ReaderCreator creator, InfoCallback info, int& firstId,
                                          int& count, IOSettingsCallback settings) {
    Register(mReaders, false, creator, nullptr, info, firstId, count, settings);
}

void KFbxIOPluginRegistry::RegisterWriter(WriterCreator creator, InfoCallback info, int& firstId,
                                          int& count, IOSettingsCallback settings) {
    Register(mWriters, true, nullptr, creator, info, firstId, count, settings);
}

// The shared path of both registrations. With 5 entries already in the table and three extensions
// listed, the new ids are 5, 6 and 7, firstId is 5, count is 3 and each entry has mBaseId 5.
void KFbxIOPluginRegistry::Register(std::vector<Entry>& table, bool writers,
                                    ReaderCreator readerCreator, WriterCreator writerCreator,
                                    InfoCallback info, int& firstId, int& count,
                                    IOSettingsCallback settings) {
    // Set before the early returns, so a registration that adds nothing still reports -1 and 0.
    firstId = -1;
    count = 0;
    if (!info) return;
    const auto* extensions = static_cast<const char* const*>(info(eInfoExtensions, 0));
    const auto* descriptions = static_cast<const char* const*>(info(eInfoDescriptions, 0));
    if (!extensions) return;
    const int base = int(table.size());
    for (int i = 0; extensions[i]; ++i) {
        Entry entry{};
        entry.mExtension = extensions[i];
        // Descriptions are paired with extensions by position, so a list that is given must be at
        // least as long as the extension list.
        entry.mDescription = descriptions ? descriptions[i] : nullptr;
        if (writers)
            entry.mVersionTags = static_cast<const char* const*>(info(eInfoVersionTags, i));
        entry.mReaderCreator = readerCreator;
        entry.mWriterCreator = writerCreator;
        entry.mSettings = settings;
        entry.mBaseId = base;
        // The flag is read through the pointer once, here; a plug-in that changes it later does
        // not alter the entry.
        const auto* fbx = static_cast<const bool*>(info(eInfoFbxFlag, i));
        entry.mFbx = fbx && *fbx;
        entry.mBuiltIn = mRegisteringBuiltIns;
        table.push_back(entry);
        if (firstId < 0) firstId = int(table.size()) - 1;
        ++count;
    }
}

// The pointer leads into the vector and may dangle after the next registration, so callers use it
// at once and do not keep it.
const KFbxIOPluginRegistry::Entry* KFbxIOPluginRegistry::At(const std::vector<Entry>& table,
                                                            int formatId) {
    return formatId >= 0 && size_t(formatId) < table.size() ? &table[size_t(formatId)] : nullptr;
}

KFbxReader* KFbxIOPluginRegistry::CreateReader(KFbxSdkManager* manager, KFbxImporter* importer,
                                               int formatId) const {
    const Entry* entry = At(mReaders, formatId);
    if (!entry || !entry->mReaderCreator) return nullptr;
    // The sub-index is relative to the registration: id 7 with base 5 asks the plug-in for its
    // format 2.
    return entry->mReaderCreator(manager, importer, formatId - entry->mBaseId, formatId);
}

KFbxWriter* KFbxIOPluginRegistry::CreateWriter(KFbxSdkManager* manager, KFbxExporter* exporter,
                                               int formatId) const {
    const Entry* entry = At(mWriters, formatId);
    if (!entry || !entry->mWriterCreator) return nullptr;
    return entry->mWriterCreator(manager, exporter, formatId - entry->mBaseId, formatId);
}

// The scan runs in id order, so when two formats share an extension the one registered earlier
// wins, and a built-in format therefore wins over a later plug-in.
int KFbxIOPluginRegistry::FindByExtension(const std::vector<Entry>& table, const char* extension) {
    if (!extension) return -1;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].mExtension && strcasecmp(table[i].mExtension, extension) == 0) return int(i);
    return -1;
}

// Only the text after the last dot counts: "scene.v2.FBX" is looked up as "fbx". Registered
// extensions must therefore be given without a dot to be found.
bool KFbxIOPluginRegistry::Detect(const std::vector<Entry>& table, const char* fileName,
                                  int& formatId) {
    if (!fileName) return false;
    const char* dot = std::strrchr(fileName, '.');
    if (!dot) return false;
    const KString extension = KString(dot + 1).Lower();
    formatId = FindByExtension(table, extension.GetBuffer());
    return formatId >= 0;
}

int KFbxIOPluginRegistry::FindReaderByExtension(const char* extension) const {
    return FindByExtension(mReaders, extension);
}

int KFbxIOPluginRegistry::FindWriterByExtension(const char* extension) const {
    return FindByExtension(mWriters, extension);
}

bool KFbxIOPluginRegistry::DetectReaderFileFormat(const char* fileName, int& formatId) const {
    return Detect(mReaders, fileName, formatId);
}

bool KFbxIOPluginRegistry::DetectWriterFileFormat(const char* fileName, int& formatId) const {
    return Detect(mWriters, fileName, formatId);
}

bool KFbxIOPluginRegistry::ReaderIsFBX(int formatId) const {
    const Entry* entry = At(mReaders, formatId);
    return entry && entry->mFbx;
}

bool KFbxIOPluginRegistry::WriterIsBuiltIn(int formatId) const {
    const Entry* entry = At(mWriters, formatId);
    return entry && entry->mBuiltIn;
}

// Not the plain opposite of WriterIsBuiltIn: for an id outside the table both return false.
bool KFbxIOPluginRegistry::WriterIsPlugin(int formatId) const {
    const Entry* entry = At(mWriters, formatId);
    return entry && !entry->mBuiltIn;
}

const char* KFbxIOPluginRegistry::GetReaderFormatExtension(int formatId) const {
    const Entry* entry = At(mReaders, formatId);
    return entry ? entry->mExtension : nullptr;
}

const char* KFbxIOPluginRegistry::GetReaderFormatDescription(int formatId) const {
    const Entry* entry = At(mReaders, formatId);
    return entry ? entry->mDescription : nullptr;
}

const char* KFbxIOPluginRegistry::GetWriterFormatExtension(int formatId) const {
    const Entry* entry = At(mWriters, formatId);
    return entry ? entry->mExtension : nullptr;
}

const char* KFbxIOPluginRegistry::GetWriterFormatDescription(int formatId) const {
    const Entry* entry = At(mWriters, formatId);
    return entry ? entry->mDescription : nullptr;
}

const char* const* KFbxIOPluginRegistry::GetWriterVersionTags(int formatId) const {
    const Entry* entry = At(mWriters, formatId);
    return entry ? entry->mVersionTags : nullptr;
}

// The callback is stored in every entry of a registration, so a plug-in with three formats has it
// called three times on the same settings and it must tolerate that. Its bool result is ignored,
// and the count returned includes entries without a callback.
int KFbxIOPluginRegistry::Fill(const std::vector<Entry>& table, KFbxIOSettings& settings) {
    for (const Entry& entry : table)
        if (entry.mSettings) entry.mSettings(settings);
    return int(table.size());
}

int KFbxIOPluginRegistry::FillReaderIOSettings(KFbxIOSettings& settings) const {
    return Fill(mReaders, settings);
}

int KFbxIOPluginRegistry::FillWriterIOSettings(KFbxIOSettings& settings) const {
    return Fill(mWriters, settings);
}

}  // namespace QOR::Fbx
