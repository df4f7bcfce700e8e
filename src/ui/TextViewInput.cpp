// The text view's input: presses and drags select (by characters, or by words after a double
// click), keys move the caret and edit, the selection timer keeps a held drag moving past the
// edges, and dragged text moves within the view or is copied from another one.
#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/KeyCodes.h"
#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/TextView.h"
#include "ui/TimerService.h"

namespace QOR {

using namespace Platform;

namespace {

// A press state next to MOUSE_DOWN and MOUSE_UP. The handler below treats it as a press too, so a
// double click takes focus, arms a drag or starts a selection like a single one, and differs only
// in selecting words.
constexpr int32_t MOUSE_DOUBLECLICK = 2;

// The codes of the special keys (a key's virtual code plus 128): Backspace, Tab, Return,
// Escape, the page, end, home and arrow keys, Enter, Insert, Delete and F1 to F12.
bool IsSpecialKeyCode(int32_t key) {
    constexpr int32_t SINGLE[] = {KEY_BACKSPACE, KEY_TAB,    KEY_RETURN, KEY_ESCAPE,
                                  KEY_ENTER,     KEY_INSERT, KEY_DELETE};
    // The two range tests rely on the order of the key codes: the page, end, home and arrow codes
    // must lie between KEY_PAGE_UP and KEY_DOWN_ARROW, and F1 to F12 must be consecutive. A
    // special key outside both ranges belongs in SINGLE.
    return std::find(std::begin(SINGLE), std::end(SINGLE), key) != std::end(SINGLE) ||
           (key >= KEY_PAGE_UP && key <= KEY_DOWN_ARROW) || (key >= KEY_F1 && key <= KEY_F12);
}

}  // namespace

// Runs synchronously from the right-button press in OnMouseClick, with m_contextClick set for as
// long as it lasts.
void TextView::OnContextClick(int32_t, int32_t) {}

// The window's mark decides first, because a typed character can have the same code as a special
// key. The code itself is looked at only when there is no window or the event carries neither
// mark.
bool TextView::IsTypedKeyEvent(int32_t key) const {
    const RenderWindow* window = GetWindow();
    const Window::KeyKind kind = window ? window->GetKeyKind() : Window::KK_NONE;
    if (kind == Window::KK_TYPED) return true;
    if (kind == Window::KK_SPECIAL) return false;
    return !IsSpecialKeyCode(key);
}

void TextView::MoveTo(const TextPosition& position, bool shift) {
    // SetCaret takes its position by non-const reference, so a copy is handed over and the
    // caller's position stays as it was.
    TextPosition to = position;
    if (shift) {
        ExtendSelection(to, true);
    } else {
        ClearSelection();
        SetCaret(to);
    }
    RequestDisplay();
}

// ---- Timers ---------------------------------------------------------------------------------

void TextView::OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) {
    // Id 0 means that no timer exists. Without the zero test, an event with id 0 would match a
    // timer field that was never set.
    if (timerId != 0 && timerId == m_blinkTimer) {
        BlinkTick();
    } else if (timerId != 0 && timerId == GetDragTimer()) {
        // Disarmed before the conditions are tested, so the timer gets one attempt at a drag: if
        // the button is up, another view is active or the context hook is running, the press is
        // simply forgotten.
        DisarmDrag();
        RenderWindow* window = GetWindow();
        if (!m_contextClick && IsLeftButtonHeld() && window && window->GetActiveView() == this)
            DragFromPress(DragItem::KIND_TEXT);
    } else if (timerId != 0 && timerId == m_selectionTimer) {
        SelectionTick();
    } else {
        ScrollView::OnTimerEvent(elapsedMilliseconds, timerId);
    }
}

// Keeps a selection growing while the pointer rests past an edge and sends no motion events.
// OnMouseMotion sets the two scroll directions, and each tick moves the selection's end by one
// line, one character or both.
void TextView::SelectionTick() {
    // A tick that arrives after the selection has ended stops its own timer.
    if (!m_selecting) {
        TimerService::KillTimer(this, m_selectionTimer);
        return;
    }
    if (m_verticalAutoScroll == 0 && m_horizontalAutoScroll == 0) return;
    const TextPosition& caret = GetCaret();
    if (!IsValidPosition(caret)) return;
    TextPosition to{caret.line + m_verticalAutoScroll, caret.column};
    // At the first or last line the vertical step is dropped, but a horizontal step can still
    // happen.
    if (to.line < 0 || to.line >= GetLineQuantity()) to.line = caret.line;
    const std::string& text = GetLine(caret.line).text;
    // Columns are bytes, so the step goes by whole characters: over a two-byte character the
    // column changes by 2, never landing inside it.
    if (m_horizontalAutoScroll < 0) to.column = PreviousCharacter(text, caret.column);
    if (m_horizontalAutoScroll > 0) to.column = NextCharacter(text, caret.column);
    // Word selection takes its column from the last pointer position that OnMouseMotion stored,
    // replacing the character step worked out above.
    if (m_wordSelecting) {
        const bool forward = m_wordEnd < TextPosition{m_lastDragLine, m_lastDragColumn};
        to.column = FindWordBoundary(forward, m_lastDragColumn, m_lastDragLine);
    }
    // At the end of the text nothing moves, and the redraw is saved.
    if (to != caret) {
        ExtendSelection(to, true);
        RequestDisplay();
    }
}

// ---- Pointer --------------------------------------------------------------------------------

bool TextView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                            int32_t modifiers) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    RenderWindow* window = GetWindow();
    // The scroll view has the first say. A press that it handles still gives this view the
    // keyboard focus, but it neither moves the caret nor starts a selection.
    if (ScrollView::OnMouseClick(button, state, x, y, modifiers)) {
        if ((state == MOUSE_DOWN || state == MOUSE_DOUBLECLICK) && window)
            window->SetActiveTextHandler(this);
        return true;
    }
    if (button == MOUSE_LEFT_BUTTON && state == MOUSE_UP) {
        // The release ends whichever gesture the press began: a running selection is finished
        // here, while an armed drag is turned back into a plain click below.
        if (m_selecting) {
            m_selecting = false;
            TimerService::KillTimer(this, m_selectionTimer);
            return FinishSelection();
        }
        if (IsDragArmed()) {
            // Released before the drag started: the caret goes where the press was.
            ClearSelection();
            // While a drag is armed, m_dropLine holds the line of the press and m_pressColumn its
            // column. The position is checked before the caret is placed there.
            TextPosition at{m_dropLine, m_pressColumn};
            if (IsValidPosition(at)) SetCaret(at);
            RequestDisplay();
        }
        DisarmDrag();
        return true;
    }
    if (button == MOUSE_LEFT_BUTTON && (state == MOUSE_DOWN || state == MOUSE_DOUBLECLICK)) {
        // A press above or below the lines gives -1 and is consumed without touching the caret or
        // the selection.
        const int32_t line = LineAtY(y, true);
        if (line < 0) return true;
        const int32_t column = ColumnAtX(x, line, true);
        const bool shift = (HeldModifiers() & MB_SHIFT) != 0;
        const TextPosition at{line, column};
        // A view that is not editable skips this step, so its first press can already start a
        // selection.
        if (m_editable && window) {
            window->SetActiveView(this);
            if (!m_focused) {
                // The first press only focuses the view and places the caret.
                window->SetActiveTextHandler(this);
                m_preferredColumn = column;
                TextPosition caret = at;
                SetCaret(caret);
                RequestDisplay();
                return true;
            }
        }
        // A press inside the selection may be the start of a text drag, so the selection must
        // survive it. The drag timer or the button's release, whichever comes first, decides
        // between a drag and a click.
        if (!IsDragArmed() && HasSelection() && IsInSelection(at)) {
            if (window) window->SetActiveTextHandler(this);
            ArmDrag(x, y);
            m_dropLine = line;
            m_pressColumn = column;
            return true;
        }
        if (window) {
            window->SetActiveTextHandler(this);
            // Tracking is requested so that the drag can be followed outside the view, where the
            // edge scrolling in OnMouseMotion takes place.
            window->SetTrackView(this);
        }
        m_selecting = true;
        m_verticalAutoScroll = m_horizontalAutoScroll = 0;
        // A timer left from an earlier selection is killed before its id is overwritten;
        // afterwards it could no longer be reached.
        if (m_selectionTimer) TimerService::KillTimer(this, m_selectionTimer);
        m_selectionTimer = TimerService::AddTimer(this, SELECTION_INTERVAL);
        m_wordSelecting = false;
        if (state == MOUSE_DOUBLECLICK) {
            m_wordSelecting = true;
            const int32_t length = static_cast<int32_t>(GetLine(line).text.size());
            // The word is looked up around the caret's column, which the first click of the pair
            // has normally just set, and not around the column of this press.
            int32_t s = FindWordBoundary(false, GetCaret().column, line);
            int32_t e = FindWordBoundary(true, GetCaret().column, line);
            // A double click at either end of a line takes the whole line: on "abc", column 0 or 3
            // gives s = 0 and e = 3.
            if (column == 0 || column == length) {
                s = 0;
                e = length;
            }
            m_preferredColumn = e;
            if (!shift) ClearSelection();
            // With shift an existing selection keeps its anchor and is extended to the word's end;
            // otherwise a new one is anchored at the word's start.
            if (!HasSelection()) BeginSelection(TextPosition{line, s});
            ExtendSelection(TextPosition{line, e}, true);
            // Remembers the range selected by the double click. Later motion compares the pointer
            // with m_wordEnd to choose which way to look for a word boundary.
            GetOrderedSelection(m_wordStart, m_wordEnd);
            RequestDisplay();
            return true;
        }
        m_preferredColumn = column;
        if (shift) {
            ExtendSelection(at, true);
        } else {
            ClearSelection();
            TextPosition caret = at;
            SetCaret(caret);
        }
        RequestDisplay();
        return true;
    }
    if (button == MOUSE_RIGHT_BUTTON && state == MOUSE_DOWN && !m_selecting && !KeepsTracking()) {
        if (window && window->GetTrackView()) window->SetTrackView(nullptr);
        // While the hook runs, this flag stops the drag timer in OnTimerEvent from starting a text
        // drag, in case the hook lets timers fire.
        m_contextClick = true;
        OnContextClick(x, y);
        m_contextClick = false;
    }
    return true;
}

// With no selection under way this passes the motion to the scroll view. During one it turns the
// pointer position into a new selection end and sets the directions that SelectionTick goes on
// with.
bool TextView::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    RenderWindow* window = GetWindow();
    if (!m_selecting) {
        if (!ContainsWindowPoint(x, y)) return ScrollView::OnMouseMotion(button, x, y, modifiers);
        if (!ScrollView::OnMouseMotion(button, x, y, modifiers) && window)
            window->SetActiveView(this);
        return true;
    }
    // Both directions are worked out afresh on each motion, so bringing the pointer back inside
    // stops the automatic scrolling.
    m_verticalAutoScroll = m_horizontalAutoScroll = 0;
    const TextPosition& caret = GetCaret();
    int32_t line = LineAtY(y, false);
    // Past the top or bottom the selection moves one line from the caret rather than jumping to
    // the pointer's line, and the timer repeats the step.
    if (line < m_firstVisibleLine) {
        line = caret.line - 1;
        m_verticalAutoScroll = -1;
    } else if (line >= m_lastVisibleLine) {
        line = caret.line + 1;
        m_verticalAutoScroll = 1;
    }
    // The inner max keeps the upper bound at 0 for an empty text, since std::clamp requires a
    // lower bound no greater than the upper one. The empty text itself is dealt with on the next
    // line, before GetLine is used.
    line = std::clamp(line, 0, std::max(GetLineQuantity() - 1, 0));
    if (GetLineQuantity() == 0) return true;
    int32_t cx, cy;
    ContentOrigin(cx, cy);
    // The columns just outside the left and right edges of the visible area. With unclamped
    // answers, an edge beyond the text yields -1 or length + 1, so the comparisons below still
    // work on short or unscrolled lines.
    const int32_t left = ColumnAtX(cx - 1, line, false);
    const int32_t right =
        ColumnAtX(cx + m_rect.width - (HasVerticalBar() ? GetPartSize() : 0) - 1, line, false);
    int32_t column = ColumnAtX(x, line, false);
    if (column <= left) {
        m_horizontalAutoScroll = -1;
        column = left;
    } else if (column >= right) {
        m_horizontalAutoScroll = 1;
        column = right;
    }
    // The outside marks (-1, length + 1) stand for the line's ends.
    column = std::clamp(column, 0, static_cast<int32_t>(GetLine(line).text.size()));
    m_lastDragLine = line;
    m_lastDragColumn = column;
    // Past the end of the double-clicked range the selection grows to the following word boundary,
    // otherwise to the preceding one. m_lastDragColumn keeps the raw column, from which
    // SelectionTick repeats this choice.
    if (m_wordSelecting) {
        const bool forward = m_wordEnd < TextPosition{line, column};
        column = FindWordBoundary(forward, column, line);
    }
    if (TextPosition{line, column} != GetCaret()) {
        ExtendSelection(TextPosition{line, column}, true);
        RequestDisplay();
    }
    return true;
}

// ---- Keys -----------------------------------------------------------------------------------

bool TextView::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    if (IsHidden()) return false;
    if (!m_focused) return ScrollView::OnKeyDown(key, x, y);
    const int32_t modifiers = HeldModifiers();
    const bool shift = (modifiers & MB_SHIFT) != 0, control = (modifiers & MB_CONTROL) != 0;
    // Typed keys skip the caret and edit cases, so a character that shares an arrow key's code is
    // inserted instead of moving the caret. Line feed is the exception and splits the line even
    // when marked as typed.
    if (!IsTypedKeyEvent(key) || key == KEY_LINE_FEED) {
        bool handled = true;
        if (OnCaretKey(key, shift, control, handled)) return handled;
        if (OnEditKey(key)) return true;
    }
    // The scroll view sees the key before it is inserted as text; a key that it handles is not
    // inserted.
    if (ScrollView::OnKeyDown(key, x, y)) return true;
    // Special keys without a case of their own (Escape, Insert, F1 ...) insert nothing.
    if (m_editable && IsTypedKeyEvent(key) && InsertChar(key)) {
        m_preferredColumn = GetCaret().column;
        RequestDisplay();
    }
    return true;
}

// The caret keys; false for other keys. handled is the key's answer.
bool TextView::OnCaretKey(int32_t key, bool shift, bool control, bool& handled) {
    handled = true;
    // A copy, because MoveTo changes the caret while the cases below still need the old position.
    const TextPosition caret = GetCaret();
    const bool valid = IsValidPosition(caret);
    const int32_t last = GetLineQuantity() - 1;
    // The column that vertical moves aim for. Up, down and page keys store it, so a run of them
    // keeps the starting column; -1 means that none is remembered and the caret's own column is
    // used.
    const int32_t aim = m_preferredColumn < 0 ? caret.column : m_preferredColumn;
    switch (key) {
        case KEY_LEFT_ARROW: {
            if (!valid) return true;
            const std::string& text = GetLine(caret.line).text;
            // Here -1 stands for crossing to the end of the previous line.
            int32_t c = caret.column == 0 ? -1 : PreviousCharacter(text, caret.column);
            // The smaller column wins, so control and left arrow move at least one character: from
            // column 5 with the previous character at 4, a boundary of 5 gives 4 and a boundary of
            // 0 gives 0.
            if (control && c >= 0)
                c = std::min(FindWordBoundary(false, caret.column, caret.line), c);
            if (c < 0 && caret.line == 0) return true;
            MoveTo(c < 0
                       ? TextPosition{caret.line - 1, int32_t(GetLine(caret.line - 1).text.size())}
                       : TextPosition{caret.line, c},
                   shift);
            // A horizontal move forgets the remembered column, so the next vertical move starts
            // from where the caret now stands.
            m_preferredColumn = -1;
            return true;
        }
        case KEY_RIGHT_ARROW: {
            if (!valid) return true;
            const std::string& text = GetLine(caret.line).text;
            const auto length = static_cast<int32_t>(text.size());
            // The mirror of the left arrow: length + 1 stands for crossing to the start of the
            // next line, and with control the larger column wins, so the caret moves at least one
            // character.
            int32_t c = caret.column >= length ? length + 1 : NextCharacter(text, caret.column);
            if (control && c <= length)
                c = std::max(FindWordBoundary(true, caret.column, caret.line), c);
            if (c > length && caret.line == last) return true;
            MoveTo(c > length ? TextPosition{caret.line + 1, 0} : TextPosition{caret.line, c},
                   shift);
            m_preferredColumn = -1;
            return true;
        }
        case KEY_UP_ARROW:
        case KEY_DOWN_ARROW: {
            const bool up = key == KEY_UP_ARROW;
            // On the first or last line the key is consumed without moving the caret to the line's
            // start or end.
            if (!valid || caret.line == (up ? 0 : last)) return true;
            m_preferredColumn = aim;
            MoveTo(TextPosition{caret.line + (up ? -1 : 1), aim}, shift);
            return true;
        }
        case KEY_HOME: {
            if (!valid) return true;
            const TextPosition to = control ? TextPosition{0, 0} : TextPosition{caret.line, 0};
            if (to != caret) MoveTo(to, shift);
            m_preferredColumn = -1;
            return true;
        }
        case KEY_END: {
            if (!valid) return true;
            const int32_t line = control ? last : caret.line;
            const TextPosition to{line, int32_t(GetLine(line).text.size())};
            if (to != caret) MoveTo(to, shift);
            m_preferredColumn = -1;
            return true;
        }
        case KEY_PAGE_UP:
        case KEY_PAGE_DOWN: {
            const bool up = key == KEY_PAGE_UP;
            const int32_t page = m_lastVisibleLine - m_firstVisibleLine;
            // When the whole text fits in a page, the key is consumed and does nothing, with or
            // without control.
            if (page >= GetLineQuantity()) return true;
            if (control) {
                // With control the view scrolls and the caret stays. The scroll view's own answer
                // is passed back through handled, the one case here that can report the key as not
                // handled.
                handled = ScrollView::OnKeyDown(key, 0, 0);
                return true;
            }
            if (!valid || caret.line == (up ? 0 : last)) return true;
            m_preferredColumn = aim;
            const int32_t line =
                up ? std::max(caret.line - page, 0) : std::min(caret.line + page, last);
            MoveTo(TextPosition{line, aim}, shift);
            return true;
        }
        default:
            return false;
    }
}

// The editing keys; false for other keys.
bool TextView::OnEditKey(int32_t key) {
    switch (key) {
        case KEY_ENTER:
        case KEY_RETURN:
        case KEY_LINE_FEED:
            if (m_editable && SplitLine()) RequestDisplay();
            return true;
        case KEY_TAB:
            if (m_editable && InsertTab()) RequestDisplay();
            return true;
        case KEY_BACKSPACE:
        case KEY_DELETE:
            if (!m_editable) return true;
            // A selection is deleted as a whole, whichever of the two keys was pressed; the
            // single-character deletion runs only when there was none.
            if (DeleteSelection()) {
                RequestDisplay();
            } else if (key == KEY_BACKSPACE ? DeleteBackward() : DeleteForward()) {
                m_preferredColumn = GetCaret().column;
                RequestDisplay();
            }
            return true;
        default:
            return false;
    }
}

// ---- Dragging text -------------------------------------------------------------------------

bool TextView::AcceptsDrag(DragItem* item) {
    return item && item->GetKind() == DragItem::KIND_TEXT;
}

void TextView::DrawDragImage(DragItem* item) {
    View::DrawDragImage(item);
    TextPosition start, end;
    // Without a selection the item gets neither text nor a size from here.
    if (!item || !GetOrderedSelection(start, end)) return;
    item->SetText(GetSelectedText());
    // The selected lines that are in sight, drawn from the left of the leftmost span.
    const int32_t first = std::max(start.line, m_firstVisibleLine);
    const int32_t last = std::min(end.line, m_lastVisibleLine);
    float widest = 0.0f;
    float leftmost = std::numeric_limits<float>::max();
    int32_t drawn = 0;
    for (int32_t i = first; i <= last; ++i) {
        float x0, x1;
        // A line without a selection span gets no row, so drawn counts the rows of the image and
        // not the lines between first and last.
        if (!GetSelectionSpan(i, x0, x1)) continue;
        widest = std::max(widest, x1 - x0);
        leftmost = std::min(leftmost, x0);
        ++drawn;
    }
    int32_t left, top, right, bottom;
    GetBorders(left, top, right, bottom);
    const int32_t L = LineStep();
    const int32_t width = std::min(m_rect.width, int32_t(widest) + left + right);
    const int32_t height = std::min(m_rect.height, L * drawn + top + bottom);
    item->SetImageSize(width, height);
    Renderer* renderer = GetRenderer();
    // Size and hot spot are set even if no image can be made; only the drawing depends on the
    // renderer and on having a row to show.
    if (renderer && drawn > 0 && item->CreateImage(width, height, renderer, false)) {
        const ColorRGBA saved = renderer->GetBackgroundColor();
        renderer->SetBackgroundColor(GetBackgroundColor());
        renderer->ClearBackBuffer();
        // The renderer is shared with other drawing, so its background colour is put back as soon
        // as the clear is done.
        renderer->SetBackgroundColor(saved);
        renderer->Begin2D();
        const float scissor[4] = {0.0f, 0.0f, float(width), float(height)};
        renderer->PushScissor(scissor, true);
        const Style* style = GetStyle();
        const ColorRGBA color = style ? style->GetFontColor(VS_DEFAULT) : ColorRGBA(0, 0, 0, 1);
        Font* font = View::GetFont(CURRENT_STATE);
        int32_t k = 0;
        for (int32_t i = first; i <= last; ++i) {
            float x0, x1;
            int32_t from, to;
            if (!GetSelectionSpan(i, x0, x1)) continue;
            // y is the bottom of the row's band. With L = 16 and top = 2, row 0 has y = 18 and row
            // 1 has y = 34, so y - L is the row's top, which the test below compares with the
            // image height.
            const int32_t y = L * k + L + top;
            // Counted before the test that may skip the drawing, so a row without visible columns
            // still takes up its place and matches the height computed from drawn.
            ++k;
            if (y - L >= height || !GetSelectionColumns(i, from, to) || to <= from) continue;
            const std::string& text = GetLine(i).text;
            // The columns are byte offsets at character boundaries, so the cut never splits a
            // UTF-8 sequence before the conversion.
            const std::u16string wide = Utf8ToWide(text.substr(size_t(from), size_t(to - from)));
            renderer->DrawTextW(left + int32_t(x0 - leftmost), y, color, wide.c_str(), font, false);
        }
        renderer->PopScissor();
        renderer->End2D();
        item->ReleaseImage();
    }
    item->SetHotSpot(width / 2, height / 2);
    if (Application* application = Application::Get()) application->SetCursorType(CT_DEFAULT);
}

bool TextView::OnDragEnter(DragItem* item) {
    // A drag that began in this view left the press line in m_dropLine. It is cleared so that it
    // cannot be taken for a drop marker.
    if (m_dropLine >= 0 || m_dropColumn >= 0) {
        m_dropLine = m_dropColumn = -1;
        RequestDisplay();
    }
    // The result is kept so that EndDropFeedback resumes the blink timer only if it was really
    // suspended, and a second entry does not suspend it twice.
    if (m_blinkTimer && !m_blinkSuspended)
        m_blinkSuspended = TimerService::SuspendTimer(this, m_blinkTimer);
    return AcceptsDrag(item);
}

bool TextView::OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) {
    ScrollView::OnDragMove(item, x, y, modifiers);
    const int32_t line = LineAtY(y, true);
    if (line < 0) {
        // Clearing the line alone invalidates the marker, so a release here drops nothing, and
        // coming back to any line counts as a change.
        if (m_dropLine >= 0) {
            m_dropLine = -1;
            RequestDisplay();
        }
        return true;
    }
    const int32_t column = ColumnAtX(x, line, true);
    // Scrolling and redrawing happen only when the marker moves to another character boundary, not
    // on every pointer event.
    if (line != m_dropLine || column != m_dropColumn) {
        m_dropLine = line;
        m_dropColumn = column;
        ScrollToPosition(line, column);
        RequestDisplay();
    }
    return true;
}

void TextView::OnDragLeave(DragItem* item) {
    ScrollView::OnDragLeave(item);
    EndDropFeedback();
}

// Can be called repeatedly: the suspended flag and the marker are reset on the first call, so a
// further one neither resumes the timer nor redraws for the marker again. DropText and OnDragDone
// may both call it for one drop.
void TextView::EndDropFeedback() {
    View::EndDropFeedback();
    m_pressColumn = -1;
    if (m_blinkSuspended) {
        TimerService::ResumeTimer(this, m_blinkTimer);
        m_blinkSuspended = false;
    }
    if (m_dropLine >= 0 || m_dropColumn >= 0) {
        m_dropLine = m_dropColumn = -1;
        RequestDisplay();
    }
}

void TextView::OnDragDone(DragItem* item, View* source) {
    ScrollView::OnDragDone(item, source);
    const TextPosition marker{m_dropLine, m_dropColumn};
    // DropText reads the marker from the fields, so the feedback must not be ended until it has
    // returned.
    if (IsValidPosition(marker) && AcceptsDrag(item)) DropText(item, source);
    EndDropFeedback();
}

// Rebuilds the whole text as one string, using byte offsets, and sets it again. Within one view
// the selected text is moved; from another view it is copied, and the source is left unchanged.
void TextView::DropText(DragItem* item, View* source) {
    RenderWindow* window = GetWindow();
    // Copied out because SetText forgets the drop marker, while the position is still needed
    // afterwards for the caret.
    TextPosition at{m_dropLine, m_dropColumn};
    auto offset = static_cast<size_t>(OffsetOfPosition(at));
    const std::string& dropped = item->GetText();
    std::string all = GetText();
    bool movedForward = false;
    if (source == this) {
        TextPosition start, end;
        if (!GetOrderedSelection(start, end)) return;
        // Moving a selection into itself has no meaning, so the text stays as it is and the window
        // shows a hint.
        if (IsInSelection(at)) {
            EndDropFeedback();
            if (window) {
                window->SetActiveView(this);
                window->SetHint(CANNOT_DROP_HINT);
            }
            return;
        }
        // start and end are copies and both offsets refer to the old text, so they remain usable
        // after the selection is cleared.
        const auto from = static_cast<size_t>(OffsetOfPosition(start));
        const auto count = static_cast<size_t>(OffsetOfPosition(end)) - from;
        ClearSelection();
        // Dropping behind the selection inserts first, so from stays correct for the erase. Moving
        // "bc" in "abcdef" to offset 5 gives "abcdebcf", then "adebcf", and the offset drops from
        // 5 to 3, where the moved text starts.
        if (end < at) {
            all.insert(offset, dropped);
            all.erase(from, count);
            offset -= count;
            movedForward = true;
        } else {
            // Dropping ahead of the selection erases first, which leaves the earlier offset
            // correct: moving "ef" in "abcdef" to offset 1 gives "abcd", then "aefbcd".
            all.erase(from, count);
            all.insert(offset, dropped);
        }
    } else {
        m_caretInView = m_caretShown = true;
        if (window) {
            window->SetActiveView(this);
            window->SetActiveTextHandler(this);
        }
        ClearSelection();
        all.insert(offset, dropped);
    }
    SetText(all);
    // After a forward move, lines ahead of the drop point may have been joined or shortened, so
    // the position is found again from the offset, in the new text. In the other cases the text
    // before the marker is unchanged and its line and column still hold.
    if (movedForward) at = PositionAtOffset(static_cast<int32_t>(offset));
    SetCaret(at);
    RequestDisplay();
}

}  // namespace QOR
