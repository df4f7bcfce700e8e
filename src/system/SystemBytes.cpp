// Byte order conversions and bounded memory and text operations. The machine is
// little-endian: "le" copies bytes as they are, "be" reverses each item after copying.
#include "system/System.h"

#include <climits>
#include <cstdarg>
#include <cstring>

namespace QOR {

namespace {

// Moves fixed-size items between memory buffers and files, reversing the bytes of big-endian
// items, and copies or formats text into buffers of known size. The read and write calls take no
// destination size, so the caller must provide room for the whole count; a count of zero or less
// moves nothing. The bounded calls take the destination's capacity and report failure as nullptr
// or -1, emptying the destination whenever it has room for a terminator. No state is kept between
// calls.
size_t Bytes(int itemSize, int count) {
    return count > 0 ? static_cast<size_t>(itemSize) * static_cast<size_t>(count) : 0;
}

// Returns bytes, not items: 3 items of 4 bytes give 12. The two ranges must not overlap, because
// memcpy does the work.
int Copy(void* destination, const void* source, int itemSize, int count) {
    const size_t n = Bytes(itemSize, count);
    if (n) std::memcpy(destination, source, n);
    return static_cast<int>(n);
}

// Counts 16-bit units up to the terminator, so a surrogate pair counts as 2.
size_t Length16(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

// Works in place, swapping the outer bytes and moving inwards: 11 22 33 44 becomes 44 22 33 11,
// then 44 33 22 11. The middle byte of an odd-sized item stays put.
void System::SwapBytes(int itemSize, int count, void* data) {
    if (itemSize <= 1 || count <= 0 || !data) return;
    unsigned char* item = static_cast<unsigned char*>(data);
    for (int i = 0; i < count; ++i, item += itemSize) {
        for (int j = 0; j < itemSize / 2; ++j) {
            const unsigned char t = item[j];
            item[j] = item[itemSize - 1 - j];
            item[itemSize - 1 - j] = t;
        }
    }
}

int System::Read1(const void* source, int count, void* destination) {
    return Copy(destination, source, 1, count);
}
int System::Read2le(const void* source, int count, void* destination) {
    return Copy(destination, source, 2, count);
}
int System::Read4le(const void* source, int count, void* destination) {
    return Copy(destination, source, 4, count);
}
int System::Read8le(const void* source, int count, void* destination) {
    return Copy(destination, source, 8, count);
}
int System::Read2be(const void* source, int count, void* destination) {
    const int n = Copy(destination, source, 2, count);
    // The swap runs on the copy, so the source keeps its byte order.
    SwapBytes(2, count, destination);
    return n;
}
int System::Read4be(const void* source, int count, void* destination) {
    const int n = Copy(destination, source, 4, count);
    SwapBytes(4, count, destination);
    return n;
}
int System::Write2le(void* destination, int count, const void* source) {
    return Copy(destination, source, 2, count);
}
int System::Write4le(void* destination, int count, const void* source) {
    return Copy(destination, source, 4, count);
}
int System::Write8le(void* destination, int count, const void* source) {
    return Copy(destination, source, 8, count);
}
int System::WriteToFile1(FILE* file, int count, const void* source) {
    const size_t n = Bytes(1, count);
    if (n && file) std::fwrite(source, 1, n, file);
    return static_cast<int>(n);
}
int System::WriteToFile4le(FILE* file, int count, const void* source) {
    const size_t n = Bytes(4, count);
    if (n && file) std::fwrite(source, 4, static_cast<size_t>(count), file);
    return static_cast<int>(n);
}

void* System::Memcpy(void* destination, size_t destinationSize, const void* source, size_t count) {
    if (!destination || destinationSize == 0) return nullptr;
    if (!source || count > destinationSize) {
        // Like every bounded copy that fails: the destination holds an empty text.
        static_cast<char*>(destination)[0] = '\0';
        return nullptr;
    }
    // Memmove lets the ranges overlap. A count equal to the destination size still fits, since no
    // terminator is added.
    std::memmove(destination, source, count);
    return destination;
}

int System::Sprintf(char* destination, size_t destinationSize, const char* format, ...) {
    if (!destination || destinationSize == 0) return -1;
    if (!format) {
        destination[0] = '\0';
        return -1;
    }
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(destination, destinationSize, format, args);
    va_end(args);
    // vsnprintf returns the length the full text needs, without its terminator. With 8 bytes, 7
    // characters fit and 8 do not; the truncated text is then discarded.
    if (n < 0 || static_cast<size_t>(n) >= destinationSize) {
        destination[0] = '\0';
        return -1;
    }
    return n;
}

char* System::Strcpy(char* destination, size_t destinationSize, const char* source) {
    if (!destination || destinationSize == 0) return nullptr;
    if (!source) {
        destination[0] = '\0';
        return nullptr;
    }
    const size_t n = std::strlen(source);
    if (n >= destinationSize) {
        destination[0] = '\0';
        return nullptr;
    }
    // The extra byte carries the terminator along.
    std::memmove(destination, source, n + 1);
    return destination;
}

// The size is in char16_t units, not bytes; only the memmove length is scaled to bytes.
char16_t* System::Wcscpy(char16_t* destination, size_t destinationSize, const char16_t* source) {
    if (!destination || destinationSize == 0) return nullptr;
    if (!source) {
        destination[0] = u'\0';
        return nullptr;
    }
    const size_t n = Length16(source);
    if (n >= destinationSize) {
        destination[0] = u'\0';
        return nullptr;
    }
    std::memmove(destination, source, (n + 1) * sizeof(char16_t));
    return destination;
}

char* System::Strcat(char* destination, size_t destinationSize, const char* source) {
    if (!destination || destinationSize == 0) return nullptr;
    const size_t have = strnlen(destination, destinationSize);
    // A length equal to the size means no terminator was found within the buffer, so there is no
    // end to append to.
    if (!source || have == destinationSize) {
        destination[0] = '\0';
        return nullptr;
    }
    const size_t n = std::strlen(source);
    // The subtraction cannot wrap, as the existing text is already known to be shorter than the
    // buffer. With 5 of 8 used, 2 more characters fit and 3 do not. Failure also drops the
    // existing text.
    if (n >= destinationSize - have) {
        destination[0] = '\0';
        return nullptr;
    }
    std::memmove(destination + have, source, n + 1);
    return destination;
}

// Unlike strncpy, this terminates every successful copy and does not pad. The source needs no
// terminator within its first count characters: "abcdef" with count 3 gives "abc" in 4 bytes, but
// fails in 3.
char* System::Strncpy(char* destination, size_t destinationSize, const char* source, size_t count) {
    if (!destination || destinationSize == 0) return nullptr;
    if (!source) {
        destination[0] = '\0';
        return nullptr;
    }
    const size_t n = strnlen(source, count);
    if (n >= destinationSize) {
        destination[0] = '\0';
        return nullptr;
    }
    std::memmove(destination, source, n);
    destination[n] = '\0';
    return destination;
}

int System::RoundUpToPowerOfTwo(int value) {
    if (value <= 1) return 1;  // 0, 1 and every negative value
    // A power of two has a single bit set: 8 & 7 is 0, while 6 & 5 is 4.
    if ((value & (value - 1)) == 0) return value;
    if (value > (1 << 30)) return 0;  // the next power of two does not fit a signed 32-bit integer
    // Doubles until the value is reached, so 5 goes 1, 2, 4, 8. The check above keeps the shift
    // from overflowing.
    int result = 1;
    while (result < value) result <<= 1;
    return result;
}

}  // namespace QOR
