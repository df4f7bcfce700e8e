// KFbx: array values (FBX 7 files). Binary arrays are a 12-byte header (element count, an
// encoding word whose first byte is 0 plain or 1 zlib, the stored byte length) and the elements
// or one zlib stream; ASCII arrays are "*N {", a line "a: " with the elements, and "} ".
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fbx/core/KChainedFile.h"
#include "fbx/core/KFbxNumberText.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxByteOrder.h"
#include "fbx/io/KFbxFieldList.h"
#include "fbx/io/KFbxFieldZlib.h"
#include "fbx/io/KFbxFileImpl.h"

namespace QOR::Fbx {

namespace {

constexpr int ARRAY_HEADER_SIZE = 12;
// ASCII arrays break their line after the entry that passes this many characters.
constexpr int ASCII_ARRAY_LINE = 2048;
// An inflated array is at most this large, and at most what a zlib stream of its stored size
// can give (deflate cannot compress beyond 1032 to 1).
constexpr uint64_t MAX_INFLATED_BYTES = uint64_t(1) << 31;
constexpr uint64_t MAX_INFLATE_RATIO = 1032;

// What every read gives when there is no array.
alignas(8) const uint8_t EMPTY_ARRAY[8] = {};

// Elements are copied bytewise because a caller's stride may place them at addresses that are not
// aligned for T, where reading through a T pointer is undefined behavior.
template <typename T> T Load(const uint8_t* element) {
    T value;
    std::memcpy(&value, element, sizeof value);
    return value;
}

// The counterpart of Load, used to fill the output of ParseElement without assuming alignment.
template <typename T> void Store(uint8_t* element, T value) {
    std::memcpy(element, &value, sizeof value);
}

// The text of one element: 'I' stands for signed 32-bit elements, 'i' for unsigned ones.
int ElementText(char* text, char code, const uint8_t* element) {
    // The result is the number of characters, which WriteArray uses as the length to append.
    // Booleans print as 0 or 1 whatever nonzero byte they hold, and plain bytes take the default
    // branch and print as 0 to 255.
    switch (code) {
        case 'd':
            return NumberText::PrintShortest(text, Load<double>(element));
        case 'f':
            return NumberText::PrintShortest(text, Load<float>(element));
        case 'l':
            return NumberText::PrintInteger(text, Load<int64_t>(element));
        case 'I':
            return NumberText::PrintInteger(text, Load<int32_t>(element));
        case 'i':
            return NumberText::PrintUnsigned(text, Load<uint32_t>(element));
        case 'b':
            return NumberText::PrintInteger(text, element[0] != 0);
        default:
            return NumberText::PrintUnsigned(text, element[0]);
    }
}

// Converts one ASCII element into its bytes.
void ParseElement(const char* token, char code, uint8_t* out) {
    // The code must agree with the element size the caller used to space out the output: 8 bytes
    // for 'd' and 'l', 1 for 'b' and 'c', 4 for the rest. The floating-point cases start from
    // zero, so the stored element is defined even if the parser leaves the value untouched.
    switch (code) {
        case 'd': {
            double value = 0;
            NumberText::ParseDouble(token, value);
            return Store(out, value);
        }
        case 'f': {
            float value = 0;
            NumberText::ParseFloat(token, value);
            return Store(out, value);
        }
        case 'l':
            return Store(out, NumberText::ReadLongLong(token));
        case 'b':
            out[0] = NumberText::ReadUnsigned32(token) != 0;
            return;
        case 'c':
            out[0] = uint8_t(NumberText::ReadInt(token));
            return;
        default:
            return Store(out, NumberText::ReadUnsigned32(token));
    }
}

}  // namespace

// ----- Writing -----

void KFbx::WriteArray(char code, int elementSize, int entryCount, const void* data,
                      int valuesPerEntry, int stride, char typeCode) {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.CanWrite() || !impl.CheckArrayWrite(entryCount, data, valuesPerEntry)) return;
    // Sizes are computed in 64 bits because the int product could overflow. With 3 doubles per
    // entry, entrySize is 24: stride 0 steps by 24, while stride 32 skips 8 bytes after each
    // entry.
    const int64_t entrySize = int64_t(valuesPerEntry) * elementSize;
    const int64_t step = stride == 0 ? entrySize : stride;
    // A smaller step would make entries overlap. This also refuses negative strides, and nothing
    // has been written yet at this point.
    if (step < entrySize) {
        impl.SetError(eInvalidData, "Write Array Error : Stride smaller than an entry.");
        return;
    }
    // Only the type byte of the binary form changes. Elements are still measured and converted
    // according to the original code and elementSize.
    const char storedCode = typeCode ? typeCode : code;
    const int64_t count = int64_t(entryCount) * valuesPerEntry;
    const uint64_t expected = uint64_t(count) * uint64_t(elementSize);
    const uint8_t* in = static_cast<const uint8_t*>(data);

    if (!impl.mBinary) {
        std::string text;
        // The comma separates this array from an earlier value of the same field.
        if (impl.mValueCounter > 1) text.push_back(',');
        char number[NumberText::ROOM];
        NumberText::PrintInteger(number, count);
        text += "*";
        text += number;
        text += " {\na: ";
        // The characters of the opening text count towards the first line's length.
        int64_t column = impl.mColumn + int64_t(text.size());
        impl.Write(text.data(), text.size());
        for (int64_t e = 0; e < entryCount; ++e) {
            text.clear();
            for (int v = 0; v < valuesPerEntry; ++v) {
                // Every element but the very first brings its own comma. Entries (1,2) and (3,4)
                // give "1,2" and then ",3,4", so a line that follows a break starts with a comma.
                if (e > 0 || v > 0) text.push_back(',');
                text.append(number,
                            size_t(ElementText(number, code, in + e * step + v * elementSize)));
            }
            column += int64_t(text.size());
            // The test comes after a whole entry, so an entry's values are never split over two
            // lines.
            if (column > ASCII_ARRAY_LINE) {
                text.push_back('\n');
                column = 0;
            }
            impl.Write(text.data(), text.size());
        }
        impl.WriteText("\n} ");
        ++impl.mValueCounter;
        impl.CheckStream();
        return;
    }

    // All three conditions must hold: compression is switched on, the plain size reaches the
    // configured minimum, and the codec agrees for this shape of data.
    const bool compress =
        impl.mCompressArrays && int64_t(expected) >= impl.mCompressMinSize &&
        KFbxFieldZlibCodec::ShouldCompress(entryCount, valuesPerEntry, elementSize);
    // The compressed size is not known yet, so only the header is counted for it here. The check
    // is repeated at the end, once the real length has been added to the record.
    if (!impl.RoomForValue(ARRAY_HEADER_SIZE + (compress ? 0 : expected))) return;
    impl.Write(&storedCode, 1);
    // Remembered after the type byte, so that the header alone can be rewritten when the stored
    // length turns out different.
    const int64_t headerPosition = impl.mStream->Tell();
    uint8_t header[ARRAY_HEADER_SIZE] = {};
    ByteOrder::Store(header, uint32_t(count), impl.mByteSwap);
    // Only the first byte of the encoding word is set, with no byte-order conversion, because
    // ReadBinaryArray looks at that byte alone. The other three stay zero.
    header[4] = compress ? 1 : 0;
    // This length is provisional: it is exact for plain data and corrected below for compressed
    // data.
    ByteOrder::Store(header + 8, uint32_t(expected), impl.mByteSwap);
    impl.Write(header, sizeof header);

    int64_t written = 0;
    if (compress) {
        KFbxFieldZlibCodec codec;
        codec.SetLevel(impl.mCompressLevel);
        KFbxFieldZlibFileConsumer consumer(impl.mStream);
        written = codec.Compress(consumer, data, entryCount, valuesPerEntry, step, elementSize,
                                 impl.mByteSwap);
        if (written < 0) {
            impl.SetError(eWriteError, codec.StartFailed() && impl.mByteSwap
                                           ? "Unable to initialize array compressor"
                                           : "Error writing compressed array data");
            // A negative result is no usable length, so the bytes that did reach the stream after
            // the header are counted instead, for the bookkeeping below.
            written = impl.mStream->Tell() - headerPosition - ARRAY_HEADER_SIZE;
        }
    } else if (!ByteOrder::Reversed(impl.mByteSwap) && step == entrySize) {
        written = int64_t(impl.Write(in, size_t(expected)));
    } else {
        // Each entry goes through a temporary copy, since the conversion works in place and the
        // caller's data is const. The copy also leaves out the gap bytes between strided entries.
        std::vector<uint8_t> entry(static_cast<size_t>(entrySize));
        for (int64_t e = 0; e < entryCount; ++e) {
            std::memcpy(entry.data(), in + e * step, size_t(entrySize));
            ByteOrder::ToMachine(entry.data(), uint64_t(valuesPerEntry), elementSize,
                                 impl.mByteSwap);
            written += int64_t(impl.Write(entry.data(), entry.size()));
        }
    }
    // For example, 1000 doubles make 8000 expected bytes. If they deflate to 3000, the length
    // field is rewritten as 3000 while the element count stays 1000. The stream must then return
    // to its end, or the next write would overwrite the array.
    if (uint64_t(written) != expected) {
        const int64_t end = impl.mStream->Tell();
        ByteOrder::Store(header + 8, uint32_t(written), impl.mByteSwap);
        impl.mStream->Seek(0, headerPosition);
        impl.Write(header, sizeof header);
        impl.mStream->Seek(0, end);
    }
    KFbxRecordLevel& level = impl.mLevels[impl.mWriteLevel];
    ++level.valueCount;
    // The leading 1 is the type byte. An uncompressed array of 100 doubles adds 1 + 12 + 800 = 813
    // bytes.
    level.valueListLength += 1 + ARRAY_HEADER_SIZE + uint64_t(written);
    ++impl.mValueCounter;
    impl.RoomForValue(0);
    impl.CheckStream();
}

void KFbx::FieldWriteArrayUInt(int entryCount, const uint32_t* data, int valuesPerEntry, int stride,
                               char typeCode) {
    WriteArray('i', 4, entryCount, data, valuesPerEntry, stride, typeCode);
}

// In ASCII form the inner code 'I' makes an element of -1 print as -1, where 'i' would print
// 4294967295.
void KFbx::FieldWriteArrayInt(int entryCount, const int32_t* data, int valuesPerEntry, int stride,
                              char typeCode) {
    // Signed elements are stored as 'i' too; they differ from unsigned ones only in their text.
    WriteArray('I', 4, entryCount, data, valuesPerEntry, stride, typeCode ? typeCode : 'i');
}

void KFbx::FieldWriteArrayInt64(int entryCount, const int64_t* data, int valuesPerEntry, int stride,
                                char typeCode) {
    WriteArray('l', 8, entryCount, data, valuesPerEntry, stride, typeCode);
}

void KFbx::FieldWriteArrayFloat(int entryCount, const float* data, int valuesPerEntry, int stride,
                                char typeCode) {
    WriteArray('f', 4, entryCount, data, valuesPerEntry, stride, typeCode);
}

void KFbx::FieldWriteArrayDouble(int entryCount, const double* data, int valuesPerEntry, int stride,
                                 char typeCode) {
    WriteArray('d', 8, entryCount, data, valuesPerEntry, stride, typeCode);
}

// The binary form stores the bytes as they are in memory, whereas the ASCII form prints 0 or 1.
void KFbx::FieldWriteArrayBool(int entryCount, const bool* data, int valuesPerEntry, int stride,
                               char typeCode) {
    WriteArray('b', 1, entryCount, data, valuesPerEntry, stride, typeCode);
}

void KFbx::FieldWriteArrayByte(int entryCount, const uint8_t* data, int valuesPerEntry, int stride,
                               char typeCode) {
    WriteArray('c', 1, entryCount, data, valuesPerEntry, stride, typeCode);
}

// ----- Reading -----

bool KFbx::ReadBinaryArray(char code, int elementSize, const void*& data, int& count) {
    // ReadArray has already checked that there is a current block with an open field.
    KFbxField* field = mImpl->mCurrentBlock->GetOpenField();
    const int index = field->mValueCursor;
    // A value of another type leaves the cursor where it is, so the caller can still read it with
    // a different method. Once the type matches, the cursor moves on even if the array is then
    // rejected.
    if (field->GetValueType(index) != code) return false;
    ++field->mValueCursor;
    size_t available = 0;
    const uint8_t* payload = field->GetPayload(index, available);
    // The scan made sure that the header and the stored bytes lie in the value list.
    const bool swap = field->IsByteSwapped();
    const uint32_t elements = ByteOrder::Load<uint32_t>(payload, swap);
    const uint8_t encoding = payload[4];
    const uint32_t stored = ByteOrder::Load<uint32_t>(payload + 8, swap);
    // The 64-bit product cannot overflow for a 32-bit count and elements of at most 8 bytes.
    const uint64_t bytes = uint64_t(elements) * uint64_t(elementSize);
    // Only encodings 0 and 1 are known, and the count must fit the int handed back. An empty array
    // also fails here, which ReadArray turns into its empty result.
    if (encoding >= 2 || elements == 0 || elements > uint32_t(std::numeric_limits<int>::max()))
        return false;
    const uint8_t* source = payload + ARRAY_HEADER_SIZE;
    uint8_t* out = nullptr;
    if (encoding == 1) {
        // Checked before memory is requested, so that a corrupt count cannot demand a huge block.
        // With 100 stored bytes the limit is 100 * 1032 + 1024 = 104224 bytes, so 13028 doubles
        // pass and 13029 are refused.
        if (bytes > MAX_INFLATED_BYTES || bytes > uint64_t(stored) * MAX_INFLATE_RATIO + 1024)
            return false;
        out = static_cast<uint8_t*>(field->GetScratch(size_t(bytes)));
        if (!out) return false;
        KFbxFieldZlibBufferConsumer consumer(out, size_t(bytes));
        // The stream must end exactly at the stored length and fill the array exactly.
        if (mImpl->mCodec.Inflate(consumer, source, stored) != int64_t(stored) ||
            consumer.GetFill() != bytes)
            return false;
    } else {
        // Plain data must have exactly the length its count implies: 10 floats need 40 bytes.
        if (uint64_t(stored) != bytes) return false;
        // The payload is returned without a copy when it needs no byte swapping and is aligned for
        // the element type. Booleans are always copied, because they are normalized below and the
        // payload must stay unchanged.
        const bool aligned = reinterpret_cast<uintptr_t>(source) % size_t(elementSize) == 0;
        if (!ByteOrder::Reversed(swap) && aligned && code != 'b') {
            data = source;
            count = int(elements);
            return true;
        }
        out = static_cast<uint8_t*>(field->GetScratch(size_t(bytes)));
        if (!out) return false;
        std::memcpy(out, source, size_t(bytes));
    }
    // This applies to inflated data as well as copied data, since elements inside a zlib stream
    // keep the file's byte order.
    ByteOrder::ToMachine(out, elements, elementSize, swap);
    // Boolean arrays read as true and false whatever byte a file stores.
    if (code == 'b')
        for (uint32_t i = 0; i < elements; ++i) out[i] = out[i] != 0;
    data = out;
    count = int(elements);
    return true;
}

bool KFbx::ReadAsciiArray(char code, int elementSize, const void*& data, int& count) {
    KFbxFileImpl& impl = *mImpl;
    KFbxFieldList* block = impl.mCurrentBlock;
    KFbxField* field = block->GetOpenField();
    const int index = field->mValueCursor;
    if (field->GetValueType(index) != 'a') return false;
    ++field->mValueCursor;
    // The value's text looks like "*300"; adding 1 skips the asterisk.
    const int64_t elements = NumberText::ReadLongLong(field->GetAsciiValue(index) + 1);
    // The elements lie in the field's nested block, so a field without one (offset 0) has nothing
    // to read.
    if (elements <= 0 || elements > std::numeric_limits<int>::max() || field->mNestedOffset == 0)
        return false;
    // The nested block is parsed into a temporary list that lives only for this call, so the
    // elements are converted into the open field's scratch memory before it goes away.
    KFbxFieldList values(block->GetStream(), field->mNestedOffset, false, false);
    if (!values.ParseAscii() || values.GetEntryCount() != 1) return false;
    KFbxFieldEntry* entry = values.GetEntryAt(0);
    // The block must hold one field with one instance, and as many values as announced. A "*3"
    // followed by two values is rejected rather than partly filled.
    if (!entry || entry->mInstances.size() != 1 ||
        entry->mInstances[0]->GetValueCount() != elements)
        return false;
    const KFbxField* list = entry->mInstances[0];
    auto* out = static_cast<uint8_t*>(field->GetScratch(size_t(elements) * size_t(elementSize)));
    if (!out) return false;
    for (int64_t i = 0; i < elements; ++i)
        ParseElement(list->GetAsciiValue(int(i)), code, out + i * elementSize);
    data = out;
    count = int(elements);
    return true;
}

const void* KFbx::ReadArray(char code, int elementSize, int& count) {
    count = 0;
    KFbxFieldList* block = mImpl->mCurrentBlock;
    // Failure gives a non-null pointer aligned for 8-byte elements, so callers must test count and
    // not the pointer.
    if (!block || !block->GetOpenField()) return EMPTY_ARRAY;
    const void* data = nullptr;
    // The form is taken from the block being read, not from the file's write settings.
    const bool read = block->IsBinary() ? ReadBinaryArray(code, elementSize, data, count)
                                        : ReadAsciiArray(code, elementSize, data, count);
    if (read) return data;
    count = 0;
    return EMPTY_ARRAY;
}

const uint32_t* KFbx::FieldReadUIntArray(int& count) {
    return static_cast<const uint32_t*>(ReadArray('i', 4, count));
}

// Signed and unsigned arrays share the code 'i', so the same stored bits 0xFFFFFFFF read as -1
// here and as 4294967295 through FieldReadUIntArray.
const int32_t* KFbx::FieldReadIntArray(int& count) {
    return static_cast<const int32_t*>(ReadArray('i', 4, count));
}

const int64_t* KFbx::FieldReadInt64Array(int& count) {
    return static_cast<const int64_t*>(ReadArray('l', 8, count));
}

// In binary files there is no conversion between element types: an array stored as 'd' gives count
// 0 here and remains available to FieldReadDoubleArray.
const float* KFbx::FieldReadFloatArray(int& count) {
    return static_cast<const float*>(ReadArray('f', 4, count));
}

const double* KFbx::FieldReadDoubleArray(int& count) {
    return static_cast<const double*>(ReadArray('d', 8, count));
}

// The cast relies on both readers producing only the bytes 0 and 1, as other values are not valid
// in a bool.
const bool* KFbx::FieldReadBoolArray(int& count) {
    return reinterpret_cast<const bool*>(ReadArray('b', 1, count));
}

const uint8_t* KFbx::FieldReadByteArray(int& count) {
    return static_cast<const uint8_t*>(ReadArray('c', 1, count));
}

}  // namespace QOR::Fbx
