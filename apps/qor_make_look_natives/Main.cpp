// qor_make_look_natives: writes the native image file (".qori") of every PNG image of an
// interface style folder, and of single images, into the look's folder of native copies.
//
//     qor_make_look_natives DATA_FOLDER NAME...
//
// Each NAME, relative to DATA_FOLDER, is a style folder (all its PNG images) or one image (the
// icons, the navigator's axis map and crosshair). The program reads an image's native copy
// when one is found and otherwise decodes the image, keeping a native copy of the styles' and
// the icons' images in the user's data folder. Shipping the copies with the look spares the
// program that work and the codec libraries: DATA_FOLDER/native/<name>.qori, in the folder
// "native" that the program searches before the look itself. Each copy is made as the
// program makes it: the image is loaded by its name relative to the data folder (the name the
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

// The images named: a style folder gives its PNG images, sorted, by their names relative to
// the data folder; any other name is one image.
std::vector<std::string> ImagesOf(const std::string& data, const std::string& name) {
    std::vector<std::string> names;
    std::error_code error;
    if (!std::filesystem::is_directory(data + "/" + name, error)) return {name};
    for (const auto& entry : std::filesystem::directory_iterator(data + "/" + name, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == ".png")
            names.push_back(name + "/" + entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool WriteNatives(const std::string& data, const std::vector<std::string>& items) {
    const std::string folder = std::filesystem::absolute(data).string() + "/";
    if (!QOR::System::InsertDirectory(folder.c_str())) return false;
    bool written = true;
    std::vector<std::string> names;
    for (const std::string& item : items) {
        const std::vector<std::string> found = ImagesOf(data, item);
        if (found.empty()) {
            std::fprintf(stderr, "qor_make_look_natives: no PNG image in %s\n", item.c_str());
            written = false;
        }
        names.insert(names.end(), found.begin(), found.end());
    }
    for (const std::string& name : names) {
        QOR::ObjectPointer<QOR::Image> image = QOR::Image::Load(name);
        const std::string native =
            folder + "native/" + std::filesystem::path(name).replace_extension(".qori").string();
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(native).parent_path(), error);
        if (error || !image || !image->Save(native.c_str())) {
            std::fprintf(stderr, "qor_make_look_natives: cannot convert %s\n", name.c_str());
            written = false;
        }
    }
    QOR::System::RemoveDirectory(folder.c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qor_make_look_natives DATA_FOLDER NAME...\n");
        return 2;
    }
    QOR::Main::Initialize();
    bool written = QOR::ImageIO::Initialize();
    // The instance installs the image-load hook through which the images are decoded.
    if (written) QOR::ImageIO::GetInstance();
    written = written && WriteNatives(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    QOR::ImageIO::Terminate();
    QOR::Main::Terminate();
    return written ? 0 : 1;
}
