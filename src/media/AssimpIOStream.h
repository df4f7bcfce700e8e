// AssimpIOStream: one file as the Assimp library reads it. A local file is read from disk
// piece by piece as the library asks for it, so that a large model is never held whole
// beside what the library builds from it; a package member or a download is held whole in a
// little-endian ByteReader. Read-only: writes write nothing. The cursor stays inside the
// data; every operation of a stream whose file could not be read answers 0 (Seek a failure).
// An empty file, or one whose size does not fit 32 bits, cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include <assimp/IOStream.hpp>

#include "media/ByteReader.h"

namespace QOR {

class AssimpIOStream : public Assimp::IOStream {
public:
    explicit AssimpIOStream(const std::string& path);
    ~AssimpIOStream() override;
    AssimpIOStream(const AssimpIOStream&) = delete;
    AssimpIOStream& operator=(const AssimpIOStream&) = delete;
    // From the common heap, as the library's own objects, but without calling into the
    // library, which is loaded only when it is needed (media/AssimpLibrary.h).
    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* block) { ::operator delete(block); }

    bool IsValid() const { return m_file || (m_reader && m_reader->IsValid()); }

    // Copies up to count items of size bytes and answers how many were begun (an item cut
    // short by the end of the data counts); 0 at the end.
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    // SET: offset from the start, failing past the end; CUR: from the cursor; END: from the
    // end, failing before the start. A cursor taken past the end stops at it.
    aiReturn Seek(size_t offset, aiOrigin origin) override;
    size_t Tell() const override;
    size_t FileSize() const override;
    void Flush() override;

private:
    // Opens a plain local file for reading in pieces; false when the path names something
    // else (a package member, an address) or the file cannot be read that way.
    bool OpenLocal(const std::string& path);

    FILE* m_file = nullptr;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    std::unique_ptr<ByteReader> m_reader;
};

}  // namespace QOR
