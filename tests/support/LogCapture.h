// LogCapture: while it lives, every message sent through System::LogFunction is kept in
// memory (formatted) instead of being written; the previous log function is restored at
// the end. One capture at a time.
#pragma once

#include "system/System.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace QOR::Test {

class LogCapture {
public:
    LogCapture() : m_previous(System::LogFunction)
    {
        Entries().clear();
        System::LogFunction = &Record;
    }
    ~LogCapture() { System::LogFunction = m_previous; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static std::vector<std::string>& Entries()
    {
        static std::vector<std::string> entries;
        return entries;
    }
    static std::string Last() { return Entries().empty() ? std::string() : Entries().back(); }

private:
    static int Record(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        va_list copy;
        va_copy(copy, args);
        const int length = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        if (length > 0)
            std::vsnprintf(text.data(), text.size() + 1, format, args);
        va_end(args);
        Entries().push_back(text);
        return length;
    }

    int (*m_previous)(const char*, ...);
};

}  // namespace QOR::Test
