// Style: the look of a view. For each of the 48 view states it holds a face, a background,
// a font, a font colour, a selection colour and a text alignment; views pick the state that
// fits their situation and ask the style to draw it, and text-drawing controls read the
// font, colours and alignment of the same state and place their text with PlaceText.
//
// States form groups whose first member is the group's base: {0-5}, {6, 7}, {8, 9},
// {10-12}, {13-15}, {16-18}, {19-21}, {22-24}, {25-27}, {28-31}, {32-35}; 36 to 47 are each
// their own base. A state without face and background draws its base state instead.
//
// Only the Object record is stored. Script class QOR.Style: StyleScript.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/ColorRGBA.h"
#include "math/Rectangle.h"
#include "math/Vector3.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "renderer/text/Font.h"
#include "scripting/ObjectScript.h"
#include "ui/StyleBackground.h"
#include "ui/StyleFace.h"

namespace QOR {

class Renderer;

class Style : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Style)

public:
    // The view states (script constants of QOR.View up to 43).
    enum ViewState : int32_t {
        VS_DEFAULT = 0,
        VS_HOVER = 1,
        VS_DOWN = 2,
        VS_DISABLED = 3,
        VS_CHECK_HOVER = 4,
        VS_CHECK_DISABLED = 5,
        VS_SCROLL_HPLACE_DEFAULT = 6,
        VS_SCROLL_HPLACE_HOVER = 7,
        VS_SCROLL_VPLACE_DEFAULT = 8,
        VS_SCROLL_VPLACE_HOVER = 9,
        VS_SCROLL_HBAR_DEFAULT = 10,
        VS_SCROLL_HBAR_HOVER = 11,
        VS_SCROLL_HBAR_DOWN = 12,
        VS_SCROLL_VBAR_DEFAULT = 13,
        VS_SCROLL_VBAR_HOVER = 14,
        VS_SCROLL_VBAR_DOWN = 15,
        VS_SCROLL_LARROW_DEFAULT = 16,
        VS_SCROLL_LARROW_HOVER = 17,
        VS_SCROLL_LARROW_DOWN = 18,
        VS_SCROLL_RARROW_DEFAULT = 19,
        VS_SCROLL_RARROW_HOVER = 20,
        VS_SCROLL_RARROW_DOWN = 21,
        VS_SCROLL_UARROW_DEFAULT = 22,
        VS_SCROLL_UARROW_HOVER = 23,
        VS_SCROLL_UARROW_DOWN = 24,
        VS_SCROLL_DARROW_DEFAULT = 25,
        VS_SCROLL_DARROW_HOVER = 26,
        VS_SCROLL_DARROW_DOWN = 27,
        VS_SLIDER_PLACE_DEFAULT = 28,
        VS_SLIDER_PLACE_HOVER = 29,
        VS_SLIDER_PLACE_DOWN = 30,
        VS_SLIDER_PLACE_DISABLED = 31,
        VS_SLIDER_BAR_DEFAULT = 32,
        VS_SLIDER_BAR_HOVER = 33,
        VS_SLIDER_BAR_DOWN = 34,
        VS_SLIDER_BAR_DISABLED = 35,
        VS_TREE_NODE_CLOSED = 36,
        VS_TREE_NODE_OPEN = 37,
        VS_TREE_NODE_EXPAND = 38,
        VS_TREE_NODE_MINIMIZE = 39,
        VS_TREE_NODE_CLOSED_DISABLED = 40,
        VS_TREE_NODE_OPEN_DISABLED = 41,
        VS_TREE_NODE_EXPAND_DISABLED = 42,
        VS_TREE_NODE_MINIMIZE_DISABLED = 43,
        VS_QUANTITY = 48
    };

    explicit Style(const std::string& name = std::string());
    // The name and every entry of every state (references taken).
    Style(const Style& other);
    Style& operator=(const Style&) = delete;
    ~Style() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    static bool IsValidState(int32_t state) { return state >= 0 && state < VS_QUANTITY; }
    // The first member of the state's group (any value outside 0..47 gives 0).
    static int32_t BaseState(int32_t state);

    // The setters and getters take a state of 0 to 47; any other value reads and writes
    // state 0.
    void Setup(StyleFace* face, StyleBackground* background, Font* font, const ColorRGBA& fontColor,
               const ColorRGBA& selectionColor, int32_t textAlign, int32_t state);
    void SetFace(StyleFace* face, int32_t state);
    StyleFace* GetFace(int32_t state) const { return m_faces[Index(state)].Get(); }
    void SetBackground(StyleBackground* background, int32_t state);
    StyleBackground* GetBackground(int32_t state) const {
        return m_backgrounds[Index(state)].Get();
    }
    void SetFont(Font* font, int32_t state);
    Font* GetFont(int32_t state) const { return m_fonts[Index(state)].Get(); }
    void SetFontColor(const ColorRGBA& color, int32_t state) { m_fontColors[Index(state)] = color; }
    const ColorRGBA& GetFontColor(int32_t state) const { return m_fontColors[Index(state)]; }
    void SetSelectionColor(const ColorRGBA& color, int32_t state) {
        m_selectionColors[Index(state)] = color;
    }
    const ColorRGBA& GetSelectionColor(int32_t state) const {
        return m_selectionColors[Index(state)];
    }
    void SetTextAlign(int32_t align, int32_t state) { m_textAligns[Index(state)] = align; }
    int32_t GetTextAlign(int32_t state) const { return m_textAligns[Index(state)]; }

    // Draws the background and face of the state (or of its group's base when it has
    // neither) into rect, clipped; true.
    bool Draw(const Rectangle& rect, const Rectangle& clip, Renderer& renderer, int32_t state);

    // Places a text of the given extent (width, _, height) inside rect less the borders
    // (left, top, right, bottom) by the alignment, and answers the text rectangle. x and y
    // receive the text origin for the nine compass alignments and keep the caller's values
    // otherwise. With cutIndex and advances (one per character), cutIndex
    // receives -1 when the text fits the width inside the borders, else the first character
    // that does not fit, whose start then gives the text's width.
    static Rectangle PlaceText(const Vector3f& extent, const Rectangle& rect, int32_t align,
                               int32_t& x, int32_t& y, const int32_t borders[4], bool relative,
                               int32_t* cutIndex, const std::vector<float>* advances);

private:
    static size_t Index(int32_t state) { return IsValidState(state) ? size_t(state) : 0; }

    std::array<ObjectPointer<StyleFace>, VS_QUANTITY> m_faces;
    std::array<ObjectPointer<StyleBackground>, VS_QUANTITY> m_backgrounds;
    std::array<FontPointer, VS_QUANTITY> m_fonts;
    std::array<ColorRGBA, VS_QUANTITY> m_fontColors;
    std::array<ColorRGBA, VS_QUANTITY> m_selectionColors;
    std::array<int32_t, VS_QUANTITY> m_textAligns;
};

}  // namespace QOR
