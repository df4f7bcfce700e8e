// Formatted output of the toolkit's files: the text is formatted into a 16 KB stack buffer,
// or a heap buffer when it is longer, and handed in one piece to the file's write.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace QOR::Fbx {

// write(bytes, count) receives the text without its terminating zero, or with it when
// withZero is set; its result is returned (0 when formatting fails).
template <typename Write>
size_t FormatAndWrite(const char* format, va_list arguments, bool withZero, Write write) {
    char stack[16384];
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(stack, sizeof stack, format, copy);
    va_end(copy);
    if (length < 0) return 0;
    const size_t count = size_t(length) + (withZero ? 1 : 0);
    if (size_t(length) < sizeof stack) return write(stack, count);
    std::vector<char> heap(size_t(length) + 1);
    va_copy(copy, arguments);
    std::vsnprintf(heap.data(), heap.size(), format, copy);
    va_end(copy);
    return write(heap.data(), count);
}

}  // namespace QOR::Fbx
