// The one place where a value of one value code (KFbxValueCode.h) becomes a value of
// another: the conversion between two codes or its refusal, the equality of two values of
// one code, the half-float conversions and the float-to-integer truncations they use.
// Conversions never throw: a pair without a conversion answers false and leaves the
// destination as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QOR::Fbx {

// The bytes of a value of a code that is held as plain bytes (numbers, vectors, booleans,
// enumerations, times and the byte of a reference); 0 for the others.
size_t KFbxPlainValueSize(int code);

bool KFbxConvertValue(void* destination, int destinationCode, const void* source, int sourceCode);
bool KFbxValuesEqual(const void* a, const void* b, int code);

// IEEE binary16: mantissas are truncated, never rounded; magnitudes of 65536 and more become
// infinities, NaN becomes 0x7FFF (0xFFFF when negative).
uint16_t KFbxFloatToHalf(float value);
// Exact; a NaN becomes the float NaN with every mantissa bit set.
float KFbxHalfToFloat(uint16_t half);

// Truncation toward zero; NaN and values outside the range give the most negative value.
int32_t KFbxTruncateToInt32(double value);
int64_t KFbxTruncateToInt64(double value);

}  // namespace QOR::Fbx
