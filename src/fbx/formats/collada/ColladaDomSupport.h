// What the COLLADA element helpers share among their files: the separators of element texts,
// locale-free number printing, and element and attribute creation with plain C strings.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace QOR::Fbx::ColladaDom {

// Space, tab, carriage return and line feed (one bit each of a mask of the characters up to
// the space); never the NUL that ends a text.
inline bool IsSeparator(char c) {
    constexpr unsigned long long SEPARATORS =
        (1ull << ' ') | (1ull << '\t') | (1ull << '\r') | (1ull << '\n');
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((SEPARATORS >> u) & 1u);
}
inline void SkipSeparators(const char*& cursor) {
    while (IsSeparator(*cursor)) ++cursor;
}
// Six decimals, never an exponent (the C locale's "%f" whatever the process locale is).
void AppendFixed(std::string& out, double value);
void AppendInt(std::string& out, long long value);

inline xmlNodePtr NewChild(xmlNodePtr parent, const char* name) {
    return xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
}
inline void SetAttribute(xmlNodePtr node, const char* name, const char* value) {
    xmlNewProp(node, BAD_CAST name, BAD_CAST value);
}
inline void SetIntAttribute(xmlNodePtr node, const char* name, long long value) {
    std::string text;
    AppendInt(text, value);
    SetAttribute(node, name, text.c_str());
}

}  // namespace QOR::Fbx::ColladaDom
