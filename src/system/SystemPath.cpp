// Paths and addresses: pure text operations on UTF-8 paths, except AbsolutePath, which
// reads the current directory. The system's own form separates with '/'; a '\' is read as
// a separator too; a leading "\\" (network share) is kept.
#include "system/LowerCase.h"
#include "system/PathComponents.h"
#include "system/System.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace QOR {

namespace {

// Archive extensions, in the order in which paths are tested.
const char* const ARCHIVE_EXTENSIONS[] = {".qorz", ".kmz", ".zip"};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The last component of a path, trailing separators skipped; empty when it has none.
std::string_view LastComponent(std::string_view path) {
    size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    size_t begin = end;
    while (begin > 0 && !IsSeparator(path[begin - 1])) --begin;
    return path.substr(begin, end - begin);
}

// The path without its last component (as LastComponent found it) and the one character in
// front of it. The length is counted from the path's end, so that trailing separators cut the
// component's own text short ("a/b//" leaves "a/b"): callers rely on that spelling.
std::string_view WithoutComponent(std::string_view path, std::string_view last) {
    if (last.empty() || path.size() <= last.size() + 1) return std::string_view();
    return path.substr(0, path.size() - last.size() - 1);
}

// Whether a component is the name without regard to case, as the C strings compare: both end
// at their first null character.
bool IsNamed(std::string_view component, const char* name) {
    const size_t length = std::min(component.find('\0'), component.size());
    return std::strlen(name) == length && strncasecmp(component.data(), name, length) == 0;
}

// The text the path operations read: a path ends at its first null character, as its C string.
std::string_view TextOf(const std::string& path) { return std::string_view(path.c_str()); }

// Where the separators of a path begin: after a leading "\\\\" (network share), which is kept.
size_t SeparatorsFrom(std::string_view text) {
    return text.size() >= 2 && text[0] == '\\' && text[1] == '\\' ? 2 : 0;
}

// The last separator of a path, as NormalizePath spells it with '/'; npos when it has none.
size_t LastSeparator(std::string_view text) {
    const size_t from = SeparatorsFrom(text);
    for (size_t i = text.size(); i > from; --i)
        if (IsSeparator(text[i - 1])) return i - 1;
    return std::string_view::npos;
}

// The text in NormalizePath's spelling (without a trailing separator added), into a string.
void AssignNormalized(std::string& out, std::string_view text) {
    out.assign(text.data(), text.size());
    for (size_t i = SeparatorsFrom(text); i < out.size(); ++i)
        if (out[i] == '\\') out[i] = '/';
}

// The last component of a path as ParsePath splits it: what follows the last separator, which
// holds no separator to respell.
std::string_view NameOf(std::string_view text) {
    const size_t slash = LastSeparator(text);
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first place of a lower-case text in a path read as LowerCase spells it; npos when none.
// A text that starts with a character no case changes (an extension's '.') is looked for by
// that character first.
size_t FindLowered(std::string_view text, std::string_view lower) {
    if (lower.empty() || lower.size() > text.size())
        return lower.empty() ? 0 : std::string_view::npos;
    const bool firstHasCase = IsLetter(lower[0]);
    const size_t last = text.size() - lower.size();
    for (size_t pos = 0; pos <= last; ++pos) {
        if (!firstHasCase) {
            const void* first = std::memchr(text.data() + pos, lower[0], last - pos + 1);
            if (!first) break;
            pos = size_t(static_cast<const char*>(first) - text.data());
        }
        size_t k = 0;
        while (k < lower.size() && LowerLetter(text[pos + k]) == lower[k]) ++k;
        if (k == lower.size()) return pos;
    }
    return std::string_view::npos;
}

// What a "file:///" or "file://localhost" address leaves once its prefix is gone: a drive
// path stays as it is ("C:/x"); anything else is a path from the root of this file system.
std::string AfterFilePrefix(const std::string& rest) {
    if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') return rest;
    return "/" + rest;
}

}  // namespace

std::string System::NormalizePath(const char* text, bool addTrailing) {
    if (!text) return std::string();
    std::string s = text;
    const size_t start = (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') ? 2 : 0;
    for (size_t i = start; i < s.size(); ++i)
        if (s[i] == '\\') s[i] = '/';
    if (addTrailing && s.size() >= 2 && s.back() != '/') s += '/';
    return s;
}

std::string System::NormalizePath(const std::string& text, bool addTrailing) {
    return NormalizePath(text.c_str(), addTrailing);
}

std::string System::NativePath(const char* text) {
    if (!text) return std::string();
    std::string s = text;
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

std::string System::NativePath(const std::string& text) { return NativePath(text.c_str()); }

std::string System::GetLastComponent(const std::string& path) {
    return std::string(LastComponent(path));
}

std::string System::RemoveLastComponent(const std::string& path) {
    return std::string(WithoutComponent(path, LastComponent(path)));
}

std::string System::LocateComponent(const std::string& path, const std::string& name) {
    return LocateFirstComponent(path, {name.c_str()});
}

std::string LocateFirstComponent(const std::string& path,
                                 std::initializer_list<const char*> names) {
    if (path.empty()) return std::string();
    // The components peel off from the end; the nearest one of a name earlier in the list than
    // any found so far is kept, until the first name has one. A name found first in front of
    // nothing has no answer.
    std::string_view remainder = path;
    std::string_view component;
    std::string_view found;
    size_t best = names.size();
    do {
        component = LastComponent(remainder);
        remainder = WithoutComponent(remainder, component);
        for (size_t i = 0; i < best && !remainder.empty(); ++i) {
            if (!IsNamed(component, names.begin()[i])) continue;
            best = i;
            found = remainder;
            break;
        }
        if (best == 0 || remainder.size() <= 1 || remainder == "\\\\" ||
            (remainder.size() == 2 && IsLetter(remainder[0]) && remainder[1] == ':'))
            break;
    } while (!component.empty());
    return best < names.size() ? std::string(found) : std::string();
}

std::string System::AbsolutePath(const std::string& text) {
    std::string s = NormalizePath(text);
    // What the address prefix leaves is in NormalizePath's spelling already: a second pass
    // would copy it as it is.
    if (!StripFileURL(s)) return s;
    if (s.empty() || s[0] != '.') return s;
    // The current directory in this platform's own form, which separates with '/'.
    const std::string current = GetCurrDirectory();
    if (s.size() >= 2 && s[1] == '.') return current + "/" + s;
    return current + s.substr(1);
}

void System::ParsePath(const std::string& path, std::string& name, std::string& directory) {
    if (&name == &path || &directory == &path) {
        const std::string copy = path;
        ParsePath(copy, name, directory);
        return;
    }
    // The parts are cut from the path itself and take NormalizePath's spelling: the name holds
    // no separator, the folder ends with the last one.
    const std::string_view text = TextOf(path);
    const size_t slash = LastSeparator(text);
    if (slash == std::string_view::npos) {
        name.assign(text.data(), text.size());
        directory.clear();
        return;
    }
    AssignNormalized(directory, text.substr(0, slash + 1));
    name.assign(text.data() + slash + 1, text.size() - slash - 1);
}

void System::ParseExtension(const std::string& path, std::string& base, std::string& extension,
                            bool lowerCase) {
    if (&base == &path || &extension == &path) {
        const std::string copy = path;
        ParseExtension(copy, base, extension, lowerCase);
        return;
    }
    const std::string_view name = NameOf(TextOf(path));
    const size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos) {
        base.assign(name.data(), dot);
        extension.assign(name.data() + dot, name.size() - dot);
    } else {
        base.assign(name.data(), name.size());
        extension.clear();
    }
    if (lowerCase)
        for (char& c : extension) c = LowerLetter(c);
}

bool System::IsUNCPath(const std::string& path) {
    return path.size() > 2 && path[0] == '\\' && path[1] == '\\';
}

bool System::IsFTP(const std::string& text) {
    return StartsWith(text, "ftp://") || StartsWith(text, "FTP://");
}

bool System::IsHTTP(const std::string& text) {
    return StartsWith(text, "http://") || StartsWith(text, "HTTP://") ||
           StartsWith(text, "https://") || StartsWith(text, "HTTPS://");
}

bool System::IsLocal(const std::string& text) { return !IsFTP(text) && !IsHTTP(text); }

bool System::StripFileURL(std::string& text) {
    if (!IsLocal(text)) return false;
    if (StartsWith(text, "file:///") || StartsWith(text, "FILE:///")) {
        text = AfterFilePrefix(text.substr(8));
    } else if (StartsWith(text, "file://localhost") || StartsWith(text, "FILE://localhost")) {
        text = text.size() > 17 ? AfterFilePrefix(text.substr(17)) : std::string();
    }
    return true;
}

bool System::IsAbsolutePath(const std::string& path) {
    const std::string n = NormalizePath(path);
    if (!IsLocal(n)) return true;
    if (!n.empty() && n[0] == '/') return true;
    return n.size() > 1 && ((IsLetter(n[0]) && n[1] == ':') || (n[0] == '\\' && n[1] == '\\'));
}

bool System::IsArchiveExtension(const std::string& extension) {
    const std::string lower = LowerCase(extension);
    for (const char* e : ARCHIVE_EXTENSIONS)
        if (lower == e) return true;
    return false;
}

bool System::IsArchivePath(const std::string& path) {
    // Read as the lower-case path in NormalizePath's spelling, without making either.
    const std::string_view text = TextOf(path);
    const size_t from = SeparatorsFrom(text);
    for (const char* e : ARCHIVE_EXTENSIONS) {
        const size_t pos = FindLowered(text, e);
        if (pos == std::string_view::npos) continue;
        const size_t end = pos + std::strlen(e);
        if (end == text.size() || text[end] == '/' || (text[end] == '\\' && end >= from) ||
            text[end] == '?')
            return true;
    }
    return false;
}

std::string System::GetArchivePath(const std::string& path) {
    const std::string_view text = TextOf(path);
    for (const char* e : ARCHIVE_EXTENSIONS) {
        const size_t pos = FindLowered(text, e);
        if (pos == std::string_view::npos) continue;
        std::string archive;
        AssignNormalized(archive, text.substr(0, pos + std::strlen(e)));
        return archive;
    }
    return std::string();
}

int System::ParseTokens(const std::string& text, TokenList& tokens) {
    tokens.clear();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n) return 0;

    size_t start = i;
    bool inQuotes = false;
    // After a token: skip white space; the next token starts after it.
    auto next = [&](size_t from) {
        size_t j = from + 1;
        while (j < n && IsSpace(text[j])) ++j;
        start = j;
        return j - 1;  // the loop's increment lands on j
    };
    for (; i < n; ++i) {
        const char c = text[i];
        const bool last = i == n - 1;
        if (!inQuotes) {
            if (c == '"') {
                inQuotes = true;  // an unquoted token in progress is discarded
                start = i + 1;
            } else if (IsSpace(c)) {
                tokens.push_back(text.substr(start, i - start));
                i = next(i);
            } else if (last) {
                tokens.push_back(text.substr(start, i - start + 1));
                start = n;
            }
        } else {
            if (c == '"') {
                tokens.push_back(text.substr(start, i - start));
                inQuotes = false;
                i = next(i);
            } else if (last) {
                tokens.push_back(text.substr(start, i - start + 1));
                start = n;
            }
        }
    }
    if (start < n) tokens.push_back(text.substr(start));
    return static_cast<int>(tokens.size());
}

}  // namespace QOR
