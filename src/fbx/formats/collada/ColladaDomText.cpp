// The number and list text of the COLLADA element helpers: locale-free parsing
// (std::from_chars) of the separator-delimited values of element texts.
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "fbx/core/KFbxNew.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaDomSupport.h"
#include "fbx/formats/collada/ColladaTextWarnings.h"

namespace QOR::Fbx::ColladaDom {

namespace {

// The end of the token at p (the first separator or the NUL).
const char* TokenEnd(const char* p) {
    while (*p && !IsSeparator(*p)) ++p;
    return p;
}

// The start of the number of a token: a "+" before a digit, a point or a letter is passed
// over (from_chars reads only "-").
const char* NumberStart(const char* p, const char* end) {
    if (p < end && *p == '+' && p + 1 < end && p[1] != '+' && p[1] != '-') return p + 1;
    return p;
}

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The digits at p go into the mantissa (wrapping as ten times and one more does, beyond 19
// digits), two at a time while two follow; the end of the digits.
inline const char* ScanDigits(const char* p, uint64_t& mantissa) {
    while (IsDigit(p[0]) && IsDigit(p[1])) {
        mantissa = mantissa * 100 + uint64_t(p[0] - '0') * 10 + uint64_t(p[1] - '0');
        p += 2;
    }
    if (IsDigit(*p)) mantissa = mantissa * 10 + uint64_t(*p++ - '0');
    return p;
}

// The number of the plain form ("-12", "+0.125", "1,5", "1.5e-3") at p, read up to the first
// character that cannot continue it (stop), as the nearest double when that is one exact
// operation: a mantissa of at most 2^53 scaled by a power of ten up to 10^22, both exact in
// double precision, gives the correctly rounded value that std::from_chars gives too. False
// for any other form (more digits, a farther exponent, no digit before or after the point),
// which from_chars reads instead.
__attribute__((always_inline)) inline bool ScanPlainDecimal(const char* p, double& value,
                                                            const char*& stop) {
    static constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr uint64_t MAX_MANTISSA = uint64_t(1) << 53;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Digits beyond 19 (leading zeros included) could wrap the mantissa: such a number is
    // left to from_chars.
    uint64_t mantissa = 0;
    const char* first = p;
    p = ScanDigits(p, mantissa);
    long long digits = p - first;
    if (digits == 0) return false;
    int scale = 0;
    // A decimal comma reads as the point, as the token's first comma does on the other way.
    if (*p == '.' || *p == ',') {
        const char* fraction = ++p;
        p = ScanDigits(p, mantissa);
        if (p == fraction) return false;
        digits += p - fraction;
        scale = -int(std::min<long long>(p - fraction, 1000));
    }
    if (digits > 19) return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        const char* exponentStart = p;
        int exponent = 0;
        for (; IsDigit(*p); ++p) {
            if (exponent > 1000) return false;
            exponent = exponent * 10 + (*p - '0');
        }
        if (p == exponentStart) return false;
        scale += negativeExponent ? -exponent : exponent;
    }
    if (mantissa > MAX_MANTISSA || scale < -22 || scale > 22) return false;
    const double magnitude =
        scale < 0 ? double(mantissa) / POWERS[-scale] : double(mantissa) * POWERS[scale];
    value = negative ? -magnitude : magnitude;
    stop = p;
    return true;
}

// The integer of the plain form ("-12", "+305") of at most 18 digits at p, read up to the
// first character that is not a digit (stop); false for any other form.
bool ScanPlainInteger(const char* p, long long& value, const char*& stop) {
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* first = p;
    long long result = 0;
    for (; IsDigit(*p); ++p) {
        if (p - first == 18) return false;
        result = result * 10 + (*p - '0');
    }
    if (p == first) return false;
    value = negative ? -result : result;
    stop = p;
    return true;
}

void WarnToken(const char* what, const char* start, const char* end) {
    std::string text = what;
    text += " \"";
    text.append(start, size_t(end - start) < 40 ? size_t(end - start) : 40);
    text += '"';
    ColladaTextWarnings::Report(text);
}

// Items of the list parsers: overwrite item index, or append; false when the array cannot
// grow.
template <typename T> void SetItem(std::vector<T>& array, int index, const T& item) {
    array[size_t(index)] = item;
}
template <typename T> bool AppendItem(std::vector<T>& array, const T& item) {
    array.push_back(item);
    return true;
}
template <typename T> int CountOf(const std::vector<T>& array) {
    return array.size() > size_t(INT_MAX) ? INT_MAX : int(array.size());
}

// The list pattern: the items of the text overwrite the array's items, then are appended.
template <typename Array, typename Parse>
int ParseList(const char* text, Array& array, Parse parse) {
    if (!text) return 0;
    const char* cursor = text;
    SkipSeparators(cursor);
    const int existing = CountOf(array);
    int parsed = 0;
    for (; parsed < existing && *cursor; ++parsed) SetItem(array, parsed, parse(cursor));
    while (*cursor && parsed < INT_MAX) {
        if (!AppendItem(array, parse(cursor))) break;
        ++parsed;
    }
    return parsed;
}

// The list pattern for a toolkit array. Appended items are written in place into room made
// ahead of them, which doubles the array as it fills (appended one by one, each item would go
// through an insertion); the room not filled is given back at the end. An array that cannot
// grow by so much takes the rest one by one.
template <typename T, typename Parse>
int ParseList(const char* text, KBaseArray<T>& array, Parse parse) {
    constexpr int SMALLEST_ROOM = 16;
    if (!text) return 0;
    const char* cursor = text;
    SkipSeparators(cursor);
    const int existing = array.GetCount();
    int parsed = 0;
    for (; parsed < existing && *cursor; ++parsed) array.SetAt(parsed, parse(cursor));
    bool oneByOne = false;
    while (*cursor && parsed < INT_MAX) {
        if (oneByOne) {
            if (array.Add(parse(cursor)) < 0) break;
        } else if (parsed < array.GetCount()) {
            array.SetAt(parsed, parse(cursor));
        } else {
            const int room = std::min(std::max(parsed, SMALLEST_ROOM), INT_MAX - parsed);
            oneByOne = !array.AddZeroed(room);
            continue;
        }
        ++parsed;
    }
    while (array.GetCount() > std::max(parsed, existing)) array.RemoveAt(array.GetCount() - 1);
    return parsed;
}

}  // namespace

void AppendFixed(std::string& out, double value) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

void AppendInt(std::string& out, long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

namespace {

// The token at p (after its separators) that is not a whole plain number.
__attribute__((noinline)) float ParseOtherFloat(const char*& cursor, const char* p) {
    double value = 0.0;
    const char* end = TokenEnd(p);
    const char* start = NumberStart(p, end);
    auto result = std::from_chars(start, end, value);
    // Values are separated by white space, so a comma inside a number is the decimal comma of
    // a file written where the comma is the decimal sign ("34,693176", "-,5"): read as a point.
    const bool stopsAtComma = result.ec == std::errc() && result.ptr < end && *result.ptr == ',';
    if (const char* comma = std::find(start, end, ',');
        comma != end && (stopsAtComma || result.ec == std::errc::invalid_argument)) {
        std::string number(start, end);
        number[size_t(comma - start)] = '.';
        result = std::from_chars(number.data(), number.data() + number.size(), value);
    }
    if (result.ec == std::errc::result_out_of_range) {
        WarnToken("number out of range, read as 0:", p, end);
        value = 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    } else if (!std::isfinite(value) || std::fabs(value) > double(FLT_MAX)) {
        WarnToken("not a finite single-precision number, read as 0:", p, end);
        value = 0.0;
    }
    cursor = end;
    SkipSeparators(cursor);
    return float(value);
}

// The commonest token of all, "-12.375", "-12,375" or "0" (an optional minus, at most 19
// digits with one decimal point or comma among them, no exponent) ended by a separator or the end, as ScanPlainDecimal
// reads it, in one pass over its characters; false for any other, which it leaves alone.
__attribute__((always_inline)) inline bool ScanShortDecimal(const char* p, float& value,
                                                            const char*& stop) {
    static constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = *p == '-';
    p += negative;
    const char* first = p;
    uint64_t mantissa = 0;
    // Each character's digit is taken once, as an unsigned value below ten.
    const auto digits = [&p, &mantissa] {
        for (unsigned digit; (digit = unsigned(static_cast<unsigned char>(*p)) - '0') < 10; ++p)
            mantissa = mantissa * 10 + digit;
    };
    digits();
    long long count = p - first;
    long long fraction = 0;
    if ((*p == '.' || *p == ',') && count > 0) {
        const char* point = ++p;
        digits();
        fraction = p - point;
        if (fraction == 0) return false;
        count += fraction;
    }
    // Up to 19 digits the mantissa cannot have wrapped.
    if (count == 0 || count > 19 || (*p && !IsSeparator(*p)) || mantissa > (uint64_t(1) << 53))
        return false;
    const double magnitude =
        fraction > 0 ? double(mantissa) / POWERS[fraction] : double(mantissa) * POWERS[0];
    value = float(negative ? -magnitude : magnitude);
    stop = p;
    return true;
}

// ParseFloat, whose usual token (a whole plain number) the list parsers read in line.
__attribute__((always_inline)) inline float ReadFloat(const char*& cursor) {
    if (!cursor || !*cursor) return 0.0f;
    const char* p = cursor;
    SkipSeparators(p);
    if (float quick; ScanShortDecimal(p, quick, cursor)) {
        SkipSeparators(cursor);
        return quick;
    }
    double value = 0.0;
    const char* stop = p;
    if (ScanPlainDecimal(p, value, stop) && (!*stop || IsSeparator(*stop))) {
        cursor = stop;
        SkipSeparators(cursor);
        if (std::fabs(value) <= double(FLT_MAX)) return float(value);
        WarnToken("not a finite single-precision number, read as 0:", p, stop);
        return 0.0f;
    }
    return ParseOtherFloat(cursor, p);
}

}  // namespace

float ParseFloat(const char*& cursor) { return ReadFloat(cursor); }

namespace {

// The token at p (after its separators) that is not a plain integer of 32 bits.
__attribute__((noinline)) int ParseOtherInt(const char*& cursor, const char* p) {
    long long value = 0;
    const char* end = TokenEnd(p);
    const char* start = NumberStart(p, end);
    const auto result = std::from_chars(start, end, value);
    if (result.ec == std::errc::result_out_of_range) {
        value = (start < end && *start == '-') ? LLONG_MIN : LLONG_MAX;
    } else if (result.ec != std::errc()) {
        value = 0;
    }
    if (value > INT_MAX || value < INT_MIN) {
        WarnToken("integer beyond 32 bits, clamped:", p, end);
        value = value > INT_MAX ? INT_MAX : INT_MIN;
    }
    cursor = end;
    SkipSeparators(cursor);
    return int(value);
}

// ParseInt, whose usual token (a whole plain integer) the list parsers read in line.
__attribute__((always_inline)) inline int ReadInt(const char*& cursor) {
    if (!cursor || !*cursor) return 0;
    const char* p = cursor;
    SkipSeparators(p);
    long long value = 0;
    const char* stop = p;
    if (ScanPlainInteger(p, value, stop) && (!*stop || IsSeparator(*stop)) && value >= INT_MIN &&
        value <= INT_MAX) {
        cursor = stop;
        SkipSeparators(cursor);
        return int(value);
    }
    return ParseOtherInt(cursor, p);
}

}  // namespace

int ParseInt(const char*& cursor) { return ReadInt(cursor); }

KString NextToken(const char*& cursor) {
    if (!cursor) return KString();
    SkipSeparators(cursor);
    const char* start = cursor;
    cursor = TokenEnd(cursor);
    KString token(start, size_t(cursor - start));
    SkipSeparators(cursor);
    return token;
}

KFbxDouble3 ParseVector3(const char* text) {
    KFbxDouble3 result;
    result.mData[0] = result.mData[1] = result.mData[2] = 1.0;
    if (!text || !*text) return result;
    const char* cursor = text;
    for (double& value : result.mData) value = ParseFloat(cursor);
    return result;
}

void ParseMatrix(const char*& cursor, KFbxMatrix& matrix) {
    for (int k = 0; k < 16; ++k) matrix.Set(k % 4, k / 4, ParseFloat(cursor));
}

KString FormatMatrix(const KFbxMatrix& matrix) {
    std::string text;
    for (int k = 0; k < 16; ++k) {
        AppendFixed(text, matrix.Get(k % 4, k / 4));
        text += k < 15 ? ' ' : '\n';
    }
    return KString(text.c_str(), text.size());
}

KFbxMatrix AffineForm(const KFbxMatrix& matrix) {
    KFbxMatrix affine;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (column != 3 || row == 3) affine.Set(row, column, matrix.Get(row, column));
    return affine;
}

int ParseIntList(const char* text, KBaseArray<int>& ints) {
    if (!text) return 0;
    const char* cursor = text;
    SkipSeparators(cursor);
    // The integers are read into a buffer first and go into the array in one step: appended
    // one by one, each would move the array's (empty) tail. Every token reads as one integer
    // and takes a character and, but for the last, a separator: half the text, rounded up,
    // holds them all.
    const size_t bound = std::min<size_t>((std::strlen(cursor) + 1) / 2, INT_MAX);
    std::unique_ptr<int[]> values(new (std::nothrow) int[bound]);
    if (!values) return ParseList(text, ints, [](const char*& c) { return ReadInt(c); });
    size_t parsed = 0;
    while (*cursor && parsed < bound) {
        // The usual token, up to nine digits and its separators, is read here; any other goes
        // to ReadInt, which reads these the same.
        const char* p = cursor;
        if (IsDigit(*p)) {
            uint32_t value = uint32_t(*p++ - '0');
            for (int digits = 1; digits < 9 && IsDigit(*p); ++digits)
                value = value * 10 + uint32_t(*p++ - '0');
            if (!IsDigit(*p) && (!*p || IsSeparator(*p))) {
                values[parsed++] = int(value);
                cursor = p;
                SkipSeparators(cursor);
                continue;
            }
        }
        values[parsed++] = ReadInt(cursor);
    }
    if (*cursor) return ParseList(text, ints, [](const char*& c) { return ReadInt(c); });
    // As the list pattern leaves them: the first items overwritten, the others appended.
    const int existing = ints.GetCount();
    const int overwritten = std::min(int(parsed), existing);
    if (overwritten > 0)
        std::memcpy(ints.GetArray(), values.get(), size_t(overwritten) * sizeof(int));
    if (int(parsed) > existing) {
        if (!ints.AddZeroed(int(parsed) - existing)) {
            int appended = existing;
            while (appended < int(parsed) && ints.Add(values[size_t(appended)]) >= 0) ++appended;
            return appended;
        }
        std::memcpy(ints.GetArray() + existing, values.get() + existing,
                    (parsed - size_t(existing)) * sizeof(int));
    }
    return int(parsed);
}

int ParseFloatList(const char* text, KBaseArray<double>& values) {
    // The value parser is read in line, within the loop over the list.
    return ParseList(
        text, values,
        [](const char*& c) __attribute__((always_inline)) { return double(ReadFloat(c)); });
}

int ParseNameList(const char* text, KBaseArray<KString*>& names) {
    if (!text) return 0;
    const char* cursor = text;
    SkipSeparators(cursor);
    int parsed = 0;
    while (*cursor && parsed < INT_MAX) {
        KString* name = KFbxNew<KString>(NextToken(cursor));
        if (!name) break;
        if (parsed < names.GetCount()) {
            // The array owns its names: the one replaced is released.
            KFbxDelete(names[parsed]);
            names.SetAt(parsed, name);
        } else if (names.Add(name) < 0) {
            KFbxDelete(name);
            break;
        }
        ++parsed;
    }
    return parsed;
}

int ParseNameList(const char* text, std::vector<std::string>& names) {
    return ParseList(text, names, [](const char*& c) {
        const char* start = c;
        c = TokenEnd(c);
        std::string name(start, size_t(c - start));
        SkipSeparators(c);
        return name;
    });
}

int ParseVector2List(const char* text, KBaseArray<KFbxVector2>& pairs, int stride) {
    return ParseList(
        text, pairs, [stride](const char*& c) __attribute__((always_inline)) {
            KFbxVector2 pair;
            pair[0] = ReadFloat(c);
            pair[1] = ReadFloat(c);
            for (int i = 2; i < stride && *c; ++i) ReadFloat(c);
            return pair;
        });
}

int ParseVector4List(const char* text, KBaseArray<KFbxVector4>& vectors) {
    return ParseList(
        text, vectors, [](const char*& c) __attribute__((always_inline)) {
            const double x = ReadFloat(c);
            const double y = ReadFloat(c);
            const double z = ReadFloat(c);
            return KFbxVector4(x, y, z, 0.0);
        });
}

int ParseVector4Items(const char*& cursor, KFbxVector4* items, int count) {
    SkipSeparators(cursor);
    int parsed = 0;
    for (; parsed < count && *cursor; ++parsed) {
        const double x = ReadFloat(cursor);
        const double y = ReadFloat(cursor);
        const double z = ReadFloat(cursor);
        items[parsed] = KFbxVector4(x, y, z, 1.0);
    }
    return parsed;
}

namespace {

// Colours of three values (alpha 1) or four.
int ParseColorList(const char* text, std::vector<KFbxColor>& colors, bool alpha) {
    return ParseList(text, colors, [alpha](const char*& c) {
        const double red = ReadFloat(c);
        const double green = ReadFloat(c);
        const double blue = ReadFloat(c);
        return KFbxColor(red, green, blue, alpha ? double(ReadFloat(c)) : 1.0);
    });
}

}  // namespace

int ParseColorRGBList(const char* text, std::vector<KFbxColor>& colors) {
    return ParseColorList(text, colors, false);
}

int ParseColorRGBAList(const char* text, std::vector<KFbxColor>& colors) {
    return ParseColorList(text, colors, true);
}

int ParseMatrixList(const char* text, std::vector<KFbxMatrix>& matrices) {
    if (!text) return 0;
    const char* cursor = text;
    SkipSeparators(cursor);
    int parsed = 0;
    while (*cursor && parsed < INT_MAX) {
        KFbxMatrix matrix;
        ParseMatrix(cursor, matrix);
        matrices.push_back(AffineForm(matrix));
        ++parsed;
    }
    return parsed;
}

void FreeNames(KBaseArray<KString*>& names) {
    for (int i = 0; i < names.GetCount(); ++i) KFbxDelete(names[i]);
    names.Clear();
}

}  // namespace QOR::Fbx::ColladaDom
