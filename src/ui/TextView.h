// TextView: a scroll view that shows and edits a multi-line text (its TextLayout base): a caret
// that blinks while the view has the keyboard focus, a selection drawn in the style's selection
// colour, scrolling that keeps the caret in sight, copy, cut and paste through the window's
// clipboard as "Standard Text", and text drags within the view or to another text view.
//
// Lines are L pixels apart (the font's height plus its descender, both truncated); line i
// occupies the band from top + i * L, where top is the content origin less the vertical offset.
// Columns are byte counts of the UTF-8 lines, always at character boundaries.
//
// Keys: the window marks each key as typed or special. A typed character is inserted (as its
// UTF-8 encoding), whatever its code; a special key is never inserted. A call without a mark
// (a script's) counts as a special key when its code is one. The input handlers live in
// TextViewInput.cpp.
//
// No script class of its own: scripts see a text view as a QOR.ScrollView. Stream factory
// "TextView" creates nothing.
#pragma once

#include <cstdint>

#include "ui/ScrollView.h"
#include "ui/TextLayout.h"

namespace QOR {

class TextView : public ScrollView, public TextLayout {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    static constexpr float BLINK_INTERVAL = 400.0f;      // milliseconds
    static constexpr float SELECTION_INTERVAL = 100.0f;  // milliseconds
    static constexpr int32_t CT_PROMPT = 4;
    static constexpr const char* TEXT_TYPE = "Standard Text";
    static constexpr const char* CANNOT_DROP_HINT = "Cannot drop text within its original extents!";

    TextView(RenderWindow* window, const std::string& title, const Rectangle& rect,
             const ColorRGBA& backgroundColor);
    ~TextView() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // ---- Handler and view operations ---------------------------------------------------------

    bool OnInitialize() override;
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnDragEnter(DragItem* item) override;
    bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    void OnDragLeave(DragItem* item) override;
    void OnDragDone(DragItem* item, View* source) override;
    // Text items only.
    bool AcceptsDrag(DragItem* item) override;
    // Gives the item the selected text and the size and hot spot of its image.
    void DrawDragImage(DragItem* item) override;
    using ScrollView::Fit;
    // The scroll view's, without fitting children.
    void Fit(const Rectangle& parentRect) override;
    void Draw(const Rectangle& clip) override;
    // Shows the caret: a whole redraw, not a blink.
    void RequestDisplay() override;
    void SetStyle(Style* style) override;
    void EndDropFeedback() override;
    bool CanCopy() override;
    bool CanPaste() override;
    bool EditCopy() override;
    bool EditCut() override;
    bool EditPaste() override;
    // Loses the focus and the drag selection first.
    void DetachFromWindow(bool recursive) override;
    // The window's text handler changed: SetFocus.
    void OnFocusChange(bool focused) override;

    // ---- Scroll view operations ----------------------------------------------------------

    bool ConsumesContentEvents() override;
    // Measures the content when the text is wider or taller than the inner area; never fits
    // children.
    void UpdateScrollBars(bool relayout, bool keepRelative, bool recompute) override;
    // (0, 0, widest width + borders + 1, lines x L + borders + 1).
    void ComputeContentBounds(bool horizontalShown, bool verticalShown) override;
    // One line per step.
    void ResetStep() override;

    // ---- Layout operations -----------------------------------------------------------------

    // A new text scrolls back to the start and forgets the drop marker and the remembered
    // columns.
    bool SetText(const std::string& text) override;
    // Scrolls to the caret; whether it scrolled.
    bool SetCaret(TextPosition& position) override;
    bool MeasureLines(int32_t line) override;

    // ---- Text view operations --------------------------------------------------------------

    // The right-button hook; nothing here.
    virtual void OnContextClick(int32_t x, int32_t y);
    virtual void Enable();
    virtual void Disable();
    virtual bool IsEnabled() const { return m_editable; }
    virtual void SetFocus(bool focused);
    virtual void UpdateLineHeight();

    void UpdateFontMetrics();
    // Scrolls the least distance that shows the character cell; whether it scrolled.
    bool ScrollToPosition(int32_t line, int32_t column);
    // The line under a window y; strict: -1 outside the lines.
    int32_t LineAtY(int32_t y, bool strict) const;
    // The character boundary nearest to a window x on a line (negative: the caret's); clamp
    // keeps the answer within 0 ... length, else -1 and length + 1 stand for outside.
    int32_t ColumnAtX(int32_t x, int32_t line, bool clamp) const;

    // ---- Fields ------------------------------------------------------------------------------

    int32_t GetLineHeight() const { return m_lineHeight; }
    int32_t GetDescender() const { return m_descender; }
    int32_t GetFirstVisibleLine() const { return m_firstVisibleLine; }
    int32_t GetLastVisibleLine() const { return m_lastVisibleLine; }
    TextPosition GetDropMarker() const { return TextPosition{m_dropLine, m_dropColumn}; }
    bool IsFocused() const { return m_focused; }
    bool IsSelecting() const { return m_selecting; }
    bool IsWordSelecting() const { return m_wordSelecting; }
    bool IsCaretShown() const { return m_caretShown; }
    bool IsCaretInView() const { return m_caretInView; }
    bool IsCaretOnlyRedraw() const { return m_caretOnlyRedraw; }
    const Rectangle& GetCaretRect() const { return m_caretRect; }
    int32_t GetPreferredColumn() const { return m_preferredColumn; }
    uint32_t GetBlinkTimer() const { return m_blinkTimer; }
    uint32_t GetSelectionTimer() const { return m_selectionTimer; }

private:
    // L, at least 1, for divisions.
    int32_t LineStep() const { return m_lineHeight > 0 ? m_lineHeight : 1; }
    // The window position of the content origin (inside the borders, not scrolled).
    void ContentOrigin(int32_t& x, int32_t& y) const;
    ColorRGBA TextColor() const;
    void BlinkTick();
    void SelectionTick();
    bool IsTypedKeyEvent(int32_t key) const;
    // Moves the caret (with shift extending the selection) and redraws.
    void MoveTo(const TextPosition& position, bool shift);
    bool OnCaretKey(int32_t key, bool shift, bool control, bool& handled);
    bool OnEditKey(int32_t key);
    void DropText(DragItem* item, View* source);

    int32_t m_firstVisibleLine = 0;
    int32_t m_lastVisibleLine = 0;
    int32_t m_lineHeight = 0;
    int32_t m_fontLineHeight = 0;
    int32_t m_descender = 0;
    int32_t m_dropLine = -1;
    int32_t m_dropColumn = -1;
    int32_t m_pressColumn = -1;
    TextPosition m_wordStart;
    TextPosition m_wordEnd;
    bool m_focused = false;
    bool m_wordSelecting = false;
    bool m_contextClick = false;
    bool m_editable = true;
    bool m_selecting = false;
    uint32_t m_selectionTimer = 0;
    int32_t m_verticalAutoScroll = 0;
    int32_t m_horizontalAutoScroll = 0;
    int32_t m_lastDragLine = -1;
    int32_t m_lastDragColumn = -1;
    Rectangle m_caretRect;
    bool m_caretOnlyRedraw = false;
    bool m_caretInView = false;
    bool m_caretShown = true;
    int32_t m_preferredColumn = -1;
    uint32_t m_blinkTimer = 0;
    bool m_blinkSuspended = false;
};

}  // namespace QOR
