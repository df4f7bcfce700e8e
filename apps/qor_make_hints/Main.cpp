// qor_make_hints: writes the viewer's hints scene, a ".qorz" package holding
// "qorhints.qors", a native stream whose root is a CameraNode named "hints".
//
//     qor_make_hints OUTPUT.qorz
//
// The stream is written by the scene export; the package layout (integers 32-bit
// little-endian): P (compressed directory size), directory size, P bytes of zlib-compressed
// directory, then the data block with each member's zlib stream at its record's offset.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "media/SceneIO.h"
#include "object/Main.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"

namespace {

constexpr const char* MEMBER = "qorhints.qors";

void AppendU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

bool Deflate(const std::string& bytes, std::string& out) {
    uLongf capacity = compressBound(uLong(bytes.size()));
    out.assign(capacity, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &capacity,
                  reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    out.resize(capacity);
    return true;
}

// A record's two strings, each ended by a zero, then (A + B - 2) mod 4 bytes of padding.
void AppendStrings(std::string& out, const std::string& path, const std::string& name) {
    out += path;
    out.push_back('\0');
    out += name;
    out.push_back('\0');
    out.append((uint32_t(path.size()) + uint32_t(name.size()) - 2u) % 4u, '\0');
}

// A package with one member at its top level.
bool Pack(const std::string& name, const std::string& content, std::string& image) {
    std::string data;
    if (!Deflate(content, data)) return false;
    std::string directory;
    AppendU32(directory, 1);  // the top directory, one child
    AppendU32(directory, 1);
    AppendStrings(directory, "", "");
    AppendU32(directory, 0);  // the member: compressed size, size, offset
    AppendU32(directory, uint32_t(data.size()));
    AppendU32(directory, uint32_t(content.size()));
    AppendU32(directory, 0);
    AppendStrings(directory, "", name);
    std::string packed;
    if (!Deflate(directory, packed)) return false;
    image.clear();
    AppendU32(image, uint32_t(packed.size()));
    AppendU32(image, uint32_t(directory.size()));
    image += packed + data;
    return true;
}

bool WriteHints(const std::string& output) {
    QOR::ObjectPointer<QOR::CameraNode> hints = new QOR::CameraNode;
    hints->SetName("hints");
    const std::string stream = output + ".qors";
    if (!QOR::SceneIO::ExportToFile(hints.Get(), stream)) return false;
    std::string content;
    {
        std::ifstream in(stream, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(stream.c_str());
    std::string image;
    if (content.empty() || !Pack(MEMBER, content, image)) return false;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(image.data(), std::streamsize(image.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qor_make_hints OUTPUT.qorz\n");
        return 2;
    }
    QOR::Main::Initialize();
    const bool written = WriteHints(argv[1]);
    QOR::Main::Terminate();
    if (!written) std::fprintf(stderr, "qor_make_hints: cannot write %s\n", argv[1]);
    return written ? 0 : 1;
}
