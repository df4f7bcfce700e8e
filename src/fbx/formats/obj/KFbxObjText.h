// KFbxObjText: the bounds-checked cursor over the text of an OBJ file or of an MTL material
// library, statement by statement. A statement is a keyword (the next whitespace-delimited
// word, at most 20 characters; a longer word is cut and its remainder starts the arguments)
// and the rest of its physical line, trimmed; a line whose arguments end in a backslash
// continues with the next physical line. "\r\n", "\n" and a lone "\r" end a line, and the last
// line counts whether or not it has a line end. Numbers are read in the "C" conventions
// whatever the process's locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QOR::Fbx {

class KFbxObjText {
public:
    static constexpr size_t KEYWORD_SIZE = 20;

    explicit KFbxObjText(std::string_view text, size_t position = 0)
        : m_text(text), m_position(position) {}

    // The next statement; false (and both empty) at the end of the text.
    bool NextStatement(std::string& keyword, std::string& arguments);
    bool AtEnd() const { return m_position >= m_text.size(); }
    // Where the next statement is looked for.
    size_t Position() const { return m_position; }

    // The text of a file as UTF-8: a UTF-8 byte-order mark is dropped, and UTF-16 text with
    // its byte-order mark (either byte order) is converted. False, with the reason in error,
    // for UTF-16 that does not convert (an odd byte count, a lone surrogate); text is then
    // left as it was.
    static bool DecodeText(std::string& text, std::string& error);

    // White space at both ends removed.
    static std::string_view Trim(std::string_view text);
    // The words separated by runs of white space.
    static std::vector<std::string_view> Words(std::string_view text);
    static std::string_view FirstWord(std::string_view text);
    // The word of text at or after position (empty at the end); position moves past it.
    static std::string_view NextWord(std::string_view text, size_t& position);
    // Like sscanf with count "%lf" conversions: up to count numbers from the start of text, each
    // after white space, stopping at the first that does not read; how many were read.
    static int ScanDoubles(std::string_view text, double* values, int count);
    // A decimal integer at the start of the word ("%d"), false when there is none or it does
    // not fit 32 bits.
    static bool ScanInt(std::string_view text, int32_t& value);

private:
    // The rest of the physical line at the cursor, its line end passed.
    std::string_view RestOfLine();

    std::string_view m_text;
    size_t m_position = 0;
};

}  // namespace QOR::Fbx
