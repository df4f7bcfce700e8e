// What the LightWave reader tests share: a fixture that reads with LW_SWAP_Z_COORDINATE off
// (positions as the file gives them) and puts the preference back to its default after.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace QOR::Test
