/*
 * Keeps a text's wide form, advances and extent, and has the renderer measure again only when the
 * text or a recorded trait of the font differs.
 */
#include "ui/MeasuredCaption.h"

#include "renderer/Renderer.h"
#include "renderer/text/Font.h"
#include "system/System.h"

namespace QOR {

bool MeasuredCaption::SameFont(Font* font) const {
    if (font != m_font) return false;
    if (!font) return true;
    // A font object can change in place, so its traits are compared as well as its address. More
    // glyphs than recorded are accepted; fewer force a new measurement.
    return font->GetSize() == m_size && font->GetEncoding() == m_encoding &&
           font->GetBold() == m_bold && font->GetItalic() == m_italic &&
           font->HasFace() == m_hasFace && font->GetGlyphMap().GetQuantity() >= m_glyphs &&
           font->GetFilePath() == m_filePath;
}

void MeasuredCaption::KeepFont(Font* font) {
    m_font = font;
    m_size = font ? font->GetSize() : 0;
    m_encoding = font ? font->GetEncoding() : 0;
    m_bold = font && font->GetBold();
    m_italic = font && font->GetItalic();
    m_hasFace = font && font->HasFace();
    m_filePath = font ? font->GetFilePath() : std::string();
    m_glyphs = font ? font->GetGlyphMap().GetQuantity() : 0;
}

void MeasuredCaption::Update(Renderer& renderer, Font* font, const std::string& text) {
    if (m_measured && text == m_text && SameFont(font)) return;
    // A change of font alone keeps the converted text.
    if (!m_measured || text != m_text) {
        m_wide = Utf8ToWide(text);
        m_text = text;
    }
    m_advances.clear();
    m_extent = renderer.GetTextExtentW(font, m_wide.c_str(), &m_advances);
    // Recorded after measuring, so glyphs that measuring adds to the map are counted.
    KeepFont(font);
    m_measured = true;
}

}  // namespace QOR
