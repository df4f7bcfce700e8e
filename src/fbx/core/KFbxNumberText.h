// Numbers to text and back in the fixed "C" conventions of the toolkit's texts ("%d", "%f",
// "%g", atoi, atof, strtoul), whatever the process's locale. Shared by KString, the value
// conversions, time texts and the data-type descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QOR::Fbx::NumberText {

// Room for any text below, terminating NUL included ("%f" of the largest double).
constexpr size_t ROOM = 352;

// Each writes the text with its terminating NUL into buffer (at least ROOM bytes) and
// returns its length.
int PrintInteger(char* buffer, int64_t value);                 // "%d" / "%lld"
int PrintUnsigned(char* buffer, uint64_t value);               // "%u" / "%llu"
int PrintFixed(char* buffer, double value, int decimals = 6);  // "%.<decimals>f"
int PrintGeneral(char* buffer, double value);                  // "%g"
// The shortest text that reads back to the same value ("0.1", "1e-07", "-0", "inf", "nan");
// a float NaN other than the plain quiet ones is written with its bits, "nan(0xffff0000)".
int PrintShortest(char* buffer, double value);
int PrintShortest(char* buffer, float value);

// atof: leading white space skipped, the longest prefix that reads as a number (decimal or
// hexadecimal, inf, nan); 0 when none. end, when given, receives the first unread character
// (text itself when nothing was read).
double ReadDouble(const char* text, const char** end = nullptr);
// atoi: a signed decimal prefix, 0 when none, held to the range of a 32-bit integer.
int32_t ReadInt(const char* text);
// strtoul in base 10 with a 32-bit unsigned long: a negative number wraps, an overflow gives
// 4294967295.
uint32_t ReadUnsigned32(const char* text);
// strtoll / strtoull in base 10: held to the 64-bit range.
int64_t ReadLongLong(const char* text);
uint64_t ReadUnsignedLongLong(const char* text);
// std::from_chars of a decimal number after leading white space and an optional '+'
// (subnormals, "inf" and "nan" included, nothing flushed to zero); false, and 0, when the text
// does not start with one. A float is read as a float, never rounded twice through a double;
// "nan(0x" with eight hexadecimal digits and ")" gives a float of exactly those bits.
bool ParseFloat(const char* text, float& value);
bool ParseDouble(const char* text, double& value);

}  // namespace QOR::Fbx::NumberText
