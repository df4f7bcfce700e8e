// A JSON document read into a tree, for tests that check what another program wrote: objects
// keep their keys in order, numbers are doubles. Parse gives null (IsNull) for text that is not
// JSON.
#pragma once

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace QOR::Test {

// Reads JSON text by recursive descent into a tree of values and gives read-only access to it. One
// index into the text is passed by reference through the parsing functions, and each leaves it
// just after what it consumed, so the next can carry on from there. Arrays and objects share one
// item list, in which array elements have empty keys. A lookup that finds nothing gives a shared
// null value, so lookups can be chained without a check at each step.
class JsonValue {
public:
    enum Kind {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };

    static JsonValue Parse(const std::string& text) {
        size_t at = 0;
        JsonValue value;
        // A failed parse can leave the value partly filled, so a fresh null is returned in its
        // place.
        if (!ParseValue(text, at, value, 0)) return JsonValue();
        SkipBlanks(text, at);
        // Text left over makes the whole document null: "1 2" stops at index 2 of 3.
        return at == text.size() ? value : JsonValue();
    }

    Kind GetKind() const { return mKind; }
    bool IsNull() const { return mKind == Null; }
    double AsNumber() const { return mNumber; }
    const std::string& AsString() const { return mText; }
    size_t Size() const { return mItems.size(); }
    const JsonValue& operator[](size_t i) const {
        return i < mItems.size() ? mItems[i].second : None();
    }
    // The member of an object; null when missing.
    const JsonValue& operator[](const char* key) const {
        // With duplicate keys the first one wins.
        for (const auto& [name, value] : mItems)
            if (name == key) return value;
        return None();
    }
    const std::vector<std::pair<std::string, JsonValue>>& Items() const { return mItems; }

private:
    static const JsonValue& None() {
        static const JsonValue none;
        return none;
    }
    static void SkipBlanks(const std::string& text, size_t& at) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    }
    static bool ParseString(const std::string& text, size_t& at, std::string& out) {
        if (at >= text.size() || text[at] != '"') return false;
        for (++at; at < text.size(); ++at) {
            char c = text[at];
            if (c == '"') {
                ++at;
                return true;
            }
            // Stepping onto the escaped character here keeps an escaped quote from ending the
            // string.
            if (c == '\\' && ++at < text.size()) {
                c = text[at];
                if (c == 'n') c = '\n';
                if (c == 't') c = '\t';
                // With the u at index 2, the index becomes 6, the last of the four digits, and the
                // loop's own step passes it. An escape cut short carries the index past the end,
                // and the string fails.
                if (c == 'u') {
                    // Tests compare plain names: an escaped code unit becomes '?'.
                    at += 4;
                    c = '?';
                }
            }
            out += c;
        }
        return false;
    }
    static bool ParseValue(const std::string& text, size_t& at, JsonValue& out, int depth) {
        // Bounds the recursion, so deeply nested input fails instead of exhausting the stack.
        if (depth > 200) return false;
        SkipBlanks(text, at);
        if (at >= text.size()) return false;
        const char c = text[at];
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            out.mKind = object ? Object : Array;
            ++at;
            SkipBlanks(text, at);
            // An empty container must end here, because the loop below expects an item first; that
            // also makes "[1,]" fail.
            if (at < text.size() && text[at] == (object ? '}' : ']')) return ++at, true;
            while (true) {
                std::string key;
                if (object) {
                    SkipBlanks(text, at);
                    if (!ParseString(text, at, key)) return false;
                    SkipBlanks(text, at);
                    if (at >= text.size() || text[at++] != ':') return false;
                }
                JsonValue item;
                if (!ParseValue(text, at, item, depth + 1)) return false;
                out.mItems.emplace_back(std::move(key), std::move(item));
                SkipBlanks(text, at);
                if (at >= text.size()) return false;
                if (text[at] == ',') {
                    ++at;
                    continue;
                }
                return text[at++] == (object ? '}' : ']');
            }
        }
        if (c == '"') {
            out.mKind = String;
            return ParseString(text, at, out.mText);
        }
        // Only the start of the text is matched: "truex" passes here and fails in the caller on
        // the x.
        for (const auto& [word, kind, number] :
             {std::tuple{"true", Bool, 1.0}, {"false", Bool, 0.0}, {"null", Null, 0.0}}) {
            const std::string w = word;
            if (text.compare(at, w.size(), w) == 0) {
                at += w.size();
                out.mKind = kind;
                out.mNumber = number;
                return true;
            }
        }
        char* end = nullptr;
        out.mNumber = std::strtod(text.c_str() + at, &end);
        // No characters converted means that no value starts here.
        if (end == text.c_str() + at) return false;
        at = size_t(end - text.c_str());
        out.mKind = Number;
        return true;
    }

    Kind mKind = Null;
    double mNumber = 0;
    std::string mText;
    std::vector<std::pair<std::string, JsonValue>> mItems;
};

}  // namespace QOR::Test
