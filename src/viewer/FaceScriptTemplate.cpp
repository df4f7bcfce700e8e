/*
 * Turns a printf-like template into script text in two steps. Parse cuts the text into pieces,
 * each either literal text or one conversion with the slot number of its value, and refuses
 * whatever does not suit that slot. Format then walks the pieces in order and fills each slot from
 * the values, strings through QuoteLua and numbers through snprintf. As Parse has checked each
 * conversion against its slot, Format can hand the stored text to snprintf unchanged; after a
 * failed Parse it returns an empty string.
 */
#include "viewer/FaceScriptTemplate.h"

#include <cstdio>
#include <cstring>

namespace QOR {

namespace {

constexpr int SLOT_QUANTITY = 7;
constexpr int LIMIT = 64;  // largest width or precision

enum SlotKind {
    STRING_SLOT,
    INTEGER_SLOT,
    REAL_SLOT
};

// Slots 0 to 2 take strings, 3, 4 and 6 integers and 5 the real number; the switch in Format
// relies on the same numbering.
SlotKind KindOf(int slot) {
    if (slot < 3) return STRING_SLOT;
    return slot == 5 ? REAL_SLOT : INTEGER_SLOT;
}

// Whether the character is one of the set (never its terminating zero, which strchr finds).
bool OneOf(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Reads up to three digits; false for a number above LIMIT.
bool ReadNumber(const std::string& text, size_t& i) {
    int value = 0;
    int digits = 0;
    // No digits at all read as 0 and pass, so a width may be missing. A "*" is no digit either: it
    // stays in place and fails later as an unfit conversion. The fourth digit ends the reading,
    // which keeps the value far from overflow.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (++digits > 3) return false;
        ++i;
    }
    return value <= LIMIT;
}

template <class T> std::string FormatNumber(const std::string& conversionText, T value) {
    // The first call only measures; the string then gets one byte more for the terminating zero,
    // which resize cuts off again.
    const int length = std::snprintf(nullptr, 0, conversionText.c_str(), value);
    if (length <= 0) return std::string();
    std::string out(size_t(length) + 1, '\0');
    std::snprintf(out.data(), out.size(), conversionText.c_str(), value);
    out.resize(size_t(length));
    return out;
}

}  // namespace

bool FaceScriptTemplate::Parse(const std::string& text) {
    m_pieces.clear();
    m_error.clear();
    m_valid = false;
    std::string literal;
    int slot = 0;
    const auto fail = [this](const std::string& reason, size_t at) {
        m_pieces.clear();
        m_error = reason + " at offset " + std::to_string(at);
        return false;
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            literal.push_back(text[i++]);
            continue;
        }
        const size_t start = i++;
        if (i < text.size() && text[i] == '%') {
            literal.push_back('%');
            ++i;
            continue;
        }
        if (slot >= SLOT_QUANTITY) return fail("more than seven conversions", start);
        const SlotKind kind = KindOf(slot);
        while (i < text.size() && OneOf("-+ #0", text[i])) ++i;
        if (!ReadNumber(text, i)) return fail("width above 64", start);
        if (i < text.size() && text[i] == '.') {
            ++i;
            if (!ReadNumber(text, i)) return fail("precision above 64", start);
        }
        // The integer values are passed as (unsigned) int; "l" is accepted and dropped.
        const size_t modifier = i;
        if (kind == INTEGER_SLOT && i < text.size() && text[i] == 'l') ++i;
        if (i >= text.size()) return fail("unfinished conversion", start);
        const char conversion = text[i++];
        bool fits = false;
        switch (kind) {
            case STRING_SLOT:
                // Two characters from the percent sign on mean a bare %s; %5s would make three.
                fits = conversion == 's' && i - start == 2;
                break;
            case INTEGER_SLOT:
                fits = OneOf("diuxXo", conversion);
                break;
            case REAL_SLOT:
                fits = OneOf("fFeEgGaA", conversion);
                break;
        }
        if (!fits)
            return fail("conversion %" + std::string(1, conversion) + " does not fit value " +
                            std::to_string(slot + 1),
                        start);
        // The literal text gathered so far goes in first, so the pieces keep the template's order.
        if (!literal.empty()) m_pieces.push_back({literal, -1});
        literal.clear();
        // Cut before the modifier: %03ld becomes %03 plus d, stored as %03d, which fits the int
        // that Format passes.
        std::string conversionText = text.substr(start, modifier - start);
        conversionText.push_back(conversion);
        m_pieces.push_back({conversionText, slot++});
    }
    if (!literal.empty()) m_pieces.push_back({literal, -1});
    m_valid = true;
    return true;
}

std::string FaceScriptTemplate::Format(const Values& values) const {
    std::string out;
    if (!m_valid) return out;
    for (const Piece& piece : m_pieces) {
        switch (piece.slot) {
            case -1:
                out += piece.text;
                break;
            case 0:
                out += QuoteLua(values.label);
                break;
            case 1:
                out += QuoteLua(values.path);
                break;
            case 2:
                out += QuoteLua(values.thumbnail);
                break;
            case 5:
                out += FormatNumber(piece.text, values.wallWidth);
                break;
            default: {
                const uint32_t raw = piece.slot == 3   ? uint32_t(values.row)
                                     : piece.slot == 4 ? uint32_t(values.column)
                                                       : values.time;
                // The conversion letter decides the signedness: a time of 4294967295 prints as -1
                // with %d and in full with %u.
                const char conversion = piece.text.back();
                out += conversion == 'd' || conversion == 'i'
                           ? FormatNumber(piece.text, int(int32_t(raw)))
                           : FormatNumber(piece.text, unsigned(raw));
                break;
            }
        }
    }
    return out;
}

std::string FaceScriptTemplate::QuoteLua(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // The escape has three digits because Lua reads up to three after the backslash:
                // byte 1 before the character 2 gives \0012, while \12 would read back as byte 12.
                // Bytes from 128 up pass unchanged.
                if (byte < 32 || byte == 127) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof(escaped), "\\%03u", unsigned(byte));
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace QOR
