/*
 * Draws a single line of text in a control and sends a command when the label is pressed. SetText
 * only stores the text and requests a redraw; the next Draw passes text and cached caption to
 * DrawControl, which measures, places, cuts and paints. DrawControl is static and works on the
 * given View, so other controls can use it with their own caption. Mouse presses pass through
 * WantsClick first, and the motion handler makes the label the window's active view.
 */
#include "ui/Label.h"

#include <algorithm>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Label, "QOR.Label", Control)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Label)
QOR_REGISTER_FACTORY(Label)

Label::Label(RenderWindow* window, const std::string& title, const Rectangle& rect,
             const ColorRGBA& color, int32_t command)
    : Control(window, title, rect, color, command, true), m_text(title) {}

Label::~Label() = default;

// The base class's tree becomes a child of this one, below the line with type and name; the title
// argument is ignored.
std::unique_ptr<StringTree> Label::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Control::SaveStrings(nullptr));
    return tree;
}

void Label::SetText(const std::string& text) {
    m_text = text;
    RequestDisplay();
}

bool Label::WantsClick(int32_t button, int32_t state, bool outside) {
    // A command id of zero or less refuses the press, so OnMouseClick returns false and leaves it
    // unhandled.
    return View::WantsClick(button, state, outside) && GetCommand() > 0;
}

bool Label::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    // A disabled label, or an accepted press of another button, sends nothing, yet the press still
    // counts as handled.
    if (IsEnabled() && button == MOUSE_LEFT_BUTTON) SendCommand(PART_LABEL_CLICK, -1);
    return true;
}

bool Label::OnMouseMotion(int32_t, int32_t x, int32_t y, int32_t) {
    if (!ContainsWindowPoint(x, y)) return false;
    if (RenderWindow* window = GetWindow()) window->SetActiveView(this);
    return true;
}

void Label::Draw(const Rectangle& clip) { DrawControl(*this, clip, m_text, m_caption, AM_W); }

std::u16string Label::CutCaption(const std::u16string& text, int32_t cutIndex) {
    if (cutIndex < 0) return text;
    // Two characters before the cut index are given up for the full stops: index 7 on "Hello
    // world" keeps 5 and gives "Hello...". An index of 2 or less leaves only the "...".
    size_t kept = cutIndex > 2 ? std::min(size_t(cutIndex - 2), text.size()) : 0;
    // A high surrogate whose partner was cut goes as well.
    if (kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] < 0xDC00) --kept;
    return text.substr(0, kept) + u"...";
}

void Label::DrawControl(View& view, const Rectangle& clip, const std::string& text,
                        MeasuredCaption& caption, int32_t defaultAlign) {
    bool rectDirty = false, wholeRequested = false;
    view.GetDirtyFlags(rectDirty, wholeRequested);
    // Returning here leaves the dirty state uncleared, so the pending redraw is not lost.
    if (!view.ComputeWindowRect(clip, rectDirty) || !view.IsDirty(clip, true)) return;
    // The view may be a button: reach its protected display state through this class.
    void (View::*clearWholeDirty)() = &Label::ClearWholeDirty;
    (view.*clearWholeDirty)();
    const Rectangle windowRect = view.GetWindowRect();
    view.FillRect(windowRect, view.GetBackgroundColor(), false);
    const Rectangle styled = view.LocalRectToWindow(view.GetRect(), false);
    view.DrawStyle(styled, windowRect, CURRENT_STATE);
    Renderer* renderer = view.GetRenderer();
    // Background and style are already painted, so an empty text still clears what was drawn
    // before.
    if (text.empty() || !renderer) return;

    Font* font = view.GetFont(CURRENT_STATE);
    // Update must come before the getters below, since they read the measure it refreshes for this
    // font and text.
    caption.Update(*renderer, font, text);
    const std::u16string& wide = caption.GetWide();
    const Vector3f& extent = caption.GetExtent();
    const Style* style = view.GetStyle();
    const int32_t state = view.GetViewStateValue();
    const int32_t align = style ? style->GetTextAlign(state) : defaultAlign;
    int32_t borders[4];
    view.GetBorders(borders[0], borders[1], borders[2], borders[3]);
    int32_t x = 0, y = 0, cut = -1;
    // Placement uses the view's own rectangle, while windowRect only limits the painting. A cut
    // still at -1 means the whole caption fits.
    Style::PlaceText(extent, styled, align, x, y, borders, false, &cut, &caption.GetAdvances());
    // A caption that fits is drawn as it is, without a copy.
    const std::u16string cutShort = cut < 0 ? std::u16string() : CutCaption(wide, cut);
    const float scissor[4] = {float(windowRect.x), float(windowRect.y), float(windowRect.width),
                              float(windowRect.height)};
    renderer->PushScissor(scissor, true);
    const ColorRGBA color = style ? style->GetFontColor(state) : ColorRGBA(0, 0, 0, 1);
    renderer->DrawTextW(x, y, color, (cut < 0 ? wide : cutShort).c_str(), font, false);
    renderer->PopScissor();
}

}  // namespace QOR
