/*
 * Converts lists of file paths to and from two drag-and-drop forms: text/uri-list, and a binary
 * block with a 20-byte header followed by UTF-16 names. ParseUriList splits the text into lines,
 * ParseUriLine sorts out local files and PercentDecode restores their bytes; BuildUriList does the
 * reverse. BuildFileDropBlock and ParseFileDropBlock are the pair for the binary form. Both
 * parsers bound the size and the number of entries and leave no partial result when they fail.
 */
#include "platform/DropFormats.h"

#include <unistd.h>

#include <climits>

#include "platform/TextConversion.h"

namespace QOR::Platform {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Folds only ASCII letters, so the result does not depend on the locale; other bytes must be
// equal.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

uint32_t ReadLe32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// One line of a uri-list: false for a malformed file URI; path stays empty for a line
// that names no local file (skipped counts those that were URIs).
bool ParseUriLine(std::string_view line, const std::string& hostName, std::string& path,
                  bool& skipped) {
    // Three outcomes leave here: false for a malformed file URI, true with skipped set for a URI
    // of another scheme or host, and true with an empty path for a blank or comment line.
    path.clear();
    skipped = false;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') return true;
    if (!StartsWithIgnoringCase(line, "file:")) {
        skipped = true;
        return true;
    }
    std::string_view rest = line.substr(5);
    std::string_view host;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return false;
        host = rest.substr(0, slash);
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') return false;
    // A query or fragment is not part of the path.
    const size_t end = rest.find_first_of("?#");
    // Cut before decoding, so that an encoded %3F or %23 survives as a '?' or '#' in the file
    // name.
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    // An empty host or "localhost" means this machine. When hostName is empty, other named hosts
    // are skipped.
    if (!host.empty() && !EqualsIgnoringCase(host, "localhost") &&
        (hostName.empty() || !EqualsIgnoringCase(host, hostName))) {
        skipped = true;
        return true;
    }
    return PercentDecode(rest, path) && !path.empty();
}

}  // namespace

bool PercentDecode(std::string_view text, std::string& decoded) {
    decoded.clear();
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie within the text: "%41" decodes to 'A', while "%4" fails.
            if (i + 2 >= text.size()) return false;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Refuses a raw 0 byte as well as an encoded %00, since either would cut the path short
        // once it is used as a C string.
        if (c == '\0') return false;
        decoded.push_back(c);
    }
    return true;
}

std::string PercentEncodePath(std::string_view path) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        // Unsigned, so that bytes from 0x80 up give table indices from 0 to 15 below: the UTF-8
        // bytes C3 A9 become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                           byte == '.' || byte == '~' || byte == '/';
        if (plain) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(HEX[byte >> 4]);
            encoded.push_back(HEX[byte & 15]);
        }
    }
    return encoded;
}

bool ParseUriList(std::string_view list, const std::string& hostName, UriListResult& result) {
    result = UriListResult();
    if (list.size() > MAX_DROP_LIST_BYTES) return false;
    // Some programs end the data with a 0 byte: it ends the list.
    const size_t zero = list.find('\0');
    if (zero != std::string_view::npos) {
        // Further 0 bytes may follow the first, but other data after it makes the list invalid.
        if (list.find_first_not_of('\0', zero) != std::string_view::npos) return false;
        list = list.substr(0, zero);
    }
    size_t entries = 0;
    while (!list.empty()) {
        const size_t newline = list.find('\n');
        std::string_view line = list.substr(0, newline);
        list = newline == std::string_view::npos ? std::string_view() : list.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string path;
        bool skipped = false;
        if (!ParseUriLine(line, hostName, path, skipped)) {
            result = UriListResult();
            return false;
        }
        // Blank and comment lines do not count towards the entry limit; skipped URIs do.
        if (path.empty() && !skipped) continue;
        if (++entries > MAX_DROP_LIST_ENTRIES) {
            result = UriListResult();
            return false;
        }
        if (skipped) {
            ++result.skipped;
        } else {
            result.paths.push_back(std::move(path));
        }
    }
    return true;
}

std::string BuildUriList(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        list += "file://";
        list += PercentEncodePath(path);
        list += "\r\n";
    }
    return list;
}

std::vector<uint8_t> BuildFileDropBlock(const std::vector<std::string>& paths) {
    std::vector<uint8_t> block;
    // Five 32-bit fields, low byte first: the offset of the names, three zeros, and a 1 that marks
    // the names as UTF-16. ParseFileDropBlock reads the first at byte 0 and the last at byte 16.
    WriteLe32(block, static_cast<uint32_t>(FILE_DROP_HEADER_SIZE));
    WriteLe32(block, 0);
    WriteLe32(block, 0);
    WriteLe32(block, 0);
    WriteLe32(block, 1);
    for (const std::string& path : paths) {
        // An empty name would put a lone 0 unit in the list, which the parser takes for its end.
        if (path.empty()) continue;
        for (const char16_t unit : Utf8ToUtf16(path)) {
            block.push_back(static_cast<uint8_t>(unit & 0xFF));
            block.push_back(static_cast<uint8_t>(unit >> 8));
        }
        block.push_back(0);
        block.push_back(0);
    }
    // The closing 0 unit. For the single path "/a" the names take 4 bytes, their terminator 2 and
    // this 2, which makes 28 bytes with the header.
    block.push_back(0);
    block.push_back(0);
    return block;
}

bool ParseFileDropBlock(const uint8_t* data, size_t size, std::vector<std::string>& paths) {
    paths.clear();
    if (!data || size < FILE_DROP_HEADER_SIZE || size > MAX_DROP_LIST_BYTES) return false;
    const uint32_t offset = ReadLe32(data);
    const uint32_t wide = ReadLe32(data + 16);
    // The offset is checked against both the header and the block size before it is used, so the
    // subtraction below cannot wrap.
    if (offset < FILE_DROP_HEADER_SIZE || offset > size || wide != 1) return false;
    // Rounds down, so an odd last byte is ignored.
    const size_t units = (size - offset) / 2;
    const uint8_t* list = data + offset;
    std::u16string name;
    size_t entries = 0;
    for (size_t i = 0; i < units; ++i) {
        // Built from single bytes because the offset may be odd, which would leave 16-bit reads
        // unaligned.
        const auto unit = static_cast<char16_t>(list[2 * i] | list[2 * i + 1] << 8);
        if (unit != 0) {
            name.push_back(unit);
            continue;
        }
        if (name.empty()) return true;  // the list's final 0
        if (++entries > MAX_DROP_LIST_ENTRIES) break;
        paths.push_back(Utf16ToUtf8(name));
        name.clear();
    }
    // No final 0 within the block, or too many entries.
    paths.clear();
    return false;
}

std::string GetHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte of the zeroed buffer is kept out of the call, so the name stays terminated
    // even when it is cut short. On failure the empty result makes ParseUriLine accept only an
    // empty host or "localhost".
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

}  // namespace QOR::Platform
