// The native copies of the data images that every start shows (the interface icons, the
// perspective navigator's axis map and crosshair), shipped in the data folder's "native"
// folder: the program reads them in place of the images, so each holds its image's pixels as
// the program would decode them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "media/ImageIO.h"
#include "object/ObjectPointer.h"

namespace QOR {
namespace {

TEST(ShippedImagesTest, EachNativeCopyHoldsItsImage) {
    for (const char* name : {"BLACKBOARD", "Bank", "FPS", "ICON", "NavigationRotate",
                             "NavigationScale", "NavigationTranslate", "USER", "View", "Zoom",
                             "ZoomCenter", "ZoomSelected", "bbaxes", "xhair"}) {
        SCOPED_TRACE(name);
        const std::string source = std::string(name) + ".tif";
        // As the program's image loader reads the image.
        ObjectPointer<Image> decoded =
            ImageIO::ImportFromFile(std::string(QOR_DATA_DIR) + "/" + source, true, source.c_str());
        std::ifstream file(std::string(QOR_DATA_DIR) + "/native/" + name + ".qori",
                           std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
        ObjectPointer<Image> native = Image::LoadFromMemory(bytes.data(), uint32_t(bytes.size()),
                                                            std::string(name) + ".qori");
        ASSERT_NE(decoded, nullptr);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->GetFormat(), decoded->GetFormat());
        ASSERT_EQ(native->GetWidth(), decoded->GetWidth());
        ASSERT_EQ(native->GetHeight(), decoded->GetHeight());
        ASSERT_EQ(native->GetBytesPerPixel(), decoded->GetBytesPerPixel());
        const size_t size = size_t(decoded->GetWidth()) * size_t(decoded->GetHeight()) *
                            size_t(decoded->GetBytesPerPixel());
        ASSERT_NE(native->GetData(), nullptr);
        EXPECT_EQ(std::memcmp(native->GetData(), decoded->GetData(), size), 0);
    }
}

}  // namespace
}  // namespace QOR
