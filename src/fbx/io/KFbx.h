// KFbx: the FBX field file, through which every FBX reader and writer of the toolkit goes. A
// file (a "project") holds a main section and optional extension sections; each section is a
// tree of named fields whose instances carry typed values (numbers, strings, raw bytes,
// arrays) and may own a nested block of further fields. The same tree is stored in binary
// form (little- or big-endian records with 32-bit offsets, or 64-bit ones in files of version
// 7500 and later, which are read but never written) or as ASCII text, and a binary file may be
// password-protected (enciphered after its header extension).
//
// Errors: operations report failure through their result and leave a code and a text in the
// KError record (codes below). Write errors are sticky: while a code is set, every write does
// nothing. Reads never set codes: a missing field gives the caller's default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fbx/core/KError.h"
#include "fbx/core/KString.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KFbxFileImpl;
class KFbxFileHeaderInfo;
class KFbxReader;
class KFbxWriter;
class KFbxXRefManager;
class KChainedFile;
class KEncryptedFile;
class KFile;

// The creating tool's name as files carry it, with or without the build suffix.
KString KFbxCreatorString(bool withBuild);

class KFbx {
public:
    // Error codes (the texts are the field file's message table).
    enum EError {
        eFileCorrupted = 0,
        eFileVersionNotSupportedYet = 1,
        eFileVersionNotSupportedAnymore = 2,
        eFileNotOpened = 3,
        eFileNotCreated = 4,
        eDirectoryNotCreated = 5,
        eCrcCheckFailed = 6,
        eSectionDoesNotExist = 7,
        eOperationCanceled = 8,
        eCountError = 9,
        eInvalidData = 10,
        eWriteError = 11,
        eReadError = 12
    };
    // Open modes.
    enum EOpenMode {
        eOpenRead = 0,
        eOpenCreate = 1,
        eOpenReadWrite = 2
    };
    static constexpr int CURRENT_VERSION = 7100;
    // The largest raw value of binary files, and of ASCII files with and without FBX 7 mode.
    static constexpr int MAX_RAW_BINARY = 2147483647;
    static constexpr int MAX_RAW_ASCII_FBX7 = 2688;
    static constexpr int MAX_RAW_ASCII = 762;
    // Entries of arrays: at most this many elements in one array.
    static constexpr int64_t MAX_ARRAY_ELEMENTS = 1073741824;
    // Embedded files are read and written in blocks of this size.
    static constexpr int EMBEDDED_BLOCK_SIZE = 524288;

    KFbx();
    virtual ~KFbx();
    KFbx(const KFbx&) = delete;
    KFbx& operator=(const KFbx&) = delete;

    // ----- State -----
    void ProjectReset();
    void ResetReadState();
    void ProjectResetStream();
    bool IsBinary() const;
    bool IsEncrypted() const;
    bool IsVersion2000OrLater() const;
    int GetCurrentSection() const;
    KError& GetError();
    int GetLastErrorID() const;
    const char* GetLastErrorString() const;
    void SetFbx7Mode(bool on);
    bool IsFbx7Mode() const;
    void SetCompressArrays(bool on);
    void SetCompressMinSize(int size);
    void SetCompressLevel(int level);
    // The name before " FBX Binary" in the header of the binary files this object writes: one
    // to nine letters, so that the header keeps its 20 bytes. Any other text is refused (false)
    // and the name stays as it was. A new object starts with DefaultBinaryMaker().
    bool SetBinaryMaker(const char* name);
    const std::string& GetBinaryMaker() const;
    static bool IsBinaryMaker(const char* name);
    // The name of QOR_FBX_BINARY_MAKER as the process found it at start-up when that is a valid
    // name, else BUILT_IN_BINARY_MAKER.
    static const char* DefaultBinaryMaker();
    // The name picked from a candidate text (the environment's): the candidate when it is
    // valid, else BUILT_IN_BINARY_MAKER.
    static std::string ChooseBinaryMaker(const char* candidate);
    static constexpr const char* BUILT_IN_BINARY_MAKER = "Rezeviv";
    static constexpr const char* BINARY_MAKER_VARIABLE = "QOR_FBX_BINARY_MAKER";
    bool IsPreVersion6Format() const;
    void SetPreVersion6Format(bool on);
    int GetMaxRawDataSize() const;
    // The open file's paths: as given, its folder, its file name and the file actually opened.
    const KString& GetGivenName() const;
    const KString& GetFolder() const;
    const KString& GetFileName() const;
    const KString& GetOpenedName() const;
    // What the readers create objects in while they read this file: a pointer of theirs that
    // the file only keeps (NULL at first; opening, creating and closing leave it as it is).
    void SetCreationContext(void* context);
    void* GetCreationContext() const;

    // ----- Projects (creating) -----
    // Prepares a new file (".fbx" is added unless the name ends in "fbx", "tmp" or "tak"; versions
    // other than 5800, 6100 and 7100 become 7100; protection applies to binary files only).
    bool ProjectCreate(const char* name, KFbxWriter* writer, int version, bool binary,
                       bool encrypt);
    // Writes the binary header or the ASCII first lines; error 4 when the file did not open.
    bool CreateFile();
    bool WriteHeaderExtensionBlock(KFbxFileHeaderInfo* info);
    // Starts the main section (after the enciphering switch of protected files).
    bool BeginMainSection();
    bool ProjectCreateWithHeader(const char* name, KFbxWriter* writer, bool binary, bool encrypt,
                                 KFbxFileHeaderInfo* info);

    // ----- Projects (opening) -----
    // Opens a file (or the project in its ".fbd" data folder) for reading. Files are opened
    // read-only: only a stream the caller opened for reading and writing is ever written to.
    bool ProjectOpen(const char* name, KFbxReader* reader, bool checkCrc = false,
                     bool openMainSection = true, KFbxFileHeaderInfo* info = nullptr);
    // The same over an open stream, which stays the caller's.
    bool ProjectOpenStream(KFile* stream, KFbxReader* reader, bool checkCrc = false,
                           bool openMainSection = true, KFbxFileHeaderInfo* info = nullptr);
    // The same without the data folder, and a file in neither form opens as ASCII 1000.
    bool ProjectOpenDirect(const char* name, KFbxReader* reader, bool checkCrc = false,
                           bool openMainSection = true, KFbxFileHeaderInfo* info = nullptr);
    bool ProjectOpenCheck(bool checkFormat, bool checkCrc, bool openMainSection,
                          KFbxFileHeaderInfo* info);

    // ----- Sections -----
    bool ProjectOpenSection(int section);
    bool ProjectOpenMainSection() { return ProjectOpenSection(0); }
    bool ProjectOpenExtensionSection(int extension) { return ProjectOpenSection(extension + 1); }
    bool ProjectCloseSection();
    bool ProjectCreateExtensionSection(bool overwriteLast = false);
    int GetExtensionSectionCount() const;
    int GetSectionVersion(int section) const;
    int GetCurrentSectionVersion() const;
    // Closes the file; a memory-backed stream hands its block and size to the outs.
    bool ProjectClose(void** buffer = nullptr, size_t* size = nullptr);

    // ----- Binary form -----
    bool WriteBinaryHeader();
    bool ReadBinaryHeader();
    bool WriteFileId();
    bool WriteSectionFooter();
    bool WriteFooter(int64_t backReference, int version);
    bool ReadFooter(int64_t end, int64_t& sectionStart, int& version);
    void ComputeFooterCode(uint8_t code[16]) const;
    bool CheckFooterCode(const uint8_t footerCode[16], const uint8_t identifier[16]) const;
    bool ReadFileId();
    void ScanBinarySections();
    void ScanAsciiSections();
    // The 16-character key of the creation time stamp.
    void GetCreationTimeKey(char key[16]) const;
    static void MixCode(uint8_t data[16], const uint8_t key[16]);
    static void UnmixCode(uint8_t data[16], const uint8_t key[16]);

    // ----- ASCII form -----
    bool ReadAsciiHeader();
    void GetCreatorBanner();
    void WriteComment(const char* text);

    // ----- Header extension, media folders, embedded files -----
    bool ReadHeaderExtension(int64_t& position, KFbxFileHeaderInfo* info);
    bool WriteHeaderExtension(KFbxFileHeaderInfo* info);
    void WriteHeaderExtensionBegin();
    void WriteHeaderExtensionEnd();
    KString CreateMediaFolder(bool create, const char* suffix);
    KString CreateDataFolder(bool create) { return CreateMediaFolder(create, ".fbd"); }
    KString GetMediaFolder(bool create, const char* preferred = nullptr);
    bool FindMediaFolder(KFbxXRefManager* manager, KString& path, const char* preferred);
    KString GetTemplateFolder(bool create, const char* dottedName);
    KString GetRelativeMediaPath(const char* path);
    KString GetAbsoluteMediaPath(const char* relative);
    void SetXRefManager(KFbxXRefManager* manager);
    KFbxXRefManager* GetXRefManager() const;
    bool FieldWriteEmbeddedFile(const char* absolutePath, const char* relativePath);
    // Extracts the open field's raw values into a file of the media folder (or folder). The
    // name's last part names the file; a name whose last part is empty, "." or ".." is refused,
    // so nothing is written outside the folder.
    virtual bool FieldReadEmbeddedFile(KString& fileName, KString& relativeName,
                                       const char* folder = nullptr, bool* written = nullptr);
    // A free path folder/N/name for the smallest N from 1 (the numbered folder is created).
    KString MakeUniqueEmbeddedPath(const char* folder, const char* name);

    // ----- Protection -----
    bool WriteEncryptionHeader(uint8_t key[16]);
    bool ReadEncryptionHeader(uint8_t key[16]);
    KEncryptedFile* NewEncryptedFile(const uint8_t key[16], int64_t start, KChainedFile* stream,
                                     int mode);
    bool CheckFileCrc();
    bool WriteNodeIdPassword(const char* password);
    void ReadNodeId();
    bool HasNodeId() const;
    bool CheckNodeIdPassword(const char* password);
    // The scrambled password, its terminating zero included (it may hold zero bytes).
    static std::string ScrambleNodeId(const char* password);
    // The text that scrambled bytes stand for, up to its terminating zero.
    static std::string UnscrambleNodeId(const char* bytes, size_t length);

    // ----- Reading fields -----
    bool FieldReadBegin(const char* name);
    bool FieldReadBeginAt(const char* name, int index);
    void FieldReadEnd();
    int FieldGetInstanceCount(const char* name);
    int FieldGetValueCount();
    int FieldGetRemainingValueCount();
    char FieldGetValueType();
    void FieldReadResetPosition();
    bool FieldReadBlockBegin();
    void FieldReadBlockEnd();

    char FieldReadChar();
    const char* FieldReadString();
    const char* FieldReadText() { return FieldReadString(); }
    int FieldReadInt();
    int FieldReadIntEntry2() { return FieldReadInt(); }
    int64_t FieldReadInt64();
    int64_t FieldReadInt64Entry2() { return FieldReadInt64(); }
    int16_t FieldReadShort();
    int8_t FieldReadByte();
    bool FieldReadBool();
    float FieldReadFloat();
    double FieldReadDouble();
    void FieldReadDoubles(double* values, int n);
    void FieldRead3Doubles(double* values) { FieldReadDoubles(values, 3); }
    void FieldRead4Doubles(double* values) { FieldReadDoubles(values, 4); }
    const void* FieldReadRaw(int& size);
    KTime FieldReadTime();

    char FieldReadCharNamed(const char* name, char defaultValue = 0);
    const char* FieldReadStringNamed(const char* name, const char* defaultValue = "");
    int FieldReadIntNamed(const char* name, int defaultValue = 0);
    bool FieldReadBoolNamed(const char* name, bool defaultValue = false);
    int64_t FieldReadInt64Named(const char* name, int64_t defaultValue = 0);
    double FieldReadDoubleNamed(const char* name, double defaultValue = 0.0);
    void FieldReadDoublesNamed(const char* name, double* values, const double* defaults, int n);
    void FieldRead3DoublesNamed(const char* name, double* values, const double* defaults) {
        FieldReadDoublesNamed(name, values, defaults, 3);
    }
    KTime FieldReadTimeNamed(const char* name);
    void FieldReadTimeSpanNamed(const char* name, KTime& start, KTime& stop);

    // Arrays: the elements of the next value, and their count; an empty array (count 0) when
    // the value is not an array of that kind or does not read whole.
    const uint32_t* FieldReadUIntArray(int& count);
    const int32_t* FieldReadIntArray(int& count);
    const int64_t* FieldReadInt64Array(int& count);
    const float* FieldReadFloatArray(int& count);
    const double* FieldReadDoubleArray(int& count);
    const bool* FieldReadBoolArray(int& count);
    const uint8_t* FieldReadByteArray(int& count);

    // ----- Writing fields -----
    void FieldWriteBegin(const char* name);
    void FieldWriteEnd();
    void FieldWriteBlockBegin();
    void FieldWriteBlockEnd();
    void FieldWriteChar(char value);
    void FieldWriteByte(int8_t value);
    void FieldWriteUByte(uint8_t value);
    void FieldWriteShort(int16_t value);
    void FieldWriteUShort(uint16_t value);
    void FieldWriteInt(int32_t value);
    void FieldWriteUInt(uint32_t value);
    void FieldWriteBool(bool value);
    void FieldWriteInt64(int64_t value);
    void FieldWriteUInt64(uint64_t value);
    void FieldWriteFloat(float value);
    void FieldWriteDouble(double value);
    void FieldWriteDoubles(const double* values, int n);
    void FieldWrite3Doubles(const double* values) { FieldWriteDoubles(values, 3); }
    void FieldWrite4Doubles(const double* values) { FieldWriteDoubles(values, 4); }
    void FieldWriteString(const char* value);
    void FieldWriteString(const KString& value) { FieldWriteString(value.GetBuffer()); }
    bool FieldWriteRaw(const void* data, int size);
    void FieldWriteTime(KTime time);

    void FieldWriteCharNamed(const char* name, char value);
    void FieldWriteStringNamed(const char* name, const char* value);
    void FieldWriteStringNamed(const char* name, const KString& value) {
        FieldWriteStringNamed(name, value.GetBuffer());
    }
    void FieldWriteIntNamed(const char* name, int value);
    void FieldWriteBoolNamed(const char* name, bool value);
    void FieldWriteInt64Named(const char* name, int64_t value);
    void FieldWriteDoubleNamed(const char* name, double value);
    void FieldWriteDoublesNamed(const char* name, const double* values, int n);
    void FieldWrite3DoublesNamed(const char* name, const double* values) {
        FieldWriteDoublesNamed(name, values, 3);
    }
    void FieldWriteTimeNamed(const char* name, KTime time);
    void FieldWriteTimeSpanNamed(const char* name, KTime start, KTime stop);

    // Arrays of entryCount entries of valuesPerEntry elements, stride bytes apart (0: packed);
    // typeCode replaces the kind's code when not 0. FBX 7 mode only.
    void FieldWriteArrayUInt(int entryCount, const uint32_t* data, int valuesPerEntry = 1,
                             int stride = 0, char typeCode = 0);
    void FieldWriteArrayInt(int entryCount, const int32_t* data, int valuesPerEntry = 1,
                            int stride = 0, char typeCode = 0);
    void FieldWriteArrayInt64(int entryCount, const int64_t* data, int valuesPerEntry = 1,
                              int stride = 0, char typeCode = 0);
    void FieldWriteArrayFloat(int entryCount, const float* data, int valuesPerEntry = 1,
                              int stride = 0, char typeCode = 0);
    void FieldWriteArrayDouble(int entryCount, const double* data, int valuesPerEntry = 1,
                               int stride = 0, char typeCode = 0);
    void FieldWriteArrayBool(int entryCount, const bool* data, int valuesPerEntry = 1,
                             int stride = 0, char typeCode = 0);
    void FieldWriteArrayByte(int entryCount, const uint8_t* data, int valuesPerEntry = 1,
                             int stride = 0, char typeCode = 0);

    // The private record, for the toolkit's own tests of the record layer.
    KFbxFileImpl& GetImpl() { return *mImpl; }

protected:
    static KFbxFileImpl* NewFileImpl();
    static KChainedFile* NewChainedFile();

private:
    bool OpenNamed(const char* name, bool folderProject, bool checkFormat, bool checkCrc,
                   bool openMainSection, KFbxFileHeaderInfo* info);
    // The check of a stream just opened; the stream is closed again when it fails.
    bool FinishOpen(bool checkFormat, bool checkCrc, bool openMainSection,
                    KFbxFileHeaderInfo* info);
    // A string value of length bytes (zero bytes included).
    void WriteStringBytes(const char* bytes, size_t length);
    void ReadHeaderExtensionFields(KFbxFileHeaderInfo* info, int headerVersion);
    bool ReadBinaryArray(char code, int elementSize, const void*& data, int& count);
    bool ReadAsciiArray(char code, int elementSize, const void*& data, int& count);
    const void* ReadArray(char code, int elementSize, int& count);
    void WriteArray(char code, int elementSize, int entryCount, const void* data,
                    int valuesPerEntry, int stride, char typeCode);

    KFbxFileImpl* mImpl;
};

}  // namespace QOR::Fbx
