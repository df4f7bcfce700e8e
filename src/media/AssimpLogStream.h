// AssimpLogStream: the Assimp library's log stream that passes the library's warnings and
// errors to the system log. SceneIO attaches it to the library's default logger, which
// deletes it when the logger is shut down.
#pragma once

#include <assimp/LogStream.hpp>

namespace QOR {

class AssimpLogStream : public Assimp::LogStream {
public:
    ~AssimpLogStream() override;
    // Logs the text unchanged (nothing for null).
    void write(const char* message) override;
};

}  // namespace QOR
