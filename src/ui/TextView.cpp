/*
 * Joins the line-based text model to a scrolling view and does the drawing, hit testing, caret
 * blinking and clipboard work. Changes reach it through the SetText, SetCaret and MeasureLines
 * overrides, which let the layout work first and then scroll, refresh the bars or ask for a
 * redraw. Draw works out the visible lines from the scroll offsets and records the caret's
 * rectangle, which BlinkTick later uses to repaint just that spot. The horizontal offset is added
 * to window coordinates while the vertical one is subtracted, and the conversions in both
 * directions depend on this.
 */
#include "ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/TimerService.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(TextView, "QOR.TextView", ScrollView)
QOR_IMPLEMENT_ABSTRACT_FACTORY(TextView)
QOR_REGISTER_FACTORY(TextView)

namespace {

Renderer* RendererOf(RenderWindow* window) { return window ? window->GetRenderer() : nullptr; }

Font* DefaultFontOf(RenderWindow* window) {
    Renderer* renderer = RendererOf(window);
    return renderer ? renderer->GetFont(0) : nullptr;
}

// Clamps before the cast, because converting a double outside the int32_t range is undefined.
// Rounding goes toward zero: 3.9 gives 3 and -3.9 gives -3.
int32_t Truncate(double value) {
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

}  // namespace

TextView::TextView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                   const ColorRGBA& backgroundColor)
    : ScrollView(window, title, rect, backgroundColor),
      TextLayout(RendererOf(window), DefaultFontOf(window)) {
    UpdateFontMetrics();
    // UpdateFontMetrics must run first, since the line height is a copy of the value it computes.
    m_lineHeight = m_fontLineHeight;
    SetCursorType(CT_PROMPT);
}

TextView::~TextView() = default;

std::unique_ptr<StringTree> TextView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ScrollView::SaveStrings(nullptr));
    return tree;
}

bool TextView::OnInitialize() {
    if (!EventHandler::OnInitialize()) return false;
    // The layout keeps its own font pointer for measuring, so it is brought in line here with the
    // font that the view draws with.
    SetFont(View::GetFont(CURRENT_STATE));
    return true;
}

// ---- Metrics --------------------------------------------------------------------------------

void TextView::UpdateFontMetrics() {
    Renderer* renderer = GetRenderer();
    Font* font = View::GetFont(CURRENT_STATE);
    if (!renderer || !font) {
        m_fontLineHeight = m_descender = 0;
        return;
    }
    const Vector3f metrics = renderer->GetFontHeight(font);  // height, descender, ascender
    // Each metric is truncated before the addition: 16.7 and 4.9 give 16 + 4 = 20, not 21. The
    // descender is also kept alone, because the caret, selection bands and scroll targets are
    // shifted up by it.
    m_fontLineHeight = Truncate(metrics.x) + Truncate(metrics.y);
    m_descender = Truncate(metrics.y);
}

void TextView::UpdateLineHeight() { m_lineHeight = m_fontLineHeight; }

// The order matters: the metrics are read from the font in force once the style is set, and the
// line height is then copied from those metrics.
void TextView::SetStyle(Style* style) {
    View::SetStyle(style);
    UpdateFontMetrics();
    UpdateLineHeight();
}

// Gives the window position of the area inside the borders, without any scroll offset. Draw
// applies the offsets itself.
void TextView::ContentOrigin(int32_t& x, int32_t& y) const {
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    x = m_rect.x + left;
    y = m_rect.y + top;
    LocalToWindow(x, y, false);
}

ColorRGBA TextView::TextColor() const {
    const Style* style = GetStyle();
    return style ? style->GetFontColor(GetViewStateValue()) : ColorRGBA(0, 0, 0, 1);
}

// ---- Content and scrolling ------------------------------------------------------------------

void TextView::Fit(const Rectangle& parentRect) { ScrollView::Fit(parentRect, false); }

bool TextView::ConsumesContentEvents() { return false; }

void TextView::UpdateScrollBars(bool, bool keepRelative, bool) {
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    // The caller's own recompute flag is ignored. The decision rests on whether the widest line or
    // the total height exceeds the space inside the borders. The 64-bit product keeps a long text
    // from overflowing.
    const bool recompute =
        GetWidestWidth() > m_rect.width - left - right ||
        int64_t(GetLineQuantity()) * m_lineHeight > int64_t(m_rect.height) - top - bottom;
    ScrollView::UpdateScrollBars(false, keepRelative, recompute);
}

void TextView::ComputeContentBounds(bool, bool) {
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    // Ten lines of 20 pixels with borders of 2 and 2 give 200 + 4 + 1 = 205. The sum is made in 64
    // bits and capped at INT32_MAX, so a huge text cannot wrap to a negative height.
    const int64_t height = int64_t(GetLineQuantity()) * m_lineHeight + top + bottom + 1;
    SetContentRect(Rectangle(0, 0, GetWidestWidth() + left + right + 1,
                             static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX))));
    ResetStep();
}

void TextView::ResetStep() {
    const int32_t height = GetContentRect().height;
    // A step is a fraction of the content height that equals one line: 20 / 205 is about 0.098. It
    // therefore has to be reset whenever the content height changes.
    SetStep(height > 0 ? float(double(m_lineHeight) / height) : DEFAULT_STEP);
}

// Scrolls only as far as needed to show the character at a position. False means an invalid line
// or a cell already in full view; a column outside the line is clamped.
bool TextView::ScrollToPosition(int32_t line, int32_t column) {
    if (line < 0 || line >= GetLineQuantity()) return false;
    const TextLine& text = GetLine(line);
    const auto length = static_cast<int32_t>(text.text.size());
    const bool measured = static_cast<int32_t>(text.advances.size()) == length;
    column = std::clamp(column, 0, length);
    int32_t cellWidth = 1;
    if (measured && column < length) {
        cellWidth = Truncate(text.advances[static_cast<size_t>(column)]);
    } else if (measured && length > 0) {
        // At the line's end the last character's width is used. It is read at the character's
        // first byte, because continuation bytes have advance 0: a final two-byte character with
        // advances 8, 0 gives 8.
        cellWidth =
            Truncate(text.advances[static_cast<size_t>(CharacterStart(text.text, length - 1))]);
    }
    const int32_t xi = Truncate(GetColumnX(line, column));
    const int32_t yi = line * m_lineHeight - m_descender;
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    // The horizontal offset is negated so that vx, like vy, grows as the view moves further into
    // the content.
    const int32_t vx = -GetHorizontalOffset(), vy = GetVerticalOffset();
    const int32_t vw = m_rect.width - (HasVerticalBar() ? GetPartSize() : 0);
    const int32_t vh = m_rect.height - (HasHorizontalBar() ? GetPartSize() : 0);
    if (Rectangle(vx, vy, vw, vh).Contains(Rectangle(left + xi, top + yi, cellWidth, m_lineHeight)))
        return false;
    int32_t nx = vx, ny = vy;
    if (xi < vx) nx = xi;
    if (yi < vy) ny = yi;
    // The right and bottom checks come after the left and top ones, so they win when a cell is too
    // large to satisfy both. With vw 100, xi 150 and a cell 8 wide, nx becomes 158 - 100 = 58.
    if (xi + cellWidth > vx + vw - right) nx = xi + cellWidth - vw;
    if (yi + m_lineHeight > vy + vh - bottom) ny = yi + m_lineHeight - vh;
    const Rectangle& content = GetContentRect();
    // Scroll positions are fractions of the content size, so an ny of 500 in a content height of
    // 1000 is passed as 0.5. An empty extent is skipped to avoid dividing by zero.
    if (content.height > 0) SetScrollPosition(float(double(ny) / content.height), true, true);
    if (content.width > 0) SetScrollPosition(float(double(nx) / content.width), false, true);
    return true;
}

int32_t TextView::LineAtY(int32_t y, bool strict) const {
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    int32_t x = 0;
    WindowToLocal(x, y, true);
    const int64_t t = int64_t(GetVerticalOffset()) - top + y;
    int64_t line = t / LineStep();
    if (t < 0) line -= 1;
    if (line < 0 || line >= GetLineQuantity())
        return strict ? -1 : int32_t(std::clamp<int64_t>(line, -1, GetLineQuantity()));
    return static_cast<int32_t>(line);
}

int32_t TextView::ColumnAtX(int32_t x, int32_t line, bool clamp) const {
    // A negative line stands for the caret's line, or yields column 0 when there is no valid
    // caret.
    if (line < 0) {
        if (!IsValidPosition(GetCaret())) return 0;
        line = GetCaret().line;
    }
    if (line >= GetLineQuantity()) return 0;
    const TextLine& text = GetLine(line);
    const auto length = static_cast<int32_t>(text.text.size());
    // An unmeasured line has no advances to index, so it answers 0 whatever clamp says, as does a
    // line of zero width.
    if (text.width == 0 || static_cast<int32_t>(text.advances.size()) != length) return 0;
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    int32_t lx = x - left, ly = 0;
    WindowToLocal(lx, ly, true);
    if (lx >= text.width) return clamp ? length : length + 1;
    // Starting at the scroll offset puts the glyph edges in the same coordinates as lx.
    // NextCharacter steps over continuation bytes, so the result is a character boundary.
    float edge = float(GetHorizontalOffset());
    for (int32_t i = 0; i < length; i = NextCharacter(text.text, i)) {
        const float l = edge, r = edge + text.advances[static_cast<size_t>(i)];
        // Picks the nearer edge of the glyph, and a tie goes right. With three advances of 10 and
        // an offset of -10, the third glyph spans 10 to 20: lx 13 gives column 2 and lx 15 gives
        // column 3.
        if (l < float(lx) && float(lx) <= r)
            return float(lx) - l < r - float(lx) ? i : NextCharacter(text.text, i);
        edge = r;
    }
    if (x - left > GetWindowRect().x) return clamp ? length : length + 1;
    return clamp ? 0 : -1;
}

// ---- Layout operations ------------------------------------------------------------------

bool TextView::SetText(const std::string& text) {
    if (!TextLayout::SetText(text)) return false;
    // The drop, press and word positions refer to the old lines and may not exist in the new text,
    // so they are forgotten before anything is drawn. An unchanged text returns earlier and keeps
    // them.
    m_dropLine = m_dropColumn = m_pressColumn = -1;
    m_wordStart = m_wordEnd = TextPosition();
    m_preferredColumn = -1;
    ScrollToPosition(0, 0);
    RequestDisplay();
    return true;
}

// An unchanged position answers true at once. After a move the answer is whether the view had to
// scroll, so false does not tell a caller that the caret stayed where it was.
bool TextView::SetCaret(TextPosition& position) {
    if (position == GetCaret()) return true;
    if (!TextLayout::SetCaret(position)) return false;
    return ScrollToPosition(GetCaret().line, GetCaret().column);
}

bool TextView::MeasureLines(int32_t line) {
    const bool changed = TextLayout::MeasureLines(line);
    // Runs even when the widest width is unchanged, because the number of lines also decides
    // whether the text fits.
    UpdateScrollBars(false, true, changed);
    return changed;
}

// ---- Drawing --------------------------------------------------------------------------------

void TextView::RequestDisplay() {
    // Any full redraw shows the caret and cancels a pending caret-only pass, which would otherwise
    // make Draw reuse the old range of visible lines.
    m_caretShown = true;
    m_caretInView = true;
    m_caretOnlyRedraw = false;
    View::RequestDisplay();
}

void TextView::Draw(const Rectangle& clip) {
    const bool paint = !IsInsideScrollBars(clip) && IsDirty(clip, false);
    // Taken before the base class draws, because a caret-only pass puts this clip back once the
    // text is painted.
    const Rectangle saved = GetLastContentClip();
    ScrollView::Draw(clip);
    if (!paint) return;
    const int32_t L = LineStep();
    int32_t originX, originY;
    ContentOrigin(originX, originY);
    const int32_t ox = originX + GetHorizontalOffset();
    const int32_t top = originY - GetVerticalOffset();
    const Rectangle content = GetLastContentClip();
    const int32_t count = GetLineQuantity();
    if (!m_caretOnlyRedraw) {
        // f is the distance from the top of the text to the first visible pixel, never below 0.
        // With L 20, f 0 and a height of 100, the last line is 99.5 / 20 = 4; without the 0.5 it
        // would be 5, which starts just below the view.
        const double f = std::max(0.0, double(content.y) + GetVerticalOffset() - originY);
        m_firstVisibleLine = Truncate(f / L);
        m_lastVisibleLine = std::max(m_firstVisibleLine, Truncate((f + content.height - 0.5) / L));
        if (int64_t(top) + int64_t(m_lastVisibleLine) * L >= int64_t(content.y) + content.height)
            --m_lastVisibleLine;
        // An empty text gives -1 here, so the loops below do not run.
        m_lastVisibleLine = std::min(m_lastVisibleLine, count - 1);
    }
    const ColorRGBA color = TextColor();
    const Style* style = GetStyle();
    const ColorRGBA selection =
        style ? style->GetSelectionColor(GetViewStateValue()) : GetSelectionColor();
    const int32_t first = std::max(m_firstVisibleLine, 0);
    for (int32_t i = first; i <= m_lastVisibleLine; ++i) {
        float x0, x1;
        if (!GetSelectionSpan(i, x0, x1)) continue;
        // The extra pixel keeps a band visible when both ends fall on the same x; a span of 10 to
        // 30 is 21 pixels wide. Bands are clipped by hand because the scissor is pushed only for
        // the text.
        Rectangle band(ox + Truncate(x0), top + i * L - m_descender,
                       Truncate(x1) - Truncate(x0) + 1, L);
        if (band.Intersect(content)) FillRect(band, selection);
    }
    if (Renderer* renderer = GetRenderer()) {
        const float scissor[4] = {float(content.x), float(content.y), float(content.width),
                                  float(content.height)};
        renderer->PushScissor(scissor, true);
        Font* font = View::GetFont(CURRENT_STATE);
        for (int32_t i = first; i <= m_lastVisibleLine; ++i) {
            const TextLine& line = GetLine(i);
            if (line.text.empty()) continue;
            if (!Rectangle(ox, top + i * L, std::max(line.width, 1), L).Intersects(content))
                continue;
            const std::u16string wide = Utf8ToWide(line.text);
            // The y passed is the line's lower edge, (i + 1) * L, which is why the bands, caret
            // and drop marker are moved up by the descender to line up with the glyphs.
            renderer->DrawTextW(ox, top + (i + 1) * L, color, wide.c_str(), font, false);
        }
        renderer->PopScissor();
    }
    if (m_caretOnlyRedraw) {
        SetLastContentClip(saved);
        m_caretOnlyRedraw = false;
    }
    const TextPosition& caret = GetCaret();
    if (IsValidPosition(caret) && caret.line >= first && caret.line <= m_lastVisibleLine) {
        m_caretRect = Rectangle(ox + Truncate(GetColumnX(caret.line, caret.column)),
                                top + caret.line * L - m_descender, 1, L);
        m_caretInView = m_caretRect.Intersect(content);
        // A caret clipped away leaves an empty rectangle and a false m_caretInView, so BlinkTick
        // does nothing until RequestDisplay sets the flag again.
        if (!m_caretInView) m_caretRect = Rectangle();
        if (m_focused && m_caretShown && m_caretInView) FillRect(m_caretRect, color);
    }
    if (m_dropLine >= 0 && m_dropColumn >= 0 && m_dropLine < count) {
        Rectangle marker(ox + Truncate(GetColumnX(m_dropLine, m_dropColumn)),
                         top + m_dropLine * L - m_descender, 1, L);
        if (marker.Intersect(content)) FillRect(marker, ColorRGBA(1, 1, 1, 1));
    }
}

// ---- Focus and caret blinking -------------------------------------------------------------

void TextView::OnFocusChange(bool focused) { SetFocus(focused); }

void TextView::SetFocus(bool focused) {
    m_focused = focused;
    if (focused) {
        // Ends a timer left from an earlier focus, so that gaining focus twice does not leave two
        // of them toggling the caret.
        if (m_blinkTimer) TimerService::KillTimer(this, m_blinkTimer);
        m_blinkSuspended = false;
        // A view focused while not editable gets no blink timer here.
        if (m_editable) {
            m_blinkTimer = TimerService::AddTimer(this, BLINK_INTERVAL);
            m_caretInView = true;
            m_caretShown = false;
        }
    } else if (m_blinkTimer) {
        TimerService::KillTimer(this, m_blinkTimer);
        m_blinkSuspended = false;
    }
    RequestDisplay();
}

void TextView::BlinkTick() {
    if (!m_caretInView) return;
    // A full redraw is already pending, so the caret is left shown for it instead of narrowing
    // that redraw to the caret alone.
    if (IsDisplayRequested()) {
        m_caretShown = true;
        m_caretOnlyRedraw = false;
        return;
    }
    m_caretShown = !m_caretShown;
    m_caretOnlyRedraw = true;
    const Rectangle caret = m_caretRect;
    Invalidate(true, &caret, true, false);
}

void TextView::Enable() {
    m_editable = true;
    SetViewStateValue(VS_DEFAULT);
    RequestDisplay();
}

void TextView::Disable() {
    m_editable = false;
    SetViewStateValue(VS_DISABLED);
    RequestDisplay();
}

void TextView::DetachFromWindow(bool recursive) {
    // Focus, timers and the window's text handler role are given up before the base class
    // detaches, while the window can still be reached. The role is cleared only if this view holds
    // it.
    SetFocus(false);
    if (m_selectionTimer) TimerService::KillTimer(this, m_selectionTimer);
    m_selecting = false;
    RenderWindow* window = GetWindow();
    if (window && window->GetTextHandler() == this) window->SetActiveTextHandler(nullptr);
    View::DetachFromWindow(recursive);
}

// ---- Clipboard ------------------------------------------------------------------------------

bool TextView::CanCopy() { return HasSelection(); }

bool TextView::EditCopy() {
    RenderWindow* window = GetWindow();
    // The clipboard is acquired last, so a refusal by an earlier test leaves nothing to release.
    // Once acquired, it is released whether or not the data was put.
    if (!CanCopy() || !m_focused || !window || !window->AcquireClipboard()) return false;
    const std::string text = GetSelectedText();
    const bool put = window->PutClipboardItemData(0, TEXT_TYPE, text.data(), text.size());
    window->ReleaseClipboard();
    return put;
}

// Deletes only after the copy succeeded, so a clipboard failure does not lose the selected text.
bool TextView::EditCut() { return EditCopy() && DeleteSelection(); }

bool TextView::CanPaste() {
    RenderWindow* window = GetWindow();
    if (!window) return false;
    std::vector<std::string> names;
    const int32_t count = window->GetClipboardItemQuantity();
    for (int32_t i = 0; i < count; ++i) {
        if (!window->GetClipboardItemTypes(i, names)) continue;
        if (std::find(names.begin(), names.end(), TEXT_TYPE) != names.end()) return true;
    }
    return false;
}

bool TextView::EditPaste() {
    RenderWindow* window = GetWindow();
    if (!m_focused || !window) return false;
    std::vector<std::string> names;
    std::vector<char> data;
    const int32_t count = window->GetClipboardItemQuantity();
    int32_t item = -1;
    for (int32_t i = 0; i < count && item < 0; ++i) {
        if (!window->GetClipboardItemTypes(i, names)) continue;
        if (std::find(names.begin(), names.end(), TEXT_TYPE) != names.end()) item = i;
    }
    if (item < 0 || !window->GetClipboardItemData(item, TEXT_TYPE, data)) return false;
    // Keeps the bytes before the first zero, or all of them when there is none: 'a', 'b', 0, 'c'
    // pastes "ab".
    const std::string pasted(data.data(), std::find(data.begin(), data.end(), '\0') - data.begin());
    TextPosition at = GetCaret();
    TextPosition start, end;
    if (GetOrderedSelection(start, end)) {
        DeleteSelection();
        // The selection's start survives the deletion, since the text before it is untouched,
        // while the old caret may have been at the removed end.
        at = start;
    }
    std::string all = GetText();
    // The offset is computed after the deletion, to match the text just fetched. For lines "ab"
    // and "cd", position (1, 1) is 2 + 1 + 1 = 4, so pasting "X" gives "cXd" on the second line.
    const auto offset = static_cast<size_t>(OffsetOfPosition(at));
    all.insert(std::min(offset, all.size()), pasted);
    SetText(all);
    // SetText drops the caret, so it is set again at the insertion point, in front of the pasted
    // text.
    SetCaret(at);
    RequestDisplay();
    return true;
}

}  // namespace QOR
