// Label: one line of text in a control's rectangle, drawn over the background and the style
// of the view state and cut short with "..." when it is wider than the room inside the
// borders. A label with a positive command id is also a click target: a left press sends
// its command (part code 6). The caption drawing here is the button's as well; the two
// differ only in the alignment used when the view has no style.
//
// Stream factory "Label" creates nothing. Script class QOR.Label: LabelScript.cpp.
#pragma once

#include <string>

#include "ui/Control.h"
#include "ui/MeasuredCaption.h"

namespace QOR {

class Label : public Control {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Label)

public:
    // The part code of a label's command (no PART_ constant names it).
    static constexpr int32_t PART_LABEL_CLICK = 6;

    Label(RenderWindow* window, const std::string& title, const Rectangle& rect,
          const ColorRGBA& color, int32_t command);
    ~Label() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    void Draw(const Rectangle& clip) override;
    // The view's answer, and only with a positive command id.
    bool WantsClick(int32_t button, int32_t state, bool outside) override;

    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }

    // The control look shared with buttons: background, style of the current state, then
    // text placed by the style's alignment (defaultAlign without a style) and cut with "...".
    // The caption keeps the text's measure from one drawing to the next.
    static void DrawControl(View& view, const Rectangle& clip, const std::string& text,
                            MeasuredCaption& caption, int32_t defaultAlign);
    // The text shown for a cut index (-1: all of it): the leading characters that leave room
    // for "..." and the three full stops. A surrogate pair is never split.
    static std::u16string CutCaption(const std::u16string& text, int32_t cutIndex);

private:
    std::string m_text;
    MeasuredCaption m_caption;
};

}  // namespace QOR
