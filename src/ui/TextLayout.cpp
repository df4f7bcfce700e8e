#include "ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/TextConversion.h"
#include "renderer/Renderer.h"

namespace QOR {

namespace {

constexpr char16_t REPLACEMENT = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The continuation bytes that a lead byte announces; 0 for ASCII and invalid leads.
int32_t ExpectedContinuations(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 1;
    if ((lead & 0xF0) == 0xE0) return 2;
    if ((lead & 0xF8) == 0xF0) return 3;
    return 0;
}

// Letters, digits, the underscore and every byte from 128 to 254, so that the bytes of a
// multi-byte character always belong to a word.
bool IsWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (c >= 128 && c <= 254);
}

bool IsSpaceByte(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// The code point of the character at index (length bytes long); U+FFFD for a malformed one.
char32_t DecodeCharacter(const std::string& text, int32_t index, int32_t length) {
    const auto lead = static_cast<unsigned char>(text[static_cast<size_t>(index)]);
    if (length == 1) return lead < 0x80 ? lead : REPLACEMENT;
    if (length != ExpectedContinuations(lead) + 1) return REPLACEMENT;
    static constexpr unsigned char LEAD_MASK[] = {0, 0x1F, 0x0F, 0x07};
    static constexpr char32_t MINIMUM[] = {0, 0x80, 0x800, 0x10000};
    char32_t c = lead & LEAD_MASK[length - 1];
    for (int32_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[static_cast<size_t>(index + k)]) & 0x3F);
    if (c < MINIMUM[length - 1] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return REPLACEMENT;
    return c;
}

// Calls line(start, length) for each line of the text, cut at CR, LF and CR LF. A break ends
// a line; what follows the last break is a line only when it is not empty.
// The first CR or LF at or after start, or end.
size_t NextBreak(const char* text, size_t start, size_t end) {
    size_t i = start;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= end; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (mask != 0) return i + size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    for (; i < end; ++i) {
        if (text[i] == '\r' || text[i] == '\n') return i;
    }
    return end;
}

// Calls line(start, length) for each line of the text until it answers false.
template <class Line> void ForEachLine(const std::string& text, Line&& line) {
    const size_t n = text.size();
    const char* data = text.data();
    size_t start = 0;
    while (start < n) {
        size_t i = NextBreak(data, start, n);
        if (!line(data + start, i - start)) return;
        if (i == n) return;
        if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
        start = i + 1;
    }
}

// TextLayout::ExpandTabs into a string whose storage is kept.
void ExpandTabsInto(std::string& out, const char* text, size_t length) {
    out.clear();
    if (std::memchr(text, '\t', length) == nullptr) {
        out.assign(text, length);
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\t')
            out.append(static_cast<size_t>(TextLayout::TabSpaces(static_cast<int32_t>(out.size()))),
                       ' ');
        else
            out += text[i];
    }
}

int32_t Length(const TextLine& line) { return static_cast<int32_t>(line.text.size()); }

}  // namespace

TextLayout::TextLayout(Renderer* renderer, Font* font) : m_renderer(renderer), m_font(font) {}

TextLayout::TextLayout(const std::string& text) { SetText(text); }

TextLayout::~TextLayout() = default;

// ---- Character boundaries ------------------------------------------------------------------

int32_t TextLayout::CharacterLength(const std::string& text, int32_t index) {
    const auto n = static_cast<int32_t>(text.size());
    if (index < 0 || index >= n) return 1;
    const int32_t expected = ExpectedContinuations(static_cast<unsigned char>(text[index]));
    int32_t length = 1;
    while (length <= expected && index + length < n &&
           IsContinuation(static_cast<unsigned char>(text[index + length])))
        ++length;
    return length;
}

int32_t TextLayout::CharacterStart(const std::string& text, int32_t index) {
    const auto n = static_cast<int32_t>(text.size());
    if (index <= 0 || index >= n) return index;
    if (!IsContinuation(static_cast<unsigned char>(text[index]))) return index;
    // A lead byte claims at most three continuation bytes.
    int32_t p = index;
    for (int32_t k = 0; k < 3 && p > 0 && IsContinuation(static_cast<unsigned char>(text[p])); ++k)
        --p;
    if (!IsContinuation(static_cast<unsigned char>(text[p])) &&
        p + CharacterLength(text, p) > index)
        return p;
    return index;  // a stray continuation byte
}

int32_t TextLayout::NextCharacter(const std::string& text, int32_t column) {
    const auto n = static_cast<int32_t>(text.size());
    if (column < 0) return 0;
    if (column >= n) return n;
    return column + CharacterLength(text, column);
}

int32_t TextLayout::PreviousCharacter(const std::string& text, int32_t column) {
    const auto n = static_cast<int32_t>(text.size());
    if (column <= 0) return 0;
    if (column > n) return n;
    return CharacterStart(text, column - 1);
}

int32_t TextLayout::TabSpaces(int32_t column) {
    // A tab after 1, 2 or 3 bytes of a stop gives that many spaces, at a stop a whole stop.
    const int32_t rest = column % TAB_WIDTH;
    return rest == 0 ? TAB_WIDTH : rest;
}

std::string TextLayout::ExpandTabs(const char* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\t')
            out.append(static_cast<size_t>(TabSpaces(static_cast<int32_t>(out.size()))), ' ');
        else
            out += text[i];
    }
    return out;
}

// ---- Text and measurement ------------------------------------------------------------------

bool TextLayout::SetText(const std::string& text) {
    // Compared with what the layout shows now, not with the last text given: edits change the
    // lines without touching the last text.
    size_t count = 0;
    bool same = true;
    ForEachLine(text, [&](const char* line, size_t length) {
        if (count < m_lines.size()) {
            const std::string& shown = m_lines[count].text;
            if (std::memchr(line, '\t', length) == nullptr) {
                same = shown.size() == length && shown.compare(0, length, line, length) == 0;
            } else {
                ExpandTabsInto(m_expanded, line, length);
                same = m_expanded == shown;
            }
        } else {
            same = false;
        }
        ++count;
        return same;
    });
    if (same && count == m_lines.size()) return false;
    m_lastText = text;
    m_anchor = m_selectionEnd = TextPosition();
    m_anchored = false;
    // The lines take the new texts in the storage they have.
    size_t index = 0;
    ForEachLine(text, [&](const char* line, size_t length) {
        if (index == m_lines.size()) m_lines.emplace_back();
        TextLine& shown = m_lines[index++];
        ExpandTabsInto(shown.text, line, length);
        shown.advances.clear();
        shown.xOffsets.clear();
        shown.width = 0;
        return true;
    });
    m_lines.resize(index);
    m_caret = TextPosition();
    m_pendingHighSurrogate = 0;
    if (m_renderer && m_font) {
        if (!m_renderer->IsCurrent()) m_renderer->MakeCurrent(true);
        MeasureLines(-1);
    }
    return true;
}

std::string TextLayout::GetText() const {
    size_t size = 0;
    for (const TextLine& line : m_lines) size += line.text.size() + 1;
    std::string text;
    text.reserve(size);
    for (const TextLine& line : m_lines) {
        text += line.text;
        text += '\n';
    }
    return text;
}

void TextLayout::MeasureLine(TextLine& line) {
    const std::string& text = line.text;
    const auto n = static_cast<int32_t>(text.size());
    // The renderer measures UTF-16: each character becomes its units.
    // Bytes 1 ... 127 are one unit each: their run at the start is widened in one pass.
    int32_t plain = 0;
    while (plain < n && static_cast<unsigned char>(text[size_t(plain)]) - 1u < 0x7Fu) ++plain;
    m_wide.resize(static_cast<size_t>(plain));
    for (int32_t i = 0; i < plain; ++i) m_wide[size_t(i)] = static_cast<char16_t>(text[size_t(i)]);
    size_t characters = size_t(plain);
    bool ascii = true;
    for (int32_t i = plain; i < n; ++characters) {
        const auto lead = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        if (lead != 0 && lead < 0x80) {
            m_wide += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        ascii = false;
        const int32_t length = CharacterLength(text, i);
        char32_t c = DecodeCharacter(text, i, length);
        if (c == 0) c = REPLACEMENT;  // a zero byte would end the measured text
        AppendUtf16(m_wide, c);
        i += length;
    }
    const Vector3f extent = m_renderer->GetTextExtentW(m_font, m_wide.c_str(), &m_wideAdvances);
    line.advances.assign(static_cast<size_t>(n), 0.0f);
    line.xOffsets.assign(static_cast<size_t>(n), 0.0f);
    const size_t given = m_wideAdvances.size();
    const float* advances = m_wideAdvances.data();
    float x = 0.0f;
    if (ascii) {  // one unit, one character and one advance for each byte
        for (size_t i = 0; i < size_t(n); ++i) {
            const float advance = i < given ? advances[i] : 0.0f;
            line.xOffsets[i] = x;
            line.advances[i] = advance;
            x += advance;
        }
        line.width = static_cast<int32_t>(extent.x);
        return;
    }
    // A font measures a surrogate pair as one glyph with one advance; a renderer may also
    // give one advance for each unit, whose sum is then the character's.
    const bool perCharacter = given == characters && given != m_wide.size();
    size_t next = 0;  // the first advance of the character
    for (int32_t i = 0; i < n;) {
        const int32_t length = CharacterLength(text, i);
        // A valid four-byte sequence is the one character of two units.
        const bool pair = length == 4 && DecodeCharacter(text, i, length) != REPLACEMENT;
        const size_t count = pair && !perCharacter ? 2 : 1;
        float advance = 0.0f;
        for (size_t u = next; u < next + count && u < given; ++u) advance += advances[u];
        next += count;
        for (int32_t k = 0; k < length; ++k) line.xOffsets[static_cast<size_t>(i + k)] = x;
        line.advances[static_cast<size_t>(i)] = advance;
        x += advance;
        i += length;
    }
    line.width = static_cast<int32_t>(extent.x);
}

bool TextLayout::MeasureLines(int32_t line) {
    if (!m_renderer || !m_font) return false;
    const int32_t before = m_widestWidth;
    if (line >= 0 && line < GetLineQuantity()) {
        TextLine& one = m_lines[static_cast<size_t>(line)];
        MeasureLine(one);
        m_widestWidth = std::max(m_widestWidth, one.width);
    } else {
        m_widestWidth = 0;
        for (TextLine& each : m_lines) {
            MeasureLine(each);
            m_widestWidth = std::max(m_widestWidth, each.width);
        }
    }
    return m_widestWidth != before;
}

float TextLayout::GetColumnX(int32_t line, int32_t column) const {
    if (line < 0 || line >= GetLineQuantity()) return 0.0f;
    const TextLine& l = GetLine(line);
    const auto measured = static_cast<int32_t>(l.xOffsets.size());
    if (measured == 0 || measured != Length(l) || column < 0) return 0.0f;
    if (column < measured) return l.xOffsets[static_cast<size_t>(column)];
    // The bytes of the last character share its x; its advance sits on its first byte.
    const int32_t last = CharacterStart(l.text, measured - 1);
    return l.xOffsets[static_cast<size_t>(last)] + l.advances[static_cast<size_t>(last)];
}

// ---- Selection ------------------------------------------------------------------------------

bool TextLayout::GetSelectionColumns(int32_t line, int32_t& first, int32_t& last) const {
    TextPosition start, end;
    if (!GetOrderedSelection(start, end) || line < start.line || line > end.line) return false;
    const int32_t length = Length(GetLine(line));
    first = 0;
    last = length + 1;
    if (line == start.line)
        first = (start.column == length && length != 0) ? length + 1 : start.column;
    if (line == end.line) {
        if (length == 0)
            last = 0;
        else
            last = end.column == length ? end.column + 1 : end.column;
    }
    return true;
}

bool TextLayout::GetSelectionSpan(int32_t line, float& x0, float& x1) const {
    TextPosition start, end;
    if (!GetOrderedSelection(start, end) || line < start.line || line > end.line) return false;
    x0 = 0.0f;
    x1 = static_cast<float>(m_widestWidth);
    const bool empty = GetLine(line).text.empty();
    if (line == start.line && !empty) x0 = GetColumnX(line, start.column);
    if (line == end.line) x1 = empty ? 0.0f : GetColumnX(line, end.column);
    return true;
}

bool TextLayout::GetOrderedSelection(TextPosition& start, TextPosition& end) const {
    if (!HasSelection()) return false;
    start = std::min(m_anchor, m_selectionEnd);
    end = std::max(m_anchor, m_selectionEnd);
    return true;
}

void TextLayout::ClearSelection() {
    m_anchor = m_selectionEnd = TextPosition();
    m_anchored = false;
}

void TextLayout::DropEmptySelection() {
    if (!HasSelection()) ClearSelection();
}

bool TextLayout::IsInSelection(const TextPosition& position) const {
    TextPosition start, end;
    if (!GetOrderedSelection(start, end)) return false;
    return start <= position && position <= end;
}

bool TextLayout::BeginSelection(const TextPosition& position) {
    if (HasSelection()) return false;
    TextPosition at = IsValidPosition(position) ? position : m_caret;
    if (!IsValidPosition(at)) return false;
    at.column = SnapColumn(at.line, at.column);
    m_anchor = m_selectionEnd = at;
    m_anchored = true;
    return true;
}

bool TextLayout::ExtendSelection(const TextPosition& position, bool moveCaret) {
    if (position.line < 0 || position.line >= GetLineQuantity() || position.column < 0)
        return false;
    TextPosition to{position.line, SnapColumn(position.line, position.column)};
    bool begun = false;
    if (!m_anchored && !HasSelection()) {
        // Without a caret to anchor at, the selection would have only one valid end.
        if (!BeginSelection(m_caret)) return false;
        begun = true;
    }
    m_selectionEnd = to;
    if (moveCaret) SetCaret(to);
    if (begun) m_anchored = false;
    return true;
}

bool TextLayout::FinishSelection() {
    if (IsValidPosition(m_selectionEnd)) m_anchored = false;
    return true;
}

std::string TextLayout::GetSelectedText() const {
    TextPosition start, end;
    if (!GetOrderedSelection(start, end)) return std::string();
    const int32_t a = OffsetOfPosition(start), b = OffsetOfPosition(end);
    return GetText().substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

// ---- Positions ------------------------------------------------------------------------------

bool TextLayout::IsValidPosition(const TextPosition& position) const {
    return position.line >= 0 && position.line < GetLineQuantity() && position.column >= 0 &&
           position.column <= Length(GetLine(position.line));
}

int32_t TextLayout::SnapColumn(int32_t line, int32_t column) const {
    const std::string& text = GetLine(line).text;
    const int32_t length = static_cast<int32_t>(text.size());
    if (column >= length) return length;
    return CharacterStart(text, std::max(column, 0));
}

bool TextLayout::SetCaret(TextPosition& position) {
    if (position.line < 0 || position.line >= GetLineQuantity() || position.column < 0)
        return false;
    position.column = SnapColumn(position.line, position.column);
    m_caret = position;
    return true;
}

bool TextLayout::SetCaretAt(int32_t line, int32_t column) {
    TextPosition position{line, column};
    return SetCaret(position);
}

int32_t TextLayout::OffsetOfPosition(const TextPosition& position) const {
    const TextPosition& at = IsValidPosition(position) ? position : m_caret;
    if (!IsValidPosition(at)) return 0;
    int32_t offset = 0;
    for (int32_t i = 0; i < at.line; ++i) offset += Length(GetLine(i)) + 1;
    return offset + at.column;
}

TextPosition TextLayout::PositionAtOffset(int32_t offset) const {
    if (offset < 0) return TextPosition();
    int32_t start = 0;
    for (int32_t i = 0; i < GetLineQuantity(); ++i) {
        const int32_t length = Length(GetLine(i));
        if (offset <= start + length) return TextPosition{i, SnapColumn(i, offset - start)};
        start += length + 1;
    }
    return TextPosition();
}

// ---- Editing --------------------------------------------------------------------------------

bool TextLayout::DeleteSelection() {
    TextPosition start, end;
    if (!GetOrderedSelection(start, end) || !IsValidPosition(m_caret)) return false;
    std::string text = GetText();
    int32_t a = OffsetOfPosition(start), b = OffsetOfPosition(end);
    // A caret at the start of a line next to the selection, outside it, takes the line break
    // between them along. Only a line break goes so: a caret inside the selection (at either
    // end) or a selection that stops inside a line takes nothing but the selected characters.
    if (m_caret.column == 0 && !IsInSelection(m_caret)) {
        if (m_caret.line == start.line - 1 && a > 0 && text[static_cast<size_t>(a) - 1] == '\n')
            a -= 1;
        if (m_caret.line >= end.line && static_cast<size_t>(b) < text.size() &&
            text[static_cast<size_t>(b)] == '\n')
            b += 1;
    }
    text.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    if (!SetText(text)) {
        // The text gave the same lines (nothing removed): keep the layout as it is.
        ClearSelection();
    }
    // The selection's start; where a removed line break took that line away, the place where
    // the removal began.
    TextPosition caret = IsValidPosition(start) ? start : PositionAtOffset(a);
    SetCaret(caret);
    return true;
}

bool TextLayout::InsertAtCaret(const std::string& bytes) {
    TextLine& line = m_lines[static_cast<size_t>(m_caret.line)];
    line.text.insert(static_cast<size_t>(m_caret.column), bytes);
    const TextPosition caret = m_caret;
    MeasureLines(caret.line);
    TextPosition after{caret.line, caret.column + static_cast<int32_t>(bytes.size())};
    SetCaret(after);
    return true;
}

bool TextLayout::InsertChar(int32_t character) {
    if (!IsValidPosition(m_caret)) return false;
    char32_t code;
    if (character >= 0xD800 && character <= 0xDBFF) {
        m_pendingHighSurrogate = static_cast<char16_t>(character);
        return false;
    }
    if (character >= 0xDC00 && character <= 0xDFFF) {
        const char16_t high = std::exchange(m_pendingHighSurrogate, 0);
        if (high == 0) return false;
        code = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
               (static_cast<char32_t>(character) - 0xDC00);
    } else {
        m_pendingHighSurrogate = 0;
        // Control characters (line breaks among them) have no place inside a line.
        if (character < 0x20 || character == 0x7F || character > 0x10FFFF) return false;
        code = static_cast<char32_t>(character);
    }
    std::u16string units;
    AppendUtf16(units, code);
    const std::string bytes = Platform::Utf16ToUtf8(units);
    DeleteSelection();
    DropEmptySelection();
    if (!IsValidPosition(m_caret)) return false;
    return InsertAtCaret(bytes);
}

bool TextLayout::InsertTab() {
    if (!IsValidPosition(m_caret)) return false;
    DeleteSelection();
    DropEmptySelection();
    if (!IsValidPosition(m_caret)) return false;
    return InsertAtCaret(std::string(static_cast<size_t>(TabSpaces(m_caret.column)), ' '));
}

bool TextLayout::SplitLine() {
    if (!IsValidPosition(m_caret)) return false;
    DeleteSelection();
    DropEmptySelection();
    if (!IsValidPosition(m_caret)) return false;
    const TextPosition caret = m_caret;
    TextLine& line = m_lines[static_cast<size_t>(caret.line)];
    TextLine next;
    next.text = line.text.substr(static_cast<size_t>(caret.column));
    line.text.resize(static_cast<size_t>(caret.column));
    m_lines.insert(m_lines.begin() + caret.line + 1, std::move(next));
    MeasureLines(-1);
    SetCaretAt(caret.line + 1, 0);
    return true;
}

void TextLayout::JoinWithNext(int32_t line) {
    m_lines[static_cast<size_t>(line)].text += m_lines[static_cast<size_t>(line) + 1].text;
    m_lines.erase(m_lines.begin() + line + 1);
}

bool TextLayout::DeleteBackward() {
    if (!IsValidPosition(m_caret)) return false;
    if (DeleteSelection()) return true;
    DropEmptySelection();
    const TextPosition caret = m_caret;
    if (caret.column > 0) {
        std::string& text = m_lines[static_cast<size_t>(caret.line)].text;
        const int32_t from = PreviousCharacter(text, caret.column);
        text.erase(static_cast<size_t>(from), static_cast<size_t>(caret.column - from));
        MeasureLines(caret.line);
        SetCaretAt(caret.line, from);
        return true;
    }
    if (caret.line == 0) return false;
    const int32_t joinAt = Length(GetLine(caret.line - 1));
    JoinWithNext(caret.line - 1);
    MeasureLines(-1);
    SetCaretAt(caret.line - 1, joinAt);
    return true;
}

bool TextLayout::DeleteForward() {
    if (!IsValidPosition(m_caret)) return false;
    if (DeleteSelection()) return true;
    DropEmptySelection();
    const TextPosition caret = m_caret;
    const int32_t length = Length(GetLine(caret.line));
    if (length == 0) {
        if (caret.line == 0) return false;
        m_lines.erase(m_lines.begin() + caret.line);
        MeasureLines(-1);
        // The line that moved up into this place, at its start; after the last line, the end
        // of the line before.
        if (caret.line < GetLineQuantity())
            SetCaretAt(caret.line, 0);
        else
            SetCaretAt(caret.line - 1, Length(GetLine(caret.line - 1)));
        return true;
    }
    if (caret.column < length) {
        std::string& text = m_lines[static_cast<size_t>(caret.line)].text;
        const int32_t to = NextCharacter(text, caret.column);
        text.erase(static_cast<size_t>(caret.column), static_cast<size_t>(to - caret.column));
        MeasureLines(caret.line);
        TextPosition same = caret;
        SetCaret(same);
        return true;
    }
    if (caret.line == GetLineQuantity() - 1) return false;
    JoinWithNext(caret.line);
    MeasureLines(-1);
    SetCaretAt(caret.line, length);
    return true;
}

int32_t TextLayout::FindWordBoundary(bool forward, int32_t column, int32_t line) const {
    if (!IsValidPosition(m_caret)) return 0;
    if (line < 0) line = m_caret.line;
    if (column < 0) column = m_caret.column;
    if (line >= GetLineQuantity()) return 0;
    const std::string& text = GetLine(line).text;
    const auto length = static_cast<int32_t>(text.size());
    const int32_t d = forward ? 1 : -1;
    int32_t i = column + d;
    // Over the word (the character before i), then over the white space (the one at i):
    // forward from a word this gives the start of the next word; backward from inside a
    // word its start, from a word's start a place one character into the previous word.
    while (i > 0 && i <= length && IsWordByte(static_cast<unsigned char>(text[i - 1]))) i += d;
    while (i > 0 && i < length && IsSpaceByte(static_cast<unsigned char>(text[i]))) i += d;
    i = std::clamp(i, 0, length);
    return CharacterStart(text, i);
}

}  // namespace QOR
