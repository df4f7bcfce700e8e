// DropFormats: the two forms in which a drag carries a list of files. text/uri-list is what
// the desktop's drag and drop exchanges: one URI a line, lines ended by CR LF, comment lines
// starting with '#'. The file-drop block is the program's own binary form of a list: a
// 20-byte header {offset of the list (20), point x, point y, non-client flag, wide flag (1)},
// all 32-bit little-endian, then each path as UTF-16LE text with its terminating 0, then
// one more 0.
//
// Both readers take data from other programs: every length is checked against the bytes
// given and against the limits below, and a list that breaks the rules is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QOR::Platform {

// Largest list read (bytes) and most entries taken from one list.
constexpr size_t MAX_DROP_LIST_BYTES = 16u << 20;
constexpr size_t MAX_DROP_LIST_ENTRIES = 65536;
constexpr size_t FILE_DROP_HEADER_SIZE = 20;

// Decodes %XX escapes; false for a '%' not followed by two hexadecimal digits, or a
// decoded 0 byte.
bool PercentDecode(std::string_view text, std::string& decoded);
// Escapes every byte outside the unreserved characters and '/' as %XX (upper-case).
std::string PercentEncodePath(std::string_view path);

// What ParseUriList found.
struct UriListResult {
    std::vector<std::string> paths;  // the local files, decoded, in list order
    size_t skipped = 0;              // URIs that name no local file (another host or scheme)
};
// The local file paths of a text/uri-list: file URIs whose host is empty, "localhost" or
// hostName (compared ignoring case). False, result empty, when the list is too large, holds
// a 0 byte, more entries than the limit, or a file URI that is not absolute or does not
// decode.
bool ParseUriList(std::string_view list, const std::string& hostName, UriListResult& result);
// A text/uri-list naming the absolute paths (empty paths left out), each line ended by
// CR LF.
std::string BuildUriList(const std::vector<std::string>& paths);

// The block for the UTF-8 paths (empty paths left out).
std::vector<uint8_t> BuildFileDropBlock(const std::vector<std::string>& paths);
// The UTF-8 paths of a block, in its order (empty names skipped). False, paths empty, for a
// block shorter than its header, a list offset outside it, a list without its final 0, a
// narrow (non-wide) block, or more entries than the limit.
bool ParseFileDropBlock(const uint8_t* data, size_t size, std::vector<std::string>& paths);

// The machine's host name ("" when it cannot be read).
std::string GetHostName();

}  // namespace QOR::Platform
