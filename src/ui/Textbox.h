// Textbox: a one-line editable text field. It keeps its own UTF-16 text with the advance of
// every character in the font of its view state, a caret, a selection (start before end; both
// 0 when there is none) and a horizontal scroll offset. It takes the keyboard while it is the
// window's text handler (it has the focus), blinks its caret every 400 ms then, edits with the
// usual keys, copies and pastes "Standard Text" through the window's clipboard, selects with
// the pointer (double clicks by words), drags its selection out as text (a DragItem of
// KIND_TEXT) and takes dropped text. It sends its command (part code PART_TEXTBOX) after every
// edit when keyAction is set, on Return, Enter, Tab and line feed when keyAction or the enter
// action is set, and when it loses the focus when focusAction is set.
//
// Keys: the window marks each key as a typed character or a special key. A typed character
// is always inserted (a character beyond the BMP arrives as its two surrogates), whatever
// special key shares its number ('£' is 163 like KEY_END); a special key is never inserted,
// and the special keys the text box does not use (Escape, Insert, F1 to F12, ...) are left to
// the window. A key without a mark (a script's call) counts as special when its code is a
// special key's. Caret moves, Backspace and Delete step over a surrogate pair as one
// character, and the pointer never places the caret inside one.
//
// Indices count UTF-16 units. SetText keeps the caret, the selection and the scroll offset;
// they are brought into the text before the next edit.
//
// Stream factory "Textbox" creates nothing. Script class QOR.Textbox: TextboxScript.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace QOR {

class Textbox : public Control {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Textbox)

public:
    // The text cursor, shown over the text box.
    static constexpr int32_t CT_PROMPT = 4;
    // The blink period of the caret, in milliseconds.
    static constexpr float CARET_BLINK = 400.0f;
    // The double-click state of OnMouseClick.
    static constexpr int32_t MOUSE_DOUBLECLICK = 2;

    Textbox(RenderWindow* window, const std::string& title, const Rectangle& rect,
            const ColorRGBA& backgroundColor, int32_t command, bool keyAction, bool focusAction);
    ~Textbox() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // ---- Replaced handler, view and control operations -----------------------------------
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    // False while not focused; else true (edits of a disabled text box are refused), except
    // for the special keys it does not use.
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnDragEnter(DragItem* item) override;
    bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    void OnDragLeave(DragItem* item) override;
    // The drop of text on the text box at the drop caret; source is the view that dragged.
    void OnDragDone(DragItem* item, View* source) override;
    // Text items only.
    bool AcceptsDrag(DragItem* item) override;
    // The item of the drag that this text box started gets the selected text, the image size
    // and its hot spot; the image is drawn into the renderer's back buffer.
    void DrawDragImage(DragItem* item) override;
    void Draw(const Rectangle& clip) override;
    void SetStyle(Style* style) override;
    void EndDropFeedback() override;
    bool CanCopy() override;
    bool CanPaste() override;
    bool EditCopy() override;
    bool EditCut() override;
    bool EditPaste() override;
    void DetachFromWindow(bool recursive) override;
    void Enable() override;
    void Disable() override;
    void OnFocusChange(bool focused) override;

    // ---- Text and selection ------------------------------------------------------------------
    // Replaces the text; no command, no display request.
    void SetText(const std::string& utf8);
    // The text as UTF-8.
    const std::string& GetText();
    const std::u16string& GetWideText() const { return m_text; }
    void SetEnterAction(bool flag) { m_enterAction = flag; }
    // Selects from the selection's start (or the text's start) to the end; caret at the end.
    void SelectToEnd();
    // The character boundary nearest to a window x.
    int32_t IndexFromX(int32_t x);

    int32_t GetCaret() const { return m_caret; }
    int32_t GetCaretX() const { return m_caretX; }
    int32_t GetSelectionStart() const { return m_selStart; }
    int32_t GetSelectionEnd() const { return m_selEnd; }
    bool HasSelection() const { return m_hasSelection; }
    bool HasFocus() const { return m_focused; }
    int32_t GetScrollX() const { return m_scrollX; }
    int32_t GetTextWidth() const { return m_textWidth; }
    int32_t GetDropCaret() const { return m_dropCaret; }
    bool IsCaretOn() const { return m_caretOn; }
    uint32_t GetCaretTimer() const { return m_caretTimer; }
    const Rectangle& GetCaretRect() const { return m_caretRect; }
    bool IsTracking() const { return m_tracking; }

    // A boundary next to from (negative: the caret) for word moves; see the source.
    int32_t WordBoundary(bool forward, int32_t from) const;

private:
    void UpdateFontMetrics();
    void MeasureText();
    void SetCaret(int32_t index);
    void ExtendSelection(int32_t delta);
    void CollapseSelection(bool toStart);
    void ClearSelection() { CollapseSelection(false); }
    bool DeleteSelection();
    // Brings a caret and a selection that a shorter text left behind into the text.
    void KeepIndicesInText();
    // The index one character (a surrogate pair counts as one) before or after index.
    int32_t Step(int32_t index, bool forward) const;
    // The sum of the first count advances (at most all of them), truncated.
    int32_t AdvanceTo(int32_t count) const;
    // Inserts at the caret (over the selection) and moves the caret past the insertion.
    void InsertAtCaret(const std::u16string& text);
    // Whether the key is one of the window's special keys (not a typed character).
    bool IsSpecialKey(int32_t key) const;
    void SendTextCommand() { SendCommand(PART_TEXTBOX, -1); }
    // The window's clipboard holds "Standard Text".
    bool ClipboardHasText();

    std::vector<float> m_advances;
    std::u16string m_text;
    std::string m_utf8Text;
    int32_t m_lineHeight = 0;
    int32_t m_descent = 0;
    int32_t m_ascent = 0;
    int32_t m_caret = -1;
    int32_t m_caretX = -1;
    int32_t m_textWidth = 0;
    int32_t m_selStart = 0;
    int32_t m_selEnd = 0;
    int32_t m_wordStart = -1;
    int32_t m_wordEnd = -1;
    int32_t m_scrollX = 0;
    bool m_focused = false;
    bool m_hasSelection = false;
    bool m_tracking = false;
    bool m_wordMode = false;
    bool m_keyAction;
    bool m_focusAction;
    bool m_enterAction = false;
    Rectangle m_caretRect;
    bool m_caretInView = false;
    bool m_caretOn = true;
    uint32_t m_caretTimer = 0;
    int32_t m_dropCaret = -1;
    int32_t m_pressIndex = -1;
};

}  // namespace QOR
