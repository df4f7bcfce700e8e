// MeasuredCaption: a control's caption in the form its drawing needs (UTF-16, its extent and
// per-character advances in a font), kept from frame to frame. A caption is measured again
// only when its text or the font it is drawn in changes, so that redrawing a control whose
// caption stayed the same asks the font nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/Vector3.h"

namespace QOR {

class Font;
class Renderer;

class MeasuredCaption {
public:
    // Brings the measure up to date with the text in the font (null: as the renderer measures
    // without one).
    void Update(Renderer& renderer, Font* font, const std::string& text);

    const std::u16string& GetWide() const { return m_wide; }
    const Vector3f& GetExtent() const { return m_extent; }
    const std::vector<float>& GetAdvances() const { return m_advances; }

private:
    // Whether the kept measure is of that font as it is now. The font is recognised by its
    // address and what decides its measures: a font freed and another made at the same
    // address is taken as the same only when it opens the same face at the same size and map.
    // Fewer glyphs in the font's map than it held after the measure means they were cleared
    // (a glyph missing then may be found now).
    bool SameFont(Font* font) const;
    void KeepFont(Font* font);

    bool m_measured = false;
    std::string m_text;
    std::u16string m_wide;
    Vector3f m_extent;
    std::vector<float> m_advances;
    const Font* m_font = nullptr;  // compared, never followed
    std::string m_filePath;
    int m_size = 0;
    bool m_bold = false;
    bool m_italic = false;
    uint32_t m_encoding = 0;
    bool m_hasFace = false;
    int m_glyphs = 0;
};

}  // namespace QOR
