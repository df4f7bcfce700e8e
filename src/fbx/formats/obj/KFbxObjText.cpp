/*
 * Cuts OBJ and MTL text into statements and reads words and numbers out of their arguments. A
 * caller first runs the file's bytes through DecodeText, then builds a cursor on the result and
 * calls NextStatement until it returns false. The cursor and the returned words are views, so the
 * decoded string has to outlive them and stay unchanged; only keyword and arguments are copied
 * out.
 */
#include "fbx/formats/obj/KFbxObjText.h"

#include <charconv>
#include <cmath>

namespace QOR::Fbx {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\n' || c == '\r'; }

// The leading byte carries the high bits and each following byte six more: U+20AC becomes E2 82
// AC. Surrogates are not filtered here; DecodeText rejects or joins them before it calls this.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string_view KFbxObjText::RestOfLine() {
    const size_t start = m_position;
    while (m_position < m_text.size() && m_text[m_position] != '\n' && m_text[m_position] != '\r')
        ++m_position;
    const std::string_view line = m_text.substr(start, m_position - start);
    if (m_position < m_text.size()) {
        // "\r\n" is passed as one line end, since a "\n" left behind would make a continued
        // statement pick up an empty line.
        if (m_text[m_position] == '\r' && m_position + 1 < m_text.size() &&
            m_text[m_position + 1] == '\n')
            ++m_position;
        ++m_position;
    }
    return line;
}

bool KFbxObjText::NextStatement(std::string& keyword, std::string& arguments) {
    keyword.clear();
    arguments.clear();
    while (m_position < m_text.size() && IsSpace(m_text[m_position])) ++m_position;
    if (m_position >= m_text.size()) return false;
    const size_t start = m_position;
    while (m_position < m_text.size() && !IsSpace(m_text[m_position]) &&
           m_position - start < KEYWORD_SIZE)
        ++m_position;
    keyword.assign(m_text.substr(start, m_position - start));
    std::string_view rest = Trim(RestOfLine());
    arguments.assign(rest);
    // The backslash becomes a blank, so the words on both sides stay apart: "1 2\" followed by "3"
    // gives "1 2 3". A backslash on the last line of the text just ends the statement.
    while (!arguments.empty() && arguments.back() == '\\') {
        arguments.back() = ' ';
        if (AtEnd()) break;
        arguments.append(RestOfLine());
        while (!arguments.empty() && IsSpace(arguments.back())) arguments.pop_back();
    }
    while (!arguments.empty() && IsSpace(arguments.back())) arguments.pop_back();
    return true;
}

bool KFbxObjText::DecodeText(std::string& text, std::string& error) {
    const auto byte = [&text](size_t i) { return uint8_t(text[i]); };
    if (text.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        text.erase(0, 3);
        return true;
    }
    // Text without a byte-order mark passes unchanged, whatever its encoding.
    if (text.size() < 2) return true;
    bool bigEndian;
    if (byte(0) == 0xFE && byte(1) == 0xFF)
        bigEndian = true;
    else if (byte(0) == 0xFF && byte(1) == 0xFE)
        bigEndian = false;
    else
        return true;
    if (text.size() % 2 != 0) {
        error = "UTF-16 text with an odd number of bytes";
        return false;
    }
    // Reading byte i + 1 stays in range because the size is even here and i moves in steps of two.
    const auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(byte(i)) << 8) | byte(i + 1)
                         : (uint32_t(byte(i + 1)) << 8) | byte(i);
    };
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 2; i < text.size(); i += 2) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code < 0xDC00) {
            const uint32_t low = i + 2 < text.size() ? unit(i + 2) : 0;
            if (low < 0xDC00 || low >= 0xE000) {
                error = "UTF-16 text with a lone surrogate at byte " + std::to_string(i);
                return false;
            }
            // Each half gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // second half is skipped here, or the next turn would report it as a lone surrogate.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (code >= 0xDC00 && code < 0xE000) {
            error = "UTF-16 text with a lone surrogate at byte " + std::to_string(i);
            return false;
        }
        AppendUtf8(out, code);
    }
    text.swap(out);
    return true;
}

std::string_view KFbxObjText::Trim(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && IsSpace(text[first])) ++first;
    while (last > first && IsSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::string_view KFbxObjText::NextWord(std::string_view text, size_t& position) {
    while (position < text.size() && IsSpace(text[position])) ++position;
    const size_t start = position;
    while (position < text.size() && !IsSpace(text[position])) ++position;
    return text.substr(start, position - start);
}

std::vector<std::string_view> KFbxObjText::Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t position = 0;
    for (std::string_view word; !(word = NextWord(text, position)).empty();) words.push_back(word);
    return words;
}

std::string_view KFbxObjText::FirstWord(std::string_view text) {
    text = Trim(text);
    size_t end = 0;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    return text.substr(0, end);
}

int KFbxObjText::ScanDoubles(std::string_view text, double* values, int count) {
    const char* p = text.data();
    const char* const end = p + text.size();
    int read = 0;
    for (; read < count; ++read) {
        while (p < end && IsSpace(*p)) ++p;
        // std::from_chars takes no plus sign, so one is passed here; "+-5" and "++5" keep theirs
        // and fail to read.
        if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-' && *(p + 1) != '+') ++p;
        const auto result = std::from_chars(p, end, values[read]);
        // std::from_chars leaves the value untouched when it is out of range, so it is set here:
        // "1e400" reads as infinity, "-1e400" as minus infinity and "1e-400" as zero.
        if (result.ec == std::errc::result_out_of_range && result.ptr != p) {
            // The value of "%lf": infinity for an overflow, zero for an underflow.
            values[read] = 0.0;
            std::string_view digits(p, size_t(result.ptr - p));
            const bool negative = !digits.empty() && digits[0] == '-';
            const size_t exponent = digits.find_first_of("eE");
            const bool large = exponent == std::string_view::npos ||
                               digits.find('-', exponent) == std::string_view::npos;
            if (large) values[read] = negative ? -HUGE_VAL : HUGE_VAL;
        } else if (result.ec != std::errc()) {
            break;
        }
        p = result.ptr;
    }
    return read;
}

bool KFbxObjText::ScanInt(std::string_view text, int32_t& value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end && IsSpace(*p)) ++p;
    if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-') ++p;
    // Digits followed by other text still read, so "12abc" gives 12. On failure the value stays as
    // it was, which ReadDegrees in the reader relies on.
    const auto result = std::from_chars(p, end, value);
    return result.ec == std::errc() && result.ptr != p;
}

}  // namespace QOR::Fbx
