// KFbx: navigation over the fields of the open section and typed reads of their values.
#include <cstring>

#include "fbx/core/KFbxBase64.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxNumberText.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxByteOrder.h"
#include "fbx/io/KFbxFieldList.h"
#include "fbx/io/KFbxFileImpl.h"

namespace QOR::Fbx {

namespace {

// The open field and the index of its next value, which the read takes (the cursor moves
// even past the last value).
struct Next {
    KFbxField* field = nullptr;
    int index = -1;
    // Take does not check the index, so this is where a read past the last value shows up. The
    // reads below test it before they touch the value, and give zero, an empty string or null when
    // it fails.
    bool Valid() const { return field && index >= 0 && index < field->GetValueCount(); }
    char Type() const { return field ? field->GetValueType(index) : 'S'; }
    const char* Token() const { return field ? field->GetAsciiValue(index) : nullptr; }
};

KFbxField* OpenField(KFbxFileImpl& impl) {
    return impl.mCurrentBlock ? impl.mCurrentBlock->GetOpenField() : nullptr;
}

Next Take(KFbxFileImpl& impl) {
    Next next;
    next.field = OpenField(impl);
    // The index is the cursor before the step: with the cursor at 2 the read gets value 2 and the
    // next one starts at 3. On a field of two values that index is not Valid, yet the cursor still
    // moves on.
    if (next.field) next.index = next.field->mValueCursor++;
    return next;
}

// A binary value of any integer code, widened.
bool BinaryInteger(const Next& next, int64_t& value) {
    // Cleared first because ReadInteger ignores the result and returns the value: a missing
    // payload or a code that is no integer then reads as 0.
    value = 0;
    size_t available = 0;
    const uint8_t* p = next.field->GetPayload(next.index, available);
    if (!p) return false;
    const bool swap = next.field->IsByteSwapped();
    switch (next.Type()) {
        case 'C':
            // 'C' is widened without a sign and 'Z' with one, so the byte 0xC8 gives 200 here and
            // -56 below.
            value = p[0];
            return true;
        case 'Z':
            value = int8_t(p[0]);
            return true;
        case 'Y':
            value = ByteOrder::Load<int16_t>(p, swap);
            return true;
        case 'I':
            value = ByteOrder::Load<int32_t>(p, swap);
            return true;
        case 'L':
            value = ByteOrder::Load<int64_t>(p, swap);
            return true;
        default:
            return false;
    }
}

// A binary 'F' or 'D' value.
bool BinaryReal(const Next& next, double& value) {
    // The callers ignore the result here too. An 'I' or 'L' value is not converted to a real; it
    // leaves 0.
    value = 0;
    size_t available = 0;
    const uint8_t* p = next.field->GetPayload(next.index, available);
    if (!p) return false;
    const bool swap = next.field->IsByteSwapped();
    if (next.Type() == 'D') {
        value = ByteOrder::Load<double>(p, swap);
        return true;
    }
    if (next.Type() == 'F') {
        value = ByteOrder::Load<float>(p, swap);
        return true;
    }
    return false;
}

// Common path of the integer reads. A binary value is decoded by its type code, an ASCII one by
// the parser passed in, and the caller then narrows the result to its own width. An 'L' value of
// 4294967297 read through FieldReadInt keeps its low 32 bits and gives 1.
int64_t ReadInteger(KFbxFileImpl& impl, int64_t (*ascii)(const char*)) {
    const Next next = Take(impl);
    if (!next.Valid()) return 0;
    if (next.field->IsBinary()) {
        int64_t value = 0;
        BinaryInteger(next, value);
        return value;
    }
    return ascii(next.Token());
}

// The cast keeps the bits of texts above the signed range: 4294967295 becomes -1, the same as a
// binary 'I' value with those bits.
int64_t AsciiUnsigned32(const char* text) { return int32_t(NumberText::ReadUnsigned32(text)); }
int64_t AsciiInt(const char* text) { return NumberText::ReadInt(text); }
// Unsigned 64-bit values beyond the signed range keep their bits.
int64_t AsciiLongLong(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    // Only a leading minus takes the signed parser. The text 18446744073709551615 goes the other
    // way and comes out as -1.
    if (*text == '-') return NumberText::ReadLongLong(text);
    return int64_t(NumberText::ReadUnsignedLongLong(text));
}

}  // namespace

// ----- Navigation -----

bool KFbx::FieldReadBegin(const char* name) {
    KFbxFieldList* block = mImpl->mCurrentBlock;
    if (!block) return false;
    KFbxFieldEntry* entry = block->FindEntry(name);
    // mReadCursor is the instance to open next, and FieldReadEnd moves it. With three instances,
    // pairs of begin and end visit 0, 1 and 2, and the fourth begin returns false, which is how a
    // loop over repeated fields stops.
    if (!entry || entry->mReadCursor < 0 || entry->mReadCursor >= int(entry->mInstances.size()))
        return false;
    // Set only after the checks, so a failed begin leaves the previously opened entry current.
    block->mCurrentEntry = entry;
    // An instance that is opened again is read from its first value, wherever an earlier read
    // stopped.
    entry->mInstances[size_t(entry->mReadCursor)]->mValueCursor = 0;
    return true;
}

bool KFbx::FieldReadBeginAt(const char* name, int index) {
    KFbxFieldList* block = mImpl->mCurrentBlock;
    KFbxFieldEntry* entry = block ? block->FindEntry(name) : nullptr;
    if (!entry || index < 0 || index >= int(entry->mInstances.size())) return false;
    // The jump moves the entry's own cursor and so lasts: after instance 4 is opened here and
    // ended, a plain FieldReadBegin with this name opens instance 5.
    entry->mReadCursor = index;
    return FieldReadBegin(name);
}

void KFbx::FieldReadEnd() {
    KFbxFieldList* block = mImpl->mCurrentBlock;
    // The step to the next instance happens here and not in FieldReadBegin. Without this call, a
    // second begin with the same name opens the same instance again.
    if (block && block->mCurrentEntry) ++block->mCurrentEntry->mReadCursor;
}

int KFbx::FieldGetInstanceCount(const char* name) {
    KFbxFieldList* block = mImpl->mCurrentBlock;
    KFbxFieldEntry* entry = block ? block->FindEntry(name) : nullptr;
    // Counts instances already read as well, so the indexes FieldReadBeginAt accepts run from 0 to
    // one less than this.
    return entry ? int(entry->mInstances.size()) : 0;
}

int KFbx::FieldGetValueCount() {
    KFbxField* field = OpenField(*mImpl);
    return field ? field->GetValueCount() : 0;
}

int KFbx::FieldGetRemainingValueCount() {
    KFbxField* field = OpenField(*mImpl);
    return field ? field->GetValueCount() - field->mValueCursor : 0;
}

char KFbx::FieldGetValueType() {
    KFbxField* field = OpenField(*mImpl);
    // Looks at the value the next read would take and leaves the cursor in place.
    return field ? field->GetValueType(field->mValueCursor) : 'S';
}

void KFbx::FieldReadResetPosition() {
    if (mImpl->mCurrentBlock) mImpl->mCurrentBlock->Rewind();
}

bool KFbx::FieldReadBlockBegin() {
    KFbxFileImpl& impl = *mImpl;
    KFbxFieldList* block = impl.mCurrentBlock;
    KFbxField* field = OpenField(impl);
    // An offset of 0 marks a field that has no nested block.
    if (!field || field->mNestedOffset == 0) return false;
    // A block keeps one child at a time, so the child of an earlier call is released before mChild
    // is set again.
    block->FreeChild();
    auto* child =
        KFbxNew<KFbxFieldList>(block->GetStream(), field->mNestedOffset, block->IsBinary(),
                               block->IsByteSwapped(), block->IsWide());
    if (!child) return false;
    // The child shares these with its block and needs them in place before it is parsed; mParent
    // is the way back that FieldReadBlockEnd takes.
    child->mScratchPool = block->mScratchPool;
    child->mBraces = block->mBraces;
    child->mParent = block;
    block->mChild = child;
    impl.mCurrentBlock = child;
    // A binary child is parsed up to the end of the field's record, while the ASCII parse is given
    // no end.
    const bool parsed =
        block->IsBinary() ? child->ParseBinary(field->mRecordEnd, block) : child->ParseAscii();
    if (!parsed) {
        impl.SetError(eFileCorrupted);
        return false;
    }
    return true;
}

void KFbx::FieldReadBlockEnd() {
    KFbxFieldList* block = mImpl->mCurrentBlock;
    // The outermost block has no parent and stays current.
    if (!block || !block->mParent) return;
    // Fetched before FreeChild, which releases the very block that holds this pointer.
    KFbxFieldList* parent = block->mParent;
    parent->FreeChild();
    mImpl->mCurrentBlock = parent;
}

// ----- Typed reads -----

char KFbx::FieldReadChar() {
    const Next next = Take(*mImpl);
    if (!next.Valid()) return 0;
    if (!next.field->IsBinary()) return next.Token()[0];
    size_t available = 0;
    const uint8_t* p = next.field->GetPayload(next.index, available);
    return next.Type() == 'C' ? char(p[0]) : 0;
}

// The result points to the field's token, to memory from its GetScratch or to an empty literal, so
// the caller does not free it.
const char* KFbx::FieldReadString() {
    const Next next = Take(*mImpl);
    if (!next.Valid()) return "";
    if (!next.field->IsBinary()) return next.Token();
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!next.field->GetBinaryBytes(next.index, 'S', bytes, length)) return "";
    // An object name is stored as name, 0x00, 0x01, class; it reads as class::name.
    size_t text = 0;
    while (text < length && bytes[text] != 0) ++text;
    // Take the eleven bytes Cube, 0x00, 0x01, Model: text is 4, classLength is 5, and the 12 bytes
    // asked for below hold Model::Cube and its terminator. If no 0x01 follows the zero byte, the
    // string ends at that zero.
    const bool objectName = text + 1 < length && bytes[text + 1] == 0x01;
    const size_t classLength = objectName ? length - text - 2 : 0;
    char* out = static_cast<char*>(next.field->GetScratch(text + classLength + 3));
    if (!out) return "";
    size_t n = 0;
    if (objectName) {
        std::memcpy(out, bytes + text + 2, classLength);
        n = classLength;
        out[n++] = ':';
        out[n++] = ':';
    }
    std::memcpy(out + n, bytes, text);
    out[n + text] = '\0';
    return out;
}

int KFbx::FieldReadInt() { return int(ReadInteger(*mImpl, AsciiUnsigned32)); }

int64_t KFbx::FieldReadInt64() { return ReadInteger(*mImpl, AsciiLongLong); }

int16_t KFbx::FieldReadShort() { return int16_t(ReadInteger(*mImpl, AsciiInt)); }

int8_t KFbx::FieldReadByte() { return int8_t(ReadInteger(*mImpl, AsciiInt)); }

// Any nonzero integer counts as true; a missing value reads as 0 and so as false.
bool KFbx::FieldReadBool() { return FieldReadInt() != 0; }

float KFbx::FieldReadFloat() {
    const Next next = Take(*mImpl);
    if (!next.Valid()) return 0.0f;
    if (next.field->IsBinary()) {
        double value = 0;
        BinaryReal(next, value);
        return float(value);
    }
    float value = 0;
    // The text is parsed as a float directly and is rounded once; a detour through double could
    // round it twice.
    NumberText::ParseFloat(next.Token(), value);
    return value;
}

double KFbx::FieldReadDouble() {
    const Next next = Take(*mImpl);
    if (!next.Valid()) return 0.0;
    double value = 0;
    if (next.field->IsBinary())
        BinaryReal(next, value);
    else
        NumberText::ParseDouble(next.Token(), value);
    return value;
}

void KFbx::FieldReadDoubles(double* values, int n) {
    // Each step takes one value, so a field that runs short fills the rest with 0.0: three asked
    // of a field of two leaves the third at 0.0.
    for (int i = 0; i < n; ++i) values[i] = FieldReadDouble();
}

const void* KFbx::FieldReadRaw(int& size) {
    // Set before the first return, so a null result comes with a size of 0.
    size = 0;
    const Next next = Take(*mImpl);
    if (!next.Valid()) return nullptr;
    if (next.field->IsBinary()) {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        // An empty payload is reported in the same way as a missing one, as null.
        if (!next.field->GetBinaryBytes(next.index, 'R', bytes, length) || length == 0 ||
            length > uint32_t(MAX_RAW_BINARY))
            return nullptr;
        size = int(length);
        return bytes;
    }
    const std::string_view text = next.field->GetAsciiText(next.index);
    const size_t length = text.size();
    // Four base64 characters carry three bytes, so 16 characters ask for 13: room for 12 bytes of
    // data and one to spare.
    void* out = next.field->GetScratch(length / 4 * 3 + 1);
    if (!out) return nullptr;
    const int64_t decoded = Base64DecodeChecked(text.data(), length, out, length / 4 * 3 + 1);
    if (decoded <= 0 || decoded > MAX_RAW_BINARY) return nullptr;
    size = int(decoded);
    return out;
}

KTime KFbx::FieldReadTime() {
    KFbxFileImpl& impl = *mImpl;
    KFbxField* field = OpenField(impl);
    if (!field) return KTime();
    // The type is looked at without taking the value, since the read below has to take that same
    // one. Binary values say by their code whether they are ticks or seconds; ASCII texts do not,
    // so there the section version decides, and version 2000 itself still means seconds.
    const bool ticks = field->IsBinary() ? field->GetValueType(field->mValueCursor) == 'L'
                                         : GetCurrentSectionVersion() > 2000;
    if (ticks) return KTime(FieldReadInt64());
    KTime time;
    time.SetSecondDouble(FieldReadDouble());
    return time;
}

// ----- Named reads -----

char KFbx::FieldReadCharNamed(const char* name, char defaultValue) {
    // The default stands in only for a field that cannot be opened. One that is there without a
    // value gives the plain read's own 0. Because the field is ended, the next call with the same
    // name reads the next instance; the other named reads follow this pattern.
    if (!FieldReadBegin(name)) return defaultValue;
    const char value = FieldReadChar();
    FieldReadEnd();
    return value;
}

const char* KFbx::FieldReadStringNamed(const char* name, const char* defaultValue) {
    if (!FieldReadBegin(name)) return defaultValue;
    const char* value = FieldReadString();
    FieldReadEnd();
    return value;
}

int KFbx::FieldReadIntNamed(const char* name, int defaultValue) {
    if (!FieldReadBegin(name)) return defaultValue;
    const int value = FieldReadInt();
    FieldReadEnd();
    return value;
}

bool KFbx::FieldReadBoolNamed(const char* name, bool defaultValue) {
    return FieldReadIntNamed(name, defaultValue ? 1 : 0) != 0;
}

int64_t KFbx::FieldReadInt64Named(const char* name, int64_t defaultValue) {
    if (!FieldReadBegin(name)) return defaultValue;
    const int64_t value = FieldReadInt64();
    FieldReadEnd();
    return value;
}

double KFbx::FieldReadDoubleNamed(const char* name, double defaultValue) {
    if (!FieldReadBegin(name)) return defaultValue;
    const double value = FieldReadDouble();
    FieldReadEnd();
    return value;
}

void KFbx::FieldReadDoublesNamed(const char* name, double* values, const double* defaults, int n) {
    if (!FieldReadBegin(name)) {
        // Without defaults the caller's array is left untouched.
        if (defaults)
            for (int i = 0; i < n; ++i) values[i] = defaults[i];
        return;
    }
    // Once the field is open the defaults play no part: values it lacks become 0.0.
    FieldReadDoubles(values, n);
    FieldReadEnd();
}

KTime KFbx::FieldReadTimeNamed(const char* name) {
    if (!FieldReadBegin(name)) return KTime();
    const KTime value = FieldReadTime();
    FieldReadEnd();
    return value;
}

void KFbx::FieldReadTimeSpanNamed(const char* name, KTime& start, KTime& stop) {
    start = stop = KTime();
    if (!FieldReadBegin(name)) return;
    // Both times are values of one field, the start first, in the order FieldWriteTimeSpanNamed
    // writes them.
    start = FieldReadTime();
    stop = FieldReadTime();
    FieldReadEnd();
}

}  // namespace QOR::Fbx
