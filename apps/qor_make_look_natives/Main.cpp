// qor_make_look_natives: writes the native image file (".qori") of every PNG image of an
// interface style folder into the look's folder of native copies.
//
//     qor_make_look_natives DATA_FOLDER STYLE_NAME
//
// The styles read an image's native copy when one is found and otherwise decode its PNG and
// keep a native copy in the user's data folder. Shipping the copies with the look spares the
// first start of the program that work: DATA_FOLDER/native/STYLE_NAME/<image>.qori, in the
// folder "native" that the program searches before the look itself. Each copy is made as the
// program makes it: the PNG is loaded by its name relative to the data folder (the name the
// native file records) and saved as it is.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "graphics/Image.h"
#include "media/ImageIO.h"
#include "object/Main.h"
#include "object/ObjectPointer.h"
#include "system/System.h"

namespace {

// The PNG images of the style folder by their names relative to the data folder, sorted.
std::vector<std::string> StyleImages(const std::string& data, const std::string& style) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(data + "/" + style, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".png")
            names.push_back(style + "/" + entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool WriteNatives(const std::string& data, const std::string& style) {
    const std::string folder = std::filesystem::absolute(data).string() + "/";
    if (!QOR::System::InsertDirectory(folder.c_str())) return false;
    const std::vector<std::string> names = StyleImages(data, style);
    std::error_code error;
    std::filesystem::create_directories(folder + "native/" + style, error);
    bool written = !names.empty() && !error;
    for (const std::string& name : names) {
        QOR::ObjectPointer<QOR::Image> image = QOR::Image::Load(name);
        const std::string native = folder + "native/" + name.substr(0, name.size() - 4) + ".qori";
        if (!image || !image->Save(native.c_str())) {
            std::fprintf(stderr, "qor_make_look_natives: cannot convert %s\n", name.c_str());
            written = false;
        }
    }
    QOR::System::RemoveDirectory(folder.c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qor_make_look_natives DATA_FOLDER STYLE_NAME\n");
        return 2;
    }
    QOR::Main::Initialize();
    bool written = QOR::ImageIO::Initialize();
    // The instance installs the image-load hook through which PNG files are decoded.
    if (written) QOR::ImageIO::GetInstance();
    written = written && WriteNatives(argv[1], argv[2]);
    QOR::ImageIO::Terminate();
    QOR::Main::Terminate();
    return written ? 0 : 1;
}
