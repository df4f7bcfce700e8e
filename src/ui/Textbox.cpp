/*
 * Implements a one-line text field around a UTF-16 string, a parallel array of character advances,
 * a caret and a selection range. An edit changes the string, calls MeasureText to rebuild the
 * advances, then SetCaret to derive the caret's pixel offset from them, so that order matters.
 * SetText leaves the indices alone, which is why the editing paths run KeepIndicesInText before
 * they use one as a string position. Key, pointer and drag handlers turn their input into text
 * indices, and Draw turns the indices back into pixels, scrolling to keep the caret visible. Draw
 * also records the caret's rectangle, which the blink timer later invalidates.
 */
#include "ui/Textbox.h"

#include <algorithm>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/KeyCodes.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/TimerService.h"

namespace QOR {

using namespace Platform;

QOR_IMPLEMENT_RTTI(Textbox, "QOR.Textbox", Control)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Textbox)
QOR_REGISTER_FACTORY(Textbox)

namespace {

// The codes of the special keys: Backspace, Tab, Return, Escape, the page, arrow and editing
// keys (Page Up to Delete) and the function keys.
bool IsSpecialCode(int32_t key) {
    return key == KEY_BACKSPACE || key == KEY_TAB || key == KEY_RETURN || key == KEY_ESCAPE ||
           (key >= KEY_PAGE_UP && key <= KEY_DELETE) || (key >= KEY_F1 && key <= KEY_F12);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// '_', ASCII letters and digits; beyond ASCII, letters of the Latin ranges and every other
// character except the punctuation blocks (a surrogate is part of a word character).
bool IsWordCharacter(char16_t c) {
    if (c < 0x80) {
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
               (c >= 'A' && c <= 'Z');
    }
    // 0x80 to 0xBF, control codes and signs below the accented Latin letters, count as separators.
    if (c < 0xC0) return false;
    // The multiplication and division signs sit in the middle of the accented Latin letters, so
    // they are taken out singly.
    if (c == 0xD7 || c == 0xF7) return false;
    if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows
    if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
    // Stops at 0xFF0F because the full-width digits start at 0xFF10 and belong to words.
    return !(c >= 0xFF00 && c <= 0xFF0F);
}

// Asked from the window system because OnKeyDown receives a key and a position but no modifiers.
int32_t ReadModifiers() { return Platform::GetWindowSystem().GetKeyModifiers(); }

// The button's state at the moment of the call. OnTimerEvent needs it, as a timer tick carries no
// mouse state.
bool LeftButtonHeld() {
    return (Platform::GetWindowSystem().GetMouseButtons() & Platform::BB_LEFT) != 0;
}

constexpr const char* TEXT_FORMAT = "Standard Text";

}  // namespace

Textbox::Textbox(RenderWindow* window, const std::string& title, const Rectangle& rect,
                 const ColorRGBA& backgroundColor, int32_t command, bool keyAction,
                 bool focusAction)
    : Control(window, title, rect, backgroundColor, command, true),
      m_keyAction(keyAction),
      m_focusAction(focusAction) {
    // Metrics and text are set up here, but the caret stays at -1: SetText does not touch it. The
    // first KeepIndicesInText turns it into 0.
    UpdateFontMetrics();
    SetCursorType(CT_PROMPT);
    SetText("");
}

Textbox::~Textbox() = default;

std::unique_ptr<StringTree> Textbox::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    // The base class's tree is nested under this class's own node, so each level of the hierarchy
    // stays recognizable in the output.
    tree->AppendChild(Control::SaveStrings(nullptr));
    return tree;
}

// ---- Text model -------------------------------------------------------------------------------

void Textbox::UpdateFontMetrics() {
    Renderer* renderer = GetRenderer();
    // Without a renderer the line height keeps its initial 0, which Draw takes as the sign that
    // measuring is still to be done.
    if (!renderer) return;
    const Vector3f metrics = renderer->GetFontHeight(GetFont(CURRENT_STATE));
    m_lineHeight = int32_t(metrics.x);
    m_descent = int32_t(metrics.y);
    m_ascent = int32_t(metrics.z);
}

void Textbox::MeasureText() {
    Renderer* renderer = GetRenderer();
    m_advances.clear();
    if (!renderer) {
        // Zero advances keep the array as long as the text, so code that walks both by the same
        // index still works before there is a renderer.
        m_advances.assign(m_text.size(), 0.0f);
        m_textWidth = 0;
        return;
    }
    const Vector3f extent =
        renderer->GetTextExtentW(GetFont(CURRENT_STATE), m_text.c_str(), &m_advances);
    // One advance per character, whatever the font reported.
    m_advances.resize(m_text.size(), 0.0f);
    m_textWidth = int32_t(extent.x);
}

void Textbox::SetText(const std::string& utf8) {
    m_text = Utf8ToWide(utf8);
    MeasureText();
}

const std::string& Textbox::GetText() {
    // The result lives in a member, so the returned reference stays valid after the call, but the
    // next GetText overwrites what it refers to.
    m_utf8Text = WideToUtf8(m_text);
    return m_utf8Text;
}

int32_t Textbox::AdvanceTo(int32_t count) const {
    const size_t n = std::min(size_t(std::max(count, 0)), m_advances.size());
    // Added up as floats and truncated once at the end, so fractions are not lost per character:
    // three advances of 5.5 give 16, not 15. A negative count gives 0.
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) sum += m_advances[i];
    return int32_t(sum);
}

// Clamps the index and derives the caret's x, measured from the start of the text without the
// scroll offset. The advances must match the text already, so call MeasureText first after a
// change.
void Textbox::SetCaret(int32_t index) {
    m_caret = std::clamp(index, 0, int32_t(m_text.size()));
    m_caretX = AdvanceTo(m_caret);
}

// Moves the end of the selection at which the caret stands by delta; the other end is the anchor.
// It reads the old caret and does not move it, so callers run SetCaret afterwards. Example: caret
// 5, no selection, delta -2 gives 3..5; with the caret then set to 3, delta +4 moves the start to
// 7, past the end, and the swap gives 5..7.
void Textbox::ExtendSelection(int32_t delta) {
    const bool atStart = m_hasSelection && m_caret == m_selStart;
    if (!m_hasSelection) m_selStart = m_selEnd = m_caret;
    if (delta < 0 && (atStart || !m_hasSelection)) {
        m_selStart += delta;
    } else if (delta >= 0 && atStart) {
        m_selStart += delta;
    } else {
        m_selEnd += delta;
    }
    if (m_selEnd < m_selStart) std::swap(m_selStart, m_selEnd);
    const int32_t length = int32_t(m_text.size());
    // Clamping here lets callers overshoot: End and SelectToEnd simply pass the whole text length
    // as delta.
    m_selStart = std::clamp(m_selStart, 0, length);
    m_selEnd = std::clamp(m_selEnd, 0, length);
    m_hasSelection = m_selEnd - m_selStart > 0;
}

void Textbox::CollapseSelection(bool toStart) {
    // The caret moves only if there was a selection. ClearSelection comes here with toStart false
    // and so leaves the caret at the selection's end; callers that want it elsewhere call SetCaret
    // afterwards.
    if (m_hasSelection) SetCaret(toStart ? m_selStart : m_selEnd);
    m_selStart = m_selEnd = 0;
    m_hasSelection = false;
}

// Returns whether there was a selection to remove, so Backspace and Delete can stop there. It
// requests the redraw and sends the command itself.
bool Textbox::DeleteSelection() {
    if (!m_hasSelection) return false;
    KeepIndicesInText();
    m_text.erase(size_t(m_selStart), size_t(m_selEnd - m_selStart));
    MeasureText();
    // Has to run before the selection is reset, since the start of the removed range is the
    // caret's new place.
    SetCaret(m_selStart);
    m_selStart = m_selEnd = 0;
    m_hasSelection = false;
    RequestDisplay();
    if (m_keyAction) SendTextCommand();
    return true;
}

// Example: with a selection of 4..9, a new text of 6 characters leaves 4..6; one of 3 characters
// leaves 3..3, which is empty and is reset to 0..0. A caret already within the text is not
// touched.
void Textbox::KeepIndicesInText() {
    const int32_t length = int32_t(m_text.size());
    if (m_caret < 0 || m_caret > length) SetCaret(m_caret);
    m_selStart = std::clamp(m_selStart, 0, length);
    m_selEnd = std::clamp(m_selEnd, m_selStart, length);
    m_hasSelection = m_selEnd > m_selStart;
    if (!m_hasSelection) m_selStart = m_selEnd = 0;
}

int32_t Textbox::Step(int32_t index, bool forward) const {
    const int32_t length = int32_t(m_text.size());
    index = std::clamp(index, 0, length);
    if (forward) {
        if (index >= length) return length;
        // Both halves must be present and in order; a lone surrogate is stepped over as a single
        // unit. In 'a', pair, 'b' a step forward from 1 gives 3, and a step back from 3 gives 1.
        const bool pair = index + 1 < length && IsHighSurrogate(m_text[size_t(index)]) &&
                          IsLowSurrogate(m_text[size_t(index) + 1]);
        return index + (pair ? 2 : 1);
    }
    if (index <= 0) return 0;
    const bool pair = index >= 2 && IsLowSurrogate(m_text[size_t(index) - 1]) &&
                      IsHighSurrogate(m_text[size_t(index) - 2]);
    return index - (pair ? 2 : 1);
}

// Forward, the boundary lies past the first character that is not a word character (after a
// word and the one separator that follows it); backward, the start of the run of word
// characters before the character just before from.
int32_t Textbox::WordBoundary(bool forward, int32_t from) const {
    if (from < 0) from = m_caret;
    const int32_t length = int32_t(m_text.size());
    const int32_t step = forward ? 1 : -1;
    // Position i is tested through the character before it, at i - 1. In "ab cd", forward from 0
    // passes 'a' and 'b', stops on the space and gives 3; backward from 5 passes 'd' and 'c' and
    // also gives 3. The first step is unconditional, so a separator right next to from does not
    // block the move.
    int32_t i = from + step;
    while (i > 0 && i <= length && IsWordCharacter(m_text[size_t(i) - 1])) i += step;
    // Forward, a word that runs to the end of the text leaves i at length + 1; backward from 0
    // leaves it at -1. Both are brought back into range.
    return std::clamp(i, 0, length);
}

void Textbox::InsertAtCaret(const std::u16string& text) {
    KeepIndicesInText();
    if (m_hasSelection) {
        // Replaces the selection directly instead of calling DeleteSelection, which would send a
        // command of its own. Redraw and command are left to the caller.
        m_text.replace(size_t(m_selStart), size_t(m_selEnd - m_selStart), text);
        // Set without SetCaret because the advances are out of date here; the SetCaret at the end
        // computes the x from the new ones.
        m_caret = m_selStart;
        m_selStart = m_selEnd = 0;
        m_hasSelection = false;
    } else {
        m_text.insert(size_t(m_caret), text);
    }
    MeasureText();
    SetCaret(m_caret + int32_t(text.size()));
}

void Textbox::SelectToEnd() {
    KeepIndicesInText();
    if (m_hasSelection) {
        // The old selection's start becomes the anchor. With 8 characters and 3..5 selected, the
        // caret goes to 3, ExtendSelection(8) reaches 11 and is clamped, and the result is 3..8.
        SetCaret(m_selStart);
        m_selStart = m_selEnd = 0;
        m_hasSelection = false;
    } else {
        SetCaret(0);
    }
    const int32_t length = int32_t(m_text.size());
    ExtendSelection(length);
    SetCaret(length);
    RequestDisplay();
}

// ---- Keys -------------------------------------------------------------------------------------

bool Textbox::IsSpecialKey(int32_t key) const {
    RenderWindow* window = GetWindow();
    // The window's mark decides before the code does, because a typed character can have the same
    // number as a special key. The code is consulted only when there is no mark or no window.
    const Window::KeyKind kind = window ? window->GetKeyKind() : Window::KK_NONE;
    if (kind == Window::KK_TYPED) return false;
    if (kind == Window::KK_SPECIAL) return true;
    return IsSpecialCode(key);
}

bool Textbox::OnKeyDown(int32_t key, int32_t, int32_t) {
    if (!m_focused) return false;
    const bool special = IsSpecialKey(key);
    const int32_t modifiers = ReadModifiers();
    const bool shift = (modifiers & MB_SHIFT) != 0;
    const bool control = (modifiers & MB_CONTROL) != 0;
    const bool enabled = IsEnabled();
    KeepIndicesInText();
    // Holds for the special keys below: none of them uses it after changing the text.
    const int32_t length = int32_t(m_text.size());

    if (key == KEY_LINE_FEED ||
        (special && (key == KEY_RETURN || key == KEY_ENTER || key == KEY_TAB))) {
        // Return, Enter and Tab give up the keyboard before the command is sent; a line feed sends
        // the command but leaves the text handler as it is.
        if (key != KEY_LINE_FEED) {
            if (RenderWindow* window = GetWindow()) window->SetActiveTextHandler(nullptr);
        }
        if (m_keyAction || m_enterAction) SendTextCommand();
        return true;
    }
    if (!special) {
        // Beyond the code points: nothing to insert.
        if (key < 0 || key > 0x10FFFF) return false;
        // A disabled text box still consumes the character, so it is not offered on as an unused
        // key.
        if (!enabled) return true;
        DeleteSelection();
        std::u16string typed;
        if (key > 0xFFFF) {
            // Splits a code point beyond the BMP into its two surrogates. For 0x1F600 the
            // remainder is 0xF600: its upper bits, 0x3D, give 0xD83D and its lower ten bits,
            // 0x200, give 0xDE00.
            typed = {char16_t(0xD800 + ((key - 0x10000) >> 10)),
                     char16_t(0xDC00 + ((key - 0x10000) & 0x3FF))};
        } else {
            typed.assign(1, char16_t(key));
        }
        InsertAtCaret(typed);
        if (m_keyAction) SendTextCommand();
    } else {
        switch (key) {
            case KEY_HOME:
            case KEY_PAGE_UP:
                if (shift) {
                    // The delta takes the caret's end of the selection to 0. With 3..7 selected
                    // and the caret at 7, the end lands on 0 and the swap leaves 0..3.
                    ExtendSelection(-m_caret);
                } else {
                    ClearSelection();
                }
                SetCaret(0);
                break;
            case KEY_END:
            case KEY_PAGE_DOWN:
                if (shift) {
                    ExtendSelection(length);
                } else {
                    // This moves the caret to the end of the old selection, so the SetCaret below
                    // must come after it.
                    ClearSelection();
                }
                SetCaret(length);
                break;
            case KEY_LEFT_ARROW:
            case KEY_UP_ARROW:
            case KEY_RIGHT_ARROW:
            case KEY_DOWN_ARROW: {
                const bool forward = key == KEY_RIGHT_ARROW || key == KEY_DOWN_ARROW;
                const int32_t target = control ? WordBoundary(forward, -1) : Step(m_caret, forward);
                if (shift) {
                    // Must precede SetCaret, because ExtendSelection finds the moving end by
                    // comparing the old caret with the selection.
                    ExtendSelection(target - m_caret);
                    SetCaret(target);
                } else if (m_hasSelection) {
                    // Without Shift, an arrow key on a selection only drops it and puts the caret
                    // at the side the arrow points to; the computed target is not used.
                    CollapseSelection(!forward);
                } else {
                    SetCaret(target);
                }
                break;
            }
            case KEY_BACKSPACE:
            case KEY_DELETE: {
                if (!enabled || DeleteSelection()) return true;
                const bool back = key == KEY_BACKSPACE;
                if (m_text.empty() || (back ? m_caret == 0 : m_caret == length)) return true;
                // Both keys erase the range from..to and leave the caret at from; they differ only
                // in the side of the caret on which the character lies.
                const int32_t from = back ? Step(m_caret, false) : m_caret;
                const int32_t to = back ? m_caret : Step(m_caret, true);
                m_text.erase(size_t(from), size_t(to - from));
                MeasureText();
                SetCaret(from);
                if (m_keyAction) SendTextCommand();
                break;
            }
            default:
                // Escape, Insert, the function keys: for the window, never text.
                return false;
        }
    }
    // A key press shows the caret at once, even if the blink was in its off phase, so it can be
    // followed while it moves.
    m_caretOn = true;
    RequestDisplay();
    return true;
}

// ---- Focus, timers, state ---------------------------------------------------------------------

void Textbox::OnFocusChange(bool focused) {
    // Only a real loss of focus sends the command; a repeated call with false does not. The
    // command goes out while m_focused and the selection are still as they were.
    if (m_focused && !focused) {
        if (m_focusAction) SendTextCommand();
        ClearSelection();
    }
    m_focused = focused;
    // The old timer is ended before a new one may start, so repeated calls do not pile up timers.
    // A focused but disabled text box gets none and its caret does not blink.
    if (m_caretTimer) TimerService::KillTimer(this, m_caretTimer);
    m_caretTimer = 0;
    if (focused && IsEnabled()) m_caretTimer = TimerService::AddTimer(this, CARET_BLINK);
    RequestDisplay();
}

void Textbox::OnTimerEvent(double, uint32_t timerId) {
    if (timerId != 0 && timerId == m_caretTimer) {
        // The rectangle was stored by the last Draw, so it is invalidated only if that Draw found
        // the caret visible. Only this column is redrawn per blink.
        if (m_caretInView) {
            m_caretOn = !m_caretOn;
            Invalidate(true, &m_caretRect, true, false);
        }
        return;
    }
    // Other than the blink timer, only the drag timer of a press inside the selection is handled
    // here.
    if (!IsDragArmed() || timerId != GetDragTimer()) return;
    DisarmDrag();
    RenderWindow* window = GetWindow();
    // The button is already up, so the press was a click and no drag: drop the selection and put
    // the caret where the press was. SetCaret comes second because ClearSelection moves the caret
    // too.
    if (!LeftButtonHeld()) {
        ClearSelection();
        if (m_pressIndex >= 0) SetCaret(m_pressIndex);
        RequestDisplay();
    } else if (window && window->GetActiveView() == this) {
        DragFromPress(DragItem::KIND_TEXT);
    }
}

void Textbox::Enable() {
    Control::Enable();
    // The focus has not changed; the call is repeated so that the blink timer is set up again for
    // the new enabled state.
    if (m_focused) OnFocusChange(true);
}

void Textbox::Disable() {
    Control::Disable();
    if (m_focused) OnFocusChange(true);
}

void Textbox::DetachFromWindow(bool recursive) {
    // Ends the blink timer and sends any focus command while the text box still belongs to its
    // window; the base class detaches it last.
    OnFocusChange(false);
    RenderWindow* window = GetWindow();
    if (window && window->GetTextHandler() == this) window->SetActiveTextHandler(nullptr);
    Control::DetachFromWindow(recursive);
}

void Textbox::SetStyle(Style* style) {
    Control::SetStyle(style);
    UpdateFontMetrics();
}

// ---- Clipboard --------------------------------------------------------------------------------

bool Textbox::CanCopy() { return m_hasSelection; }

bool Textbox::ClipboardHasText() {
    RenderWindow* window = GetWindow();
    if (!window) return false;
    const int32_t count = window->GetClipboardItemQuantity();
    std::vector<std::string> names;
    for (int32_t index = 0; index < count; ++index) {
        // An item whose types cannot be read is passed over; the search goes on with the next one.
        if (!window->GetClipboardItemTypes(index, names)) continue;
        for (const std::string& name : names) {
            if (name == TEXT_FORMAT) return true;
        }
    }
    return false;
}

bool Textbox::CanPaste() { return ClipboardHasText(); }

bool Textbox::EditCopy() {
    RenderWindow* window = GetWindow();
    // Acquiring comes last in the condition, so the clipboard is taken only when there is
    // something to copy and the text box has the focus.
    if (!CanCopy() || !m_focused || !window || !window->AcquireClipboard()) return false;
    KeepIndicesInText();
    const std::string selected =
        WideToUtf8(m_text.substr(size_t(m_selStart), size_t(m_selEnd - m_selStart)));
    const bool put = window->PutClipboardItemData(0, TEXT_FORMAT, selected.data(), selected.size());
    // Released whether or not the data was stored, so a failed copy does not keep the clipboard
    // held.
    window->ReleaseClipboard();
    return put;
}

// The selection is deleted only after the copy succeeded, so a failed copy loses no text.
bool Textbox::EditCut() { return EditCopy() && DeleteSelection(); }

bool Textbox::EditPaste() {
    RenderWindow* window = GetWindow();
    if (!m_focused || !window || !ClipboardHasText()) return false;
    std::vector<char> data;
    if (!window->GetClipboardItemData(0, TEXT_FORMAT, data)) return false;
    // The bytes up to the first zero.
    const std::string bytes(data.data(), std::find(data.begin(), data.end(), '\0') - data.begin());
    // Replaces any selection in the same step, so a paste sends one command, not a second one for
    // the removed text.
    InsertAtCaret(Utf8ToWide(bytes));
    RequestDisplay();
    if (m_keyAction) SendTextCommand();
    return true;
}

// ---- Pointer ----------------------------------------------------------------------------------

int32_t Textbox::IndexFromX(int32_t x) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    int32_t lx = x - left, ly = 0;
    WindowToLocal(lx, ly, true);
    const int32_t length = int32_t(m_text.size());
    if (lx >= m_textWidth) return length;
    const float px = float(lx);
    // Starting at minus the scroll offset puts the character edges in the same coordinates as the
    // pointer.
    float start = -float(m_scrollX);
    for (int32_t i = 0; i < int32_t(m_advances.size()) && i < length; ++i) {
        const float end = start + m_advances[size_t(i)];
        if (start < px && px <= end) {
            // The nearer edge wins, and a tie goes to the right. With three advances of 10 and no
            // scrolling, x 14 gives index 1 and x 15 gives index 2.
            int32_t index = px - start < end - px ? i : i + 1;
            // Never between the two halves of a pair.
            if (index > 0 && index < length && IsLowSurrogate(m_text[size_t(index)]) &&
                IsHighSurrogate(m_text[size_t(index) - 1])) {
                --index;
            }
            return index;
        }
        start = end;
    }
    // No character covers the point: right of the text area's left edge it means the end of the
    // text, otherwise the start.
    return x - left > GetWindowRect().x ? length : 0;
}

bool Textbox::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t modifiers) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    if (button != MOUSE_LEFT_BUTTON) return true;
    RenderWindow* window = GetWindow();
    if (state == MOUSE_UP) {
        // The release that ends a pointer selection leaves caret and selection as the last motion
        // set them.
        if (m_tracking) {
            m_tracking = false;
            return true;
        }
        // The drag is still armed at the release, so it did not start and the press counts as a
        // click: the selection goes and the caret moves to the pressed index.
        if (IsDragArmed()) {
            ClearSelection();
            if (m_pressIndex >= 0) SetCaret(m_pressIndex);
            RequestDisplay();
        }
        DisarmDrag();
        return true;
    }
    if (state != MOUSE_DOWN && state != MOUSE_DOUBLECLICK) return true;
    KeepIndicesInText();
    const int32_t length = int32_t(m_text.size());
    const int32_t index = IndexFromX(x);
    // A press on the selection may begin a drag, so the selection is kept until the release or the
    // timer decides. With 2..6 selected in ten characters, a press at 4 arms the drag. The end of
    // the text is excluded: if the text is only 6 long, a press at index 6 starts a new selection.
    // A second press while the drag is armed goes on below.
    if (!IsDragArmed() && m_hasSelection && index >= m_selStart && index <= m_selEnd &&
        index != length) {
        if (window) window->SetActiveTextHandler(this);
        ArmDrag(x, y);
        m_pressIndex = index;
        return true;
    }
    if (window) {
        window->SetActiveTextHandler(this);
        window->SetTrackView(this);
    }
    m_tracking = true;
    m_wordMode = false;
    if (state == MOUSE_DOUBLECLICK) {
        m_wordMode = true;
        // The word is looked up around the caret, not around index; index only tells whether the
        // click was past the text, which selects everything. In "ab cd" with the caret at 1 this
        // gives 0..3, the word and the space after it.
        int32_t s = WordBoundary(false, -1), e = WordBoundary(true, -1);
        if (index >= length) {
            s = 0;
            e = length;
        }
        ClearSelection();
        // Makes s the anchor for ExtendSelection. The caret's x is not needed before SetCaret(e)
        // computes it.
        m_caret = s;
        ExtendSelection(e - s);
        // OnMouseMotion uses these two as anchors while the pointer keeps extending by words.
        m_wordStart = m_selStart;
        m_wordEnd = m_selEnd;
        SetCaret(e);
    } else {
        if (modifiers & MB_SHIFT) {
            ExtendSelection(index - m_caret);
        } else {
            ClearSelection();
        }
        SetCaret(index);
    }
    RequestDisplay();
    m_caretOn = true;
    return true;
}

bool Textbox::OnMouseMotion(int32_t, int32_t x, int32_t y, int32_t) {
    if (!m_tracking) {
        if (!ContainsWindowPoint(x, y)) return false;
        if (RenderWindow* window = GetWindow()) window->SetActiveView(this);
        return true;
    }
    const int32_t index = IndexFromX(x);
    if (m_wordMode) {
        // The anchor is the far side of the double-clicked word, so that word stays selected in
        // both directions. In "ab cd ef" with 3..6 as the word, a pointer at 7 anchors at 3 and
        // gives 3..8; a pointer at 1 anchors at 6 and gives 0..6.
        const bool forward = index > m_wordEnd;
        const int32_t boundary = WordBoundary(forward, index);
        m_selStart = m_selEnd = 0;
        m_hasSelection = false;
        m_caret = forward ? m_wordStart : m_wordEnd;
        ExtendSelection(boundary - m_caret);
        SetCaret(boundary);
        RequestDisplay();
    } else if (index != m_caret) {
        ExtendSelection(index - m_caret);
        SetCaret(index);
        RequestDisplay();
    }
    return true;
}

// ---- Drag and drop ----------------------------------------------------------------------------

bool Textbox::AcceptsDrag(DragItem* item) { return item && item->GetKind() == DragItem::KIND_TEXT; }

bool Textbox::OnDragEnter(DragItem* item) {
    if (m_dropCaret != -1) {
        m_dropCaret = -1;
        RequestDisplay();
    }
    // The blink pauses during a drag over the text box; EndDropFeedback, reached when the drag
    // leaves or drops, resumes it.
    if (m_caretTimer) TimerService::SuspendTimer(this, m_caretTimer);
    return AcceptsDrag(item);
}

bool Textbox::OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) {
    // When disabled, no drop caret is set, and without one OnDragDone inserts nothing.
    if (IsEnabled() && AcceptsDrag(item)) {
        int32_t index = IndexFromX(x);
        if (index < 0 || index > int32_t(m_text.size())) index = -1;
        if (index != m_dropCaret) {
            m_dropCaret = index;
            RequestDisplay();
        }
    }
    return Control::OnDragMove(item, x, y, modifiers);
}

void Textbox::OnDragLeave(DragItem*) { EndDropFeedback(); }

// Common end of leaving and dropping: clears the armed drag, the drop caret and the pressed index,
// and lets the caret blink again.
void Textbox::EndDropFeedback() {
    DisarmDrag();
    if (m_dropCaret >= 0) {
        m_dropCaret = -1;
        RequestDisplay();
    }
    m_pressIndex = -1;
    if (m_caretTimer) TimerService::ResumeTimer(this, m_caretTimer);
}

void Textbox::OnDragDone(DragItem* item, View* source) {
    // A working copy, because a move to the right shifts it once the original text is removed.
    int32_t drop = m_dropCaret;
    RenderWindow* window = GetWindow();
    if (drop >= 0 && AcceptsDrag(item)) {
        KeepIndicesInText();
        drop = std::min(drop, int32_t(m_text.size()));
        const std::u16string dropped = Utf8ToWide(item->GetText());
        std::u16string text = m_text;
        const bool move = source == this;
        if (move) {
            // Dropping the selection into itself or at either edge of it would change nothing, so
            // the move is refused with a hint.
            if (m_hasSelection && m_selStart <= drop && drop <= m_selEnd) {
                EndDropFeedback();
                if (window) {
                    window->SetActiveView(this);
                    window->SetHint("Cannot drop text within its original extents!");
                }
                return;
            }
            // Moving right: insert first, while drop is still valid, then delete the original and
            // shift drop by its length. For "abcdef" with "bc" selected and drop 5, the text
            // becomes "abcdebcf", then "adebcf", and drop becomes 3.
            if (m_hasSelection && drop > m_selEnd) {
                const int32_t kept = m_selEnd - m_selStart;
                text.insert(size_t(drop), dropped);
                m_text = text;
                DeleteSelection();
                // DeleteSelection works on m_text, so the local copy is read again before it is
                // written back below.
                text = m_text;
                drop -= kept;
            } else {
                // Moving left: the deleted range lies behind drop, so its index stays right. For
                // "abcdef" with "de" selected and drop 1, "abcf" becomes "adebcf".
                DeleteSelection();
                text = m_text;
                text.insert(size_t(drop), dropped);
            }
        } else {
            m_caretInView = true;
            m_caretOn = true;
            if (window) {
                window->SetActiveView(this);
                window->SetActiveTextHandler(this);
            }
            ClearSelection();
            text.insert(size_t(drop), dropped);
        }
        m_text = text;
        MeasureText();
        // The caret ends up before the dropped text, not after it.
        SetCaret(drop);
        RequestDisplay();
        if (move && m_keyAction) SendTextCommand();
    }
    EndDropFeedback();
}

void Textbox::DrawDragImage(DragItem* item) {
    Control::DrawDragImage(item);
    if (!item) return;
    KeepIndicesInText();
    const std::string selected =
        WideToUtf8(m_text.substr(size_t(m_selStart), size_t(m_selEnd - m_selStart)));
    // This is the text the receiving text box inserts: its OnDragDone reads it back from the item.
    item->SetText(selected);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    Renderer* renderer = GetRenderer();
    Font* font = GetFont(CURRENT_STATE);
    std::vector<float> advances;
    const Vector3f extent =
        renderer ? renderer->GetTextExtentA(font, selected.c_str(), &advances) : Vector3f();
    // The rounded text width plus the borders, but no wider than the text box: 40.3 with borders
    // of 3 on each side gives 46.
    const int32_t width = std::min(GetRect().width, int32_t(extent.x + 0.5f) + left + right);
    const int32_t height = GetRect().height;
    item->SetImageSize(width, height);
    // Drawn into the item's own image, never over the window's frame.
    if (renderer && item->CreateImage(width, height, renderer, false)) {
        ColorRGBA background = GetBackgroundColor();
        // A fully transparent background would leave the image without a ground color, so the
        // nearest ancestor with a non-zero alpha supplies it.
        for (View* parent = GetParent(); background.a == 0.0f && parent;
             parent = parent->GetParent()) {
            background = parent->GetBackgroundColor();
        }
        // The renderer's background color is shared with other drawing, so it is put back right
        // after the clear.
        const ColorRGBA saved = renderer->GetBackgroundColor();
        renderer->SetBackgroundColor(background);
        renderer->ClearBackBuffer();
        renderer->SetBackgroundColor(saved);
        renderer->Begin2D();
        const Rectangle image(0, 0, width, height);
        DrawStyle(image, image, CURRENT_STATE);
        if (!selected.empty()) {
            const Style* style = GetStyle();
            const int32_t state = GetViewStateValue();
            const int32_t align = style ? style->GetTextAlign(state) : AM_W;
            const int32_t borders[4] = {left, top, right, bottom};
            int32_t x = 0, y = 0, cut = -1;
            Style::PlaceText(extent, image, align, x, y, borders, false, &cut, &advances);
            const ColorRGBA color = style ? style->GetFontColor(state) : ColorRGBA(0, 0, 0, 1);
            renderer->DrawTextW(x, y, color, Utf8ToWide(selected).c_str(), font, false);
        }
        renderer->End2D();
        item->ReleaseImage();
    }
    item->SetHotSpot(width / 2, height / 2);
    if (Application* application = Application::Get()) application->SetCursorType(CT_DEFAULT);
}

// ---- Drawing ----------------------------------------------------------------------------------

void Textbox::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    if (!ComputeWindowRect(clip, rectDirty)) {
        // With no visible rectangle the blink timer has nothing to invalidate, so it is told to
        // stay idle.
        m_caretInView = false;
        return;
    }
    if (!IsDirty(clip, true)) return;
    ClearWholeDirty();
    // A text box made before its window had a renderer measures once it draws.
    if (m_lineHeight == 0 && GetRenderer()) {
        UpdateFontMetrics();
        MeasureText();
        if (m_caret >= 0) SetCaret(m_caret);
    }
    // With a dirty rectangle, such as the caret's column on a blink, only that part is painted;
    // otherwise the whole view is.
    const Rectangle area = rectDirty ? clip : GetWindowRect();
    FillRect(area, GetBackgroundColor(), false);
    const Rectangle& rect = GetRect();
    DrawStyle(LocalRectToWindow(rect, false), area, CURRENT_STATE);

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    // The caret's column stays inside the view: the text area keeps a pixel for it.
    const int32_t avail = rect.width - left - right - 1;
    // Scrolls by the least amount that brings the caret into view. With 91 pixels available and no
    // scrolling, a caret at 120 gives an offset of 29, which puts it in the last column.
    if (m_caretX < m_scrollX) {
        m_scrollX = m_caretX;
    } else if (m_caretX > m_scrollX + avail) {
        m_scrollX = m_caretX - avail;
    }
    // After text was removed, the old offset could leave a gap at the right. With a text width of
    // 100, an offset of 40 and 91 available, a caret at 100 brings the offset back to 9. For a
    // text that fits, the result is 0 or less and ends at 0.
    if (m_scrollX + avail > m_textWidth) m_scrollX = m_caretX - avail;
    if (m_scrollX < 0) m_scrollX = 0;

    const Style* style = GetStyle();
    const int32_t state = GetViewStateValue();
    const ColorRGBA color = style ? style->GetFontColor(state) : ColorRGBA(0, 0, 0, 1);
    int32_t ox = rect.x, oy = rect.y;
    LocalToWindow(ox, oy, false);
    // The line is placed from the bottom edge of the view: put together, the two formulas make the
    // baseline oy + rect.height + 2 * m_descent, whatever the line height.
    const int32_t lineTop = oy + rect.height - m_lineHeight + m_descent;
    const int32_t baseline = lineTop + m_lineHeight + m_descent;
    Rectangle textArea(ox + left, lineTop + top, rect.width - left - right + 1,
                       rect.height - top - bottom);
    if (!textArea.Intersect(area)) return;
    // The window x of text offset 0; it lies left of the text area once the text is scrolled.
    const int32_t textX = ox + left - m_scrollX;

    // A one-pixel-wide column of the line at an x offset of the text, clipped to the area.
    const auto column = [&](int32_t offset, int32_t width) {
        Rectangle r(textX + offset, lineTop, width, m_lineHeight);
        if (!r.Intersect(textArea)) r.width = 0;
        return r;
    };
    if (m_hasSelection) {
        const int32_t sx = AdvanceTo(m_selStart), ex = AdvanceTo(m_selEnd);
        const Rectangle selection = column(sx, ex - sx + 1);
        if (selection.width > 0) {
            FillRect(selection, style ? style->GetSelectionColor(state) : GetSelectionColor());
        }
    }
    if (Renderer* renderer = GetRenderer()) {
        const float scissor[4] = {float(textArea.x), float(textArea.y), float(textArea.width),
                                  float(textArea.height)};
        // The text is drawn whole from its start, so the renderer has to cut it at the text area;
        // the filled columns are clipped by intersection instead.
        renderer->PushScissor(scissor, true);
        renderer->DrawTextW(textX, baseline, color, m_text.c_str(), GetFont(CURRENT_STATE), false);
        renderer->PopScissor();
    }
    // A caret that was not yet placed has x -1 and is shown at the start. The rectangle is stored
    // even in the off phase, because the timer needs it to turn the caret on again.
    m_caretRect = column(std::max(m_caretX, 0), 1);
    m_caretInView = m_caretRect.width > 0;
    if (m_focused && m_caretOn && m_caretInView) FillRect(m_caretRect, color);
    // The drop caret is drawn without regard to focus or blink, since the drag may come from
    // another view.
    if (m_dropCaret >= 0) {
        const Rectangle drop = column(AdvanceTo(m_dropCaret), 1);
        if (drop.width > 0) FillRect(drop, ColorRGBA(1, 1, 1, 1));
    }
}

}  // namespace QOR
