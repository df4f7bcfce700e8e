// KFbx: the binary form's header, identification records, footers and sections.
//
// Header (27 bytes): a 20-byte magic (a maker's name in letters, a blank, "FBX Binary" and
// blanks; readers elsewhere may insist on one particular name, so the written name is a
// setting), 0x00, 0x1A, the byte-order byte (0 little-endian) and the 32-bit header version.
// Each section starts with "FileId" (a 16-byte code mixed from the creation time),
// "CreationTime" and "Creator", ends with a null record, and is followed by a 16-byte footer
// code, zero padding to a multiple of 16, a 128-byte footer block (the distance back to an
// extension section's start, the section's version, zeros) and a 16-byte end signature.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fbx/core/KChainedFile.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxByteOrder.h"
#include "fbx/io/KFbxFieldList.h"
#include "fbx/io/KFbxFileImpl.h"

namespace QOR::Fbx {

namespace {

constexpr char MAGIC_TAIL[] = "FBX Binary";
constexpr int HEADER_SIZE = 27;
// A blank and the ten letters of the tail leave at most nine bytes for the maker's name.
constexpr int MAGIC_SIZE = 20;
// Files of lower versions carry this header version.
constexpr int OLD_HEADER_VERSION = 3000;
constexpr int FOOTER_BLOCK_SIZE = 128;
constexpr int SIGNATURE_SIZE = 16;

// The three constants of the format.
constexpr uint8_t IDENTIFIER_BASE[16] = {0x58, 0xAB, 0xA9, 0xF0, 0x6C, 0xA2, 0xD8, 0x3F,
                                         0x4D, 0x47, 0x49, 0xA3, 0xB4, 0xB2, 0xE7, 0x3D};
constexpr uint8_t FOOTER_MIXING[16] = {0xE2, 0x4F, 0x7B, 0x5F, 0xCD, 0xE4, 0xC8, 0x6D,
                                       0xDB, 0xD8, 0xFB, 0xD7, 0x40, 0x58, 0xC6, 0x78};
constexpr uint8_t END_SIGNATURE[SIGNATURE_SIZE] = {0xF8, 0x5A, 0x8C, 0x6A, 0xDE, 0xF5, 0xD9, 0x7E,
                                                   0xEC, 0xE9, 0x0C, 0xE3, 0x75, 0x8F, 0x29, 0x0B};

// Plain ranges keep the answer independent of the C locale, which could make isalpha accept more
// characters.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A maker's name, a blank, "FBX Binary", then blanks up to 20 bytes.
bool IsMagic(const char* text) {
    int i = 0;
    while (i < MAGIC_SIZE && IsLetter(text[i])) ++i;
    const int tail = int(sizeof MAGIC_TAIL) - 1;
    // The length test has to come before text[i]: with 20 letters i is 20, and text[i] would lie
    // behind the magic.
    if (i == 0 || i + 1 + tail > MAGIC_SIZE || text[i] != ' ') return false;
    if (std::memcmp(text + i + 1, MAGIC_TAIL, size_t(tail)) != 0) return false;
    for (i += 1 + tail; i < MAGIC_SIZE; ++i)
        if (text[i] != ' ') return false;
    return true;
}

}  // namespace

// Applies the same rule as IsMagic, so a name accepted here can be read back from a header. Nine
// letters just fit, as 9 + 1 + 10 is 20.
bool KFbx::IsBinaryMaker(const char* name) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    const size_t tail = sizeof MAGIC_TAIL - 1;
    if (length == 0 || length + 1 + tail > size_t(MAGIC_SIZE)) return false;
    for (size_t i = 0; i < length; ++i)
        if (!IsLetter(name[i])) return false;
    return true;
}

// A null candidate is allowed and gives the built-in name, because IsBinaryMaker refuses null
// before the string is built.
std::string KFbx::ChooseBinaryMaker(const char* candidate) {
    return IsBinaryMaker(candidate) ? candidate : BUILT_IN_BINARY_MAKER;
}

const char* KFbx::DefaultBinaryMaker() {
    // The static is set up once, so the environment is read and the warning printed at most once.
    // The returned pointer refers to this string and is not to be freed.
    static const std::string maker = [] {
        const char* candidate = std::getenv(BINARY_MAKER_VARIABLE);
        // An unset or empty variable falls back to the built-in name without a warning.
        if (candidate && *candidate && !IsBinaryMaker(candidate))
            std::fprintf(stderr,
                         "%s=\"%s\" is not a name of one to nine letters; binary FBX files "
                         "carry \"%s\"\n",
                         BINARY_MAKER_VARIABLE, candidate, BUILT_IN_BINARY_MAKER);
        return ChooseBinaryMaker(candidate);
    }();
    return maker.c_str();
}

namespace {
// The environment is read while the program starts, before any thread could change it.
[[maybe_unused]] const char* const STARTUP_BINARY_MAKER = KFbx::DefaultBinaryMaker();
}  // namespace

// A refused name leaves the former one in place. WriteBinaryHeader copies the name without a
// length check and relies on this test.
bool KFbx::SetBinaryMaker(const char* name) {
    if (!IsBinaryMaker(name)) return false;
    mImpl->mBinaryMaker = name;
    return true;
}

const std::string& KFbx::GetBinaryMaker() const { return mImpl->mBinaryMaker; }

bool KFbx::WriteBinaryHeader() {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.mStream) return false;
    uint8_t header[HEADER_SIZE];
    // The setter keeps the name short enough for the magic's 20 bytes.
    std::memset(header, ' ', MAGIC_SIZE);
    const std::string& maker = impl.mBinaryMaker;
    std::memcpy(header, maker.data(), maker.size());
    // The byte skipped between name and tail keeps the blank from the memset, and so do the bytes
    // behind the tail.
    std::memcpy(header + maker.size() + 1, MAGIC_TAIL, sizeof MAGIC_TAIL - 1);
    header[20] = 0x00;
    header[21] = 0x1A;
    header[22] = impl.mByteSwap ? 1 : 0;
    const int version = impl.mFileVersion < 6000 ? OLD_HEADER_VERSION : impl.mFileVersion;
    // The version is stored in the byte order that byte 22 announces, so a reader has to look at
    // that byte first.
    ByteOrder::Store(header + 23, uint32_t(version), impl.mByteSwap);
    impl.Write(header, sizeof header);
    if (impl.mStream->GetError() != 0) {
        impl.SetError(eWriteError);
        return false;
    }
    return true;
}

// On failure the stream returns to its starting place and no field changes, so another form can be
// tried. On success the stream stands right behind the 27 bytes.
bool KFbx::ReadBinaryHeader() {
    KFbxFileImpl& impl = *mImpl;
    const int64_t position = impl.mStream->Tell();
    uint8_t header[HEADER_SIZE];
    if (impl.mStream->Read(header, sizeof header) != sizeof header ||
        !IsMagic(reinterpret_cast<const char*>(header)) || header[20] != 0x00) {
        impl.mStream->Seek(0, position);
        return false;
    }
    impl.mBinary = true;
    impl.mByteSwap = header[22] != 0;
    const uint32_t version = ByteOrder::Load<uint32_t>(header + 23, impl.mByteSwap);
    // A version above the int range becomes -1 instead of wrapping, which also leaves mWideRecords
    // false below.
    impl.mFileVersion = version > 0x7FFFFFFFu ? -1 : int(version);
    impl.mWideRecords = impl.mFileVersion >= 7500;
    return true;
}

// Both the file id and the footer code depend on this key, so the order of the fields is part of
// the format. For 2011-03-04 05:06:07:089 the parts are 07, 03, 05, 04, 08, 2011 and 06, which
// give "0703050408201106". The key has exactly 16 characters and no terminator.
void KFbx::GetCreationTimeKey(char key[16]) const {
    const KFbxTimeStamp& t = mImpl->mCreationTime;
    char text[128];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%04d%02d", t.mSecond, t.mMonth, t.mHour,
                  t.mDay, t.mMillisecond / 10, t.mYear, t.mMinute);
    const size_t length = std::strlen(text);
    std::memset(key, '0', 16);
    // The widths are minimums, so an oversized field, such as a three-digit month, makes the text
    // longer than 16 and the end is cut off.
    std::memcpy(key, text, length < 16 ? length : 16);
}

// Each result byte is the carry for the next one, so a change in one byte alters those after it.
// With data 0x00, 0x00 and key 0x30, 0x31 the first byte is 0x00 ^ 0x30 ^ 0x40 = 0x70 and the
// second 0x00 ^ 0x31 ^ 0x70 = 0x41.
void KFbx::MixCode(uint8_t data[16], const uint8_t key[16]) {
    uint8_t carry = 0x40;
    for (int i = 0; i < 16; ++i) {
        data[i] = uint8_t(data[i] ^ key[i] ^ carry);
        carry = data[i];
    }
}

// Exact inverse of MixCode for the same key.
void KFbx::UnmixCode(uint8_t data[16], const uint8_t key[16]) {
    uint8_t carry = 0x40;
    for (int i = 0; i < 16; ++i) {
        // The carry is the mixed byte, so it is saved before being overwritten. For 0x70, 0x41
        // with key 0x30, 0x31 this gives back 0x00, 0x00.
        const uint8_t old = data[i];
        data[i] = uint8_t(old ^ key[i] ^ carry);
        carry = old;
    }
}

// The state after the first mixing equals the id that WriteFileId stores. The footer code is that
// id mixed twice more, which is what CheckFooterCode relies on.
void KFbx::ComputeFooterCode(uint8_t code[16]) const {
    uint8_t key[16];
    GetCreationTimeKey(reinterpret_cast<char*>(key));
    std::memcpy(code, IDENTIFIER_BASE, 16);
    MixCode(code, key);
    MixCode(code, FOOTER_MIXING);
    MixCode(code, key);
}

// Undoes the mixings in reverse order, three for the footer code and one for the identifier, and
// compares what is left. IDENTIFIER_BASE is not needed, so a file made from another base passes
// too as long as its two codes agree. mCreationTime must already hold the file's own time.
bool KFbx::CheckFooterCode(const uint8_t footerCode[16], const uint8_t identifier[16]) const {
    uint8_t key[16];
    GetCreationTimeKey(reinterpret_cast<char*>(key));
    uint8_t footer[16];
    uint8_t id[16];
    std::memcpy(footer, footerCode, 16);
    std::memcpy(id, identifier, 16);
    UnmixCode(footer, key);
    UnmixCode(footer, FOOTER_MIXING);
    UnmixCode(footer, key);
    UnmixCode(id, key);
    return std::memcmp(footer, id, 16) == 0;
}

// In an ASCII file nothing is written, and the result only tells whether an earlier error is
// pending.
bool KFbx::WriteFileId() {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.mBinary) return !impl.HasError();
    uint8_t key[16];
    GetCreationTimeKey(reinterpret_cast<char*>(key));
    uint8_t id[16];
    std::memcpy(id, IDENTIFIER_BASE, 16);
    MixCode(id, key);
    const KFbxTimeStamp& t = impl.mCreationTime;
    char time[128];
    // ReadFileId parses this text to rebuild the key, so the text must carry each field that the
    // key uses, in the order its sscanf expects.
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d:%03d", t.mYear, t.mMonth,
                  t.mDay, t.mHour, t.mMinute, t.mSecond, t.mMillisecond);
    FieldWriteBegin("FileId");
    FieldWriteRaw(id, 16);
    FieldWriteEnd();
    FieldWriteStringNamed("CreationTime", time);
    FieldWriteStringNamed("Creator", KFbxCreatorString(true));
    return !impl.HasError();
}

// Checks the identification of the current section against the footer code behind its block. As a
// side effect mCreationTime takes the file's time, which has to happen before CheckFooterCode
// derives the key from it.
bool KFbx::ReadFileId() {
    KFbxFileImpl& impl = *mImpl;
    KFbxFieldList* block = impl.mCurrentBlock;
    if (!block) return false;
    // The first instances are read where they lie, so the readers' cursors stay at the start.
    auto first = [block](const char* name) -> KFbxField* {
        KFbxFieldEntry* entry = block->FindEntry(name);
        return entry && !entry->mInstances.empty() ? entry->mInstances[0] : nullptr;
    };
    uint8_t identifier[16] = {};
    bool hasId = false;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    // FileId holds raw bytes and takes precedence, while Source holds a string. A record whose
    // value cannot be fetched still counts as present and leaves the identifier's remaining bytes
    // zero.
    if (KFbxField* field = first("FileId")) {
        hasId = true;
        if (field->GetBinaryBytes(0, 'R', bytes, length))
            std::memcpy(identifier, bytes, length < 16 ? length : 16);
    } else if (KFbxField* source = first("Source")) {
        hasId = true;
        if (source->GetBinaryBytes(0, 'S', bytes, length))
            std::memcpy(identifier, bytes, length < 16 ? length : 16);
    }
    bool hasTime = false;
    if (KFbxField* field = first("CreationTime")) {
        hasTime = true;
        if (field->GetBinaryBytes(0, 'S', bytes, length)) {
            char text[64] = {};
            // At most 63 bytes are copied, so the zeroed last byte ends the text for sscanf.
            std::memcpy(text, bytes, length < 63 ? length : 63);
            KFbxTimeStamp& t = impl.mCreationTime;
            t.Clear();
            std::sscanf(text, "%d-%d-%d %d:%d:%d:%d", &t.mYear, &t.mMonth, &t.mDay, &t.mHour,
                        &t.mMinute, &t.mSecond, &t.mMillisecond);
        }
    }
    const int64_t position = block->GetEndPosition();
    uint8_t footer[16];
    impl.mStream->Seek(0, position);
    const bool footerRead = impl.mStream->Read(footer, sizeof footer) == sizeof footer;
    // Undoes the read of the footer code, so the stream is left at the end of the block.
    impl.mStream->Seek(0, position);
    // With both records the codes must match, and with only one the check fails. With neither, the
    // section passes unless it is the last one and its block ends before mDataEnd.
    if (hasId && hasTime) return footerRead && CheckFooterCode(footer, identifier);
    if (hasId || hasTime) return false;
    const bool last = impl.mOpenSection == int(impl.mSectionStarts.size()) - 1;
    return !(last && position < impl.mDataEnd);
}

bool KFbx::WriteFooter(int64_t backReference, int version) {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.mStream) return false;
    const int64_t position = impl.mStream->Tell();
    // The padding runs from 1 to 16 and is never 0: position 100 gets 12 bytes and position 96
    // gets 16, both reaching 112. The 16 in the size of bytes covers the longest case.
    const int64_t padding = 16 - position % 16;
    const int64_t aligned = position + padding;
    uint8_t bytes[16 + FOOTER_BLOCK_SIZE + SIGNATURE_SIZE] = {};
    // The distance counts from the start of the footer block, not from the current position. For a
    // section at 1000 and a position of 1990 the block starts at 2000 and the distance is 1000.
    // Zero marks the main section.
    const int64_t back =
        backReference > 0 && backReference < position ? aligned - backReference : 0;
    uint8_t* block = bytes + padding;
    ByteOrder::Store(block, uint32_t(back), impl.mByteSwap);
    ByteOrder::Store(block + 4, uint32_t(version), impl.mByteSwap);
    std::memcpy(block + FOOTER_BLOCK_SIZE, END_SIGNATURE, SIGNATURE_SIZE);
    impl.Write(bytes, size_t(padding) + FOOTER_BLOCK_SIZE + SIGNATURE_SIZE);
    // The block stores the distance in 32 bits, and a block start beyond MAX_OFFSET is reported as
    // a write error although the bytes have gone out.
    if (impl.mStream->GetError() != 0 || aligned > KFbxFileImpl::MAX_OFFSET) {
        impl.SetError(eWriteError);
        return false;
    }
    return true;
}

bool KFbx::WriteSectionFooter() {
    KFbxFileImpl& impl = *mImpl;
    const int section = impl.mOpenSection;
    if (!impl.mStream || section < 0 || impl.HasError()) return false;
    uint8_t code[16];
    ComputeFooterCode(code);
    // The code goes out before WriteFooter, which takes its padding from the stream position
    // behind it.
    impl.Write(code, sizeof code);
    const int64_t back = section == 0 ? 0 : impl.mSectionStarts[size_t(section)];
    return WriteFooter(back, impl.mSectionVersions[size_t(section)]);
}

// Looks for a footer that ends at end and leaves the stream there in either case. The outputs
// count only when the result is true.
bool KFbx::ReadFooter(int64_t end, int64_t& sectionStart, int& version) {
    KFbxFileImpl& impl = *mImpl;
    // Footers end on a multiple of 16, so up to 15 further bytes are ignored: an end of 2150
    // rounds down to 2144 and puts the block at 2000.
    const int64_t blockPosition = (end & ~int64_t(15)) - FOOTER_BLOCK_SIZE - SIGNATURE_SIZE;
    bool found = false;
    if (blockPosition >= 0 && impl.mStream->Seek(0, blockPosition) == 0) {
        uint8_t bytes[FOOTER_BLOCK_SIZE + SIGNATURE_SIZE];
        if (impl.mStream->Read(bytes, sizeof bytes) == sizeof bytes &&
            std::memcmp(bytes + FOOTER_BLOCK_SIZE, END_SIGNATURE, SIGNATURE_SIZE) == 0) {
            const uint32_t back = ByteOrder::Load<uint32_t>(bytes, impl.mByteSwap);
            const uint32_t word = ByteOrder::Load<uint32_t>(bytes + 4, impl.mByteSwap);
            sectionStart = back ? blockPosition - int64_t(back) : 0;
            version = word > 0x7FFFFFFFu ? 0 : int(word);
            // A distance that reaches back before the start of the file is refused.
            found = sectionStart >= 0;
        }
    }
    impl.mStream->Seek(0, end);
    return found;
}

// Finds the sections from the back, since each footer leads to the start of its own section and
// that start is the end of the one before. Without a usable footer the file counts as a single
// section with the header's version.
void KFbx::ScanBinarySections() {
    KFbxFileImpl& impl = *mImpl;
    const int64_t mainStart = impl.mStream->Tell();
    impl.mSectionStarts.assign(1, mainStart);
    impl.mSectionVersions.assign(1, impl.mFileVersion);
    int64_t end = impl.mDataEnd;
    for (;;) {
        int64_t start = 0;
        int version = 0;
        if (!ReadFooter(end, start, version) || start >= end) break;
        if (start == 0) {
            // A zero distance means the main section's footer was reached, and its version, if
            // present, replaces the one from the header.
            if (version != 0) impl.mSectionVersions[0] = version;
            break;
        }
        // An extension section lies after the main section.
        if (start <= mainStart) break;
        // Later sections are found first, so inserting behind the main section keeps the starts
        // ascending. Both vectors change together because they share their index.
        impl.mSectionStarts.insert(impl.mSectionStarts.begin() + 1, start);
        impl.mSectionVersions.insert(impl.mSectionVersions.begin() + 1, version ? version : 4000);
        // The end moves towards the start of the file on each pass, so the loop comes to a stop.
        end = start;
    }
    impl.mStream->Seek(0, mainStart);
}

// An ASCII file counts as one section starting at the current position, so code that uses the
// section vectors works for both forms.
void KFbx::ScanAsciiSections() {
    KFbxFileImpl& impl = *mImpl;
    impl.mSectionStarts.assign(1, impl.mStream->Tell());
    impl.mSectionVersions.assign(1, impl.mFileVersion);
}

}  // namespace QOR::Fbx
