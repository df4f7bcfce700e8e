#include "platform/Modules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Download.h"
#include "platform/Media.h"

namespace QOR {
namespace {

using namespace Platform;

bool Mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(library) != std::string::npos;
}

// In a process of its own (the other tests of this program may have loaded the modules):
// the codec and transfer libraries come in with the first movie opened and the first
// download prepared, and not before; the toolkit of the dialogs comes with the first dialog
// on screen.
void LoadOnFirstUse() {
    if (Mapped("libavformat") || Mapped("libcurl") || Mapped("libgtk-3")) std::exit(1);
    int error = ME_NONE;
    const std::vector<unsigned char> noise(64, 0x5A);
    if (OpenMovieMemory(noise, "noise.mov", error) || error == ME_NONE) std::exit(2);
    // Not loading the module would answer ME_UNSUPPORTED.
    if (error == ME_UNSUPPORTED || !Mapped("libavformat")) std::exit(3);
    if (Mapped("libcurl")) std::exit(4);
    if (!InitializeDownloads(error) || error != 0 || !Mapped("libcurl")) std::exit(5);
    if (Mapped("libgtk-3")) std::exit(6);
    std::exit(0);
}

TEST(Modules, CodecAndTransferLibrariesLoadAtFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadOnFirstUse(), testing::ExitedWithCode(0), "");
}

TEST(Modules, MissingModuleOrEntryIsNull) {
    EXPECT_EQ(FindModuleEntry("qor_no_such_module.so", "qor_movie_codecs"), nullptr);
    EXPECT_EQ(FindModuleEntry("qor_movie_codecs.so", "qor_no_such_entry"), nullptr);
    EXPECT_NE(FindModuleEntry("qor_movie_codecs.so", "qor_movie_codecs"), nullptr);
    EXPECT_NE(FindModuleEntry("qor_transfers.so", "qor_transfer_functions"), nullptr);
    EXPECT_NE(FindModuleEntry("qor_desktop_dialogs.so", "qor_desktop_dialogs"), nullptr);
}

}  // namespace
}  // namespace QOR
