// Every streamable class linked into the engine's tests, found in the factory table: its
// GetDiskUsed matches what Save writes, and its record loads back (support/StreamSamples.h).
#include <gtest/gtest.h>

#include "support/EffectTestSupport.h"
#include "support/ImageTestSupport.h"
#include "support/ObjectStreamSamples.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

TEST(StreamRecord, EveryStreamableClassSizesItsRecordAndLoadsItBack) {
    QOR::Test::EnsureEffectsStarted();
    // Loaded images, textures and programs enter the active catalogs.
    QOR::Test::CatalogScope images;
    QOR::Test::ProgramCatalogScope programs;
    QOR::Test::ExpectEveryStreamableClassSizesAndReloads();
}

}  // namespace
}  // namespace QOR
