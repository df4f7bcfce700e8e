// Every streamable class linked into the engine's tests: each class whose sources define a
// factory is registered at start-up (support/FactoryTypes.h), and each class in the factory
// table sizes its record as Save writes it and loads it back (support/StreamSamples.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/EffectTestSupport.h"
#include "support/FactoryTypes.h"
#include "support/ImageTestSupport.h"
#include "support/ObjectStreamSamples.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

TEST(StreamRecord, EveryClassDefiningAFactoryIsRegistered) {
    QOR::Test::EnsureEffectsStarted();
    const std::vector<std::string> defined = QOR::Test::DefinedFactoryTypes();
    for (const char* name :
         {"QOR.AlphaState", "QOR.ShaderEffect", "De4.LightingEffect", "QOR.Light"})
        EXPECT_NE(std::find(defined.begin(), defined.end(), name), defined.end()) << name;
    QOR::Test::ExpectEveryDefinedFactoryRegistered();
}

TEST(StreamRecord, EveryStreamableClassSizesItsRecordAndLoadsItBack) {
    QOR::Test::EnsureEffectsStarted();
    // Loaded images, textures and programs enter the active catalogs.
    QOR::Test::CatalogScope images;
    QOR::Test::ProgramCatalogScope programs;
    QOR::Test::ExpectEveryStreamableClassSizesAndReloads();
}

}  // namespace
}  // namespace QOR
