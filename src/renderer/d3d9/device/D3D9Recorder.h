// D3D9Recorder: the recording mode of a device, which writes every call made to it with its
// arguments as a line of text, for tests that compare the calls a caller makes with a trace.
// Numbers read as numbers, rectangles, viewports, matrices and planes by their values, and
// objects by the order in which the recording first met them ("@1", "@2", ...; "null").
// Calls the device makes to itself while serving one are not written.
#pragma once

#include "renderer/d3d9/device/D3D9Types.h"

#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace QOR::D3D9 {

class D3D9Recorder {
public:
    // Counts a call in progress; writes it when it is the outermost one and recording is on.
    class Call {
    public:
        explicit Call(D3D9Recorder& recorder) : m_recorder(recorder) { ++m_recorder.m_depth; }
        ~Call() { --m_recorder.m_depth; }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        friend class D3D9Recorder;
        Call(D3D9Recorder& recorder, bool /*counted*/) : m_recorder(recorder) {}
        D3D9Recorder& m_recorder;
    };

    // Starts a call to the device: counted while the result lives, written when outermost.
    template <class... Args> [[nodiscard]] Call Begin(const char* name, const Args&... args) {
        ++m_depth;
        Record(name, args...);
        return Call(*this, true);
    }

    void Start() {
        m_on = true;
        m_calls.clear();
        m_names.clear();
    }
    // Ends the recording and hands over what it wrote.
    std::vector<std::string> Stop() {
        m_on = false;
        return std::move(m_calls);
    }

    template <class... Args> void Record(const char* name, const Args&... args) {
        if (!m_on || m_depth != 1) return;
        std::string line = name;
        line += '(';
        bool first = true;
        ((line += first ? "" : ", ", first = false, Append(line, args)), ...);
        line += ')';
        m_calls.push_back(std::move(line));
    }

private:
    template <class T> void Append(std::string& line, const T& value) {
        if constexpr (std::is_same_v<T, float>)
            AppendFloat(line, value);
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            line += std::to_string(static_cast<long long>(value));
        else if constexpr (std::is_pointer_v<T>)
            AppendPointer(line, value);
        else
            line += "?";
    }
    void AppendFloat(std::string& line, float value);
    void AppendPointer(std::string& line, const RECT* rect);
    void AppendPointer(std::string& line, const D3DRECT* rect);
    void AppendPointer(std::string& line, const D3DVIEWPORT9* viewport);
    void AppendPointer(std::string& line, const D3DMATRIX* matrix);
    void AppendPointer(std::string& line, const float* plane);
    void AppendPointer(std::string& line, const void* object);

    bool m_on = false;
    int m_depth = 0;
    std::vector<std::string> m_calls;
    std::map<const void*, unsigned> m_names;
};

}  // namespace QOR::D3D9
