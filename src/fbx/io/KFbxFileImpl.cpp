/*
 * Puts fields, blocks and values into an open file in binary or ASCII form. A field is opened with
 * FieldWriteBegin, takes its values and perhaps a nested block, and is closed with FieldWriteEnd;
 * mValueCounter tells whether one is open. A binary record goes out with an empty header that
 * PatchRecordHeader fills in later, once the next record or the end of the block shows where it
 * ends, so the stream has to seek backwards. In ASCII form mDepth and mColumn steer indentation
 * and wrapping. The media folder routines settle on a directory and keep it in mMediaFolder.
 */
#include "fbx/io/KFbxFileImpl.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "fbx/core/KChainedFile.h"
#include "fbx/core/KFbxBase64.h"
#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/io/KFbxByteOrder.h"
#include "fbx/io/KFbxFieldList.h"

namespace QOR::Fbx {

namespace {

const char* const FIELD_NOT_OPENED = "Write field error : Field not opened";
const char* const BEYOND_4GIB = "Write error : record beyond 4 GiB";

}  // namespace

KFbxFileImpl::KFbxFileImpl()
    : mEmbeddedNames(20),
      mError(KFbxErrorTables::FieldFile.mTexts, KFbxErrorTables::FieldFile.mSize) {
    mEmbeddedNames.mCaseSensitive = true;
}

KFbxFileImpl::~KFbxFileImpl() {
    if (mMainBlock != mCurrentBlock) {
        // The current block hangs under the main block or is a section's own block.
        KFbxFieldList* top = mCurrentBlock;
        while (top && top->mParent) top = top->mParent;
        // A root that is the main block is left to the delete below; freeing it here as well would
        // delete it twice.
        if (top != mMainBlock) KFbxDelete(top);
    }
    KFbxDelete(mMainBlock);
    // mStream can be the owner itself or a layer over it. The layer goes first, while the stream
    // beneath it still exists.
    if (mStream != mStreamOwner) KFbxDelete(mStream);
    KFbxDelete(mStreamOwner);
}

void KFbxFileImpl::SetError(int code, const char* message) {
    if (message)
        mError.SetCodeAndMessage(code, message);
    else
        mError.SetCode(code);
}

bool KFbxFileImpl::CanWrite() { return mStream && !HasError() && mStream->IsOpen(); }

void KFbxFileImpl::CheckStream() {
    // An error that is already set is kept, so the first failure is the one reported.
    if (mStream && mStream->GetError() != 0 && !HasError()) SetError(11);
}

size_t KFbxFileImpl::Write(const void* bytes, size_t count) {
    return count ? mStream->Write(bytes, count) : 0;
}

void KFbxFileImpl::WriteText(const char* text) { Write(text, std::strlen(text)); }

void KFbxFileImpl::WriteBlanks(int count) {
    static const char BLANKS[] = "                                                                ";
    // Goes out in pieces of at most 64: a count of 150 gives 64, 64 and 22. Zero or less writes
    // nothing.
    for (int n = count; n > 0; n -= 64) Write(BLANKS, size_t(n < 64 ? n : 64));
}

void KFbxFileImpl::WriteIndent() { WriteBlanks(mDepth * 4); }

// Completes a half-quoted name and quotes one that holds a separator or blank: A B becomes "A B",
// while a plain or fully quoted name comes back as it is.
KString KFbxFileImpl::QuoteName(const char* name) const {
    const KString text(name);
    const size_t length = text.GetLen();
    const bool opens = length > 0 && text[0] == '"';
    const bool closes = length > 0 && text[length - 1] == '"';
    if (opens && !closes) return text + "\"";
    if (closes && !opens) return KString("\"") + text;
    if (!opens && !closes && text.FindAnyOf("@:;, \t\n\r") >= 0) return KString("\"") + text + "\"";
    return text;
}

// ----- Records -----

void KFbxFileImpl::PatchRecordHeader(int64_t end) {
    KFbxRecordLevel& level = mLevels[mWriteLevel];
    // A start of 0 marks a level without a record, so the first record of a block has no
    // predecessor to complete.
    if (level.start == 0) return;
    if (end > MAX_OFFSET || level.valueCount > MAX_OFFSET) {
        SetError(11, BEYOND_4GIB);
        return;
    }
    // Patching moves the stream back to the header, so the append position is saved here and
    // restored afterwards; otherwise the next write would land on the values.
    const int64_t remembered = mStream->Tell();
    mStream->Seek(0, level.start);
    level.end = end;
    uint8_t words[12];
    // The header starts with three 32-bit words: end offset, value count and byte length of the
    // values. The name length byte at offset 12 is already in place and is not touched.
    ByteOrder::Store(words, uint32_t(end), mByteSwap);
    ByteOrder::Store(words + 4, uint32_t(level.valueCount), mByteSwap);
    ByteOrder::Store(words + 8, uint32_t(level.valueListLength), mByteSwap);
    Write(words, sizeof words);
    mStream->Seek(0, remembered);
    CheckStream();
}

void KFbxFileImpl::WriteNullRecord() {
    const int64_t position = mStream->Tell();
    // The last record of the block ends where the null record begins. The enclosing record is
    // completed later and so spans the null record too: with the null record at 230, the earliest
    // end of the parent is 243.
    PatchRecordHeader(position);
    if (position + NULL_RECORD_SIZE > MAX_OFFSET) {
        SetError(11, BEYOND_4GIB);
        return;
    }
    KFbxRecordLevel& level = mLevels[mWriteLevel];
    level = KFbxRecordLevel();
    level.start = position;
    const uint8_t zeros[NULL_RECORD_SIZE] = {};
    Write(zeros, sizeof zeros);
    CheckStream();
}

void KFbxFileImpl::FieldWriteBegin(const char* name) {
    if (!CanWrite()) return;
    if (mValueCounter != 0) SetError(10, "Begin Field error last field not closed");
    // 1 means that a field is open with no value before the next one; the ASCII value writers put
    // a comma only for counts above 1.
    mValueCounter = 1;
    if (!name) name = "";
    if (!mBinary) {
        WriteIndent();
        WriteText(QuoteName(name).GetBuffer());
        WriteText(": ");
        mColumn = mContinuationIndent = mDepth * mDepth + 4;
        CheckStream();
        return;
    }
    // A quoted name is stored without its quotes.
    size_t length = std::strlen(name);
    if (name[0] == '"' && length >= 2) {
        ++name;
        length -= 2;
    }
    // The header keeps the name length in a single byte.
    if (length > 255) {
        SetError(10, "Write field error : Field name longer than 255 bytes");
        return;
    }
    const int64_t position = mStream->Tell();
    if (position + NULL_RECORD_SIZE + int64_t(length) > MAX_OFFSET) {
        SetError(11, BEYOND_4GIB);
        return;
    }
    // The new record's start is the end of the previous one at this level. This has to come before
    // the level is reset, which forgets where the previous header lies.
    PatchRecordHeader(position);
    KFbxRecordLevel& level = mLevels[mWriteLevel];
    level = KFbxRecordLevel();
    level.start = position;
    // Values follow the 13 header bytes and the name: a record at 100 with a three-letter name has
    // its values at 116.
    level.valuesStart = position + NULL_RECORD_SIZE + int64_t(length);
    uint8_t header[NULL_RECORD_SIZE] = {};
    header[12] = uint8_t(length);
    Write(header, sizeof header);
    Write(name, length);
    CheckStream();
}

void KFbxFileImpl::FieldWriteEnd() {
    if (!CanWrite()) return;
    // Binary form writes nothing here, because the record's end is filled in by the next record or
    // by the end of the block.
    mValueCounter = 0;
    if (!mBinary) {
        WriteText("\n");
        CheckStream();
    }
}

void KFbxFileImpl::FieldWriteBlockBegin() {
    if (!CanWrite()) return;
    if (mValueCounter == 0) SetError(10, FIELD_NOT_OPENED);
    // Cleared so that the first field inside the block does not count as opened within an unclosed
    // one.
    mValueCounter = 0;
    if (mBinary) {
        // The highest usable level index is 199, the last entry of mLevels.
        if (mWriteLevel + 1 >= LEVEL_COUNT) {
            SetError(10, "Write field error : Blocks nested too deeply");
            return;
        }
        ++mWriteLevel;
        // A fresh entry has start 0, which keeps the first child from patching a record left by an
        // earlier block at the same depth.
        mLevels[mWriteLevel] = KFbxRecordLevel();
    } else {
        WriteText(" {\n");
    }
    ++mDepth;
    CheckStream();
}

void KFbxFileImpl::FieldWriteBlockEnd() {
    if (!CanWrite()) return;
    // Lowered before the indent is written, so that the closing brace lines up with the field that
    // opened the block.
    if (mDepth > 0) --mDepth;
    if (mBinary) {
        // The null record belongs to the children's level, so it is written before mWriteLevel
        // steps back to the parent.
        WriteNullRecord();
        if (mWriteLevel > 0) --mWriteLevel;
    } else {
        WriteIndent();
        WriteText("}");
    }
    CheckStream();
}

// ----- Values -----

void KFbxFileImpl::BeginValue() {
    if (mValueCounter == 0) SetError(10, FIELD_NOT_OPENED);
}

bool KFbxFileImpl::RoomForValue(uint64_t size) {
    const KFbxRecordLevel& level = mLevels[mWriteLevel];
    // With no record at this level, the current stream position stands in for the start of the
    // values.
    const int64_t base = level.start ? level.valuesStart : mStream->Tell();
    // The extra 1 is the type code byte in front of the payload.
    if (uint64_t(base) + level.valueListLength + 1 + size > uint64_t(MAX_OFFSET)) {
        SetError(11, BEYOND_4GIB);
        return false;
    }
    return true;
}

bool KFbxFileImpl::WriteBinaryValue(char code, const void* head, size_t headSize, const void* body,
                                    size_t bodySize) {
    if (!RoomForValue(uint64_t(headSize) + bodySize)) return false;
    Write(&code, 1);
    Write(head, headSize);
    if (body) Write(body, bodySize);
    KFbxRecordLevel& level = mLevels[mWriteLevel];
    ++level.valueCount;
    // The type code counts as part of the list, so an 8-byte payload adds 9. PatchRecordHeader
    // later stores these totals in the header.
    level.valueListLength += 1 + headSize + bodySize;
    return true;
}

void KFbxFileImpl::WriteAsciiValue(const char* text, size_t length) {
    int64_t written = int64_t(length);
    if (mValueCounter > 1) {
        Write(",", 1);
        ++written;
    }
    Write(text, length);
    AddColumn(written);
}

void KFbxFileImpl::WriteAsciiRaw(const void* data, size_t size) {
    KString text;
    // Base64 text has no quote character, so the data cannot end the quoted string early.
    Base64Encode(data, size, text);
    WriteText(mValueCounter > 1 ? ",\n \"" : "\"");
    Write(text.GetBuffer(), text.GetLen());
    WriteText("\"");
}

void KFbxFileImpl::AddColumn(int64_t count) {
    mColumn += int(count);
    // The break comes after the value that passes the limit, so values are not split. With the
    // limit at 120, a column of 118 plus 5 characters gives 123 and starts a new line.
    if (mColumn <= mWrapColumn) return;
    WriteText("\n");
    WriteBlanks(mContinuationIndent);
    mColumn = mContinuationIndent;
}

// The first check that fails supplies the message. An empty array may come with a null pointer.
// The size limit applies to entries times values per entry, so 400 million entries of 3 values are
// refused.
bool KFbxFileImpl::CheckArrayWrite(int64_t entryCount, const void* data, int valuesPerEntry) {
    const char* failure = nullptr;
    if (mValueCounter == 0)
        failure = FIELD_NOT_OPENED;
    else if (entryCount < 0)
        failure = "Write Array Count : negative count";
    else if (entryCount > 0 && !data)
        failure = "Write Field Error : NULL pointer received";
    else if (!mFbx7Mode)
        failure = "Write field error : Arrays are not supported in FBX files versions prior to 7.0";
    else if (valuesPerEntry < 1)
        failure = "Write Array Error : Size must be at least one.";
    else if (entryCount * valuesPerEntry > 1073741824)
        failure = "Write Array Error : Attempt to write too many entries in the array.";
    if (!failure) return true;
    SetError(10, failure);
    return false;
}

// ----- Media folders -----

bool KFbxFileImpl::TrySetMediaFolder(const char* folder) {
    if (!folder || !*folder) return false;
    KString path(folder);
    const char last = path[path.GetLen() - 1];
    if (last != '/' && last != '\\') path += "/";
    if (!KFbxPath::FolderExists(path.GetBuffer()) && !KFbxPath::CreateFolders(path.GetBuffer()))
        return false;
    // Set only once the folder exists, so a failed attempt leaves the earlier folder in place and
    // another location can be tried. The stored path ends in a separator.
    mMediaFolder = path;
    return true;
}

bool KFbxFileImpl::TryProjectMediaFolder(const char* location) {
    if (!location || !*location) return false;
    const KString folder = KFbxPath::Clean(location);
    if (!KFbxPath::FolderExists(folder.GetBuffer()) &&
        !KFbxPath::CreateFolders((folder + "/").GetBuffer()))
        return false;
    if (mGivenName.IsEmpty()) return TrySetMediaFolder(folder.GetBuffer());
    // One sub-folder per file, named by the checksum of the file's name.
    const uLong checksum =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(mGivenName.GetBuffer()),
                uInt(mGivenName.GetLen()));
    char hex[24];
    std::snprintf(hex, sizeof hex, "%lX", static_cast<unsigned long>(checksum));
    // For scene.fbx under the location /media this gives /media/, the checksum in hexadecimal,
    // then scene.fbm. The checksum covers the whole given name, so equal file names given with
    // different folders normally stay apart.
    const KString media = KFbxPath::Bind(
        KFbxPath::Bind(folder.GetBuffer(), hex).GetBuffer(),
        KFbxPath::ChangeExtension(KFbxPath::GetFileName(mGivenName.GetBuffer()).GetBuffer(), ".fbm")
            .GetBuffer());
    return TrySetMediaFolder(media.GetBuffer());
}

bool KFbxFileImpl::TryFileMediaFolder() {
    if (mGivenName.IsEmpty()) return false;
    // The folder lies beside the file: /a/scene.fbx gives /a/scene.fbm/.
    return TrySetMediaFolder(KFbxPath::ChangeExtension(mGivenName.GetBuffer(), ".fbm").GetBuffer());
}

}  // namespace QOR::Fbx
