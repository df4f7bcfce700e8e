#include "fbx/formats/collada/ColladaXmlDocument.h"

#include <libxml/parserInternals.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "fbx/core/KFbxSystemPath.h"
#include "fbx/core/KFbxXml.h"
#include "fbx/core/KFile.h"

namespace QOR::Fbx {

namespace {

// Larger files go to the library, whose limits (text, look-ahead) apply to them.
constexpr size_t MAX_QUICK_SIZE = 8u << 20;
// Deeper trees go to the library, which refuses those of more than 256 levels.
constexpr size_t MAX_QUICK_DEPTH = 200;
// The library reads a file in chunks and may hand a long run of blanks to the tree in two
// parts, the first of which it keeps; such runs go to the library.
constexpr size_t MAX_QUICK_BLANKS = 200;
// Attribute values up to this length are looked at in one pass of their own.
constexpr size_t SHORT_VALUE = 64;
// The blocks of the tree's nodes: the first for about four times the text's size (a small
// document's nodes, within these bounds), then blocks of the largest size, so that the tree
// holds little more memory than its nodes.
constexpr size_t SMALLEST_BLOCK = 4u << 10;
constexpr size_t LARGEST_BLOCK = ColladaXmlDocument::Arena::LARGEST_BLOCK;

// The classes of the ASCII characters: those that may start a name and those that may follow,
// the blanks, and those that keep an attribute value from being used as it is written (a
// reference, a '<' or a blank other than the space).
constexpr uint8_t NAME_START = 1, NAME_CHAR = 2, BLANK = 4, VALUE_SPECIAL = 8;
constexpr auto CHARACTER_CLASSES = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        const bool follows = start || (c >= '0' && c <= '9') || c == '.' || c == '-';
        const bool blank = c == ' ' || c == '\t' || c == '\n';
        const bool special = c == '&' || c == '<' || c == '\t' || c == '\n';
        classes[size_t(c)] = uint8_t((start ? NAME_START : 0) | (follows ? NAME_CHAR : 0) |
                                     (blank ? BLANK : 0) | (special ? VALUE_SPECIAL : 0));
    }
    return classes;
}();
uint8_t ClassOf(char c) { return CHARACTER_CLASSES[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) { return ClassOf(c) & BLANK; }
bool IsNameStart(char c) { return ClassOf(c) & NAME_START; }
bool IsNameChar(char c) { return ClassOf(c) & NAME_CHAR; }

#if defined(__SSE2__)
// Of 16 characters, those that may follow in a name (NAME_CHAR), one bit each. Letters are
// folded to lower case; bytes beyond ASCII compare as negative and fall in no range.
inline unsigned NameCharMask(__m128i bytes) {
    const auto within = [](__m128i v, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(low - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(char(high + 1))));
    };
    const __m128i letters = within(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i digitsAndColon = within(bytes, '0', ':');
    const __m128i dashAndDot = within(bytes, '-', '.');
    const __m128i underscore = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_'));
    return unsigned(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(letters, digitsAndColon), _mm_or_si128(dashAndDot, underscore))));
}

// Of 16 characters, those other than tab, line feed and the printable ASCII ones, one bit
// each: bytes beyond ASCII compare as negative, below the space.
inline unsigned OtherMask(__m128i bytes) {
    const __m128i control =
        _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8(' ')));
    return unsigned(
        _mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)))));
}

// Of 16 characters, the blanks, one bit each.
inline unsigned BlankMask(__m128i bytes) {
    const __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    return unsigned(_mm_movemask_epi8(found));
}

// Of 16 characters, the VALUE_SPECIAL ones, one bit each.
inline unsigned ValueSpecialMask(__m128i bytes) {
    const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))),
                                       _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
    return unsigned(_mm_movemask_epi8(found));
}
#endif

bool IsAscii(std::string_view text) {
    // Eight characters a step: the high bits of all of them at once.
    uint64_t bits = 0;
    size_t at = 0;
    for (; text.size() - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        bits |= word;
    }
    for (; at < text.size(); ++at) bits |= static_cast<unsigned char>(text[at]);
    return (bits & 0x8080808080808080u) == 0;
}

// Whether the text is UTF-8 in its shortest form, its ASCII characters tab, line feed and the
// printable ones, and its other characters ones that XML documents may hold (no surrogate,
// U+FFFE or U+FFFF): the library keeps the bytes of such a text as they are, where it would
// report or re-read any other.
bool IsPlainUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
#if defined(__SSE2__)
        // Sixteen tabs, line feeds and printable ASCII characters a step.
        if (text.size() - at >= 16 &&
            OtherMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at))) == 0) {
            at += 16;
            continue;
        }
#endif
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            if ((lead < 0x20 && lead != '\t' && lead != '\n') || lead == 0x7F) return false;
            ++at;
            continue;
        }
        const size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (count == 0 || lead > 0xF4 || text.size() - at < count) return false;
        uint32_t value = lead & (0x7F >> count);
        for (size_t k = 1; k < count; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        constexpr uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < SMALLEST[count] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) ||
            value == 0xFFFE || value == 0xFFFF)
            return false;
        at += count;
    }
    return true;
}

// An element open in the pass, with what the library's handling of blanks keeps of it: a text
// that began with a blank and stayed in the tree makes every later run of blanks stay, and a
// text that began otherwise may have done so when the library read it in parts.
struct OpenElement {
    xmlNodePtr node;
    std::string_view name;
    bool keepsBlanks = false;
    bool hadOtherText = false;
};

struct Namespace {
    std::string_view prefix;
    size_t depth;
};

struct Attribute {
    std::string_view name;
    std::string_view value;
    // Where the name's first ':' is (npos without one).
    size_t colon;
    // Whether the value is known to be used as it is written (no VALUE_SPECIAL character).
    bool plain;
};

// The quick pass: a bounds-checked cursor over the text and the tree it builds. Every method
// answers false for a text that the pass leaves to the library.
class QuickPass {
public:
    QuickPass(char* data, size_t size, ColladaXmlDocument::Arena& arena)
        : mText(data), mAt(data), mEnd(data + size), mArena(arena) {}

    xmlNodePtr Run() {
        if (Remaining() >= 3 && std::memcmp(mAt, "\xEF\xBB\xBF", 3) == 0) mAt += 3;
        // One pass that looks for any character other than tab, line feed and the printable
        // ASCII ones: sixteen at a time, then one by one.
        uint8_t others = 0;
        const size_t length = Remaining();
        size_t i = 0;
#if defined(__SSE2__)
        unsigned wideMask = 0;
        for (; length - i >= 16; i += 16)
            wideMask |= OtherMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mAt + i)));
        others = wideMask != 0;
#endif
        for (; i < length; ++i) {
            const uint8_t u = static_cast<uint8_t>(mAt[i]);
            others |= uint8_t((u < 0x20) & (u != '\t') & (u != '\n')) | uint8_t(u > 0x7E);
        }
        const bool other = others != 0;
        // Then, rarely, a pass that tells characters beyond ASCII from the others.
        if (other && !IsPlainUtf8(std::string_view(mAt, Remaining()))) return nullptr;
        mWide = other;
        if (Starts("<?xml") && Remaining() > 5 && IsBlank(mAt[5]) && !Declaration()) return nullptr;
        SkipBlanks();
        if (!(Peek(0) == '<' && IsNameStart(Peek(1)))) return nullptr;
        if (!Elements()) return nullptr;
        SkipBlanks();
        if (mAt != mEnd) return nullptr;
        // Names, values and texts stay in the text: each is ended where the markup after it was.
        for (uint32_t end : mEnds) mText[end] = '\0';
        return mRoot;
    }

private:
    size_t Remaining() const { return size_t(mEnd - mAt); }
    char Peek(size_t offset) const { return offset < Remaining() ? mAt[offset] : '\0'; }
    bool Starts(std::string_view text) const {
        return Remaining() >= text.size() && std::memcmp(mAt, text.data(), text.size()) == 0;
    }
    bool Take(std::string_view text) {
        if (!Starts(text)) return false;
        mAt += text.size();
        return true;
    }
    size_t SkipBlanks() {
        const char* from = mAt;
        while (mAt < mEnd && IsBlank(*mAt)) ++mAt;
        return size_t(mAt - from);
    }
    // The first character from p on that is not a blank (the end when there is none).
    const char* BlankRunEnd(const char* p) const {
#if defined(__SSE2__)
        // Sixteen characters a step while sixteen remain.
        for (; mEnd - p >= 16; p += 16)
            if (const unsigned others =
                    ~BlankMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) & 0xFFFFu)
                return p + __builtin_ctz(others);
#endif
        while (p < mEnd && IsBlank(*p)) ++p;
        return p;
    }
    bool Name(std::string_view& name) {
        if (!IsNameStart(Peek(0))) return false;
        const char* from = mAt;
#if defined(__SSE2__)
        // Sixteen characters a step while sixteen remain.
        while (mEnd - mAt >= 16) {
            const unsigned others =
                ~NameCharMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mAt))) & 0xFFFFu;
            if (others) {
                mAt += __builtin_ctz(others);
                name = std::string_view(from, size_t(mAt - from));
                return name.size() <= 1000;
            }
            mAt += 16;
        }
#endif
        // Four characters a step while four remain, then one by one.
        while (mEnd - mAt >= 4 && IsNameChar(mAt[0]) && IsNameChar(mAt[1]) && IsNameChar(mAt[2]) &&
               IsNameChar(mAt[3]))
            mAt += 4;
        while (mAt < mEnd && IsNameChar(*mAt)) ++mAt;
        name = std::string_view(from, size_t(mAt - from));
        return name.size() <= 1000;
    }
    // A quoted value with its entities; the caller decodes it.
    bool Quoted(std::string_view& value) {
        bool plain;
        return Quoted(value, plain);
    }
    // The same, and whether the value is found plain (no VALUE_SPECIAL character in it) on the
    // way to its closing quote: a value that is not is decoded as any other.
    bool Quoted(std::string_view& value, bool& plain) {
        plain = false;
        const char quote = Peek(0);
        if (quote != '"' && quote != '\'') return false;
        const char* from = ++mAt;
#if defined(__SSE2__)
        // Sixteen characters a step while sixteen remain: the first quote or special one.
        for (const char* p = mAt; mEnd - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned quotes =
                unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(quote))));
            const unsigned found = quotes | ValueSpecialMask(bytes);
            if (!found) continue;
            const unsigned first = unsigned(__builtin_ctz(found));
            if (!(quotes >> first & 1u)) break;
            plain = true;
            mAt = p + first + 1;
            value = std::string_view(from, size_t(p + first - from));
            return true;
        }
#endif
        const void* close = std::memchr(mAt, quote, Remaining());
        if (!close) return false;
        mAt = static_cast<const char*>(close) + 1;
        value = std::string_view(from, size_t(static_cast<const char*>(close) - from));
        return true;
    }
    bool Equals() {
        SkipBlanks();
        if (!Take("=")) return false;
        SkipBlanks();
        return true;
    }

    // version="1.0", then encoding UTF-8 and standalone "yes" or "no" when given.
    bool Declaration() {
        mAt += 5;
        std::string_view value;
        SkipBlanks();
        if (!Take("version") || !Equals() || !Quoted(value) || value != "1.0") return false;
        bool blank = SkipBlanks() > 0;
        if (Starts("encoding")) {
            if (!blank || !Take("encoding") || !Equals() || !Quoted(value)) return false;
            if (value.size() != 5 || !(value[0] == 'u' || value[0] == 'U') ||
                !(value[1] == 't' || value[1] == 'T') || !(value[2] == 'f' || value[2] == 'F') ||
                value.substr(3) != "-8")
                return false;
            blank = SkipBlanks() > 0;
        }
        if (Starts("standalone")) {
            if (!blank || !Take("standalone") || !Equals() || !Quoted(value)) return false;
            if (value != "yes" && value != "no") return false;
            SkipBlanks();
        }
        return Take("?>");
    }

    // The entity or character reference at text (after its '&'): its bytes and its length.
    static bool Reference(std::string_view text, char bytes[4], int& count, size_t& length) {
        static const struct {
            std::string_view name;
            char character;
        } PREDEFINED[] = {
            {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
        for (const auto& entity : PREDEFINED)
            if (text.substr(0, entity.name.size()) == entity.name) {
                bytes[0] = entity.character;
                count = 1;
                length = entity.name.size();
                return true;
            }
        if (text.empty() || text[0] != '#') return false;
        const bool hex = text.size() > 1 && text[1] == 'x';
        size_t at = hex ? 2 : 1;
        uint32_t value = 0;
        const size_t first = at;
        for (; at < text.size() && at - first < 8; ++at) {
            const char c = text[at];
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = uint32_t(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = uint32_t(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = uint32_t(c - 'A' + 10);
            else
                break;
            value = value * (hex ? 16 : 10) + digit;
        }
        if (at == first || at >= text.size() || text[at] != ';') return false;
        // The characters of the document's character set, in UTF-8.
        const bool valid =
            value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
            (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
        if (!valid) return false;
        if (value < 0x80) {
            bytes[0] = char(value), count = 1;
        } else if (value < 0x800) {
            bytes[0] = char(0xC0 | (value >> 6)), count = 2;
        } else if (value < 0x10000) {
            bytes[0] = char(0xE0 | (value >> 12)), count = 3;
        } else {
            bytes[0] = char(0xF0 | (value >> 18)), count = 4;
        }
        for (int k = 1; k < count; ++k)
            bytes[k] = char(0x80 | ((value >> (6 * (count - 1 - k))) & 0x3F));
        length = at + 1;
        return true;
    }

    // The text of a run or an attribute value with its references replaced and, in a value,
    // each literal blank made a space. NULL for a malformed reference or a '<' in a value.
    const char* Decode(std::string_view text, bool value, size_t& length) {
        bool plain;
        if (value && text.size() <= SHORT_VALUE) {
            // A short value is looked at once, character by character.
            bool special = false;
#if defined(__SSE2__)
            if (mEnd - text.data() >= ptrdiff_t(SHORT_VALUE)) {
                // The value and what follows it in the text, sixteen characters a step.
                for (size_t at = 0; at < text.size() && !special; at += 16) {
                    const size_t count = std::min<size_t>(16, text.size() - at);
                    const unsigned wanted = count == 16 ? 0xFFFFu : (1u << count) - 1;
                    special = ValueSpecialMask(_mm_loadu_si128(
                                  reinterpret_cast<const __m128i*>(text.data() + at))) &
                              wanted;
                }
            } else
#endif
            {
                uint8_t classes = 0;
                for (const char c : text) classes |= ClassOf(c);
                special = classes & VALUE_SPECIAL;
            }
            if (special && Has(text, '<')) return nullptr;
            plain = !special;
        } else {
            plain = !Has(text, '&');
            if (value) {
                if (Has(text, '<')) return nullptr;
                plain = plain && !Has(text, '\t') && !Has(text, '\n');
            }
        }
        length = text.size();
        if (plain) return InPlace(text);
        // A reference is never shorter than its bytes ("&#x80;" gives two, "&#x10000;" four).
        char* out = static_cast<char*>(mArena.Allocate(text.size() + 1, false));
        size_t used = 0;
        for (size_t i = 0; i < text.size();) {
            if (!value && text[i] != '&') {
                const size_t amp = std::min(text.find('&', i), text.size());
                std::memcpy(out + used, text.data() + i, amp - i);
                used += amp - i;
                i = amp;
                continue;
            }
            char bytes[4] = {text[i]};
            int count = 1;
            size_t taken = 1;
            if (bytes[0] == '&') {
                if (!Reference(text.substr(i + 1), bytes, count, taken)) return nullptr;
                ++taken;
            } else if (value && IsBlank(bytes[0])) {
                bytes[0] = ' ';
            }
            for (int k = 0; k < count; ++k) out[used++] = bytes[k];
            i += taken;
        }
        out[used] = '\0';
        length = used;
        return out;
    }

    // A piece of the text, which the markup after it will end.
    const char* InPlace(std::string_view piece) {
        mEnds.push_back(uint32_t(piece.data() + piece.size() - mText));
        return piece.data();
    }

    static bool Has(std::string_view text, char c) {
        return std::memchr(text.data(), c, text.size()) != nullptr;
    }

    xmlNodePtr NewText(const char* content) {
        auto* text = mArena.New<xmlNode>();
        text->type = XML_TEXT_NODE;
        text->name = xmlStringText;
        text->content = BAD_CAST const_cast<char*>(content);
        return text;
    }

    static void Append(xmlNodePtr parent, xmlNodePtr child) {
        child->parent = parent;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }

    bool Declared(std::string_view prefix) const {
        for (const Namespace& space : mNamespaces)
            if (space.prefix == prefix) return true;
        return false;
    }

    // At '<' and a name: the element, its attributes, and whether it is open.
    bool StartTag(bool& open) {
        ++mAt;
        std::string_view name;
        if (!Name(name) || name.find(':') != std::string_view::npos) return false;
        auto* element = mArena.New<xmlNode>();
        element->type = XML_ELEMENT_NODE;
        element->name = BAD_CAST InPlace(name);
        mAttributes.clear();
        const size_t depth = mOpen.size() + 1;
        for (;;) {
            const bool blank = SkipBlanks() > 0;
            if (Take(">")) {
                open = true;
                break;
            }
            if (Take("/>")) {
                open = false;
                break;
            }
            std::string_view attribute, value;
            bool plain = false;
            if (!blank || !Name(attribute) || !Equals() || !Quoted(value, plain)) return false;
            for (const Attribute& other : mAttributes)
                if (other.name == attribute) return false;
            const size_t colon = attribute.find(':');
            mAttributes.push_back({attribute, value, colon, plain});
            if (colon == std::string_view::npos) continue;
            const std::string_view prefix = attribute.substr(0, colon);
            const std::string_view local = attribute.substr(colon + 1);
            if (local.empty() || local.find(':') != std::string_view::npos || prefix == "xml")
                return false;
            if (mWide && !IsAscii(value)) return false;
            if (prefix != "xmlns") continue;
            if (local == "xml" || local == "xmlns" || value.empty()) return false;
            mNamespaces.push_back({local, depth});
        }
        xmlAttrPtr last = nullptr;
        for (const Attribute& attribute : mAttributes) {
            const size_t colon = attribute.colon;
            if (colon != std::string_view::npos) {
                // Declarations and prefixed attributes are no attributes the reader finds; the
                // prefix must be declared, else the library complains.
                const std::string_view prefix = attribute.name.substr(0, colon);
                if (prefix != "xmlns") {
                    if (!Declared(prefix)) return false;
                    // Two of one local name may be of one namespace, which the library refuses.
                    const std::string_view local = attribute.name.substr(colon + 1);
                    for (const Attribute& other : mAttributes) {
                        const size_t otherColon = other.colon;
                        if (&other != &attribute && otherColon != std::string_view::npos &&
                            other.name.substr(0, otherColon) != "xmlns" &&
                            other.name.substr(otherColon + 1) == local)
                            return false;
                    }
                }
                size_t length;
                if (!Decode(attribute.value, true, length)) return false;
                continue;
            }
            if (attribute.name == "xmlns") {
                if (mWide && !IsAscii(attribute.value)) return false;
                size_t length;
                if (!Decode(attribute.value, true, length)) return false;
                continue;
            }
            size_t length;
            const char* text =
                attribute.plain ? InPlace(attribute.value) : Decode(attribute.value, true, length);
            if (!text) return false;
            auto* property = mArena.New<xmlAttr>();
            property->type = XML_ATTRIBUTE_NODE;
            property->name = BAD_CAST InPlace(attribute.name);
            property->parent = element;
            xmlNodePtr child = NewText(text);
            Append(reinterpret_cast<xmlNodePtr>(property), child);
            property->prev = last;
            if (last)
                last->next = property;
            else
                element->properties = property;
            last = property;
        }
        if (mOpen.empty()) {
            if (mRoot) return false;
            mRoot = element;
        } else {
            Append(mOpen.back().node, element);
        }
        if (open) {
            if (depth > MAX_QUICK_DEPTH) return false;
            mOpen.push_back({element, name});
        } else {
            while (!mNamespaces.empty() && mNamespaces.back().depth == depth)
                mNamespaces.pop_back();
        }
        return true;
    }

    bool EndTag() {
        mAt += 2;
        std::string_view name;
        if (!Name(name) || name != mOpen.back().name) return false;
        SkipBlanks();
        if (!Take(">")) return false;
        while (!mNamespaces.empty() && mNamespaces.back().depth == mOpen.size())
            mNamespaces.pop_back();
        mOpen.pop_back();
        return true;
    }

    // The text up to the next '<', inside the innermost open element.
    bool Text() {
        // Blanks up to markup, the commonest text (the indentation between tags), are told from
        // the blanks alone: such a run holds no character beyond ASCII and no "]]>".
        const char* const blankEnd = BlankRunEnd(mAt);
        const bool onlyBlanks = blankEnd < mEnd && *blankEnd == '<';
        const void* next = onlyBlanks ? blankEnd : std::memchr(mAt, '<', Remaining());
        if (!next) return false;
        const std::string_view run(mAt, size_t(static_cast<const char*>(next) - mAt));
        mAt = static_cast<const char*>(next);
        if (!onlyBlanks) {
            if (mWide && !IsAscii(run)) return false;
            for (size_t bracket = run.find(']'); bracket != std::string_view::npos;
                 bracket = run.find(']', bracket + 1))
                if (run.substr(bracket, 3) == "]]>") return false;
        }
        OpenElement& open = mOpen.back();
        const xmlNodePtr element = open.node;
        bool references = false;
        // The blanks the run begins with: the blank run ends within it or at its '<'.
        const size_t blanks = size_t(blankEnd - run.data());
        if (blanks == run.size()) {
            if (run.size() > MAX_QUICK_BLANKS) return false;
            const bool kept = open.keepsBlanks || (!element->children && Peek(1) == '/') ||
                              (element->last && element->last->type == XML_TEXT_NODE) ||
                              (element->children && element->children->type == XML_TEXT_NODE);
            if (!kept) {
                if (open.hadOtherText) return false;
                return true;
            }
            open.keepsBlanks = true;
        } else {
            // Each part between references counts as a text of its own.
            references = Has(run, '&');
            if (!references) {
                if (IsBlank(run[0]))
                    open.keepsBlanks = true;
                else
                    open.hadOtherText = true;
            }
            for (size_t from = 0; references && from < run.size();) {
                const size_t amp = run.find('&', from);
                const size_t to = amp == std::string_view::npos ? run.size() : amp;
                if (to > from) {
                    if (IsBlank(run[from]))
                        open.keepsBlanks = true;
                    else
                        open.hadOtherText = true;
                }
                if (amp == std::string_view::npos) break;
                const size_t semicolon = run.find(';', amp);
                if (semicolon == std::string_view::npos) return false;
                from = semicolon + 1;
            }
        }
        size_t length;
        const char* content = references ? Decode(run, false, length) : InPlace(run);
        if (!content) return false;
        if (element->last && element->last->type == XML_TEXT_NODE) return false;
        Append(element, NewText(content));
        return true;
    }

    bool Elements() {
        do {
            if (Peek(0) != '<') {
                if (!Text()) return false;
                continue;
            }
            if (Peek(1) == '/') {
                if (mOpen.empty() || !EndTag()) return false;
                continue;
            }
            if (!IsNameStart(Peek(1))) return false;
            bool open = false;
            if (!StartTag(open)) return false;
        } while (!mOpen.empty());
        return true;
    }

    char* const mText;
    const char* mAt;
    const char* const mEnd;
    // Whether the text has characters beyond ASCII (which only attribute values may hold).
    bool mWide = false;
    // The places of the names', values' and texts' ends (the text is at most MAX_QUICK_SIZE).
    std::vector<uint32_t> mEnds;
    ColladaXmlDocument::Arena& mArena;
    xmlNodePtr mRoot = nullptr;
    std::vector<OpenElement> mOpen;
    std::vector<Namespace> mNamespaces;
    std::vector<Attribute> mAttributes;
};

}  // namespace

void* ColladaXmlDocument::Arena::AllocateInNewBlock(size_t size, bool zeroed) {
    char* piece;
    if (size > LARGEST_BLOCK / 4) {
        // A large piece has a block of its own; the block being filled stays the current one.
        mLarge.emplace_back(new char[size]);
        piece = mLarge.back().get();
    } else {
        const size_t capacity = std::max(mBlocks.empty() ? mFirstBlock : LARGEST_BLOCK, size);
        mBlocks.emplace_back(new char[capacity]);
        mUsed = size;
        mCapacity = capacity;
        piece = mBlocks.back().get();
    }
    if (zeroed) std::memset(piece, 0, size);
    return piece;
}

ColladaXmlDocument::~ColladaXmlDocument() { Clear(); }

void ColladaXmlDocument::Clear() {
    if (mLibraryDocument) xmlFreeDoc(mLibraryDocument);
    mLibraryDocument = nullptr;
    mArena.Clear();
    mText.reset();
    mRoot = nullptr;
}

bool ColladaXmlDocument::ReadQuick(const char* data, size_t size) {
    Clear();
    if (!data || size > MAX_QUICK_SIZE) return false;
    std::unique_ptr<char[]> text(new char[size]);
    std::memcpy(text.get(), data, size);
    return ReadQuick(std::move(text), size);
}

bool ColladaXmlDocument::ReadQuick(std::unique_ptr<char[]> text, size_t size) {
    mArena.SetFirstBlock(std::clamp(size * 4, SMALLEST_BLOCK, LARGEST_BLOCK));
    mRoot = QuickPass(text.get(), size, mArena).Run();
    if (mRoot)
        mText = std::move(text);
    else
        mArena.Clear();
    return mRoot != nullptr;
}

bool ColladaXmlDocument::ReadFile(const char* path, KString& reason, KFile* opened) {
    Clear();
    // A small file opened for reading gives its bytes whole: the quick pass takes them over.
    int64_t held = 0;
    std::unique_ptr<char[]> content = opened ? opened->TakeContent(held) : nullptr;
    if (content && held > 0 && uint64_t(held) <= MAX_QUICK_SIZE) {
        if (ReadQuick(std::move(content), size_t(held))) return true;
    } else if (std::FILE* file = std::fopen(SystemPath::Existing(path ? path : "").c_str(), "rb")) {
        std::unique_ptr<char[]> text;
        size_t size = 0;
        if (std::fseek(file, 0, SEEK_END) == 0) {
            const long end = std::ftell(file);
            if (end > 0 && size_t(end) <= MAX_QUICK_SIZE && std::fseek(file, 0, SEEK_SET) == 0) {
                size = size_t(end);
                text.reset(new char[size]);
                if (std::fread(text.get(), 1, size, file) != size) size = 0;
            }
        }
        std::fclose(file);
        if (size > 0 && ReadQuick(std::move(text), size)) return true;
    }
    mLibraryDocument = Xml::ReadFile(path, reason, Xml::Blanks::DropBetweenTags);
    mRoot = mLibraryDocument ? xmlDocGetRootElement(mLibraryDocument) : nullptr;
    return mLibraryDocument != nullptr;
}

}  // namespace QOR::Fbx
