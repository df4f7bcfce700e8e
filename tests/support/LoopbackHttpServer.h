// LoopbackHttpServer: a minimal HTTP/1.0 server on 127.0.0.1 with an ephemeral port, run
// on its own thread for tests of downloads. Each request path maps to a canned answer.
// It serves one request per connection and stops when destroyed or after its lifetime,
// so a test can never hang on it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace QOR::Test {

class LoopbackHttpServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        bool sendLength = true;  // false: no Content-Length, the body ends with the connection
        // Above 0: the body is sent one byte at a time with this pause before each byte.
        std::chrono::milliseconds trickle{0};
        // 0 or above: the Content-Length announced in place of the body's size (a body
        // shorter than announced is a truncated answer).
        long long announced = -1;
    };

    explicit LoopbackHttpServer(std::chrono::seconds lifetime = std::chrono::seconds(20)) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (m_socket < 0 ||
            bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_socket, 8) != 0)
            return;
        socklen_t size = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        const auto deadline = std::chrono::steady_clock::now() + lifetime;
        m_thread = std::thread([this, deadline] { Run(deadline); });
    }

    ~LoopbackHttpServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_socket >= 0) close(m_socket);
    }

    void Set(const std::string& path, Answer answer) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_answers[path] = std::move(answer);
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int Requests() const { return m_requests; }

private:
    void Run(std::chrono::steady_clock::time_point deadline) {
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_socket, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0) continue;
            Serve(client);
            close(client);
        }
    }

    void Serve(int client) {
        std::string request;
        char chunk[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            request.append(chunk, static_cast<size_t>(n));
        }
        ++m_requests;
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        Answer answer{404, "nothing here", true};
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            const auto it = m_answers.find(path);
            if (it != m_answers.end()) answer = it->second;
        }
        std::string head = "HTTP/1.0 " + std::to_string(answer.status) + " Status\r\n";
        if (answer.sendLength)
            head += "Content-Length: " +
                    (answer.announced >= 0 ? std::to_string(answer.announced)
                                           : std::to_string(answer.body.size())) +
                    "\r\n";
        head += "Connection: close\r\n\r\n";
        if (answer.trickle.count() > 0) {
            if (!SendAll(client, head)) return;
            for (const char byte : answer.body) {
                // Sleeps in short steps, so that the server stops when it is destroyed.
                const auto next = std::chrono::steady_clock::now() + answer.trickle;
                while (!m_stop && std::chrono::steady_clock::now() < next)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (m_stop || !SendAll(client, std::string(1, byte))) return;
            }
            return;
        }
        SendAll(client, head + answer.body);
    }

    static bool SendAll(int client, const std::string& all) {
        size_t sent = 0;
        while (sent < all.size()) {
            const ssize_t n = send(client, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    std::thread m_thread;
};

}  // namespace QOR::Test
