/*
 * Turns a value stored under one value code into a value stored under another, or refuses the
 * pair, and compares two values of one code. KFbxConvertValue copies matching plain values at
 * once, then tries the source as an integer, then switches on the remaining source codes. Numeric
 * sources share two stages, StoreInteger and StoreFloating, which answer false for a code that is
 * not theirs so that the caller can go on to booleans, text and blobs. No state is kept between
 * calls, and each pointer must address an object of the type its code names.
 */
#include "fbx/core/KFbxValueConversion.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "fbx/core/KFbxBlob.h"
#include "fbx/core/KFbxDateTime.h"
#include "fbx/core/KFbxDistance.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxNumberText.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KString.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

namespace {

// One bit per value code lets a set of destinations fit a 32-bit word: code 10 gives 0x400, and
// the highest code, 23, still fits. The shift is undefined for a negative code or one above 31, so
// a code from a caller needs its range check first.
constexpr uint32_t Bit(int code) { return 1u << code; }
// Set(eFbxByte, eFbxUByte) is 2 | 4 = 6. At least one code is required, because a fold over | has
// no value for an empty pack.
template <typename... Codes> constexpr uint32_t Set(Codes... codes) { return (Bit(codes) | ...); }

// Destinations that every integer source accepts; the narrow ones are added per source.
constexpr uint32_t WIDE_INTEGER_TARGETS =
    Set(eFbxUInteger, eFbxLongLong, eFbxULongLong, eFbxHalfFloat, eFbxBool, eFbxInteger, eFbxNumber,
        eFbxVector2, eFbxVector, eFbxEnum, eFbxKString, eFbxBlob);
// The 64-bit sources use the wide set unextended and so refuse eFbxFloat, though they accept half
// and double. Vector4, Matrix, Time, Distance and DateTime are in neither set, so no integer
// source reaches them.
constexpr uint32_t BYTE_TARGETS =
    WIDE_INTEGER_TARGETS | Set(eFbxByte, eFbxUByte, eFbxShort, eFbxUShort, eFbxFloat);

// An integer source: which destinations it accepts, whether it is unsigned, and its size.
struct IntegerSource {
    // Tested before anything is stored, which is what leaves the destination untouched on a
    // refusal.
    uint32_t targets;
    // Says how to read the widened int64_t. It changes the result only when the top bit is set,
    // which among the unsigned sources can happen for eFbxULongLong alone.
    bool isUnsigned;
    // The bytes of the source as stored, not of the widened value: a blob made from a Short gets 2
    // bytes, not 8.
    int size;
};

// Widens the source to 64 bits, by sign for signed types and by zeros for unsigned ones, so that a
// single writer can serve all integer codes. On false neither output is written, and the caller
// goes on to the non-integer sources.
bool ReadInteger(const void* source, int code, int64_t& value, IntegerSource& info) {
    switch (code) {
        case eFbxByte:
            value = *static_cast<const int8_t*>(source);
            info = {BYTE_TARGETS, false, 1};
            return true;
        case eFbxUByte:
            value = *static_cast<const uint8_t*>(source);
            info = {BYTE_TARGETS, true, 1};
            return true;
        case eFbxShort:
            value = *static_cast<const int16_t*>(source);
            info = {WIDE_INTEGER_TARGETS | Set(eFbxShort, eFbxUShort, eFbxFloat), false, 2};
            return true;
        case eFbxUShort:
            value = *static_cast<const uint16_t*>(source);
            info = {WIDE_INTEGER_TARGETS | Set(eFbxUShort, eFbxFloat), true, 2};
            return true;
        case eFbxUInteger:
            value = *static_cast<const uint32_t*>(source);
            info = {WIDE_INTEGER_TARGETS | Set(eFbxFloat), true, 4};
            return true;
        case eFbxLongLong:
            value = *static_cast<const int64_t*>(source);
            info = {WIDE_INTEGER_TARGETS, false, 8};
            return true;
        case eFbxULongLong:
            // Keeps the bit pattern: 18446744073709551615 becomes -1 here, and isUnsigned tells
            // the writer to turn it back before printing it or making it a double.
            value = int64_t(*static_cast<const uint64_t*>(source));
            info = {WIDE_INTEGER_TARGETS, true, 8};
            return true;
        case eFbxBool:
            value = *static_cast<const uint8_t*>(source);
            info = {BYTE_TARGETS, true, 1};
            return true;
        // Unlike Short and UShort, these sources may also go to the one-byte codes, where the low
        // bits are kept: 300 stored as a Byte is 300 - 256 = 44.
        case eFbxInteger:
        case eFbxEnum:
            value = *static_cast<const int32_t*>(source);
            info = {BYTE_TARGETS, false, 4};
            return true;
        default:
            return false;
    }
}

// Assigns to an existing object, so the destination must already be a constructed KString and not
// raw memory.
void SetText(void* destination, const char* text) { *static_cast<KString*>(destination) = text; }

void SetBlob(void* destination, const void* bytes, size_t size) {
    static_cast<KFbxBlob*>(destination)->Assign(bytes, int(size));
}

void Replicate(void* destination, int code, double value) {
    double* components = static_cast<double*>(destination);
    // Any code but Vector2 counts as three components; StoreFloating calls this for Vector2 and
    // Vector only.
    const int count = code == eFbxVector2 ? 2 : 3;
    for (int i = 0; i < count; ++i) components[i] = value;
}

// Stores an integer destination (codes 1 to 7, 10 and 17), each width read from its own
// source; false for any other code.
template <typename Narrow, typename Unsigned32, typename Signed64, typename Unsigned64>
bool StoreInteger(void* d, int code, Narrow narrow, Unsigned32 unsigned32, Signed64 signed64,
                  Unsigned64 unsigned64) {
    // The four sources are callables so that just the one the destination needs is run. For text
    // this means one parse, by the reader that fits the width.
    switch (code) {
        // The signed and unsigned code of one width share a store because the truncated bits are
        // the same: -1 leaves 0xFF, which reads back as -1 or as 255.
        case eFbxByte:
        case eFbxUByte:
            *static_cast<uint8_t*>(d) = uint8_t(narrow());
            return true;
        case eFbxShort:
        case eFbxUShort:
            *static_cast<uint16_t*>(d) = uint16_t(narrow());
            return true;
        case eFbxInteger:
        case eFbxEnum:
            *static_cast<int32_t*>(d) = int32_t(narrow());
            return true;
        case eFbxUInteger:
            *static_cast<uint32_t*>(d) = uint32_t(unsigned32());
            return true;
        case eFbxLongLong:
            *static_cast<int64_t*>(d) = int64_t(signed64());
            return true;
        case eFbxULongLong:
            *static_cast<uint64_t*>(d) = uint64_t(unsigned64());
            return true;
        default:
            return false;
    }
}

// Stores a floating destination (half, float, double, or the value replicated into a Vector2
// or Vector); false for any other code.
bool StoreFloating(void* d, int code, double value) {
    switch (code) {
        // Two steps lose precision differently: the cast to float rounds, then KFbxFloatToHalf
        // drops the mantissa bits that remain too many.
        case eFbxHalfFloat:
            *static_cast<uint16_t*>(d) = KFbxFloatToHalf(float(value));
            return true;
        case eFbxFloat:
            *static_cast<float*>(d) = float(value);
            return true;
        case eFbxNumber:
            *static_cast<double*>(d) = value;
            return true;
        case eFbxVector2:
        case eFbxVector:
            Replicate(d, code, value);
            return true;
        default:
            return false;
    }
}

bool WriteInteger(void* d, int code, int64_t value, const IntegerSource& source,
                  const void* sourceBytes, int sourceCode) {
    // The range test must come before Bit, which cannot shift by an arbitrary code. The mask must
    // be checked before the stores below, since they accept codes that this source may not use,
    // such as eFbxFloat for a LongLong.
    if (code < 0 || code >= eFbxValueCodeCount || !(source.targets & Bit(code))) return false;
    // Narrower destinations take the low bits of the extended value.
    const auto bits = [value] { return value; };
    if (StoreInteger(d, code, bits, bits, bits, bits)) return true;
    // Without the unsigned branch the largest ULongLong would arrive as -1.0 instead of about
    // 1.8e19.
    if (StoreFloating(d, code, source.isUnsigned ? double(uint64_t(value)) : double(value)))
        return true;
    switch (code) {
        case eFbxBool:
            // A stored Bool keeps its byte (2 stays 2); other sources give 0 or 1.
            *static_cast<uint8_t*>(d) = sourceCode == eFbxBool ? uint8_t(value) : value != 0;
            break;
        case eFbxKString: {
            // A Bool prints as a word, and ConvertText recognises "true" on the way back; a Byte
            // holding 1 prints as a number.
            if (sourceCode == eFbxBool) {
                SetText(d, value ? "true" : "false");
                break;
            }
            char text[NumberText::ROOM];
            if (source.isUnsigned)
                NumberText::PrintUnsigned(text, uint64_t(value));
            else
                NumberText::PrintInteger(text, value);
            SetText(d, text);
            break;
        }
        // Takes the source's own bytes, so the blob has the width and byte order of the stored
        // value.
        case eFbxBlob:
            SetBlob(d, sourceBytes, size_t(source.size));
            break;
        default:
            return false;
    }
    return true;
}

// value is the source widened to double for the numeric stores, while sourceBytes and size
// describe the source as stored. A blob made from a float therefore holds 4 bytes.
bool WriteFloating(void* d, int code, double value, const void* sourceBytes, size_t size) {
    // Bytes, shorts and 32-bit integers through a 32-bit intermediate, the others through a
    // 64-bit one.
    const auto narrow = [value] { return KFbxTruncateToInt32(value); };
    // UInteger needs the wide path: 3000000000.0 lies above the int32_t range and would turn into
    // INT32_MIN, but through 64 bits it is stored exactly.
    const auto wide = [value] { return KFbxTruncateToInt64(value); };
    if (StoreInteger(d, code, narrow, wide, wide, wide) || StoreFloating(d, code, value))
        return true;
    switch (code) {
        case eFbxBool:
            *static_cast<uint8_t*>(d) = value != 0.0;  // NaN is not 0
            break;
        case eFbxKString: {
            char text[NumberText::ROOM];
            NumberText::PrintFixed(text, value);
            SetText(d, text);
            break;
        }
        case eFbxBlob:
            SetBlob(d, sourceBytes, size);
            break;
        default:
            return false;
    }
    return true;
}

// "%f,%f..." of count doubles.
void SetComponentsText(void* d, const double* values, int count) {
    // Sized for four components, so count must not exceed 4; the callers pass 2, 3 or 4.
    char text[4 * NumberText::ROOM];
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        if (i) text[used++] = ',';
        // The result advances the write position, so the next comma replaces the terminator:
        // "1.000000" moves it by 8, the comma goes to index 8 and the next number starts at 9.
        used += size_t(NumberText::PrintFixed(text + used, values[i]));
    }
    static_cast<KString*>(d)->Assign(text, int(used));
}

// A vector gives its first component as a Number and keeps its leading three between Vector and
// Vector4. Vector2 becomes neither of them, and no vector becomes an integer, a Bool, a half or a
// float; those pairs fall through to false with nothing written.
bool ConvertVector(void* d, int code, const double* v, int sourceCode) {
    const int count = sourceCode == eFbxVector2 ? 2 : (sourceCode == eFbxVector ? 3 : 4);
    if (code == eFbxNumber) {
        *static_cast<double*>(d) = v[0];
    } else if (code == sourceCode) {
        std::memcpy(d, v, sizeof(double) * size_t(count));
    } else if (code == eFbxVector && sourceCode == eFbxVector4) {
        std::memcpy(d, v, sizeof(double) * 3);
    } else if (code == eFbxVector4 && sourceCode == eFbxVector) {
        std::memcpy(d, v, sizeof(double) * 3);  // the destination's fourth component stays
    } else if (code == eFbxKString) {
        SetComponentsText(d, v, count);
    } else if (code == eFbxBlob) {
        SetBlob(d, v, sizeof(double) * size_t(count));
    } else {
        return false;
    }
    return true;
}

// Text converts to the integer codes, Bool, Number, KString, Blob and DateTime. Half, float and
// the vectors are refused, although numbers and vectors can be turned into text.
bool ConvertText(void* d, int code, const KString& source) {
    const char* text = source.GetBuffer();
    if (StoreInteger(
            d, code, [text] { return NumberText::ReadInt(text); },
            [text] { return NumberText::ReadUnsigned32(text); },
            [text] { return NumberText::ReadLongLong(text); },
            [text] { return NumberText::ReadUnsignedLongLong(text); }))
        return true;
    switch (code) {
        // Exactly "true" gives 1. Other text, including "1" and "TRUE", stores 0 and still counts
        // as a successful conversion.
        case eFbxBool:
            *static_cast<uint8_t*>(d) = source == "true";
            break;
        case eFbxNumber:
            *static_cast<double*>(d) = NumberText::ReadDouble(text);
            break;
        case eFbxKString:
            *static_cast<KString*>(d) = source;
            break;
        case eFbxBlob:
            SetBlob(d, text, source.GetLen());
            break;
        // The one destination here whose success depends on the content of the text: the parser's
        // answer is passed on.
        case eFbxDateTime:
            return static_cast<KFbxDateTime*>(d)->FromString(text);
        default:
            return false;
    }
    return true;
}

}  // namespace

int32_t KFbxTruncateToInt32(double value) {
    // The lower bound is open at -2147483649 because -2147483648.5 still truncates to a valid
    // -2147483648. NaN fails both comparisons and so reaches the fallback; casting it, or an
    // out-of-range value, would be undefined.
    if (value > -2147483649.0 && value < 2147483648.0) return int32_t(value);
    return INT32_MIN;
}

int64_t KFbxTruncateToInt64(double value) {
    // Both limits are exact powers of two in double. The lower one is included, since -2^63 fits;
    // the upper one is not, since 2^63 is one more than INT64_MAX.
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) return int64_t(value);
    return INT64_MIN;
}

uint16_t KFbxFloatToHalf(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // NaN must be caught first: its comparison with 65536 is false, and its exponent of 255 would
    // then overflow the five-bit field below. Infinity has a zero mantissa and goes on to the
    // magnitude test.
    if (exponent == 0xFF && mantissa) return uint16_t(sign | 0x7FFFu);
    const float magnitude = std::fabs(value);
    if (magnitude >= 65536.0f) return uint16_t(sign | 0x7C00u);
    // The exponent bias changes from 127 to 15, hence the 112. For 1.5f the exponent is 127 - 112
    // = 15 and the mantissa 0x400000 >> 13 = 0x200, giving 0x3E00. For 65535.0f the dropped bits
    // leave 0x7BFF, which is 65504.
    if (exponent >= 113)  // 2^-14 and above: normal halves
        return uint16_t(sign | ((exponent - 112) << 10) | (mantissa >> 13));
    // Denormal halves count units of 2^-24; smaller magnitudes truncate to zero.
    return uint16_t(sign | uint32_t(magnitude * 16777216.0f));
}

// Rebuilds the float's bit fields directly where the half is normal, and by arithmetic where it is
// denormal, because such a value has no implicit leading 1 to carry over.
float KFbxHalfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0x1F)
        return std::bit_cast<float>(sign | (mantissa ? 0x7FFFFFFFu : 0x7F800000u));
    // Covers zero too. Returning the negated value keeps the sign of 0x8000 as -0.0, and 0x0001
    // gives 2^-24.
    if (exponent == 0) {
        const float denormal = float(mantissa) / 16777216.0f;
        return sign ? -denormal : denormal;
    }
    // The reverse of the bias change: 0x3C00 has exponent 15, 15 + 112 = 127, and the result is
    // 1.0f.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

// KFbxConvertValue relies on a nonzero answer meaning that a byte copy is a complete copy. A code
// whose value is an object must therefore stay at 0, and Matrix does too, with its own case in the
// conversion.
size_t KFbxPlainValueSize(int code) {
    switch (code) {
        case eFbxByte:
        case eFbxUByte:
        case eFbxBool:
        case eFbxReference:
            return 1;
        case eFbxShort:
        case eFbxUShort:
        case eFbxHalfFloat:
            return 2;
        case eFbxUInteger:
        case eFbxInteger:
        case eFbxFloat:
        case eFbxEnum:
            return 4;
        case eFbxLongLong:
        case eFbxULongLong:
        case eFbxNumber:
        case eFbxTime:
            return 8;
        case eFbxVector2:
            return 2 * sizeof(double);
        case eFbxVector:
            return 3 * sizeof(double);
        case eFbxVector4:
            return 4 * sizeof(double);
        default:
            return 0;
    }
}

// The destination must already hold a live object when its code names a class, because the
// branches assign to it. Undefined and Reference are refused as destinations here, and as sources
// by the final default.
bool KFbxConvertValue(void* d, int code, const void* s, int sourceCode) {
    if (!d || !s || code <= eFbxUndefined || code >= eFbxValueCodeCount || code == eFbxReference)
        return false;
    // The most frequent case, a read or write in the property's own type (a boolean is
    // converted: any byte but 0 reads as true).
    if (code == sourceCode && code != eFbxBool)
        if (const size_t size = KFbxPlainValueSize(code)) {
            // The copy of a scalar as one move rather than a call of the library's copy.
            if (size == sizeof(double))
                std::memmove(d, s, sizeof(double));
            else if (size == sizeof(int32_t))
                std::memmove(d, s, sizeof(int32_t));
            else
                std::memmove(d, s, size);
            return true;
        }
    int64_t integer = 0;
    // From here on integer sources are finished by WriteInteger whether it succeeds or refuses;
    // the switch below sees the other codes.
    IntegerSource info{};
    if (ReadInteger(s, sourceCode, integer, info))
        return WriteInteger(d, code, integer, info, s, sourceCode);
    switch (sourceCode) {
        case eFbxFloat:
            return WriteFloating(d, code, *static_cast<const float*>(s), s, sizeof(float));
        case eFbxNumber:
            return WriteFloating(d, code, *static_cast<const double*>(s), s, sizeof(double));
        case eFbxHalfFloat: {
            const uint16_t half = *static_cast<const uint16_t*>(s);
            if (code == eFbxHalfFloat) {
                *static_cast<uint16_t*>(d) = half;
                return true;
            }
            // WriteFloating would also accept the integer codes and Bool, so the destinations a
            // half may not have are rejected before the call.
            if (code != eFbxFloat && code != eFbxNumber && code != eFbxVector2 &&
                code != eFbxVector && code != eFbxKString && code != eFbxBlob)
                return false;
            return WriteFloating(d, code, KFbxHalfToFloat(half), s, sizeof(uint16_t));
        }
        case eFbxVector2:
        case eFbxVector:
        case eFbxVector4:
            return ConvertVector(d, code, static_cast<const double*>(s), sourceCode);
        case eFbxMatrix: {
            const KFbxMatrix& matrix = *static_cast<const KFbxMatrix*>(s);
            // A matrix shrinks to its first element as a Number and to its first row of four as
            // text; the blob takes the whole of mData.
            if (code == eFbxNumber)
                *static_cast<double*>(d) = matrix[0][0];
            else if (code == eFbxMatrix)
                KFbxMatrix::Assign(*static_cast<KFbxMatrix*>(d), matrix);
            else if (code == eFbxKString)
                SetComponentsText(d, matrix[0].mData, 4);
            else if (code == eFbxBlob)
                SetBlob(d, matrix.mData, sizeof(matrix.mData));
            else
                return false;
            return true;
        }
        case eFbxKString:
            return ConvertText(d, code, *static_cast<const KString*>(s));
        // As a number a time is its seconds, while as a blob it is the raw 64-bit tick count, so
        // the two forms are not interchangeable.
        case eFbxTime: {
            const KTime& time = *static_cast<const KTime*>(s);
            if (code == eFbxNumber) {
                *static_cast<double*>(d) = time.GetSecondDouble();
            } else if (code == eFbxKString) {
                char text[64];
                SetText(d, time.GetTimeString(text, sizeof text, 5, KTime::eDEFAULT_MODE,
                                              KTime::eDEFAULT_FORMAT));
            } else if (code == eFbxTime) {
                *static_cast<KTime*>(d) = time;
            } else if (code == eFbxBlob) {
                const int64_t ticks = time.Get();
                SetBlob(d, &ticks, sizeof ticks);
            } else {
                return false;
            }
            return true;
        }
        case eFbxBlob:
            // The text is a fixed placeholder. The content is not in it, so converting that text
            // back cannot restore the blob.
            if (code == eFbxKString)
                SetText(d, "<blob>");
            else if (code == eFbxBlob)
                *static_cast<KFbxBlob*>(d) = *static_cast<const KFbxBlob*>(s);
            else
                return false;
            return true;
        case eFbxDistance: {
            const KFbxDistance& distance = *static_cast<const KFbxDistance*>(s);
            // Text uses GetValue with the unit's name, whereas the numeric destinations below use
            // GetInches, so the two can show different numbers for one distance.
            if (code == eFbxKString) {
                char number[NumberText::ROOM];
                NumberText::PrintFixed(number, distance.GetValue());
                KString unit;
                distance.GetUnitName(unit);
                *static_cast<KString*>(d) = KString(number) + " " + unit;
                return true;
            }
            if (code == eFbxDistance) {
                *static_cast<KFbxDistance*>(d) = distance;
                return true;
            }
            // This test also makes the null source bytes of the next call acceptable: the three
            // codes it lets through are all handled by StoreFloating, before the blob branch could
            // read them.
            if (code != eFbxHalfFloat && code != eFbxFloat && code != eFbxNumber) return false;
            return WriteFloating(d, code, distance.GetInches(), nullptr, 0);
        }
        case eFbxDateTime:
            if (code == eFbxKString)
                static_cast<const KFbxDateTime*>(s)->ToString(*static_cast<KString*>(d));
            else if (code == eFbxDateTime)
                *static_cast<KFbxDateTime*>(d) = *static_cast<const KFbxDateTime*>(s);
            else
                return false;
            return true;
        default:
            return false;
    }
}

bool KFbxValuesEqual(const void* a, const void* b, int code) {
    // A null operand is never equal, not even to another null.
    if (!a || !b) return false;
    switch (code) {
        case eFbxByte:
        case eFbxUByte:
        // Booleans are compared as bytes, so 1 and 2 differ although both mean true.
        case eFbxBool:
            return std::memcmp(a, b, 1) == 0;
        case eFbxShort:
        case eFbxUShort:
        // Halves are compared by their bits: 0x0000 and 0x8000 differ, and a NaN equals itself.
        // For float and double below, 0.0 equals -0.0 and a NaN equals nothing.
        case eFbxHalfFloat:
            return std::memcmp(a, b, 2) == 0;
        case eFbxUInteger:
        case eFbxInteger:
        case eFbxEnum:
            return std::memcmp(a, b, 4) == 0;
        case eFbxLongLong:
        case eFbxULongLong:
        case eFbxTime:
            return std::memcmp(a, b, 8) == 0;
        case eFbxFloat:
            return *static_cast<const float*>(a) == *static_cast<const float*>(b);
        case eFbxNumber:
        case eFbxVector2:
        case eFbxVector:
        case eFbxVector4:
        // The matrix is read as 16 consecutive doubles from its own address, so its elements must
        // stay at the start of the object.
        case eFbxMatrix: {
            const int count = code == eFbxNumber    ? 1
                              : code == eFbxVector2 ? 2
                              : code == eFbxVector  ? 3
                              : code == eFbxVector4 ? 4
                                                    : 16;
            const double* x = static_cast<const double*>(a);
            const double* y = static_cast<const double*>(b);
            for (int i = 0; i < count; ++i)
                if (!(x[i] == y[i])) return false;
            return true;
        }
        case eFbxKString:
            return *static_cast<const KString*>(a) == *static_cast<const KString*>(b);
        case eFbxBlob:
            return *static_cast<const KFbxBlob*>(a) == *static_cast<const KFbxBlob*>(b);
        case eFbxDistance:
            return *static_cast<const KFbxDistance*>(a) == *static_cast<const KFbxDistance*>(b);
        case eFbxDateTime:
            return *static_cast<const KFbxDateTime*>(a) == *static_cast<const KFbxDateTime*>(b);
        // Undefined, Reference and unknown codes are never equal, even when both pointers are the
        // same.
        default:
            return false;
    }
}

}  // namespace QOR::Fbx
