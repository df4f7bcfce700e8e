// The master context's choice between the two back ends: Direct3D 9 profiles detected over
// substituted adapters weighed against OpenGL levels, and the preference that forces either.
#include <gtest/gtest.h>

#include <cstdlib>

#include "renderer/RendererFactory.h"
#include "shading/RenderingCaps.h"
#include "support/Dx9TestSupport.h"

namespace QOR {
namespace {

using namespace Dx9;

// The effective level and card value of a Direct3D 9 owner over the changed profile.
std::pair<int, int> Direct3DLevel(void (*change)(Dx9TraceDevice&)) {
    Test::EnsureDx9EngineStarted();
    auto device = std::make_shared<Dx9TraceDevice>();
    change(*device);
    RendererConfig config{2, 2, 0, 1, 0, 64, 64, nullptr, RA_D3D};
    Dx9Renderer owner(nullptr, config, device);
    return {owner.GetCaps()->GetAcceleration(false), owner.GetCaps()->GetCardValue()};
}

class Dx9MasterChoice : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("QOR_RENDERER_API"); }
    void TearDown() override {
        unsetenv("QOR_RENDERER_API");
        RendererFactory::PreferredMasterApi = RA_UNKNOWN;
    }
};

TEST_F(Dx9MasterChoice, DetectedProfilesReachEachOutcomeOfTheRule) {
    const auto capable = Direct3DLevel([](Dx9TraceDevice&) {});
    const auto weak = Direct3DLevel([](Dx9TraceDevice& d) {
        d.AdapterCaps.VertexShaderVersion = 0;
        d.AdapterCaps.PixelShaderVersion = 0;
        d.AcceptAllFormats = false;
    });
    ASSERT_GT(capable.first, weak.first);
    // A better OpenGL level wins; an equal one loses unless the card table says 1; a
    // Direct3D level that is better wins.
    EXPECT_EQ(RendererFactory::ChooseMasterApi(capable.first, weak.first, weak.second), RA_OPENGL);
    EXPECT_EQ(RendererFactory::ChooseMasterApi(weak.first, capable.first, capable.second),
              capable.first > AT_FULL_HDR ? RA_OPENGL : RA_D3D);
    EXPECT_EQ(RendererFactory::ChooseMasterApi(weak.first, weak.first, 3), RA_D3D);
    EXPECT_EQ(RendererFactory::ChooseMasterApi(weak.first, weak.first, 1), RA_OPENGL);
}

TEST_F(Dx9MasterChoice, ThePreferenceAndTheEnvironmentForceEitherBackEnd) {
    RendererFactory::PreferredMasterApi = RA_D3D;
    EXPECT_EQ(RendererFactory::ChooseMasterApi(AT_FULL, AT_NONE, 3), RA_D3D);
    RendererFactory::PreferredMasterApi = RA_OPENGL;
    EXPECT_EQ(RendererFactory::ChooseMasterApi(AT_NONE, AT_FULL, 3), RA_OPENGL);
    setenv("QOR_RENDERER_API", "d3d9", 1);
    EXPECT_EQ(RendererFactory::GetPreferredMasterApi(), RA_D3D) << "the variable comes first";
    EXPECT_EQ(RendererFactory::ChooseMasterApi(AT_FULL, AT_NONE, 3), RA_D3D);
    setenv("QOR_RENDERER_API", "auto", 1);
    EXPECT_EQ(RendererFactory::GetPreferredMasterApi(), RA_OPENGL);
    RendererFactory::PreferredMasterApi = RA_UNKNOWN;
    EXPECT_EQ(RendererFactory::ChooseMasterApi(AT_FULL, AT_NONE, 3), RA_OPENGL);
    for (const char* name : {"", "OpenGL", "d3d", "auto"}) {
        EXPECT_EQ(RendererFactory::ApiFromName(name), RA_UNKNOWN) << name;
    }
    EXPECT_EQ(RendererFactory::ApiFromName(nullptr), RA_UNKNOWN);
}

}  // namespace
}  // namespace QOR
