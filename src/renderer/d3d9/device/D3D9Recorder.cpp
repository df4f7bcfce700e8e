/*
 * Writes the argument values of recorded calls as text. Record in the header passes each argument
 * to Append, which picks one of these functions by the argument's type; they append to the line
 * being built. Only the overload for plain objects keeps state, the table of names that Start
 * clears.
 */
#include "renderer/d3d9/device/D3D9Recorder.h"

#include <cstdio>

namespace QOR::D3D9 {

namespace {

// Values in braces.
template <class T>
void Values(std::string& line, const T* values, int count, void (*append)(std::string&, T)) {
    line += '{';
    for (int i = 0; i < count; ++i) {
        // The separator goes before each value but the first, so four zeros read "{0, 0, 0, 0}".
        if (i > 0) line += ", ";
        append(line, values[i]);
    }
    line += '}';
}

void Integer(std::string& line, std::int32_t value) { line += std::to_string(value); }

void Real(std::string& line, float value) {
    char text[32];
    // "%g" keeps six significant digits, so 0.1f reads "0.1" and floats that differ only beyond
    // that read alike.
    std::snprintf(text, sizeof text, "%g", double(value));
    line += text;
}

}  // namespace

void D3D9Recorder::AppendFloat(std::string& line, float value) { Real(line, value); }

void D3D9Recorder::AppendPointer(std::string& line, const RECT* rect) {
    if (rect == nullptr) return void(line += "null");
    const std::int32_t values[4] = {rect->left, rect->top, rect->right, rect->bottom};
    Values(line, values, 4, Integer);
}

void D3D9Recorder::AppendPointer(std::string& line, const D3DRECT* rect) {
    if (rect == nullptr) return void(line += "null");
    const std::int32_t values[4] = {rect->x1, rect->y1, rect->x2, rect->y2};
    Values(line, values, 4, Integer);
}

void D3D9Recorder::AppendPointer(std::string& line, const D3DVIEWPORT9* viewport) {
    if (viewport == nullptr) return void(line += "null");
    const float values[6] = {float(viewport->X),      float(viewport->Y), float(viewport->Width),
                             float(viewport->Height), viewport->MinZ,     viewport->MaxZ};
    Values(line, values, 6, Real);
}

void D3D9Recorder::AppendPointer(std::string& line, const D3DMATRIX* matrix) {
    if (matrix == nullptr) return void(line += "null");
    Values(line, &matrix->m[0][0], 16, Real);
}

void D3D9Recorder::AppendPointer(std::string& line, const float* plane) {
    if (plane == nullptr) return void(line += "null");
    Values(line, plane, 4, Real);
}

void D3D9Recorder::AppendPointer(std::string& line, const void* object) {
    if (object == nullptr) return void(line += "null");
    // The number is taken before the insertion and ignored for a known address: two new objects
    // get @1 and @2, and the first one met again stays @1.
    const auto [entry, added] = m_names.emplace(object, unsigned(m_names.size() + 1));
    line += '@';
    line += std::to_string(entry->second);
}

}  // namespace QOR::D3D9
