// FaceScriptTemplate: the script text of one face of the Top Scenes gallery, made from a
// template in printf form ("topscenes.lua"). The template may hold, in this order, at most
// seven conversions: three bare "%s" that receive the entry's label, path and thumbnail name
// as whole Lua string literals (quotes included, every special character escaped), two
// integer conversions for the face's row and column (from 1), one floating-point conversion
// for the wall width and one integer conversion for the low 32 bits of the entry's file time.
// "%%" gives a percent sign. Any other conversion, a "*" width or a width or precision above
// 64 makes the template invalid, so the text never reads past its values and is never cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QOR {

class FaceScriptTemplate {
public:
    struct Values {
        std::string label;
        std::string path;
        std::string thumbnail;
        int row = 0;
        int column = 0;
        double wallWidth = 0.0;
        uint32_t time = 0;
    };

    // False, with the reason in GetError(), when the text holds a conversion the seven values
    // do not fit.
    bool Parse(const std::string& text);
    bool IsValid() const { return m_valid; }
    const std::string& GetError() const { return m_error; }
    // The script text; empty for an invalid template.
    std::string Format(const Values& values) const;

    // The text as a Lua string literal in double quotes that reads back byte for byte.
    static std::string QuoteLua(const std::string& text);

private:
    struct Piece {
        std::string text;  // literal text, or the printf conversion
        int slot = -1;     // -1: literal text; 0 to 6: the value it receives
    };
    std::vector<Piece> m_pieces;
    std::string m_error;
    bool m_valid = false;
};

}  // namespace QOR
