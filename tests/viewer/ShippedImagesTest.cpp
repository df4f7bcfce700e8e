// The native copies of the data images that every start shows (the interface icons, the
// logo, the perspective navigator's axis map and crosshair), shipped in the data folder's "native"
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
    for (const char* source :
         {"BLACKBOARD.tif", "Bank.tif", "FPS.tif", "ICON.tif", "NavigationRotate.tif",
          "NavigationScale.tif", "NavigationTranslate.tif", "USER.tif", "View.tif", "Zoom.tif",
          "ZoomCenter.tif", "ZoomSelected.tif", "QOR3DLogo.png", "bbaxes.tif", "xhair.tif"}) {
        SCOPED_TRACE(source);
        const std::string name = std::string(source).substr(0, std::strlen(source) - 4);
        // As the program's image loader reads the image.
        ObjectPointer<Image> decoded =
            ImageIO::ImportFromFile(std::string(QOR_DATA_DIR) + "/" + source, true, source);
        std::ifstream file(std::string(QOR_DATA_DIR) + "/native/" + name + ".qori",
                           std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>()};
        ObjectPointer<Image> native =
            Image::LoadFromMemory(bytes.data(), uint32_t(bytes.size()), name + ".qori");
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
