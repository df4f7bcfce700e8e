// KFile: a file on disk over the C library's buffered streams, opened by a UTF-8 toolkit
// path ('\' separates parts like '/'; a file that is not found is looked up once more
// ignoring case). KMemoryFile offers the same interface over a memory block, and
// KChainedFile stands on either. Operations on a file that is not open do nothing and answer
// 0, false, NULL or -1. Offsets are 64-bit.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

class KFile {
public:
    // What a file was opened for.
    enum EOpenKind {
        eREAD = 0,
        eWRITE = 1,
        eREAD_WRITE = 2,
        eAPPEND = 3
    };
    // Formatted output is written in one piece whatever its length; this much needs no heap.
    static constexpr size_t PRINTF_BUFFER_SIZE = 16384;

    KFile();
    virtual ~KFile();
    KFile(const KFile&) = delete;
    KFile& operator=(const KFile&) = delete;

    // C library mode texts ("rb", "w+b", "at" ...). Remembers the path, also on failure.
    virtual bool Open(const char* path, const char* mode);
    // Kind 0 "r", 1 "w", 2 "w+", 3 "a", with "t" or "b"; any other kind fails without
    // touching the file system.
    virtual bool OpenMode(const char* path, int kind, bool text);
    // True when the stream closed without error, and for a file that was not open.
    virtual bool Close();
    virtual size_t Read(void* buffer, size_t count);
    // Line mode: one line with its end characters (a line feed, a carriage return, or both),
    // at most size - 1 characters. Word mode: one white-space-delimited word of at most size
    // characters into a buffer of size + 1 bytes. NULL when nothing was read.
    virtual char* ReadString(char* buffer, int size, bool word = false);
    // Typed reads return the value; a failed read leaves it as it was. swap reverses the
    // bytes. The 16-bit reads return the value zero-extended.
    virtual int32_t ReadInt32(int32_t& value, bool swap = false);
    virtual uint32_t ReadUInt32(uint32_t& value, bool swap = false);
    virtual int ReadInt16(int16_t& value, bool swap = false);
    virtual int ReadUInt16(uint16_t& value, bool swap = false);
    virtual char ReadChar(char& c);
    virtual unsigned char ReadUChar(unsigned char& c);
    virtual size_t Write(const void* buffer, size_t count);
    // Origin 0 from the start, 1 from the current position, 2 from the end (other origins
    // count as 0). 0 on success.
    virtual int Seek(int origin, int64_t offset);
    virtual int64_t Tell();
    virtual void SetPosition(int64_t offset);
    virtual bool IsOpen() const;
    const KString& GetPath() const { return mPath; }
    int GetOpenKind() const { return mOpenKind; }
    virtual int GetError();
    virtual void ClearError();
    virtual bool IsEOF();
    // Writes the formatted text without its terminating zero; the number of bytes written.
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual int VPrintf(const char* format, va_list arguments);
    // 0 on success, -1 on failure.
    virtual int Truncate(int64_t length);
    // A disk file has none: size 0 and NULL.
    virtual void* GetMemoryBuffer(size_t& size);
    // The bytes of a file opened for reading only, when it holds them whole (a file of up to
    // a megabyte, from its first seek on), so that a reader may take them where they are;
    // CONTENT_PAD zero bytes follow them, and they stay until the file closes. NULL (and
    // size 0) otherwise.
    virtual const char* GetContent(int64_t& size);
    static constexpr size_t CONTENT_PAD = 16;
    // The bytes GetContent lends (with their CONTENT_PAD zero bytes), read whole now when they
    // were not yet, given to the caller, who may then change them; the file goes on reading from
    // the disk. NULL (and size 0) for a file that does not hold them.
    std::unique_ptr<char[]> TakeContent(int64_t& size);

protected:
    KString mPath;
    int mOpenKind = eREAD;

private:
    FILE* mStream = nullptr;
    // The state of a file opened for reading only, which its stream reads through.
    struct KFileReadCookie* mReader = nullptr;
};

}  // namespace QOR::Fbx
