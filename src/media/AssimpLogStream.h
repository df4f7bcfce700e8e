// AssimpLogStream: the Assimp library's log stream that passes the library's warnings and
// errors to the system log. It is attached to the library's default logger
// (media/AssimpLibrary.h), which deletes it when the logger is shut down.
#pragma once

#include <cstddef>
#include <new>

#include <assimp/LogStream.hpp>

namespace QOR {

class AssimpLogStream : public Assimp::LogStream {
public:
    ~AssimpLogStream() override;
    // From the common heap without calling into the library (see AssimpIOStream).
    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* block) { ::operator delete(block); }
    // Logs the text unchanged (nothing for null).
    void write(const char* message) override;
};

}  // namespace QOR
