// Dx9StateCache: what reaches the shared device, read from the recording device's lines.
#include <gtest/gtest.h>

#include <limits>

#include "math/ColorRGBA.h"
#include "support/Dx9TestSupport.h"

namespace QOR {
namespace {

using namespace Dx9;
namespace R = D3D9;
using Test::Contains;
using Test::CountCalls;
using Test::RenderStateLine;
using Test::StageLine;

// Take() hands over the lines recorded since the last Take() and empties the record. Each test
// uses it twice over: to drop the lines of its own preparation, and to compare exactly what one
// step sent.
class Dx9StateCacheTest : public Test::Dx9Fixture {
protected:
    Dx9StateCache& Cache() { return *m_window->GetStateCache(); }
};

TEST_F(Dx9StateCacheTest, RenderStatesAreFilteredEnabledOrNotOthersOnlyWhileEnabled) {
    Dx9StateCache& cache = Cache();
    ASSERT_TRUE(cache.IsEnabled());
    // The shadowed value: nothing is sent, also while disabled.
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 1);
    cache.Disable();
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 1);
    EXPECT_TRUE(Take().empty());
    // The value differs from the shadowed 1, so it goes out although the cache is disabled. For
    // render states the comparison with the shadow applies in both modes.
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 0);
    EXPECT_EQ(Take(), std::vector<std::string>{RenderStateLine(R::D3DRS_ZWRITEENABLE, 0)});

    // Disabled: stage states, samplers and the viewport go out every time; the shadow stays.
    cache.SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    // A repeat on purpose: with the cache disabled both calls must reach the device, which the
    // count of 2 below checks.
    cache.SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    cache.SetSamplerState(0, SAMP_MAGFILTER, 2);
    cache.SetViewport(1, 2, 3, 4, 0.0f, 1.0f);
    cache.SetViewport(1, 2, 3, 4, 0.0f, 1.0f);
    const auto disabled = Take();
    EXPECT_EQ(CountCalls(disabled, "SetTextureStageState"), 2);
    EXPECT_EQ(CountCalls(disabled, "SetSamplerState"), 1);
    EXPECT_EQ(CountCalls(disabled, "SetViewport"), 2);
    float viewport[4];
    // The values come back as x, y, width, height. Had the disabled calls changed the shadow,
    // index 2 would hold 3 instead of WIDTH.
    cache.GetViewport(viewport);
    EXPECT_EQ(viewport[2], float(WIDTH));
    EXPECT_EQ(cache.GetTextureStageState(1, TSS_COLOROP), TOP_DISABLE);

    // Enabled again: the shadow is back at the defaults and filters.
    cache.Enable();
    for (const std::string& line : Take()) {
        // rfind with position 0 can only match at the start, so this is a prefix test: a line such
        // as "SetViewport(...)" gives npos and fails.
        EXPECT_EQ(line.rfind("Get", 0), 0u) << "a later enable only reads: " << line;
    }
    cache.SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    cache.SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
    cache.SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);  // the default
    cache.SetViewport(5, 6, 7, 8, 0.0f, 1.0f);
    cache.SetViewport(5, 6, 7, 8, 0.0f, 1.0f);
    cache.SetScissorRect(0, 0, 10, 10);
    cache.SetScissorRect(0, 0, 10, 10);
    // Seven calls leave three lines: each repeat is dropped, and so is the sampler call, whose
    // value the reset shadow already holds.
    EXPECT_EQ(Take(), (std::vector<std::string>{StageLine(1, TSS_COLOROP, TOP_MODULATE),
                                                "SetViewport(5,6,7,8,0,1)",
                                                "SetScissorRect([0,0,10,10])"}));
    cache.GetViewport(viewport);
    EXPECT_EQ(viewport[3], 8.0f);
    float scissor[4];
    cache.GetScissorRect(scissor);
    EXPECT_EQ(scissor[2], 10.0f);
}

TEST_F(Dx9StateCacheTest, ApplyAllSendsEveryShadowedValueInItsOrder) {
    m_window->SetSharedResources(nullptr);  // the multisample antialias flag off
    Dx9StateCache& cache = Cache();
    cache.SetRenderState(R::D3DRS_CULLMODE, R::D3DCULL_NONE);
    // Drops the cull mode line, so that index 0 below is the first line ApplyAll() sends.
    Take();
    cache.ApplyAll();
    const auto lines = Take();
    std::vector<std::string> expected;
    for (int i = 0; i < 22; ++i) {
        const DWORD state = Dx9StateCache::RENDER_STATES[i];
        // The value is read from the cache, so the loop checks the order of the table and that the
        // shadow is what gets sent, not particular defaults.
        expected.push_back(RenderStateLine(state, cache.GetRenderState(state)));
    }
    expected.push_back(RenderStateLine(R::D3DRS_MULTISAMPLEANTIALIAS, 0));
    expected.push_back(RenderStateLine(R::D3DRS_TEXTUREFACTOR, 0xFFFFFFFF));
    expected.push_back(RenderStateLine(R::D3DRS_COLORWRITEENABLE, 0xF));
    // Fatal, because the next line takes 25 lines from the front and would run past the end of a
    // shorter list. 25 is the 22 table states plus the three added above.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 25), expected);
    EXPECT_TRUE(Contains(lines, RenderStateLine(R::D3DRS_CULLMODE, R::D3DCULL_NONE)));
    EXPECT_FALSE(Contains(lines, RenderStateLine(R::D3DRS_BLENDFACTOR, 0xFFFFFFFF)))
        << "the blend factor is shadowed but not sent";

    // Samplers: states 1 to 13 then the texture; stages: the 18 numbered states.
    const int samplers = cache.GetSamplerCount(), stages = cache.GetStageCount();
    ASSERT_GT(samplers, 0);
    // Stage 1 is looked at below, so one stage would not be enough.
    ASSERT_GT(stages, 1);
    EXPECT_EQ(lines[25], "SetSamplerState(0,1,1)");
    // A sampler takes 14 lines: its 13 states at 25 to 37, then its texture at 38.
    EXPECT_EQ(lines[25 + 13], "SetTexture(0,null)");
    EXPECT_EQ(CountCalls(lines, "SetSamplerState"), samplers * 13);
    // With 8 samplers, for example, the stages would start at 25 + 8 * 14 = 137.
    const std::size_t firstStage = 25 + std::size_t(samplers) * 14;
    EXPECT_EQ(lines[firstStage], StageLine(0, TSS_COLOROP, TOP_SELECTARG1));
    // Skips the 18 lines of stage 0; offset 10 is then the eleventh state of stage 1, whose
    // default coordinate index is the stage's own number.
    EXPECT_EQ(lines[firstStage + 18 + 10], StageLine(1, TSS_TEXCOORDINDEX, 1));
    EXPECT_EQ(CountCalls(lines, "SetTextureStageState"), stages * 18);
    // Then the viewport, the scissor test and the scissor rectangle, last.
    const std::size_t end = lines.size();
    EXPECT_EQ(lines[end - 3], "SetViewport(0,0,800,600,0,1)");
    EXPECT_EQ(lines[end - 2], RenderStateLine(R::D3DRS_SCISSORTESTENABLE, 0));
    EXPECT_EQ(lines[end - 1], "SetScissorRect([0,0,800,600])");
    // The total leaves no room for an extra line: 25 render states, 14 per sampler, 18 per stage
    // and the last three.
    EXPECT_EQ(end, firstStage + std::size_t(stages) * 18 + 3);
}

TEST_F(Dx9StateCacheTest, TexturesAreUnboundEverywhereAndForgottenOnlyWhileEnabled) {
    Dx9StateCache& cache = Cache();
    // Only the address matters: it serves as the texture handle and is compared, not read through.
    int texture = 0;
    cache.SetTexture(0, &texture);
    cache.SetTexture(2, &texture);
    cache.SetTexture(2, &texture);
    EXPECT_EQ(CountCalls(Take(), "SetTexture"), 3) << "textures are never filtered";
    EXPECT_TRUE(cache.UnbindTexture(&texture));
    EXPECT_EQ(Take(), (std::vector<std::string>{"SetTexture(0,null)", "SetTexture(2,null)"}));
    // The first call cleared units 0 and 2, so no unit holds the handle any more and the result is
    // false.
    EXPECT_FALSE(cache.UnbindTexture(&texture));

    cache.SetTexture(1, &texture);
    cache.Disable();
    // While the cache is disabled this leaves the shadow alone, so unit 1 still reports the
    // texture on the next line.
    cache.ForgetTexture(&texture);
    EXPECT_EQ(cache.GetTexture(1), &texture);
    cache.Enable();  // resets the shadow (no texture recorded)
    cache.SetTexture(1, &texture);
    cache.ForgetTexture(&texture);
    EXPECT_EQ(cache.GetTexture(1), nullptr);
    Take();
    EXPECT_FALSE(cache.UnbindTexture(&texture));
    EXPECT_TRUE(Take().empty()) << "forgetting makes no device call";
}

TEST_F(Dx9StateCacheTest, ColoursAreClampedToOneByteEachChannel) {
    struct Case {
        float Red, Green, Blue, Alpha;
        DWORD Expected;
    };
    // Expected is packed as alpha, red, green, blue from the high byte down. Fractions are cut
    // off, not rounded: 0.25 * 255 = 63.75 gives 0x3F, and 0.5 * 255 = 127.5 gives 0x7F.
    const Case cases[] = {
        {1.2f, 0.0f, 0.0f, 1.0f, 0xFFFF0000},  // above 1 gives 255, not a wrapped byte
        {-0.5f, 0.5f, 1.0f, 0.0f, 0x00007FFF},
        {0.25f, 0.75f, 2.0f, 0.5f, 0x7F3FBFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToD3DColor(c.Red, c.Green, c.Blue, c.Alpha), c.Expected);
        Cache().SetTextureFactor(ColorRGBA(c.Red, c.Green, c.Blue, c.Alpha));
        EXPECT_EQ(Cache().GetRenderState(R::D3DRS_TEXTUREFACTOR), c.Expected);
    }
    // NaN fails every ordered comparison and has no defined conversion to an integer, so it needs
    // a fixed result of its own: 0.
    EXPECT_EQ(ToColorByte(std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST_F(Dx9StateCacheTest, MakingAnotherWindowCurrentSendsItsStatesOnce) {
    Dx9Renderer* second = MakeWindow(400, 300);
    ASSERT_TRUE(second->IsCurrent());
    Take();
    second->MakeCurrent(true);
    EXPECT_TRUE(Take().empty()) << "the current renderer re-applies nothing";
    // Set while the other window is current. The value has to wait in this window's shadow and go
    // out when the window is made current.
    m_window->GetStateCache()->SetRenderState(R::D3DRS_FILLMODE, R::D3DFILL_WIREFRAME);
    Take();
    m_window->MakeCurrent(true);
    const auto lines = Take();
    EXPECT_TRUE(m_window->IsCurrent());
    EXPECT_FALSE(second->IsCurrent());
    EXPECT_TRUE(Contains(lines, RenderStateLine(R::D3DRS_FILLMODE, R::D3DFILL_WIREFRAME)));
    // The scissor rectangle is the last line of ApplyAll(), and its 800 by 600 is this window's
    // size, not the 400 by 300 of the second.
    EXPECT_EQ(lines.back(), "SetScissorRect([0,0,800,600])");
    second->MakeCurrent(true);
    // Each window keeps its own shadow: the wireframe mode of the first has not leaked into the
    // second, which sends solid again.
    EXPECT_TRUE(Contains(Take(), RenderStateLine(R::D3DRS_FILLMODE, R::D3DFILL_SOLID)));
}

}  // namespace
}  // namespace QOR
