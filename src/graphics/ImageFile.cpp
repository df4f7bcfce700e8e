// The native image file: one image per file.
//
//   offset 0   20 bytes  "QOR Image File 4.10" and a zero byte
//   offset 20  4 bytes   format (0 to 19)
//   offset 24  4 bytes   dimension (1, 2 or 3)
//   offset 28  12 bytes  bound 0, bound 1, bound 2 (1 beyond the dimension)
//   offset 40  raw size  the pixels as the image holds them, faces one after another
// All numbers are signed 32-bit little-endian. Nothing follows the pixels. Files of the
// engine base carry the 27-byte header "De4 Engine Image File 4.00" and the same fields
// after it. ".qoriz" is a whole native file packed with zlib, inflated by System::LoadFile.
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "graphics/Image.h"
#include "graphics/ImageHooks.h"
#include "graphics/ImageVersion.h"
#include "object/QualifiedName.h"
#include "platform/ByteCursor.h"
#include "renderer/Renderer.h"
#include "system/System.h"

namespace QOR {

ImageVersion ImageVersion::FromHeader(const char* data, uint32_t size) {
    if (!data) return ImageVersion();
    // The longest header text is 26 characters: look no further than its terminator.
    const uint32_t window = size < uint32_t(LEGACY_HEADER_LENGTH) ? size : LEGACY_HEADER_LENGTH;
    const void* end = std::memchr(data, 0, window);
    if (!end) return ImageVersion();
    const size_t length = size_t(static_cast<const char*>(end) - data);
    auto digit = [&](size_t i) { return data[i] - '0'; };
    if (length == 19 && std::memcmp(data, LABEL_PREFIX, 15) == 0) {
        return ImageVersion(digit(15), 10 * digit(17) + digit(18));
    }
    if (length == 26 && std::memcmp(data, LEGACY_PREFIX, 22) == 0) {
        return ImageVersion(digit(22), 10 * digit(24) + digit(25));
    }
    return ImageVersion();
}

bool Image::Save(const char* fileName) const {
    // A private image is not written: the answer says so, as for any save that wrote nothing.
    if (!m_catalog || !fileName || !*fileName) return false;
    const uint64_t raw = GetRawSize();
    if (!IsValidFormat(m_format) || raw > std::numeric_limits<uint32_t>::max()) {
        System::LogFunction("Image::Save: %s has no pixels to write to %s\n",
                            GetQualifiedName(QN_LOG).c_str(), fileName);
        return false;
    }
    FILE* file = System::Fopen(fileName, "wb");
    if (!file) {
        System::LogFunction("Image::Save: cannot create %s\n", fileName);
        return false;
    }
    char header[ImageVersion::HEADER_LENGTH] = {};
    std::memcpy(header, ImageVersion::LABEL, std::strlen(ImageVersion::LABEL));
    const int32_t fields[5] = {m_format, m_dimension, m_bound[0], m_bound[1], m_bound[2]};
    System::WriteToFile1(file, ImageVersion::HEADER_LENGTH, header);
    System::WriteToFile4le(file, 5, fields);
    if (m_data) {
        System::WriteToFile1(file, int(raw), m_data);
    } else {
        const std::vector<unsigned char> zeros(size_t(raw), 0);
        System::WriteToFile1(file, int(raw), zeros.data());
    }
    const bool failed = std::ferror(file) != 0;
    const bool closed = System::Fclose(file) == 0;
    if (failed || !closed) {
        System::LogFunction("Image::Save: %s was not written completely\n", fileName);
        return false;
    }
    return true;
}

Image* Image::LoadFromMemory(const char* data, uint32_t size, const std::string& name) {
    const ImageVersion version = ImageVersion::FromHeader(data, size);
    if (!version.IsValid()) {
        System::LogFunction("Image::LoadFromMemory: %s is no native image file\n", name.c_str());
        return nullptr;
    }
    Platform::ByteCursor cursor(data, size);
    uint32_t fields[5] = {};
    bool complete = cursor.Skip(uint32_t(version.GetHeaderLength()));
    for (uint32_t& field : fields) complete = complete && cursor.ReadU32(field);
    if (!complete) {
        System::LogFunction("Image::LoadFromMemory: %s ends inside its header\n", name.c_str());
        return nullptr;
    }
    const int32_t format = int32_t(fields[0]);
    const int32_t dimension = int32_t(fields[1]);
    const int32_t width = int32_t(fields[2]), height = int32_t(fields[3]),
                  depth = int32_t(fields[4]);
    if (!IsValidFormat(format) || dimension < 1 || dimension > 3) {
        System::LogFunction("Image::LoadFromMemory: %s has format %d and dimension %d\n",
                            name.c_str(), format, dimension);
        return nullptr;
    }
    if (width < 1 || height < 1 || depth < 1 || CountPixels(width, height, depth) < 0) {
        System::LogFunction("Image::LoadFromMemory: %s has bounds %d x %d x %d\n", name.c_str(),
                            width, height, depth);
        return nullptr;
    }
    const uint64_t raw = ComputeRawSize(format, width, height, depth);
    const char* pixels = raw <= cursor.GetRemaining() ? cursor.View(uint32_t(raw)) : nullptr;
    if (!pixels) {
        System::LogFunction("Image::LoadFromMemory: %s holds %u of its %llu pixel bytes\n",
                            name.c_str(), cursor.GetRemaining(),
                            static_cast<unsigned long long>(raw));
        return nullptr;
    }
    auto* copy = new unsigned char[size_t(raw)];
    std::memcpy(copy, pixels, size_t(raw));

    Image* image = nullptr;
    switch (dimension) {
        case 1:
            image = new Image(format, width, copy, name, true);
            break;
        case 2:
            image = new Image(format, width, height, copy, name, true, true);
            break;
        default:
            image = new Image(format, width, height, depth, copy, name, true);
            break;
    }

    // Without rectangle textures a 2D image must have power-of-two sides: the master
    // renderer resamples it.
    if (dimension == 2 && !Renderer::SupportsRectTextures()) {
        const int newWidth = System::RoundUpToPowerOfTwo(width);
        const int newHeight = System::RoundUpToPowerOfTwo(height);
        if (newWidth == 0 || newHeight == 0) {
            System::LogFunction("Image::LoadFromMemory: %s (%d x %d) has no power-of-two size\n",
                                name.c_str(), width, height);
        } else if (newWidth != width || newHeight != height) {
            if (ImageHooks::ScaleImage) {
                ImageHooks::ScaleImage(*image, newWidth, newHeight, false);
            } else {
                System::LogFunction("Image::LoadFromMemory: no renderer scales %s to %d x %d\n",
                                    name.c_str(), newWidth, newHeight);
            }
        }
    }
    return image;
}

namespace {

// The extension of an image name; a name without one stands for a native file.
std::string ImageExtension(const std::string& name) {
    std::string base, extension;
    System::ParseExtension(name, base, extension, true);
    return extension.empty() ? std::string(".qori") : extension;
}

}  // namespace

Image* Image::Load(const std::string& name) {
    std::string base, extension;
    System::ParseExtension(name, base, extension, true);
    const std::string searchName = extension.empty() ? name + ".qori" : name;
    const char* found = System::GetPath(searchName.c_str(), System::SM_READ);
    if (!found) {
        const ImageHooks::LoaderFunction loader = ImageHooks::ExternalImageLoader;
        return loader ? loader(name.c_str(), nullptr) : nullptr;
    }
    // GetPath answers in a buffer that the next call overwrites.
    return LoadFound(name, std::string(found));
}

Image* Image::LoadFound(const std::string& name, const std::string& path) {
    const std::string extension = ImageExtension(name);
    const bool native = extension == ".qori" || extension == ".deif" || extension == ".qoriz" ||
                        extension == ".deiz";
    const ImageHooks::LoaderFunction loader = ImageHooks::ExternalImageLoader;
    if (!native && loader) return loader(path.c_str(), name.c_str());

    char* bytes = nullptr;
    uint32_t length = 0;
    const bool read = native && extension.back() == 'z'
                          ? System::LoadFile(path, bytes, length)
                          : System::LoadFileLocal(path.c_str(), bytes, length);
    std::unique_ptr<char[]> owner(bytes);
    if (!read) return loader ? loader(path.c_str(), name.c_str()) : nullptr;
    if (length < uint32_t(ImageVersion::LEGACY_HEADER_LENGTH)) {
        System::LogFunction("Image::Load: %s is too short for an image file (%u bytes)\n",
                            path.c_str(), length);
        return nullptr;
    }
    return LoadFromMemory(bytes, length, name);
}

}  // namespace QOR
