// qor_make_hints: writes the viewer's hints scene, a ".qorz" package holding
// "qorhints.qors", a native stream whose root is a CameraNode named "hints".
//
//     qor_make_hints OUTPUT.qorz
//
// The stream is written by the scene export and packed by QorzPackage.h.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "QorzPackage.h"
#include "media/SceneIO.h"
#include "object/Main.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"

namespace {

constexpr const char* MEMBER = "qorhints.qors";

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
    if (content.empty() || !QorzPackage::Pack(MEMBER, content, image)) return false;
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
