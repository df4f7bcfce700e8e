// LoopbackFtpServer: an anonymous FTP server on the loopback (the Debian pyftpdlib module,
// run as a child process) serving a folder, for tests of downloads. Not Ready() where the
// module is missing; the child ends with the server object.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace QOR::Test {

class LoopbackFtpServer {
public:
    explicit LoopbackFtpServer(const std::string& folder) {
        if (access("/usr/bin/python3", X_OK) != 0) return;
        m_port = FreePort();
        if (m_port == 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            const std::string port = std::to_string(m_port);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execl("/usr/bin/python3", "python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                  port.c_str(), "-d", folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once it accepts connections (a missing module ends the child at once).
        for (int i = 0; i < 100 && !m_ready; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            m_ready = Accepts();
        }
    }
    ~LoopbackFtpServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    bool Ready() const { return m_ready; }
    std::string Url(const std::string& path) const {
        return "ftp://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    static int FreePort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        close(s);
        return port;
    }
    bool Accepts() const {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        const bool connected =
            connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(s);
        return connected;
    }

    int m_port = 0;
    pid_t m_pid = -1;
    bool m_ready = false;
};

}  // namespace QOR::Test
