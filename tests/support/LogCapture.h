// LogCapture: while it lives, every message sent through System::LogFunction is kept in
// memory (formatted) instead of being written; the previous log function is restored at
// the end. One capture at a time.
#pragma once

#include "system/FormatText.h"
#include "system/System.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace QOR::Test {

class LogCapture {
public:
    LogCapture() : m_previous(System::LogFunction) {
        {
            std::lock_guard<std::mutex> hold(Mutex());
            Entries().clear();
        }
        System::LogFunction = &Record;
    }
    ~LogCapture() { System::LogFunction = m_previous; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages so far, one entry per message with its newline. Direct access is for the
    // test's own thread while nothing else logs; the members below take the lock.
    static std::vector<std::string>& Entries() {
        static std::vector<std::string> entries;
        return entries;
    }
    static std::string Last() {
        std::lock_guard<std::mutex> hold(Mutex());
        return Entries().empty() ? std::string() : Entries().back();
    }

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> hold(Mutex());
        return Entries();
    }
    // Number of messages that contain the fragment.
    int Count(const std::string& fragment) const {
        const std::vector<std::string> lines = Lines();
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(),
            [&](const std::string& line) { return line.find(fragment) != std::string::npos; }));
    }
    // Every message, one after the other.
    std::string All() const {
        std::string all;
        for (const std::string& line : Lines()) all += line;
        return all;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }

    static int Record(const char* format, ...) {
        va_list args;
        va_start(args, format);
        std::string text = FormatTextV(format, args);
        va_end(args);
        std::lock_guard<std::mutex> hold(Mutex());
        Entries().push_back(text);
        return int(text.size());
    }

    int (*m_previous)(const char*, ...);
};

}  // namespace QOR::Test
