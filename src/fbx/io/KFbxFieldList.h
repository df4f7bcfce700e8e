// The in-memory form of one block of an FBX field file that is being read: KFbxFieldList holds
// the block's fields by name (KFbxFieldEntry), each with its instances in file order
// (KFbxField), and each instance holds its values and where its nested block starts. Nested
// blocks are parsed only when a reader opens them. The binary form keeps the value lists in one
// buffer shared by a block and the blocks opened under it; in the ASCII form the values are
// tokens of the block's text, kept in place (only values with escapes are copied). Every value
// is checked whole when the block is parsed, and every read checks the value's type code, so
// no read leaves the value list of its field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fbx/core/KNameMap.h"

namespace QOR::Fbx {

class KChainedFile;

// Buffers that the fields of one file hand back when their block is left, so that the fields
// read next reuse them instead of asking the system for fresh memory each time.
class KFbxScratchPool {
public:
    static constexpr size_t MAX_BUFFERS = 16;
    static constexpr size_t MAX_BYTES = size_t(256) << 20;

    KFbxScratchPool() = default;
    ~KFbxScratchPool();
    KFbxScratchPool(const KFbxScratchPool&) = delete;
    KFbxScratchPool& operator=(const KFbxScratchPool&) = delete;

    // A buffer of at least size bytes (size becomes its capacity); NULL when none can be had.
    void* Take(size_t& size);
    // Keeps a buffer for later, or frees it when the pool is full.
    void Give(void* buffer, size_t size);

private:
    struct Buffer {
        void* data;
        size_t size;
    };
    std::vector<Buffer> mBuffers;
    size_t mBytes = 0;
};

// Where the braces of a text file held whole close, as a block read from the start of a line
// finds them; the first such block read fills the table, and the blocks read after it pass
// over the blocks nested in them instead of reading them through. One per file, emptied when
// the file closes.
struct KFbxBraceTable {
    // The close of the brace at open, when the table knows it.
    bool Find(int64_t open, int64_t& close) const;
    void Clear() { *this = KFbxBraceTable(); }

    const char* mContent = nullptr;  // the bytes it was filled from
    int64_t mSize = 0;
    bool mFilled = false;
    std::vector<std::pair<int64_t, int64_t>> mCloses;  // (open, close), by open
};

// One field instance.
class KFbxField {
public:
    KFbxField() = default;
    ~KFbxField();
    KFbxField(const KFbxField&) = delete;
    KFbxField& operator=(const KFbxField&) = delete;

    // Scans a binary value list and keeps the payload offset of every value; false (and no
    // values) when a value's code is unknown or its payload does not fit the list. With
    // ownBytes the field frees the bytes (from KFbxMalloc).
    bool SetBinaryValues(uint64_t valueCount, uint64_t length, const uint8_t* bytes, bool swap,
                         bool ownBytes);
    // Appends an ASCII value (the token's text after un-escaping).
    void AddAsciiValue(std::string_view text);
    // Appends an ASCII value that stays where it is, NUL-terminated, for the field's life (a
    // token of its block's text).
    void AddAsciiValueInPlace(const char* text);
    // Appends an ASCII value that stays where it is, not NUL-terminated and never empty, for
    // the field's life (a long value in the bytes of a file held whole).
    void AddAsciiValueInFile(std::string_view text);

    int GetValueCount() const { return int(mOffsets.size()); }
    bool IsBinary() const { return mBinary; }
    bool IsByteSwapped() const { return mSwap; }
    // The type code of a value: binary values their code byte; ASCII values 'a' for an array
    // ("*N") and 'S' for everything else; 'S' outside the values.
    char GetValueType(int index) const;
    // Binary: the payload of a value and the bytes available to it up to the end of the value
    // list; NULL outside the values.
    const uint8_t* GetPayload(int index, size_t& available) const;
    // Binary: the bytes of a string ('S') or raw ('R') value of that code; false for another
    // code or outside the values.
    bool GetBinaryBytes(int index, char code, const uint8_t*& bytes, uint32_t& length) const;
    // ASCII: the token of a value, NUL-terminated (a value in the file is copied the first
    // time); NULL outside the values.
    const char* GetAsciiValue(int index) const;
    // ASCII: the text of a value, where it stands; empty outside the values.
    std::string_view GetAsciiText(int index) const;

    // A buffer of at least size bytes owned by the field, reused by every conversion; its
    // content stays until the next call. NULL when it cannot be had.
    void* GetScratch(size_t size);
    // Where the scratch comes from and goes back to (NULL: the allocator).
    void SetScratchPool(KFbxScratchPool* pool) { mPool = pool; }

    // The index of the next value to read.
    int mValueCursor = 0;
    // Where the nested block starts (0: none), and for binary fields where the record ends.
    int64_t mNestedOffset = 0;
    int64_t mRecordEnd = 0;

private:
    void ReleaseBytes();

    bool mBinary = true;
    bool mSwap = false;
    const uint8_t* mBytes = nullptr;
    uint64_t mLength = 0;
    bool mOwnsBytes = false;
    // Where an ASCII value is: an offset with OWN_TOKEN is into mTokens, one with FILE_SPAN
    // an index of mSpans, any other into mInPlace.
    enum : size_t {
        OWN_TOKEN = size_t(1) << (sizeof(size_t) * 8 - 1),
        FILE_SPAN = OWN_TOKEN >> 1
    };
    // An ASCII value in the file's bytes, and its NUL-terminated copy once one was asked for.
    struct Span {
        std::string_view text;
        mutable std::unique_ptr<char[]> copy;
    };
    std::vector<size_t> mOffsets;
    std::string mTokens;             // ASCII: the un-escaped tokens, each followed by a NUL
    const char* mInPlace = nullptr;  // ASCII: where the tokens kept in place start
    std::vector<Span> mSpans;        // ASCII: the values lent by the file
    void* mScratch = nullptr;
    size_t mScratchSize = 0;
    KFbxScratchPool* mPool = nullptr;
};

// All instances of one field name in a block.
struct KFbxFieldEntry {
    ~KFbxFieldEntry();
    std::vector<KFbxField*> mInstances;
    int mParseCursor = -1;  // the instance being filled while parsing
    int mReadCursor = 0;    // the instance that reads address
};

class KFbxFieldList {
public:
    // Value lists of blocks that span more than this are read into allocations of their own.
    static constexpr int64_t SHARED_BUFFER_LIMIT = 262144000;
    // Lines of ASCII files are read in pieces of at most this many characters.
    static constexpr int ASCII_LINE_LENGTH = 6144;

    // A block that starts at start. Binary record words are 64-bit in files of version 7500
    // and later (wide).
    KFbxFieldList(KChainedFile* stream, int64_t start, bool binary, bool swap, bool wide = false);
    ~KFbxFieldList();
    KFbxFieldList(const KFbxFieldList&) = delete;
    KFbxFieldList& operator=(const KFbxFieldList&) = delete;

    // Reads the block's records. No record may end beyond limit (the file's end, or the end of
    // the record that owns the block). Nested blocks continue in the unused part of the parent's
    // buffer when there is one.
    bool ParseBinary(int64_t limit, KFbxFieldList* parent = nullptr);
    // Reads the block's text, up to its closing brace or the end of the stream, and builds its
    // fields.
    bool ParseAscii();
    // Finds the header extension block at position: true when the first field is name with a
    // nested block; binary files then have blockStart and blockEnd set and position moved
    // past that record (and past a null record after it).
    bool FindHeaderExtension(const char* name, int64_t& position, int64_t& blockStart,
                             int64_t& blockEnd);

    KFbxFieldEntry* FindEntry(const char* name);
    int GetEntryCount() const { return mEntries.GetCount(); }
    // The entry at an index of the name order, and its name.
    KFbxFieldEntry* GetEntryAt(int index, const char** name = nullptr);
    // The instance that reads address: the current entry's instance at its read cursor.
    KFbxField* GetOpenField();

    // Frees the child and rewinds every cursor.
    void Rewind();
    void FreeChild();

    // Binary: the position right after the block's null record.
    int64_t GetEndPosition() const { return mEndPosition; }
    int64_t GetStart() const { return mStart; }
    bool IsBinary() const { return mBinary; }
    bool IsByteSwapped() const { return mSwap; }
    bool IsWide() const { return mWide; }
    KChainedFile* GetStream() const { return mStream; }

    // ASCII tokenizing. The separator of the token that starts at or after index (',', ':',
    // '@', ' ' for a blank or line end, 0 at the end of the text); the token's bounds, and
    // whether it was an empty pair of quotes. index moves past the separator.
    static char NextAsciiToken(std::string_view text, size_t& index, size_t& tokenStart,
                               size_t& tokenEnd, bool& emptyQuoted);
    // The index of a ':' that follows on the same line before a line end, a quote, ',' or
    // '@'; -1 when there is none.
    static int64_t IsNameAhead(std::string_view text, size_t index);
    // Replaces "&quot;", "&lf;" and "&cr;" by their characters.
    static std::string Unescape(std::string_view text);

    KFbxFieldEntry* mCurrentEntry = nullptr;
    KFbxFieldList* mChild = nullptr;
    KFbxFieldList* mParent = nullptr;
    // Given to every field of the block.
    KFbxScratchPool* mScratchPool = nullptr;
    // Of the file, given to the blocks opened under this one (NULL: none).
    KFbxBraceTable* mBraces = nullptr;

private:
    KFbxFieldEntry* AddInstance(const char* name, KFbxField*& field);
    // Binary: the three words of a record header in the file's width and order; answers the
    // length of the name that follows them.
    size_t DecodeRecordHeader(const uint8_t* header, uint64_t& end, uint64_t& count,
                              uint64_t& length) const;
    bool ReadRecordHeader(uint64_t& end, uint64_t& count, uint64_t& length, std::string& name);
    // Binary: the field of a record whose words fit its place in the block (values within
    // the record, the record within the limit), with where its values start; NULL otherwise.
    KFbxField* OpenRecord(int64_t recordStart, uint64_t end, uint64_t length,
                          const std::string& name, int64_t limit, uint64_t& valuesStart);
    bool WalkChain(int64_t limit, int64_t& last);
    // Binary: the block parsed from the bytes of its span held in memory (its own, or its
    // parent's), which its value lists then point into.
    bool ParseBinaryWindow(int64_t limit);
    // Binary: n bytes at position, from the window when it holds them, else from the stream.
    bool ReadAt(int64_t position, void* out, size_t n);
    // Binary: the bytes of a record header at position, and its name.
    bool HeaderAt(int64_t position, uint64_t& end, uint64_t& count, uint64_t& length,
                  std::string& name);
    // Binary: room for a value list in the shared buffer, or NULL.
    uint8_t* SharedRoom(uint64_t length);
    // ASCII: the block's own text (nested blocks stand as their "start@" tokens); with
    // firstNested, the text up to the first nested block's token and no further.
    void ReadAsciiBlockText(bool firstNested = false);
    // ASCII: the nested block start that an "@" token names, when one of its braces gave it.
    bool NestedStart(std::string_view token, int64_t& offset) const;
    // ASCII: the value lent by the file that the empty quotes at tokenStart of the block text
    // stand for, if any; next walks the lent values in order.
    bool LentValueAt(size_t tokenStart, size_t& next, std::string_view& token) const;

    KNameMap mEntries;
    KChainedFile* mStream;
    int64_t mStart;
    int64_t mEndPosition = 0;
    bool mBinary;
    bool mSwap;
    bool mWide;
    // Binary: the bytes of the span [mWindowStart, mWindowStart + mWindowSize) of the stream,
    // owned by the block that read them and lent to the blocks opened under it.
    const uint8_t* mWindow = nullptr;
    int64_t mWindowStart = 0;
    uint64_t mWindowSize = 0;
    bool mOwnsWindow = false;
    // Binary: the shared value buffer.
    uint8_t* mBuffer = nullptr;
    uint64_t mCapacity = 0;
    uint64_t mFill = 0;
    bool mOwnsBuffer = false;
    // ASCII: the block text, the nested block starts it names, and the values that the file
    // lends it (where their empty quotes stand in the text, and their bytes in the file, which
    // stay until it closes).
    std::string mText;
    std::vector<int64_t> mNestedStarts;
    struct FileSpan {
        size_t at;
        std::string_view text;
    };
    std::vector<FileSpan> mFileSpans;
    bool mEndReached = false;
};

}  // namespace QOR::Fbx
