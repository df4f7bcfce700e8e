// TextLayout: the multi-line text model of the text view, also kept by the 3D view and the
// palettes for the texts they draw line by line. The text is held as lines, each with the
// advance and the x offset of every byte as measured with a renderer's font, plus a caret and
// a selection given as (line, column) positions, and the editing operations that keys, the
// clipboard and drops use.
//
// Text is UTF-8. Columns and offsets count bytes, but no caret move, deletion, word step or
// insertion ever stops inside a multi-byte sequence: every position the layout keeps is a
// character boundary. A sequence is measured as one glyph: its first byte carries the
// advance, its continuation bytes advance 0. A lead byte followed by too few continuation
// bytes, or a stray continuation byte, counts as a character of its own.
//
// TextView derives from it and replaces SetText, SetCaret and MeasureLines to scroll and
// redraw after changes; the editing operations call those three, so a derived class sees
// every change. Not an Object and never given to scripts.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace QOR {

class Font;
class Renderer;

// One line of the layout. advances and xOffsets have one entry per byte of text once the
// line is measured and are empty before.
struct TextLine {
    std::vector<float> advances;
    std::vector<float> xOffsets;  // 0, then the running sum of the advances
    std::string text;             // tabs expanded, no line breaks
    int32_t width = 0;            // the measured extent, truncated
};

// A place in the text: valid when 0 <= line < line count and 0 <= column <= the line's
// length (column = length is the end of the line).
struct TextPosition {
    int32_t line = -1;
    int32_t column = -1;

    bool operator==(const TextPosition& o) const { return line == o.line && column == o.column; }
    bool operator!=(const TextPosition& o) const { return !(*this == o); }
    // By line, then column.
    bool operator<(const TextPosition& o) const {
        return line < o.line || (line == o.line && column < o.column);
    }
    bool operator<=(const TextPosition& o) const { return !(o < *this); }
};

class TextLayout {
public:
    // Tab stops every TAB_WIDTH bytes (see ExpandTabs for the rule).
    static constexpr int32_t TAB_WIDTH = 4;

    TextLayout(Renderer* renderer, Font* font);
    // No renderer or font: nothing is measured.
    explicit TextLayout(const std::string& text);
    virtual ~TextLayout();

    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // ---- Virtual operations, in their order -----------------------------------------------

    // Cuts the text into lines at CR, LF and CR LF, expands tabs and measures every line.
    // False, and nothing changes, when the text gives the lines the layout holds already;
    // otherwise the selection is cleared, the caret becomes (-1, -1) and the answer is true.
    virtual bool SetText(const std::string& text);
    // Every line followed by a line feed, the last one included.
    virtual std::string GetText() const;
    // False for a line outside the text or a negative column. A column beyond the line's end
    // is clamped to it and one inside a character moved back to the character's start, in
    // position as well.
    virtual bool SetCaret(TextPosition& position);
    // One line (0 ... count - 1), or every line for any other value; whether the widest
    // width changed. False without a renderer or a font.
    virtual bool MeasureLines(int32_t line);
    // The selected columns of a line as [first, last) (see the source for the end rules).
    virtual bool GetSelectionColumns(int32_t line, int32_t& first, int32_t& last) const;
    // The selected pixels of a line as x0 ... x1.
    virtual bool GetSelectionSpan(int32_t line, float& x0, float& x1) const;

    // ---- Lines ---------------------------------------------------------------------------------

    int32_t GetLineQuantity() const { return static_cast<int32_t>(m_lines.size()); }
    // index must be valid.
    const TextLine& GetLine(int32_t index) const { return m_lines[static_cast<size_t>(index)]; }
    // The caret's line; the caret must be valid.
    const TextLine& GetCaretLine() const { return GetLine(m_caret.line); }
    void SetFont(Font* font) { m_font = font; }
    Font* GetFont() const { return m_font; }
    Renderer* GetLayoutRenderer() const { return m_renderer; }
    const std::string& GetLastText() const { return m_lastText; }
    int32_t GetWidestWidth() const { return m_widestWidth; }
    // The x of a column's left edge from the line's start: its x offset, the line's full
    // advance at its end, 0 on an empty or unmeasured line.
    float GetColumnX(int32_t line, int32_t column) const;

    // ---- Positions -----------------------------------------------------------------------------

    const TextPosition& GetCaret() const { return m_caret; }
    bool SetCaretAt(int32_t line, int32_t column);
    bool IsValidPosition(const TextPosition& position) const;
    // The index of the position in GetText (an invalid position stands for the caret; with
    // no caret either, 0).
    int32_t OffsetOfPosition(const TextPosition& position) const;
    // The position of an index of GetText; (-1, -1) beyond the text. The line feed after a
    // line maps to that line's end.
    TextPosition PositionAtOffset(int32_t offset) const;

    // ---- Selection -----------------------------------------------------------------------------

    bool HasSelection() const { return m_anchor != m_selectionEnd; }
    bool IsAnchored() const { return m_anchored; }
    const TextPosition& GetSelectionAnchor() const { return m_anchor; }
    const TextPosition& GetSelectionEnd() const { return m_selectionEnd; }
    // The smaller position first; false when the selection is empty.
    bool GetOrderedSelection(TextPosition& start, TextPosition& end) const;
    void ClearSelection();
    // start <= position <= end, both ends included; false when empty.
    bool IsInSelection(const TextPosition& position) const;
    // Only on an empty selection: anchors it at the position (an invalid one stands for the
    // caret); false when no valid position is left.
    bool BeginSelection(const TextPosition& position);
    // Moves the selection's end (and with moveCaret the caret) to the position, anchoring the
    // selection at the caret first when nothing was anchored. False for an invalid line or a
    // negative column, or when there is nothing to anchor at.
    bool ExtendSelection(const TextPosition& position, bool moveCaret);
    bool FinishSelection();
    // The selected part of GetText; empty without a selection.
    std::string GetSelectedText() const;

    // ---- Editing (each answers false and changes nothing without a valid caret) ----------------

    bool DeleteSelection();
    // A character code (a UTF-16 unit or a code point): inserted as UTF-8 at the caret. A
    // high surrogate waits for the low one that follows it; control characters, unpaired
    // surrogates and codes beyond Unicode insert nothing.
    bool InsertChar(int32_t character);
    bool InsertTab();
    bool SplitLine();
    bool DeleteBackward();
    bool DeleteForward();
    // Word steps (see the source); negative line and column stand for the caret's.
    int32_t FindWordBoundary(bool forward, int32_t column, int32_t line) const;

    // ---- Character boundaries of UTF-8 text ------------------------------------------------------

    // The length of the character that starts at byte index (1 ... 4).
    static int32_t CharacterLength(const std::string& text, int32_t index);
    // The start of the character that holds byte index (index itself at or past the end).
    static int32_t CharacterStart(const std::string& text, int32_t index);
    // The boundary after / before a column (clamped to 0 ... length).
    static int32_t NextCharacter(const std::string& text, int32_t column);
    static int32_t PreviousCharacter(const std::string& text, int32_t column);
    // Copies a line's text with its tabs expanded.
    static std::string ExpandTabs(const char* text, size_t length);
    // The number of spaces that a tab at that column becomes.
    static int32_t TabSpaces(int32_t column);

protected:
    std::deque<TextLine>& Lines() { return m_lines; }

private:
    void MeasureLine(TextLine& line);
    // Where a column of a line lands: within 0 ... length, at a character's start.
    int32_t SnapColumn(int32_t line, int32_t column) const;
    // An anchored but empty selection holds positions that an edit may invalidate.
    void DropEmptySelection();
    // Inserts bytes at the caret within its line, measures it and moves the caret after them.
    bool InsertAtCaret(const std::string& bytes);
    // Removes line `line + 1` and appends its text to `line`.
    void JoinWithNext(int32_t line);

    Renderer* m_renderer = nullptr;  // not owned
    Font* m_font = nullptr;          // not owned
    std::deque<TextLine> m_lines;
    std::string m_lastText;
    int32_t m_widestWidth = 0;
    TextPosition m_caret;
    TextPosition m_anchor;
    TextPosition m_selectionEnd;
    bool m_anchored = false;
    char16_t m_pendingHighSurrogate = 0;
    // Scratch of the measurement and of the comparison of a new text.
    std::string m_expanded;
    std::u16string m_wide;
    std::vector<float> m_wideAdvances;
};

}  // namespace QOR
