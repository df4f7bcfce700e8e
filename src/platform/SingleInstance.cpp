/*
 * Elects one process per folder through an flock on instance.lock, and uses a Unix socket beside
 * it to carry requests from later processes. The lock alone decides who is first; a first instance
 * whose socket cannot be made still counts as first. The caller keeps both descriptors and must
 * set them to -1 before the first AcquireInstance, which begins by releasing whatever they hold.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

namespace QOR::Platform {

namespace {

std::string SocketPath(const std::string& folder) { return folder + "/instance.socket"; }

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
}

}  // namespace

bool AcquireInstance(const std::string& folder, int& lock, int& listener) {
    ReleaseInstance(folder, lock, listener);
    const std::string lockPath = folder + "/instance.lock";
    const std::string socketPath = SocketPath(folder);
    lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return true;
    // The kernel drops the lock when its holder dies, so a lock file left behind does not block
    // the next start.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        close(lock);
        lock = -1;
        const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client >= 0) {
            sockaddr_un address = AddressOf(socketPath);
            if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                const char request[] = "raise\n";
                // The first instance may be closing: its socket goes, and the request with it.
                [[maybe_unused]] const ssize_t sent =
                    send(client, request, sizeof request - 1, MSG_NOSIGNAL);
            }
            close(client);
        }
        return false;
    }
    // The first instance: a socket that a killed predecessor left is replaced.
    unlink(socketPath.c_str());
    // Non-blocking, so the accept loop in TakeInstanceRequests ends when the queue is empty.
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener >= 0) {
        sockaddr_un address = AddressOf(socketPath);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 4) != 0) {
            close(listener);
            listener = -1;
        }
    }
    return true;
}

void ReleaseInstance(const std::string& folder, int& lock, int& listener) {
    if (listener >= 0) {
        close(listener);
        listener = -1;
        // Removed while the lock is still held: no successor can have bound its own socket at this
        // path yet.
        unlink(SocketPath(folder).c_str());
    }
    if (lock >= 0) {
        close(lock);
        lock = -1;
    }
}

int TakeInstanceRequests(int listener) {
    int requests = 0;
    if (listener < 0) return requests;
    for (;;) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return requests;
        // The connection itself is the request; its bytes are not read.
        close(client);
        ++requests;
    }
}

}  // namespace QOR::Platform
