// KFbxIOPluginRegistry: the SDK manager's table of file formats. A format plug-in registers one
// or more reader or writer formats in one call; each format gets a numeric id (its index in
// the reader or the writer table, never changed once given), a file extension, a description,
// the callback that builds its KFbxReader or KFbxWriter for an importer or exporter, and the
// callback that adds its options to a KFbxIOSettings tree. The importer and exporter find
// formats by file extension and create their readers and writers only through this table.
//
// The registry fills itself with the built-in formats at construction (KFbxBuiltInFormats.h);
// formats registered afterwards are not built-in, and only they make the FBX field file write
// the "FlagIOPlugin" header flag. The texts belong to the plug-ins (static data): the registry
// never copies or frees them.
#pragma once

#include <vector>

namespace QOR::Fbx {

class KFbxExporter;
class KFbxImporter;
class KFbxIOSettings;
class KFbxReader;
class KFbxSdkManager;
class KFbxWriter;

class KFbxIOPluginRegistry {
public:
    // (manager, importer or exporter, sub-index, format id): the sub-index is the format id less
    // the first id of its registration, so that a plug-in of several formats knows which one is
    // asked for. A new reader or writer, or NULL.
    using ReaderCreator = KFbxReader* (*)(KFbxSdkManager* manager, KFbxImporter* importer,
                                          int subIndex, int formatId);
    using WriterCreator = KFbxWriter* (*)(KFbxSdkManager* manager, KFbxExporter* exporter,
                                          int subIndex, int formatId);
    // What a plug-in tells while it registers: (kind, index) to a pointer or NULL.
    using InfoCallback = const void* (*)(int kind, int index);
    // Adds the format's options under the settings tree.
    using IOSettingsCallback = bool (*)(KFbxIOSettings& settings);

    enum EInfoKind {
        // NULL-terminated lists of texts, one per format of the registration.
        eInfoExtensions = 0,
        eInfoDescriptions = 1,
        // The NULL-terminated list of the version tags of format `index` (writers).
        eInfoVersionTags = 2,
        // The NULL-terminated lists of compatibility texts and version labels (FBX writers).
        eInfoCompatibilityTexts = 3,
        eInfoVersionLabels = 4,
        // A pointer to the plug-in's FBX flag byte; NULL for other formats.
        eInfoFbxFlag = 0xFBFB
    };

    // The built-in formats whose constructors are known (KFbxBuiltInFormats.h).
    KFbxIOPluginRegistry();
    virtual ~KFbxIOPluginRegistry() = default;
    KFbxIOPluginRegistry(const KFbxIOPluginRegistry&) = delete;
    KFbxIOPluginRegistry& operator=(const KFbxIOPluginRegistry&) = delete;

    // One entry per extension the info callback lists; firstId is the id of the first (-1 when
    // none) and count their number.
    void RegisterReader(ReaderCreator creator, InfoCallback info, int& firstId, int& count,
                        IOSettingsCallback settings);
    void RegisterWriter(WriterCreator creator, InfoCallback info, int& firstId, int& count,
                        IOSettingsCallback settings);

    // NULL for an id outside the table or an entry without creator.
    KFbxReader* CreateReader(KFbxSdkManager* manager, KFbxImporter* importer, int formatId) const;
    KFbxWriter* CreateWriter(KFbxSdkManager* manager, KFbxExporter* exporter, int formatId) const;

    // The format of the name's extension (the text after its last "."). False without a ".",
    // leaving the id untouched; else the id found, -1 when none, and whether one was found.
    bool DetectReaderFileFormat(const char* fileName, int& formatId) const;
    bool DetectWriterFileFormat(const char* fileName, int& formatId) const;
    // The first format, in id order, whose extension equals the text ignoring case; -1.
    int FindReaderByExtension(const char* extension) const;
    int FindWriterByExtension(const char* extension) const;

    // False for an id outside the table.
    bool ReaderIsFBX(int formatId) const;
    bool WriterIsBuiltIn(int formatId) const;
    // A format of the table that a plug-in registered.
    bool WriterIsPlugin(int formatId) const;
    int GetReaderFormatCount() const { return int(mReaders.size()); }
    int GetWriterFormatCount() const { return int(mWriters.size()); }
    // NULL for an id outside the table.
    const char* GetReaderFormatExtension(int formatId) const;
    const char* GetReaderFormatDescription(int formatId) const;
    const char* GetWriterFormatExtension(int formatId) const;
    const char* GetWriterFormatDescription(int formatId) const;
    const char* const* GetWriterVersionTags(int formatId) const;
    // The first id of the FBX reader and of the FBX writer of the current form; -1 when they
    // are not registered.
    int GetNativeReaderFormat() const { return mNativeReaderFormat; }
    int GetNativeWriterFormat() const { return mNativeWriterFormat; }

    // Every entry's options callback, in id order; the number of entries.
    int FillReaderIOSettings(KFbxIOSettings& settings) const;
    int FillWriterIOSettings(KFbxIOSettings& settings) const;

private:
    struct Entry {
        const char* mExtension;
        const char* mDescription;
        const char* const* mVersionTags;
        ReaderCreator mReaderCreator;
        WriterCreator mWriterCreator;
        IOSettingsCallback mSettings;
        int mBaseId;
        bool mFbx;
        bool mBuiltIn;
    };

    void RegisterBuiltInFormats();
    void Register(std::vector<Entry>& table, bool writers, ReaderCreator readerCreator,
                  WriterCreator writerCreator, InfoCallback info, int& firstId, int& count,
                  IOSettingsCallback settings);
    static const Entry* At(const std::vector<Entry>& table, int formatId);
    static int FindByExtension(const std::vector<Entry>& table, const char* extension);
    static bool Detect(const std::vector<Entry>& table, const char* fileName, int& formatId);
    static int Fill(const std::vector<Entry>& table, KFbxIOSettings& settings);

    std::vector<Entry> mReaders;
    std::vector<Entry> mWriters;
    int mNativeReaderFormat = -1;
    int mNativeWriterFormat = -1;
    bool mRegisteringBuiltIns = false;
};

}  // namespace QOR::Fbx
