#include "fbx/core/KFile.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "fbx/core/KFbxFormat.h"
#include "fbx/core/KFbxSystemPath.h"

namespace QOR::Fbx {

namespace {

int KindOfMode(const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            return plus ? KFile::eREAD_WRITE : KFile::eREAD;
        case 'w':
            return plus ? KFile::eREAD_WRITE : KFile::eWRITE;
        case 'a':
            return plus ? KFile::eREAD_WRITE : KFile::eAPPEND;
        default:
            return KFile::eREAD;
    }
}

// A file opened only for reading is read through our own positioned reads: a seek then only
// moves a number, where the C library asks the system at each one and reads its buffer again
// (the readers seek back and forth over their blocks). At its first seek a file up to this
// size is read whole and served from memory from then on; a file only read from its start
// (a format probe, a text read line by line) never holds more than the library's buffer.
constexpr off_t WHOLE_FILE_SIZE = off_t(1) << 20;

}  // namespace

struct KFileReadCookie {
    FILE* file = nullptr;  // the stream opened on the path: its descriptor is read, it closes it
    off_t position = 0;
    off_t opened = 0;                 // the file's size when it opened
    bool whole = false;               // reading it whole was tried
    std::unique_ptr<char[]> content;  // the whole file, or none
    off_t size = 0;                   // of the content
};

namespace {

void ReadWhole(KFileReadCookie& cookie);

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
    auto* read = static_cast<KFileReadCookie*>(cookie);
    ssize_t got;
    if (read->content) {
        const off_t left = read->position < read->size ? read->size - read->position : 0;
        got = ssize_t(std::min(off_t(size), left));
        if (got > 0) std::memcpy(buffer, read->content.get() + read->position, size_t(got));
    } else {
        got = pread(fileno(read->file), buffer, size, read->position);
    }
    if (got > 0) read->position += got;
    return got;
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
    auto* read = static_cast<KFileReadCookie*>(cookie);
    // Asking where the stream stands is no seek.
    if (!read->whole && !(whence == SEEK_CUR && *offset == 0)) ReadWhole(*read);
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = read->position;
    } else if (whence == SEEK_END) {
        struct stat status;
        if (read->content)
            base = read->size;
        else if (fstat(fileno(read->file), &status) == 0)
            base = status.st_size;
        else
            return -1;
    }
    if (*offset < -base) {
        errno = EINVAL;
        return -1;
    }
    read->position = base + off_t(*offset);
    *offset = read->position;
    return 0;
}

int CookieClose(void* cookie) {
    auto* read = static_cast<KFileReadCookie*>(cookie);
    const int result = std::fclose(read->file);
    delete read;
    return result;
}

// The whole of a small file, or none when it is larger or cannot be read in full.
void ReadWhole(KFileReadCookie& cookie) {
    cookie.whole = true;
    const off_t size = cookie.opened;
    if (size <= 0 || size > WHOLE_FILE_SIZE) return;
    std::unique_ptr<char[]> content(new (std::nothrow) char[size_t(size) + KFile::CONTENT_PAD]);
    if (!content) return;
    std::memset(content.get() + size, 0, KFile::CONTENT_PAD);
    off_t done = 0;
    while (done < size) {
        const ssize_t got =
            pread(fileno(cookie.file), content.get() + done, size_t(size - done), done);
        if (got <= 0) return;
        done += got;
    }
    cookie.content = std::move(content);
    cookie.size = size;
}

// The stream over a regular file opened for reading, or the file's own stream (and no
// reader).
FILE* PositionedReader(FILE* file, KFileReadCookie*& reader) {
    reader = nullptr;
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return file;
    auto* cookie = new (std::nothrow) KFileReadCookie;
    if (!cookie) return file;
    cookie->file = file;
    cookie->opened = status.st_size;
    FILE* stream = fopencookie(cookie, "r", {CookieRead, nullptr, CookieSeek, CookieClose});
    if (!stream) {
        delete cookie;
        return file;
    }
    reader = cookie;
    return stream;
}

template <typename T> T Swapped(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

}  // namespace

KFile::KFile() = default;

KFile::~KFile() { KFile::Close(); }

bool KFile::Open(const char* path, const char* mode) {
    mPath = path;
    if (mStream) {
        std::fclose(mStream);
        mStream = nullptr;
    }
    mReader = nullptr;
    if (!path || !*path || !mode || !*mode) return false;
    // Reading looks for an existing file: a file found as spelled is that file, so the open
    // itself asks first, and only a failed one looks further (the lookup then decides as it
    // always has). Appending also looks for an existing file, but its open would create one;
    // writing creates one in an existing folder.
    if (mode[0] == 'r') mStream = std::fopen(path, mode);
    if (!mStream) {
        const std::string system =
            mode[0] == 'w' ? SystemPath::ForCreation(path) : SystemPath::Existing(path);
        mStream = std::fopen(system.c_str(), mode);
    }
    if (!mStream) return false;
    mOpenKind = KindOfMode(mode);
    if (mOpenKind == eREAD) mStream = PositionedReader(mStream, mReader);
    return true;
}

bool KFile::OpenMode(const char* path, int kind, bool text) {
    static const char* const MODES[] = {"r", "w", "w+", "a"};
    if (kind < eREAD || kind > eAPPEND) return false;
    std::string mode = MODES[kind];
    mode += text ? "t" : "b";
    if (!Open(path, mode.c_str())) return false;
    mOpenKind = kind;
    return true;
}

bool KFile::Close() {
    if (!mStream) return true;
    const bool ok = std::fclose(mStream) == 0;
    mStream = nullptr;
    mReader = nullptr;
    return ok;
}

size_t KFile::Read(void* buffer, size_t count) {
    if (!mStream || !buffer) return 0;
    return std::fread(buffer, 1, count, mStream);
}

char* KFile::ReadString(char* buffer, int size, bool word) {
    if (!mStream || !buffer || size <= 0) return nullptr;
    if (word) {
        char format[32];
        std::snprintf(format, sizeof format, "%%%ds", size);
        return std::fscanf(mStream, format, buffer) == 1 ? buffer : nullptr;
    }
    flockfile(mStream);
    int stored = 0;
    while (stored < size - 1) {
        const int c = getc_unlocked(mStream);
        if (c == EOF) break;
        buffer[stored++] = char(c);
        if (c == '\n') break;
        if (c == '\r') {
            const int next = getc_unlocked(mStream);
            if (next == '\n' && stored < size - 1)
                buffer[stored++] = '\n';
            else if (next != EOF)
                ungetc(next, mStream);
            break;
        }
    }
    funlockfile(mStream);
    if (stored == 0) return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

int32_t KFile::ReadInt32(int32_t& value, bool swap) {
    if (!mStream) return 0;
    int32_t read;
    if (std::fread(&read, 4, 1, mStream) == 1) value = swap ? Swapped(read) : read;
    return value;
}

uint32_t KFile::ReadUInt32(uint32_t& value, bool swap) {
    if (!mStream) return 0;
    uint32_t read;
    if (std::fread(&read, 4, 1, mStream) == 1) value = swap ? Swapped(read) : read;
    return value;
}

int KFile::ReadInt16(int16_t& value, bool swap) {
    if (!mStream) return 0;
    int16_t read;
    if (std::fread(&read, 2, 1, mStream) == 1) value = swap ? Swapped(read) : read;
    return uint16_t(value);
}

int KFile::ReadUInt16(uint16_t& value, bool swap) {
    if (!mStream) return 0;
    uint16_t read;
    if (std::fread(&read, 2, 1, mStream) == 1) value = swap ? Swapped(read) : read;
    return value;
}

char KFile::ReadChar(char& c) {
    if (!mStream) return 0;
    const int read = std::fgetc(mStream);
    if (read != EOF) c = char(read);
    return c;
}

unsigned char KFile::ReadUChar(unsigned char& c) {
    if (!mStream) return 0;
    const int read = std::fgetc(mStream);
    if (read != EOF) c = static_cast<unsigned char>(read);
    return c;
}

size_t KFile::Write(const void* buffer, size_t count) {
    if (!mStream || !buffer) return 0;
    return std::fwrite(buffer, 1, count, mStream);
}

int KFile::Seek(int origin, int64_t offset) {
    if (!mStream) return -1;
    const int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
    return fseeko(mStream, off_t(offset), whence);
}

int64_t KFile::Tell() { return mStream ? int64_t(ftello(mStream)) : 0; }

void KFile::SetPosition(int64_t offset) {
    if (mStream) fseeko(mStream, off_t(offset), SEEK_SET);
}

bool KFile::IsOpen() const { return mStream != nullptr; }

int KFile::GetError() { return mStream ? std::ferror(mStream) : 0; }

void KFile::ClearError() {
    if (mStream) std::clearerr(mStream);
}

bool KFile::IsEOF() { return mStream && std::feof(mStream); }

int KFile::Printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = VPrintf(format, arguments);
    va_end(arguments);
    return written;
}

int KFile::VPrintf(const char* format, va_list arguments) {
    if (!IsOpen()) return 0;
    return int(FormatAndWrite(format, arguments, false, [this](const char* text, size_t count) {
        return Write(text, count);
    }));
}

int KFile::Truncate(int64_t length) {
    if (!mStream) return -1;
    std::fflush(mStream);
    return ftruncate(fileno(mStream), off_t(length)) == 0 ? 0 : -1;
}

void* KFile::GetMemoryBuffer(size_t& size) {
    size = 0;
    return nullptr;
}

const char* KFile::GetContent(int64_t& size) {
    size = 0;
    if (!mReader || !mReader->content) return nullptr;
    size = int64_t(mReader->size);
    return mReader->content.get();
}

std::unique_ptr<char[]> KFile::TakeContent(int64_t& size) {
    size = 0;
    if (!mReader) return nullptr;
    // Read whole here rather than through a seek, which would give the stream a buffer too.
    if (!mReader->whole) ReadWhole(*mReader);
    if (!mReader->content) return nullptr;
    size = int64_t(mReader->size);
    mReader->size = 0;
    return std::move(mReader->content);
}

}  // namespace QOR::Fbx
