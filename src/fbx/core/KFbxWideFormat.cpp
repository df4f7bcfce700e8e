/*
 * Formats printf-style UTF-16 text and turns system error codes into messages. FormatWideText
 * walks the format itself, because it must take each argument with the right type; numbers are
 * then handed to snprintf as a rebuilt narrow directive, while characters and strings are padded
 * here. FormatWide and FormatWideV run it into a string first and copy to the caller's buffer only
 * when the result fits. Narrow strings are read as UTF-8 throughout.
 */
#include "fbx/core/KFbxWideFormat.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/core/AwString.h"
#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

namespace {

void Widen(std::u16string& out, const char* ascii) {
    for (; *ascii; ++ascii) out += char16_t(static_cast<unsigned char>(*ascii));
}

// One number through the C library's conversion directive.
template <typename T>
void AppendNumber(std::u16string& out, const std::string& directive, T value) {
    // The first call only measures, so no width or precision can overrun a fixed buffer. A length
    // of 0 is legitimate, as for a zero printed with precision 0, and adds nothing.
    const int length = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (length <= 0) return;
    std::vector<char> text(size_t(length) + 1);
    std::snprintf(text.data(), text.size(), directive.c_str(), value);
    Widen(out, text.data());
}

// Pads text to width with spaces, on the right when leftAlign.
void AppendPadded(std::u16string& out, const std::u16string& text, int width, bool leftAlign) {
    // Width counts UTF-16 units, so a character stored as a surrogate pair uses up two. Longer
    // text is never cut here.
    const size_t pad = width > int(text.size()) ? size_t(width) - text.size() : 0;
    if (!leftAlign) out.append(pad, u' ');
    out += text;
    if (leftAlign) out.append(pad, u' ');
}

}  // namespace

// Malformed input never fails: each bad sequence becomes one U+FFFD and decoding goes on. A null
// pointer gives an empty string.
std::u16string Utf8ToUtf16(const char* text) {
    std::u16string out;
    if (!text) return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t code = 0xFFFD;
        int extra = 0;
        if (*p < 0x80)
            code = *p, extra = 0;
        else if ((*p & 0xE0) == 0xC0)
            code = *p & 0x1Fu, extra = 1;
        else if ((*p & 0xF0) == 0xE0)
            code = *p & 0x0Fu, extra = 2;
        else if ((*p & 0xF8) == 0xF0)
            code = *p & 0x07u, extra = 3;
        else
            extra = -1;
        ++p;
        bool valid = extra >= 0;
        for (int i = 0; valid && i < extra; ++i, ++p) {
            // The offending byte is not consumed, so it starts the next character. This also stops
            // a truncated sequence at the terminating zero instead of running past it.
            if ((*p & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (*p & 0x3Fu);
        }
        // The smallest code each sequence length may carry, which rejects overlong forms: C0 80
        // decodes to 0, below 0x80, and is replaced.
        static const uint32_t MINIMUM[4] = {0, 0x80, 0x800, 0x10000};
        if (!valid || code < MINIMUM[extra < 0 ? 0 : extra] || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            code = 0xFFFD;
        // Codes beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, whose upper ten
        // bits give D83D and lower ten DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += char16_t(0xD800 + (code >> 10));
            out += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out += char16_t(code);
        }
    }
    return out;
}

int FormatWideText(std::u16string& out, const char16_t* format, va_list arguments) {
    out.clear();
    if (!format) return -1;
    va_list args;
    // Works on a copy, so the caller's list is not advanced; each exit after this point needs the
    // matching va_end.
    va_copy(args, arguments);
    const char16_t* p = format;
    while (*p) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == u'%') {
            out += u'%';
            ++p;
            continue;
        }
        // The conversion in narrow form, for the C library's number formatting.
        std::string directive = "%";
        bool leftAlign = false;
        // Flags come before the width, so in "%05d" the 0 is taken here and the 5 below.
        while (*p && std::strchr("-+ #0", char(*p))) {
            if (*p == u'-') leftAlign = true;
            directive += char(*p++);
        }
        int width = 0;
        if (*p == u'*') {
            width = va_arg(args, int);
            if (width < 0) leftAlign = true, width = -width;
            // The star is replaced by its number because AppendNumber passes snprintf the value
            // alone. width is also kept as an integer for the text conversions, which do not use
            // the directive.
            directive += std::to_string(width);
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9')
                width = width * 10 + (*p - u'0'), directive += char(*p++);
        }
        int precision = -1;
        if (*p == u'.') {
            directive += '.';
            ++p;
            precision = 0;
            if (*p == u'*') {
                precision = va_arg(args, int);
                directive += std::to_string(precision < 0 ? 0 : precision);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9')
                    precision = precision * 10 + (*p - u'0'), directive += char(*p++);
            }
        }
        std::string length;
        while (*p && std::strchr("hljztL", char(*p))) length += char(*p++);
        // A format that ends inside a directive yields zero here without moving past the end, and
        // the default case then refuses it.
        const char16_t conversion = *p ? *p++ : u'\0';
        switch (conversion) {
            case u'd':
            case u'i': {
                long long value;
                if (length == "ll" || length == "j")
                    value = va_arg(args, long long);
                else if (length == "l" || length == "z" || length == "t")
                    value = va_arg(args, long);
                else
                    value = va_arg(args, int);
                // Variadic arguments narrower than int arrive as int, so the cut to the requested
                // width happens here: %hhd of 300 prints 44. All sizes then share one long long
                // directive.
                if (length == "hh")
                    value = static_cast<signed char>(value);
                else if (length == "h")
                    value = short(value);
                AppendNumber(out, directive + "lld", value);
                break;
            }
            case u'u':
            case u'o':
            case u'x':
            case u'X': {
                unsigned long long value;
                if (length == "ll" || length == "j")
                    value = va_arg(args, unsigned long long);
                else if (length == "l" || length == "z" || length == "t")
                    value = va_arg(args, unsigned long);
                else
                    value = va_arg(args, unsigned int);
                if (length == "hh")
                    value = static_cast<unsigned char>(value);
                else if (length == "h")
                    value = static_cast<unsigned short>(value);
                AppendNumber(out, directive + "ll" + char(conversion), value);
                break;
            }
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
            case u'a':
            case u'A': {
                if (length == "L")
                    AppendNumber(out, directive + "L" + char(conversion),
                                 va_arg(args, long double));
                else
                    AppendNumber(out, directive + char(conversion), va_arg(args, double));
                break;
            }
            case u'p': {
                AppendNumber(out, directive + "p", va_arg(args, void*));
                break;
            }
            case u'c':
            case u'C': {
                const int value = va_arg(args, int);
                // Without C or l the value is cut to one byte and widened unsigned, so 0xE9
                // becomes U+00E9.
                const std::u16string text(
                    1, char16_t(conversion == u'C' || length == "l"
                                    ? char16_t(value)
                                    : char16_t(static_cast<unsigned char>(value))));
                AppendPadded(out, text, width, leftAlign);
                break;
            }
            case u's':
            case u'S': {
                std::u16string text;
                if (conversion == u'S' || length == "l") {
                    const char16_t* wide = va_arg(args, const char16_t*);
                    text = wide ? wide : u"(null)";
                } else {
                    const char* narrow = va_arg(args, const char*);
                    text = Utf8ToUtf16(narrow ? narrow : "(null)");
                }
                // Precision limits the converted text, so it counts UTF-16 units and not the bytes
                // of a narrow source.
                if (precision >= 0 && size_t(precision) < text.size())
                    text.resize(size_t(precision));
                AppendPadded(out, text, width, leftAlign);
                break;
            }
            default:
                // Unknown conversions and %n are not formatted.
                va_end(args);
                // out may already hold the text before the refused directive, so callers must go
                // by the result.
                return -1;
        }
    }
    va_end(args);
    return int(out.size());
}

// Gives the caller a duplicate to be released with KFbxFree, as FormatWideV does.
char16_t* FixWideFormat(const char16_t* format) { return KFbxStrDupW(format); }

int FormatWideV(char16_t* buffer, size_t count, const char16_t* format, va_list arguments) {
    char16_t* fixed = FixWideFormat(format);
    std::u16string text;
    const int length = FormatWideText(text, fixed, arguments);
    KFbxFree(fixed);
    // Failure leaves the buffer unwritten, without a shortened text. A null buffer is refused, so
    // this cannot be used to measure a length.
    if (length < 0 || !buffer || count == 0 || text.size() + 1 >= count) return -1;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return length;
}

int FormatWide(char16_t* buffer, size_t count, const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = FormatWideV(buffer, count, format, arguments);
    va_end(arguments);
    return length;
}

awString::IString FormatSystemErrorText(int code) {
    // The C library returns null for a code it does not know, which selects the numbered message
    // below.
    if (const char* text = strerrordesc_np(code))
        return awString::IString(Utf8ToUtf16(text).c_str());
    awString::IString message;
    message.Format(u"An unknown WIN32 error occurred: %d", code);
    return message;
}

// errno belongs to the calling thread and later library calls may change it, so call this straight
// after the failure.
awString::IString FormatLastErrorText() { return FormatSystemErrorText(errno); }

}  // namespace QOR::Fbx
