// What the LightWave reader tests share: a fixture that reads with LW_SWAP_Z_COORDINATE off
// (positions as the file gives them) and puts the preference back to its default after, and
// the object files of the Assimp library's test models (Debian's assimp-testmodels).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "media/MediaManager.h"
#include "media/MediaTestSupport.h"

namespace QOR::Test {

class LightWaveReaderTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureMediaStarted();
        MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", false);
    }
    void TearDown() override { MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", true); }
};

// Every ".lwo" and ".lxo" file below the test models' folder, sorted.
inline std::vector<std::string> SampleObjectFiles() {
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/assimp/models", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (it->is_regular_file() && (extension == ".lwo" || extension == ".lxo"))
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace QOR::Test
