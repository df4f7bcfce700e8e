#include "fbx/io/KFbxFieldList.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fbx/core/KChainedFile.h"
#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxNumberText.h"
#include "fbx/core/KFile.h"
#include "fbx/io/KFbxByteOrder.h"

namespace QOR::Fbx {

namespace {

// The payload size of a value of that code, from the bytes at its payload (the length word of
// strings, raw values and arrays); false for an unknown code or a length that is not there.
bool ValueSize(char code, const uint8_t* payload, size_t available, bool swap, uint64_t& size) {
    switch (code) {
        case 'C':
        case 'Z':
            size = 1;
            return true;
        case 'Y':
            size = 2;
            return true;
        case 'I':
        case 'F':
            size = 4;
            return true;
        case 'D':
        case 'L':
            size = 8;
            return true;
        case 'S':
        case 'R':
            if (available < 4) return false;
            size = 4 + uint64_t(ByteOrder::Load<uint32_t>(payload, swap));
            return true;
        case 'b':
        case 'c':
        case 'i':
        case 'l':
        case 'f':
        case 'd':
        case 'h':
            if (available < 12) return false;
            size = 12 + uint64_t(ByteOrder::Load<uint32_t>(payload + 8, swap));
            return true;
        default:
            return false;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The index of the first of the characters a, b and c in p[from, to), or to. The blocks of a
// text file are scanned once for every block that holds them: the bytes are compared sixteen
// at once where the processor allows it, the last sixteen bytes of the range again for what is
// left, or, where sixteen bytes can be read from any place of the range (padded), the
// sixteen from its start for a shorter range. Past the first window bytes, each character is
// searched for in turn (the quicker way through a long line).
inline size_t FindFirstOf(const char* p, size_t from, size_t to, char a, char b, char c,
                          bool padded, size_t window = SIZE_MAX) {
    if (from >= to) return to;
#if defined(__SSE2__)
    if (padded || to - from >= 16) {
        const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b), wantC = _mm_set1_epi8(c);
        auto hits = [&](size_t at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            return unsigned(_mm_movemask_epi8(_mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, wantA), _mm_cmpeq_epi8(bytes, wantB)),
                _mm_cmpeq_epi8(bytes, wantC))));
        };
        if (to - from < 16) {
            const unsigned mask = hits(from) & ((1u << (to - from)) - 1);
            return mask ? from + size_t(__builtin_ctz(mask)) : to;
        }
        const size_t start = from;
        for (; from - start < window; from += 16) {
            // The bytes before from in the last sixteen hold none of the three.
            const size_t at = from + 16 <= to ? from : to - 16;
            if (const unsigned mask = hits(at)) return at + size_t(__builtin_ctz(mask));
            if (at + 16 >= to) return to;
        }
        window = 0;
    } else {
        window = SIZE_MAX;
    }
#else
    (void)padded;
#endif
    if (to - from > window) {
        for (const char wanted : {a, b, c}) {
            const void* found = std::memchr(p + from, wanted, to - from);
            if (found) to = size_t(static_cast<const char*>(found) - p);
        }
        return to;
    }
    for (; from < to; ++from)
        if (p[from] == a || p[from] == b || p[from] == c) return from;
    return to;
}

// The index of the first quote, line end, NUL or '&' in p[from, to), or to. A quoted value
// that a file held whole lends where it stands ends at a quote before any of the others: a
// line end or a NUL would end its piece first, and an escape needs the value copied.
size_t QuotedValueEnd(const char* p, size_t from, size_t to) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), lineFeed = _mm_set1_epi8('\n'),
                  carriageReturn = _mm_set1_epi8('\r'), nul = _mm_setzero_si128(),
                  ampersand = _mm_set1_epi8('&');
    for (; to - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, ampersand)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed),
                                      _mm_cmpeq_epi8(bytes, carriageReturn)),
                         _mm_cmpeq_epi8(bytes, nul)));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(hits)))
            return from + size_t(__builtin_ctz(mask));
    }
#endif
    for (; from < to; ++from) {
        const char c = p[from];
        if (c == '"' || c == '&' || c == '\0' || IsLineEnd(c)) return from;
    }
    return to;
}

// The text of an ASCII block in the pieces that the stream's ReadString gives for a buffer of
// ASCII_LINE_LENGTH + 1 characters: a line with its end ("\n", "\r" or "\r\n"), or the next
// ASCII_LINE_LENGTH characters of a longer one, each ending at its first NUL. The bytes come
// from one buffer, filled by reads that double as the block goes on, up to a bound: a short
// block reads little, a long one (embedded contents) in large steps; the bytes of a file held
// whole are taken where they stand instead. Sixteen bytes from any place of a piece can be
// read: the bytes end with PAD set bytes after what was read.
class AsciiPieces {
public:
    // content: the whole stream (followed by PAD zero bytes), or NULL.
    AsciiPieces(KChainedFile* stream, int64_t start, const char* content, int64_t contentSize)
        : mStream(stream), mBase(start), mLineStart(start) {
        if (content && start >= 0 && start <= contentSize) {
            mBytes = content;
            mBase = 0;
            mBegin = size_t(start);
            mEnd = size_t(contentSize);
            mAtEnd = true;
        }
    }
    ~AsciiPieces() { KFbxFree(mBuffer); }
    AsciiPieces(const AsciiPieces&) = delete;
    AsciiPieces& operator=(const AsciiPieces&) = delete;

    // Where the next piece starts in the stream.
    int64_t Position() const { return mBase + int64_t(mBegin); }

    // The next piece; false at the end of the stream. The piece lives until the next call.
    bool Next(const char*& piece, size_t& length) {
        Fill(PIECE + 1);
        const size_t available = mEnd - mBegin;
        if (available == 0) return false;
        const char* p = mBytes + mBegin;
        // Pieces of a line start every PIECE characters from its start, also after a skip.
        const size_t along = size_t(Position() - mLineStart);
        const size_t room = along == 0 ? PIECE : PIECE - along % PIECE;
        const size_t limit = std::min(available, room);
        // The piece ends at its first NUL; the line goes on to its end.
        size_t size = FindFirstOf(p, 0, limit, '\n', '\r', '\0', true, LINE_WINDOW);
        length = limit;
        if (size < limit && p[size] == '\0') {
            length = size;
            size = FindFirstOf(p, size, limit, '\n', '\r', '\n', true, LINE_WINDOW);
        }
        if (size < limit) {
            // "\r\n" stays one end while the piece has room for both.
            if (p[size] == '\r' && size + 1 < room && size + 1 < available && p[size + 1] == '\n')
                ++size;
            ++size;
        }
        if (length > size) length = size;
        mBegin += size;
        if (IsLineEnd(p[size - 1])) mLineStart = Position();
        piece = p;
        return true;
    }

    // Where the line of the next piece started (after a line end, or where the reading did).
    int64_t LineStart() const { return mLineStart; }

    // Goes on at position, at or after Position(), in the line that started at lineStart: the
    // bytes between are passed over.
    void SkipTo(int64_t position, int64_t lineStart) {
        mLineStart = lineStart;
        if (position <= mBase + int64_t(mEnd)) {
            mBegin = size_t(position - mBase);
            return;
        }
        mBase = position;
        mBegin = mEnd = 0;
        mAtEnd = mStream->Seek(0, position) != 0;
    }

    // Leaves the stream where the pieces handed out end, as reading them line by line would.
    void Finish() { mStream->Seek(0, Position()); }

private:
    static constexpr size_t PIECE = size_t(KFbxFieldList::ASCII_LINE_LENGTH);
    // How far a line end is looked for sixteen bytes at a time.
    static constexpr size_t LINE_WINDOW = 64;
    static constexpr size_t PAD = KFile::CONTENT_PAD;
    // Reads start small for the many short blocks; the buffer stays small enough to be
    // reused from the heap rather than mapped afresh for every block.
    static constexpr size_t FIRST_READ = 8192;
    static constexpr size_t LARGEST_READ = 65536;

    // At least wanted bytes ahead, unless the stream ends first.
    bool Fill(size_t wanted) {
        while (mEnd - mBegin < wanted && !mAtEnd) {
            if (mBegin > 0) {
                std::memmove(mBuffer, mBuffer + mBegin, mEnd - mBegin);
                mBase += int64_t(mBegin);
                mEnd -= mBegin;
                mBegin = 0;
            }
            // The buffer holds one read (or what is wanted), and is only ever grown.
            const size_t room = std::max(wanted, mRead);
            if (room > mCapacity && !Grow(room)) {
                mAtEnd = true;
                break;
            }
            const size_t ask = std::min(mCapacity - mEnd, std::max(wanted - mEnd, mRead));
            const size_t got = mStream->Read(mBuffer + mEnd, ask);
            if (got == 0) mAtEnd = true;
            mEnd += got;
            std::memset(mBuffer + mEnd, 0, PAD);
            mRead = std::min(mRead * 2, LARGEST_READ);
        }
        return mEnd - mBegin >= wanted;
    }

    bool Grow(size_t size) {
        size = std::max(size, mCapacity * 2);
        char* grown = static_cast<char*>(KFbxRealloc(mBuffer, size + PAD));
        if (!grown) return false;
        mBuffer = grown;
        mBytes = grown;
        mCapacity = size;
        return true;
    }

    KChainedFile* mStream;
    int64_t mBase;                 // the stream position of mBytes[0]
    int64_t mLineStart;            // the stream position where the next piece's line started
    const char* mBytes = nullptr;  // mBuffer, or the content
    char* mBuffer = nullptr;
    size_t mCapacity = 0;
    size_t mBegin = 0;
    size_t mEnd = 0;
    size_t mRead = FIRST_READ;
    bool mAtEnd = false;
};

}  // namespace

// ----- KFbxScratchPool -----

KFbxScratchPool::~KFbxScratchPool() {
    for (const Buffer& buffer : mBuffers) KFbxFree(buffer.data);
}

void* KFbxScratchPool::Take(size_t& size) {
    // The smallest buffer that is large enough, else the largest one, grown.
    size_t best = mBuffers.size();
    for (size_t i = 0; i < mBuffers.size(); ++i)
        if (mBuffers[i].size >= size &&
            (best == mBuffers.size() || mBuffers[i].size < mBuffers[best].size))
            best = i;
    if (best == mBuffers.size())
        for (size_t i = 0; i < mBuffers.size(); ++i)
            if (best == mBuffers.size() || mBuffers[i].size > mBuffers[best].size) best = i;
    if (best == mBuffers.size()) return KFbxMalloc(size);
    const Buffer buffer = mBuffers[best];
    mBuffers.erase(mBuffers.begin() + long(best));
    mBytes -= buffer.size;
    if (buffer.size >= size) {
        size = buffer.size;
        return buffer.data;
    }
    void* grown = KFbxRealloc(buffer.data, size);
    if (!grown) KFbxFree(buffer.data);
    return grown;
}

void KFbxScratchPool::Give(void* buffer, size_t size) {
    if (!buffer) return;
    if (mBuffers.size() >= MAX_BUFFERS || mBytes + size > MAX_BYTES) {
        KFbxFree(buffer);
        return;
    }
    mBuffers.push_back({buffer, size});
    mBytes += size;
}

// ----- KFbxBraceTable -----

bool KFbxBraceTable::Find(int64_t open, int64_t& close) const {
    const auto found =
        std::lower_bound(mCloses.begin(), mCloses.end(), std::make_pair(open, int64_t(0)));
    if (found == mCloses.end() || found->first != open) return false;
    close = found->second;
    return true;
}

// ----- KFbxField -----

KFbxField::~KFbxField() {
    ReleaseBytes();
    if (mPool)
        mPool->Give(mScratch, mScratchSize);
    else
        KFbxFree(mScratch);
}

void KFbxField::ReleaseBytes() {
    if (mOwnsBytes) KFbxFree(const_cast<uint8_t*>(mBytes));
    mBytes = nullptr;
    mOwnsBytes = false;
    mLength = 0;
}

bool KFbxField::SetBinaryValues(uint64_t valueCount, uint64_t length, const uint8_t* bytes,
                                bool swap, bool ownBytes) {
    ReleaseBytes();
    mOffsets.clear();
    mBinary = true;
    mSwap = swap;
    mBytes = bytes;
    mLength = length;
    mOwnsBytes = ownBytes;
    // Every value takes at least two bytes, which bounds the count before anything is kept.
    if (valueCount > length / 2 || (length && !bytes)) {
        ReleaseBytes();
        return false;
    }
    mOffsets.reserve(size_t(valueCount));
    uint64_t p = 0;
    for (uint64_t i = 0; i < valueCount; ++i) {
        if (p >= length) break;
        uint64_t size = 0;
        const uint8_t* payload = bytes + p + 1;
        if (!ValueSize(char(bytes[p]), payload, size_t(length - p - 1), swap, size) ||
            size > length - p - 1)
            break;
        mOffsets.push_back(size_t(p + 1));
        p += 1 + size;
    }
    if (mOffsets.size() != valueCount) {
        mOffsets.clear();
        ReleaseBytes();
        return false;
    }
    return true;
}

void KFbxField::AddAsciiValue(std::string_view text) {
    mBinary = false;
    mOffsets.push_back(OWN_TOKEN | mTokens.size());
    mTokens.append(text);
    mTokens.push_back('\0');
}

void KFbxField::AddAsciiValueInFile(std::string_view text) {
    mBinary = false;
    mOffsets.push_back(FILE_SPAN | mSpans.size());
    mSpans.push_back(Span{text, nullptr});
}

void KFbxField::AddAsciiValueInPlace(const char* text) {
    mBinary = false;
    // Tokens of one block's text follow one another: the first one sets the base.
    if (!mInPlace) mInPlace = text;
    mOffsets.push_back(size_t(text - mInPlace));
}

char KFbxField::GetValueType(int index) const {
    if (index < 0 || index >= GetValueCount()) return 'S';
    const size_t offset = mOffsets[size_t(index)];
    if (mBinary) return char(mBytes[offset - 1]);
    // Values lent by the file are never empty.
    const char first =
        offset & FILE_SPAN ? mSpans[offset & ~FILE_SPAN].text[0] : GetAsciiValue(index)[0];
    return first == '*' ? 'a' : 'S';
}

const uint8_t* KFbxField::GetPayload(int index, size_t& available) const {
    available = 0;
    if (!mBinary || index < 0 || index >= GetValueCount()) return nullptr;
    const size_t offset = mOffsets[size_t(index)];
    available = size_t(mLength - offset);
    return mBytes + offset;
}

bool KFbxField::GetBinaryBytes(int index, char code, const uint8_t*& bytes,
                               uint32_t& length) const {
    bytes = nullptr;
    length = 0;
    size_t available = 0;
    const uint8_t* payload = GetPayload(index, available);
    // The scan checked that the length word and its bytes lie inside the value list.
    if (!payload || GetValueType(index) != code || available < 4) return false;
    length = ByteOrder::Load<uint32_t>(payload, mSwap);
    if (length > available - 4) return false;
    bytes = payload + 4;
    return true;
}

const char* KFbxField::GetAsciiValue(int index) const {
    if (mBinary || index < 0 || index >= GetValueCount()) return nullptr;
    const size_t offset = mOffsets[size_t(index)];
    if (offset & OWN_TOKEN) return mTokens.data() + (offset & ~OWN_TOKEN);
    if (offset & FILE_SPAN) {
        const Span& span = mSpans[offset & ~FILE_SPAN];
        if (!span.copy) {
            span.copy.reset(new char[span.text.size() + 1]);
            std::memcpy(span.copy.get(), span.text.data(), span.text.size());
            span.copy[span.text.size()] = '\0';
        }
        return span.copy.get();
    }
    return mInPlace + offset;
}

std::string_view KFbxField::GetAsciiText(int index) const {
    if (mBinary || index < 0 || index >= GetValueCount()) return {};
    const size_t offset = mOffsets[size_t(index)];
    if (offset & FILE_SPAN) return mSpans[offset & ~FILE_SPAN].text;
    return GetAsciiValue(index);
}

void* KFbxField::GetScratch(size_t size) {
    if (size == 0) size = 1;
    if (size <= mScratchSize) return mScratch;
    if (mPool) {
        mPool->Give(mScratch, mScratchSize);
        mScratch = mPool->Take(size);
        mScratchSize = mScratch ? size : 0;
        return mScratch;
    }
    void* grown = KFbxRealloc(mScratch, size);
    if (!grown) return nullptr;
    mScratch = grown;
    mScratchSize = size;
    return mScratch;
}

KFbxFieldEntry::~KFbxFieldEntry() {
    for (KFbxField* field : mInstances) KFbxDelete(field);
}

// ----- KFbxFieldList -----

KFbxFieldList::KFbxFieldList(KChainedFile* stream, int64_t start, bool binary, bool swap, bool wide)
    : mEntries(20), mStream(stream), mStart(start), mBinary(binary), mSwap(swap), mWide(wide) {}

KFbxFieldList::~KFbxFieldList() {
    FreeChild();
    for (int i = 0; i < mEntries.GetCount(); ++i)
        KFbxDelete(static_cast<KFbxFieldEntry*>(mEntries.GetAt(i)));
    mEntries.Clear();
    if (mOwnsBuffer) KFbxFree(mBuffer);
    if (mOwnsWindow) KFbxFree(const_cast<uint8_t*>(mWindow));
}

void KFbxFieldList::FreeChild() {
    // Blocks opened under the child go first, without recursion.
    while (mChild) {
        KFbxFieldList* deepest = mChild;
        while (deepest->mChild) deepest = deepest->mChild;
        KFbxFieldList* parent = deepest->mParent;
        parent->mChild = nullptr;
        KFbxDelete(deepest);
    }
}

void KFbxFieldList::Rewind() {
    FreeChild();
    mCurrentEntry = nullptr;
    for (int i = 0; i < mEntries.GetCount(); ++i) {
        auto* entry = static_cast<KFbxFieldEntry*>(mEntries.GetAt(i));
        entry->mParseCursor = 0;
        entry->mReadCursor = 0;
    }
}

KFbxFieldEntry* KFbxFieldList::FindEntry(const char* name) {
    return static_cast<KFbxFieldEntry*>(mEntries.Find(name ? name : ""));
}

KFbxFieldEntry* KFbxFieldList::GetEntryAt(int index, const char** name) {
    return static_cast<KFbxFieldEntry*>(mEntries.GetAt(index, name));
}

KFbxField* KFbxFieldList::GetOpenField() {
    KFbxFieldEntry* entry = mCurrentEntry;
    if (!entry || entry->mReadCursor < 0 || entry->mReadCursor >= int(entry->mInstances.size()))
        return nullptr;
    return entry->mInstances[size_t(entry->mReadCursor)];
}

KFbxFieldEntry* KFbxFieldList::AddInstance(const char* name, KFbxField*& field) {
    field = nullptr;
    KFbxFieldEntry* entry = FindEntry(name);
    if (!entry) {
        entry = KFbxNew<KFbxFieldEntry>();
        if (!entry) return nullptr;
        if (!mEntries.Add(name, entry)) {
            KFbxDelete(entry);
            return nullptr;
        }
    }
    field = KFbxNew<KFbxField>();
    if (!field) return nullptr;
    field->SetScratchPool(mScratchPool);
    entry->mInstances.push_back(field);
    entry->mParseCursor = int(entry->mInstances.size()) - 1;
    return entry;
}

// ----- Binary blocks -----

size_t KFbxFieldList::DecodeRecordHeader(const uint8_t* header, uint64_t& end, uint64_t& count,
                                         uint64_t& length) const {
    if (mWide) {
        end = ByteOrder::Load<uint64_t>(header, mSwap);
        count = ByteOrder::Load<uint64_t>(header + 8, mSwap);
        length = ByteOrder::Load<uint64_t>(header + 16, mSwap);
        return header[24];
    }
    end = ByteOrder::Load<uint32_t>(header, mSwap);
    count = ByteOrder::Load<uint32_t>(header + 4, mSwap);
    length = ByteOrder::Load<uint32_t>(header + 8, mSwap);
    return header[12];
}

bool KFbxFieldList::ReadRecordHeader(uint64_t& end, uint64_t& count, uint64_t& length,
                                     std::string& name) {
    const size_t word = mWide ? 8 : 4;
    uint8_t header[25];
    const size_t size = 3 * word + 1;
    if (mStream->Read(header, size) != size) return false;
    const size_t nameLength = DecodeRecordHeader(header, end, count, length);
    name.resize(nameLength);
    return nameLength == 0 || mStream->Read(name.data(), nameLength) == nameLength;
}

bool KFbxFieldList::WalkChain(int64_t limit, int64_t& last) {
    const size_t word = mWide ? 8 : 4;
    int64_t position = mStart;
    last = mStart;
    for (;;) {
        uint8_t raw[8];
        if (mStream->Seek(0, position) != 0 || mStream->Read(raw, word) != word) return false;
        const uint64_t end =
            mWide ? ByteOrder::Load<uint64_t>(raw, mSwap) : ByteOrder::Load<uint32_t>(raw, mSwap);
        if (end == 0) return true;
        // Each record ends after its own header, so the chain only moves forward.
        if (end <= uint64_t(position) + 3 * word || end > uint64_t(limit)) return false;
        position = int64_t(end);
        last = position;
    }
}

uint8_t* KFbxFieldList::SharedRoom(uint64_t length) {
    if (!mBuffer || length > mCapacity - mFill) return nullptr;
    uint8_t* room = mBuffer + mFill;
    mFill += length;
    return room;
}

bool KFbxFieldList::ReadAt(int64_t position, void* out, size_t n) {
    if (position >= mWindowStart && uint64_t(position - mWindowStart) <= mWindowSize &&
        n <= mWindowSize - uint64_t(position - mWindowStart)) {
        std::memcpy(out, mWindow + (position - mWindowStart), n);
        return true;
    }
    return mStream->Seek(0, position) == 0 && mStream->Read(out, n) == n;
}

bool KFbxFieldList::HeaderAt(int64_t position, uint64_t& end, uint64_t& count, uint64_t& length,
                             std::string& name) {
    const size_t word = mWide ? 8 : 4;
    uint8_t header[25];
    const size_t size = 3 * word + 1;
    if (!ReadAt(position, header, size)) return false;
    const size_t nameLength = DecodeRecordHeader(header, end, count, length);
    name.resize(nameLength);
    return nameLength == 0 || ReadAt(position + int64_t(size), name.data(), nameLength);
}

KFbxField* KFbxFieldList::OpenRecord(int64_t recordStart, uint64_t end, uint64_t length,
                                     const std::string& name, int64_t limit,
                                     uint64_t& valuesStart) {
    const uint64_t headerSize = mWide ? 25 : 13;
    valuesStart = uint64_t(recordStart) + headerSize + name.size();
    if (end <= uint64_t(recordStart) || end > uint64_t(limit) || valuesStart > end ||
        length > end - valuesStart)
        return nullptr;
    KFbxField* field = nullptr;
    return AddInstance(name.c_str(), field) ? field : nullptr;
}

bool KFbxFieldList::ParseBinaryWindow(int64_t limit) {
    // The same walk and the same checks as from the stream; only the bytes that lie past the
    // window (a closing null record at the very end) still come from the stream.
    const size_t word = mWide ? 8 : 4;
    int64_t position = mStart;
    for (;;) {
        uint8_t raw[8];
        if (!ReadAt(position, raw, word)) return false;
        const uint64_t end =
            mWide ? ByteOrder::Load<uint64_t>(raw, mSwap) : ByteOrder::Load<uint32_t>(raw, mSwap);
        if (end == 0) break;
        if (end <= uint64_t(position) + 3 * word || end > uint64_t(limit)) return false;
        position = int64_t(end);
    }
    const uint64_t headerSize = mWide ? 25 : 13;
    int64_t recordStart = mStart;
    std::string name;
    for (;;) {
        uint64_t end = 0, count = 0, length = 0;
        if (!HeaderAt(recordStart, end, count, length, name)) return false;
        if (end == 0) {
            mEndPosition = recordStart + int64_t(headerSize + name.size());
            // Where reading the block from the stream leaves it.
            mStream->Seek(0, mEndPosition);
            return true;
        }
        uint64_t valuesStart = 0;
        KFbxField* field = OpenRecord(recordStart, end, length, name, limit, valuesStart);
        if (!field) return false;
        if (count != 0) {
            // A window shorter than the span ends where the stream does.
            const uint64_t offset = valuesStart - uint64_t(mWindowStart);
            if (offset > mWindowSize || length > mWindowSize - offset ||
                !field->SetBinaryValues(count, length, mWindow + offset, mSwap, false))
                return false;
        }
        if (valuesStart + length < end) {
            field->mNestedOffset = int64_t(valuesStart + length);
            field->mRecordEnd = int64_t(end);
        }
        recordStart = int64_t(end);
    }
}

bool KFbxFieldList::ParseBinary(int64_t limit, KFbxFieldList* parent) {
    if (!mStream || limit < mStart) return false;
    // The block's span in memory: the parent's, which holds it, or read here in one go.
    if (parent && parent->mWindow && mStart >= parent->mWindowStart &&
        uint64_t(limit - parent->mWindowStart) <= parent->mWindowSize) {
        mWindow = parent->mWindow;
        mWindowStart = parent->mWindowStart;
        mWindowSize = parent->mWindowSize;
        return ParseBinaryWindow(limit);
    }
    if (!parent && limit - mStart <= SHARED_BUFFER_LIMIT) {
        const size_t span = size_t(limit - mStart);
        auto* window = static_cast<uint8_t*>(KFbxMalloc(span ? span : 1));
        if (window) {
            const size_t got = mStream->Seek(0, mStart) == 0 ? mStream->Read(window, span) : 0;
            mWindow = window;
            mWindowStart = mStart;
            mWindowSize = got;
            mOwnsWindow = true;
            return ParseBinaryWindow(limit);
        }
    }
    int64_t last = 0;
    if (!WalkChain(limit, last)) return false;

    const int64_t span = last - mStart + 1;
    if (parent && parent->mBuffer) {
        mBuffer = parent->mBuffer;
        mCapacity = parent->mCapacity;
        mFill = parent->mFill;
        mOwnsBuffer = false;
    } else if (span <= SHARED_BUFFER_LIMIT) {
        mBuffer = static_cast<uint8_t*>(KFbxMalloc(size_t(span)));
        mCapacity = mBuffer ? uint64_t(span) : 0;
        mFill = 0;
        mOwnsBuffer = mBuffer != nullptr;
    }
    const bool shared = mBuffer != nullptr;

    if (mStream->Seek(0, mStart) != 0) return false;
    const uint64_t headerSize = mWide ? 25 : 13;
    int64_t recordStart = mStart;
    std::string name;
    for (;;) {
        uint64_t end = 0, count = 0, length = 0;
        if (!ReadRecordHeader(end, count, length, name)) return false;
        if (end == 0) {
            mEndPosition = recordStart + int64_t(headerSize + name.size());
            return true;
        }
        uint64_t valuesStart = 0;
        KFbxField* field = OpenRecord(recordStart, end, length, name, limit, valuesStart);
        if (!field) return false;
        if (count != 0) {
            uint8_t* bytes = nullptr;
            bool owned = false;
            if (shared) {
                bytes = SharedRoom(length);
                if (!bytes) return false;
            } else {
                bytes = static_cast<uint8_t*>(KFbxMalloc(size_t(length ? length : 1)));
                owned = true;
                if (!bytes) return false;
            }
            if (mStream->Read(bytes, size_t(length)) != length) {
                if (owned) KFbxFree(bytes);
                return false;
            }
            if (!field->SetBinaryValues(count, length, bytes, mSwap, owned)) return false;
        }
        if (valuesStart + length < end) {
            field->mNestedOffset = int64_t(valuesStart + length);
            field->mRecordEnd = int64_t(end);
        }
        recordStart = int64_t(end);
        if (mStream->Seek(0, recordStart) != 0) return false;
    }
}

bool KFbxFieldList::FindHeaderExtension(const char* name, int64_t& position, int64_t& blockStart,
                                        int64_t& blockEnd) {
    blockStart = blockEnd = 0;
    if (!mStream) return false;
    if (!mBinary) {
        // The first field of the text must be the name, with a nested block: the text after
        // that block's token (the whole rest of the file) is not read.
        mStart = position;
        ReadAsciiBlockText(true);
        size_t index = 0, start = 0, end = 0, lent = 0;
        bool emptyQuoted = false;
        std::string first;
        bool named = false;
        while (index < mText.size()) {
            const char separator = NextAsciiToken(mText, index, start, end, emptyQuoted);
            if (separator == 0) break;
            std::string_view token(mText.data() + start, end - start);
            if (emptyQuoted) LentValueAt(start, lent, token);
            if (separator == ':') {
                if (named) return false;
                first.assign(token);
                named = true;
            } else if (separator == '@') {
                int64_t offset = 0;
                if (!named || first != name || !NestedStart(token, offset)) return false;
                blockStart = offset;
                return true;
            }
        }
        return false;
    }
    if (mStream->Seek(0, position) != 0) return false;
    uint64_t end = 0, count = 0, length = 0;
    std::string first;
    if (!ReadRecordHeader(end, count, length, first) || end == 0 || first != name) return false;
    const uint64_t headerSize = mWide ? 25 : 13;
    const uint64_t valuesEnd = uint64_t(position) + headerSize + first.size() + length;
    if (end <= uint64_t(position) || valuesEnd >= end) return false;
    blockStart = int64_t(valuesEnd);
    blockEnd = int64_t(end);
    position = int64_t(end);
    // A null record may close the part of the file that the header extension belongs to.
    std::string next;
    if (mStream->Seek(0, position) == 0 && ReadRecordHeader(end, count, length, next) && end == 0 &&
        count == 0 && length == 0 && next.empty())
        position += int64_t(headerSize);
    return true;
}

// ----- ASCII blocks -----

void KFbxFieldList::ReadAsciiBlockText(bool firstNested) {
    mText.clear();
    mNestedStarts.clear();
    mFileSpans.clear();
    mEndReached = false;
    // A file held whole (from its first seek on) lends its bytes: the pieces, and long quoted
    // values where they stand.
    int64_t contentSize = 0;
    const char* content = mStream->GetContent(contentSize);
    if (!content || mStart > contentSize) {
        if (mStream->Seek(0, mStart) != 0) return;
        content = mStream->GetContent(contentSize);
    }
    AsciiPieces pieces(mStream, mStart, content, contentSize);
    // The first block read from the start of a line fills the table with where the braces in
    // it close, which depends only on the text after each brace; the blocks read after it pass
    // over the blocks nested in them.
    const bool heldWhole = content && mStart <= contentSize;
    const bool fromLineStart = heldWhole && (mStart == 0 || IsLineEnd(content[mStart - 1]));
    KFbxBraceTable* const record =
        mBraces && !mBraces->mFilled && fromLineStart && !firstNested ? mBraces : nullptr;
    std::vector<int64_t> opens;
    const KFbxBraceTable* const jump = heldWhole && mBraces && mBraces->mFilled &&
                                               mBraces->mContent == content &&
                                               mBraces->mSize == contentSize
                                           ? mBraces
                                           : nullptr;
    int depth = 0;
    bool continuing = false;  // the piece continues a line read in pieces
    bool comment = false;     // ... and that line is a comment
    bool inQuote = false;
    bool resumeLeading = false;  // the piece resumes one that started with blanks
    // Where the line that holds position starts, for this block (whose start starts a line).
    auto BlockLineStart = [&](int64_t position) {
        const size_t before = size_t(position - mStart);
        int64_t at = mStart;
        for (const char end : {'\n', '\r'})
            if (const void* found = memrchr(content + mStart, end, before))
                at = std::max(at, int64_t(static_cast<const char*>(found) - content) + 1);
        return at;
    };
    while (!mEndReached) {
        const int64_t lineStart = pieces.Position();
        const char* line = nullptr;
        size_t length = 0;
        if (!pieces.Next(line, length) || length == 0) break;
        const bool ends = IsLineEnd(line[length - 1]);
        size_t first = 0;
        bool leading = resumeLeading;
        resumeLeading = false;
        if (!continuing) {
            inQuote = false;
            while (first < length && (IsBlank(line[first]) || IsLineEnd(line[first]))) ++first;
            leading = first > 0;
            comment = first == length || line[first] == ';';
        }
        continuing = !ends;
        if (comment) continue;
        size_t segment = first;
        auto append = [&](size_t from, size_t to) {
            if (to <= from) return;
            if (leading) mText.push_back(' ');
            mText.append(line + from, to - from);
        };
        size_t quote = SIZE_MAX;  // where a quote opened in this piece
        bool passed = false;      // the rest of the piece was passed over
        for (size_t i = first; i < length && !mEndReached; ++i) {
            if (inQuote) {
                // Quoted text (names, embedded contents) holds no brace that counts.
                const void* close = std::memchr(line + i, '"', length - i);
                if (!close) {
                    // A value that goes on past the piece (embedded contents), of a file held
                    // whole, is lent where it stands when it ends on its line and holds no
                    // escape: the block text keeps an empty pair of quotes in its place, and
                    // the pieces go on after its closing quote.
                    const size_t open = size_t(lineStart) + quote + 1;
                    if (content && quote != SIZE_MAX && !ends &&
                        pieces.Position() == lineStart + int64_t(length) &&
                        open <= size_t(contentSize)) {
                        const size_t end = QuotedValueEnd(content, open, size_t(contentSize));
                        if (end < size_t(contentSize) && content[end] == '"' && end > open) {
                            if (depth == 0) {
                                append(segment, quote + 1);
                                mText.push_back('"');
                                mFileSpans.push_back(
                                    {mText.size() - 1,
                                     std::string_view(content + open, end - open)});
                            }
                            pieces.SkipTo(int64_t(end) + 1, pieces.LineStart());
                            continuing = true;
                            inQuote = false;
                            passed = true;
                        }
                    }
                    break;
                }
                i = size_t(static_cast<const char*>(close) - line);
                inQuote = false;
                continue;
            }
            i = FindFirstOf(line, i, length, '"', '{', '}', true);
            if (i == length) break;
            const char c = line[i];
            if (c == '"') {
                inQuote = true;
                quote = i;
            } else if (c == '{') {
                if (depth == 0) {
                    append(segment, i);
                    const int64_t nested = lineStart + int64_t(i) + 1;
                    char digits[NumberText::ROOM];
                    NumberText::PrintInteger(digits, nested);
                    mText.push_back(' ');
                    mText.append(digits);
                    mText.push_back('@');
                    mNestedStarts.push_back(nested);
                    if (firstNested) {
                        pieces.Finish();
                        return;
                    }
                    int64_t close = 0;
                    if (jump && jump->Find(lineStart + int64_t(i), close)) {
                        // The nested block is passed over to its closing brace.
                        if (close < lineStart + int64_t(length)) {
                            i = size_t(close - lineStart);
                            segment = i + 1;
                            continue;
                        }
                        // The rest of the piece that holds the brace, as reading through would
                        // have had it: blanks that start its line stand as one.
                        const int64_t closeLine = BlockLineStart(close);
                        const int64_t pieceStart =
                            closeLine + (close - closeLine) / ASCII_LINE_LENGTH * ASCII_LINE_LENGTH;
                        resumeLeading = pieceStart == closeLine && IsBlank(content[pieceStart]) &&
                                        close + 1 < pieceStart + ASCII_LINE_LENGTH;
                        pieces.SkipTo(close + 1, closeLine);
                        continuing = true;
                        passed = true;
                        break;
                    }
                }
                if (record) opens.push_back(lineStart + int64_t(i));
                ++depth;
            } else {
                if (record && !opens.empty()) {
                    record->mCloses.emplace_back(opens.back(), lineStart + int64_t(i));
                    opens.pop_back();
                }
                if (--depth < 0) mEndReached = true;
                segment = i + 1;
            }
        }
        if (!mEndReached && depth == 0 && !passed) append(segment, length);
    }
    pieces.Finish();
    std::sort(mNestedStarts.begin(), mNestedStarts.end());
    if (record) {
        // A NUL ends the piece it falls in, and pieces start where a block starts: in a file
        // that holds one, where a brace closes depends on the block read, and every block is
        // read through.
        if (std::memchr(content, '\0', size_t(contentSize)))
            record->mCloses.clear();
        else
            std::sort(record->mCloses.begin(), record->mCloses.end());
        record->mContent = content;
        record->mSize = contentSize;
        record->mFilled = true;
    }
}

bool KFbxFieldList::LentValueAt(size_t tokenStart, size_t& next, std::string_view& token) const {
    while (next < mFileSpans.size() && mFileSpans[next].at < tokenStart) ++next;
    if (next == mFileSpans.size() || mFileSpans[next].at != tokenStart) return false;
    token = mFileSpans[next].text;
    return true;
}

bool KFbxFieldList::NestedStart(std::string_view token, int64_t& offset) const {
    // Only the starts that the block's own braces gave name nested blocks.
    const std::string digits(token);
    offset = NumberText::ReadLongLong(digits.c_str());
    return std::binary_search(mNestedStarts.begin(), mNestedStarts.end(), offset);
}

int64_t KFbxFieldList::IsNameAhead(std::string_view text, size_t index) {
    for (size_t i = index; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return int64_t(i);
        if (IsLineEnd(c) || c == '"' || c == ',' || c == '@') return -1;
    }
    return -1;
}

char KFbxFieldList::NextAsciiToken(std::string_view text, size_t& index, size_t& tokenStart,
                                   size_t& tokenEnd, bool& emptyQuoted) {
    emptyQuoted = false;
    while (index < text.size() && (IsBlank(text[index]) || IsLineEnd(text[index]))) ++index;
    tokenStart = tokenEnd = index;
    if (index >= text.size()) return 0;
    if (text[index] == '"') {
        tokenStart = index + 1;
        size_t close = text.find('"', tokenStart);
        if (close == std::string_view::npos) close = text.size();
        tokenEnd = close;
        emptyQuoted = tokenEnd == tokenStart;
        index = close < text.size() ? close + 1 : close;
        while (index < text.size() && IsBlank(text[index])) ++index;
        if (index >= text.size()) return ' ';
        const char c = text[index];
        if (c == ',' || c == ':' || c == '@') {
            ++index;
            return c;
        }
        if (IsLineEnd(c)) ++index;
        return ' ';
    }
    for (; index < text.size(); ++index) {
        const char c = text[index];
        if (c == ',' || c == ':' || c == '@') {
            tokenEnd = index++;
            return c;
        }
        if (IsLineEnd(c)) {
            tokenEnd = index++;
            return ' ';
        }
        if (IsBlank(c)) {
            const int64_t colon = IsNameAhead(text, index);
            if (colon >= 0) {
                tokenEnd = size_t(colon);
                index = size_t(colon) + 1;
                return ':';
            }
            tokenEnd = index++;
            return ' ';
        }
        if (uint8_t(c) >= 0x80) {
            // Writers quote such text; unquoted, the byte ends the token and is dropped.
            tokenEnd = index++;
            return ' ';
        }
    }
    tokenEnd = index;
    return ' ';
}

std::string KFbxFieldList::Unescape(std::string_view text) {
    static const struct {
        std::string_view escape;
        char character;
    } ESCAPES[] = {{"&quot;", '"'}, {"&lf;", '\n'}, {"&cr;", '\r'}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& escape : ESCAPES) {
                if (text.substr(i, escape.escape.size()) == escape.escape) {
                    out.push_back(escape.character);
                    i += escape.escape.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out.push_back(text[i++]);
    }
    return out;
}

bool KFbxFieldList::ParseAscii() {
    if (!mStream) return false;
    ReadAsciiBlockText();
    KFbxField* current = nullptr;
    std::string currentName;
    size_t index = 0, start = 0, end = 0, lent = 0;
    bool emptyQuoted = false;
    while (index < mText.size()) {
        const char separator = NextAsciiToken(mText, index, start, end, emptyQuoted);
        if (separator == 0) break;
        std::string_view token(mText.data() + start, end - start);
        const bool inFile = emptyQuoted && LentValueAt(start, lent, token);
        if (separator == ':') {
            if (token.empty()) continue;
            currentName.assign(token);
            if (!AddInstance(currentName.c_str(), current) || !current) return false;
        } else if (separator == '@') {
            if (token.empty()) continue;
            // Only the starts that the block's own braces gave name nested blocks.
            const std::string digits(token);
            const int64_t offset = NumberText::ReadLongLong(digits.c_str());
            if (!std::binary_search(mNestedStarts.begin(), mNestedStarts.end(), offset)) continue;
            if (!current && !AddInstance(currentName.c_str(), current)) return false;
            if (current) current->mNestedOffset = offset;
        } else {
            if (token.empty() && !emptyQuoted) continue;
            if (!current && (!AddInstance(currentName.c_str(), current) || !current)) return false;
            if (inFile) {
                current->AddAsciiValueInFile(token);
                continue;
            }
            // Most values (every number, long embedded contents) hold no escape: they stay in
            // the block's text, which a NUL in place of their separator or closing quote ends.
            // The tokenizer has gone past that character and never looks back.
            if (token.find('&') == std::string_view::npos) {
                mText[end] = '\0';
                current->AddAsciiValueInPlace(mText.data() + start);
            } else {
                current->AddAsciiValue(Unescape(token));
            }
        }
    }
    mCurrentEntry = nullptr;
    return true;
}

}  // namespace QOR::Fbx
