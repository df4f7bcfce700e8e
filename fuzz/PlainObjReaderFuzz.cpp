// Feeds arbitrary text to the plain OBJ reader: the input is the OBJ text up to a line
// "%%mtl%%" and the material library's text after it (whatever library the OBJ text names).
// Whatever the input, the reader stays inside it, and a file it takes gives parts whose arrays
// agree: as many normals (and texture coordinates) as positions, whole triangles, and every
// index naming a vertex of its part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/obj/PlainObjReader.h"

using namespace QOR;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view MARK = "\n%%mtl%%\n";
    const size_t mark = input.find(MARK);
    const std::string_view obj = input.substr(0, mark);
    const std::string_view mtl =
        mark == std::string_view::npos ? std::string_view() : input.substr(mark + MARK.size());

    PlainObjModel model;
    std::string reason;
    const auto loadLibrary = [mtl](const std::string&, std::string& text) {
        text = mtl;
        return true;
    };
    if (!PlainObjReader::Read(obj, loadLibrary, model, reason)) {
        if (reason.empty()) std::abort();
        return 0;
    }
    if (model.Parts.empty() || model.ObjectName.empty()) std::abort();
    for (const PlainObjPart& part : model.Parts) {
        const size_t vertices = part.Positions.size() / 3;
        if (vertices == 0 || part.Positions.size() % 3 != 0 ||
            part.Normals.size() != part.Positions.size() ||
            part.TexCoords.size() != (model.HasTexCoords ? vertices * 2 : 0) ||
            part.Indices.empty() || part.Indices.size() % 3 != 0)
            std::abort();
        for (uint32_t index : part.Indices)
            if (index >= vertices) std::abort();
    }
    return 0;
}
