// AssimpIOStream: one file as the Assimp library reads it, held whole in a little-endian
// ByteReader. Read-only: writes write nothing. The cursor stays inside the data; every
// operation of a stream whose file could not be read answers 0 (Seek a failure).
#pragma once

#include <string>

#include <assimp/IOStream.hpp>

#include "media/ByteReader.h"

namespace QOR {

class AssimpIOStream : public Assimp::IOStream {
public:
    explicit AssimpIOStream(const std::string& path);
    ~AssimpIOStream() override;

    bool IsValid() const { return m_reader.IsValid(); }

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
    ByteReader m_reader;
};

}  // namespace QOR
