// KFbxFileImpl: the private record behind KFbx: the streams, the parsed blocks, the sections,
// the forms and modes of the open file, its paths and the writing state of both forms (the
// binary record table, the ASCII columns). It also holds the routines that put records and
// values into the file, which KFbx's writes forward to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fbx/core/KError.h"
#include "fbx/core/KFbxTimeStamp.h"
#include "fbx/core/KNameMap.h"
#include "fbx/core/KString.h"
#include "fbx/io/KFbxFieldList.h"
#include "fbx/io/KFbxFieldZlib.h"

namespace QOR::Fbx {

class KChainedFile;
class KFbxWriter;
class KFbxXRefManager;

// The record being written at one nesting level of a binary file.
struct KFbxRecordLevel {
    int64_t start = 0;  // 0: no record yet at this level
    int64_t valuesStart = 0;
    int64_t end = 0;
    uint64_t valueCount = 0;
    uint64_t valueListLength = 0;
};

class KFbxFileImpl {
public:
    static constexpr int LEVEL_COUNT = 200;
    // Offsets of the records this toolkit writes are 32-bit.
    static constexpr int64_t MAX_OFFSET = 0xFFFFFFFFLL;
    // The null record that ends a block, and the record header, in 32-bit files.
    static constexpr int NULL_RECORD_SIZE = 13;

    KFbxFileImpl();
    ~KFbxFileImpl();
    KFbxFileImpl(const KFbxFileImpl&) = delete;
    KFbxFileImpl& operator=(const KFbxFileImpl&) = delete;

    // ----- Writing -----
    // A stream exists, no error is set and the stream is open: writes may go on.
    bool CanWrite();
    // Sets code 11 when the stream reports an error.
    void CheckStream();
    void FieldWriteBegin(const char* name);
    void FieldWriteEnd();
    void FieldWriteBlockBegin();
    void FieldWriteBlockEnd();
    void PatchRecordHeader(int64_t end);
    void WriteNullRecord();
    // Starts a value: error 10 when no field is open (the value is still written).
    void BeginValue();
    // Binary: the type code and payload of a value, counted in the level's record.
    // The payload is head (byte-swapped by the caller) followed by body. False, with code 11,
    // when the record would end beyond 4 GiB.
    bool WriteBinaryValue(char code, const void* head, size_t headSize, const void* body = nullptr,
                          size_t bodySize = 0);
    // Whether a value of size more payload bytes keeps the level's record below 4 GiB; code
    // 11 otherwise.
    bool RoomForValue(uint64_t size);
    // ASCII: a scalar value's text, with the comma of a later value, and the column update.
    void WriteAsciiValue(const char* text, size_t length);
    // ASCII: a raw value as quoted base64 (a later value after a comma and a line break).
    void WriteAsciiRaw(const void* data, size_t size);
    void AddColumn(int64_t count);
    // Four blanks per nesting level.
    void WriteIndent();
    void WriteBlanks(int count);
    KString QuoteName(const char* name) const;
    // The checks of an array write; error 10 with the check's text and false on failure.
    bool CheckArrayWrite(int64_t entryCount, const void* data, int valuesPerEntry);
    size_t Write(const void* bytes, size_t count);
    void WriteText(const char* text);
    void SetError(int code, const char* message = nullptr);
    bool HasError() const { return mError.GetLastErrorID() != -1; }

    // ----- Media folders -----
    bool TrySetMediaFolder(const char* folder);
    bool TryProjectMediaFolder(const char* location);
    bool TryFileMediaFolder();

    // Streams.
    KChainedFile* mStreamOwner = nullptr;
    KChainedFile* mStream = nullptr;  // the owner, or the enciphering stream over it
    // Parsed blocks.
    KFbxFieldList* mMainBlock = nullptr;
    KFbxFieldList* mCurrentBlock = nullptr;
    bool mMainSectionKept = false;
    // Writing state.
    int mValueCounter = 0;
    int mWriteLevel = 0;
    KFbxRecordLevel mLevels[LEVEL_COUNT];
    int mDepth = 0;
    int mColumn = 0;
    int mContinuationIndent = 0;
    int mWrapColumn = 120;
    // Sections.
    std::vector<int64_t> mSectionStarts;
    std::vector<int> mSectionVersions;
    int mOpenSection = -1;
    int mWriting = 0;
    // Form and modes.
    bool mVersion2000OrLater = false;
    bool mBinary = false;
    bool mByteSwap = false;
    bool mWideRecords = false;  // 64-bit record words (read only)
    bool mEncrypted = false;
    bool mFbx7Mode = false;
    bool mCompressArrays = false;
    int mCompressMinSize = 1024;
    int mCompressLevel = 3;
    // The name before " FBX Binary" in the header of a written binary file.
    std::string mBinaryMaker;
    int mFileVersion = 7100;
    int mOpenMode = 0;
    // Where the data that records and footers may reach ends (a protected file's checksum
    // follows it).
    int64_t mDataEnd = 0;
    bool mHasChecksum = false;
    // Paths.
    KString mFolder;
    KString mGivenName;
    KString mFileName;
    KString mOpenedName;
    KFbxWriter* mWriter = nullptr;
    KString mRelativePath;
    KString mMediaFolder;
    KFbxXRefManager* mXRefManager = nullptr;
    KFbxTimeStamp mCreationTime;
    void* mCreationContext = nullptr;
    // Protection.
    bool mNodeIdPresent = false;
    std::string mNodeId;  // scrambled, so it may hold zero bytes
    // Media embedded or extracted since the file was opened or created (embedded files, and
    // the names and targets of extracted ones), and where each extracted name went.
    KNameMap mEmbeddedNames;
    std::map<std::string, std::string> mExtracted;
    bool mPreVersion6 = false;
    KError mError;
    // Inflates the arrays that are read, one after the other.
    KFbxFieldZlibCodec mCodec;
    // The converted values of the fields read come from here and go back here.
    KFbxScratchPool mScratchPool;
    // Where the braces of a text file close, for its blocks.
    KFbxBraceTable mBraces;
};

}  // namespace QOR::Fbx
