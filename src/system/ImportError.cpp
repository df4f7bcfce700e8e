/*
 * Holds one failure as code, place and message, and falls back on a fixed name table when the
 * message is empty.
 */
#include "system/ImportError.h"

#include <utility>

namespace QOR {

namespace {

// The code is the index, so the order must follow the enum: BAD_HEADER is 3 and finds "bad
// header".
constexpr const char* CODE_NAMES[ImportError::CODE_COUNT] = {
    "no error", "cannot read", "truncated", "bad header", "bad data", "unsupported", "no importer",
};

}  // namespace

void ImportError::Set(Code newCode, int64_t newOffset, std::string newText) {
    if (IsSet()) return;
    code = newCode;
    offset = newOffset < 0 ? NO_OFFSET : newOffset;
    text = std::move(newText);
}

const char* ImportError::CodeName(Code code) {
    return code >= NONE && code < CODE_COUNT ? CODE_NAMES[code] : "unknown";
}

std::string ImportError::Describe() const {
    std::string description = text.empty() ? std::string(CodeName(code)) : text;
    if (HasOffset()) description += " (at byte " + std::to_string(offset) + ")";
    return description;
}

}  // namespace QOR
