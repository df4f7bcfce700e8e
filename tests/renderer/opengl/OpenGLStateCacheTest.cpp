// The OpenGL state cache on a real context: which calls reach the driver, the per-unit
// records, forgetting deleted objects, switching off and on, and texture-matrix records for
// every unit a driver with more image units than coordinate sets can make active.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "renderer/opengl/OpenGLStateCache.h"
#include "support/OpenGLTestSupport.h"

namespace QOR {
namespace {

class StateCache : public Test::GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        cache = window->GetStateCache();
    }
    // Calls that reached GL while `step` ran.
    template <class Step> uint64_t Passed(Step step) {
        const uint64_t before = cache->GetPassedCalls();
        step();
        return cache->GetPassedCalls() - before;
    }
    OpenGLStateCache* cache = nullptr;
};

TEST_F(StateCache, RepeatedRequestsReachTheDriverOnce) {
    ASSERT_TRUE(cache->IsEnabled());
    EXPECT_EQ(Passed([&] { cache->Disable(GL_STENCIL_TEST); }), 0u);
    EXPECT_EQ(Passed([&] {
                  cache->Enable(GL_STENCIL_TEST);
                  cache->Enable(GL_STENCIL_TEST);
              }),
              1u);
    EXPECT_EQ(Passed([&] {
                  cache->BlendFunc(GL_ONE, GL_ONE);
                  cache->BlendFunc(GL_ONE, GL_ONE);
              }),
              1u);
    // Numbers compare as numbers: -0 is 0; a NaN never matches.
    cache->PolygonOffset(0.0f, 1.0f);
    EXPECT_EQ(Passed([&] { cache->PolygonOffset(-0.0f, 1.0f); }), 0u);
    EXPECT_EQ(Passed([&] {
                  cache->AlphaFunc(GL_LESS, NAN);
                  cache->AlphaFunc(GL_LESS, NAN);
              }),
              2u);
    // Both faces must already hold the mode.
    cache->PolygonMode(GL_FRONT, GL_LINE);
    EXPECT_EQ(Passed([&] { cache->PolygonMode(GL_FRONT_AND_BACK, GL_LINE); }), 1u);
    EXPECT_EQ(Passed([&] { cache->PolygonMode(GL_BACK, GL_LINE); }), 0u);
    // Positions are transformed by the model-view matrix in force: always sent.
    const GLfloat position[4] = {0, 0, 1, 0};
    EXPECT_EQ(Passed([&] {
                  cache->Lightv(GL_LIGHT0, GL_POSITION, position);
                  cache->Lightv(GL_LIGHT0, GL_POSITION, position);
              }),
              2u);
    const GLfloat red[3] = {1, 0, 0};
    EXPECT_EQ(Passed([&] {
                  cache->Materialv(GL_FRONT, GL_AMBIENT, red);
                  cache->Materialv(GL_FRONT_AND_BACK, GL_AMBIENT, red);
                  cache->Materialv(GL_FRONT_AND_BACK, GL_AMBIENT, red);
              }),
              2u);
}

TEST_F(StateCache, TextureBindingsAreRecordedPerUnitAndForgotten) {
    GLuint name = 0;
    glGenTextures(1, &name);
    cache->ActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(Passed([&] { cache->BindTexture(GL_TEXTURE_2D, name, false); }), 1u);
    cache->ActiveTexture(GL_TEXTURE1);
    EXPECT_EQ(Passed([&] { cache->BindTexture(GL_TEXTURE_2D, name, false); }), 1u);
    EXPECT_EQ(Passed([&] { cache->BindTexture(GL_TEXTURE_2D, name, false); }), 0u);
    EXPECT_EQ(Passed([&] { cache->BindTexture(GL_TEXTURE_2D, name, true); }), 1u);
    cache->ForgetTexture(name);
    EXPECT_EQ(Passed([&] { cache->BindTexture(GL_TEXTURE_2D, name, false); }), 1u);
    cache->ActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(Passed([&] { cache->BindTexture(GL_TEXTURE_2D, name, false); }), 1u);
    EXPECT_TRUE(cache->BindBuffer(GL_ARRAY_BUFFER, 0, false));
    glDeleteTextures(1, &name);
}

TEST_F(StateCache, SwitchedOffEverythingPassesAndSwitchingOnResets) {
    cache->Enable(GL_BLEND);
    cache->SwitchOff();
    EXPECT_EQ(Passed([&] {
                  cache->Enable(GL_BLEND);
                  cache->Enable(GL_BLEND);
              }),
              2u);
    cache->SwitchOn();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Passed([&] { cache->Disable(GL_BLEND); }), 0u);
    static constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glMatrixMode(GL_TEXTURE);
    EXPECT_EQ(Passed([&] { cache->LoadTextureMatrix(IDENTITY); }), 0u);
    glMatrixMode(GL_MODELVIEW);
}

// Mesa offers 32 image units and 8 coordinate sets: a texture matrix may be loaded on any
// image unit, and every one of them has its record.
TEST_F(StateCache, TextureMatricesHaveARecordForEveryUnitThatCanBeActive) {
    GLint units = 0, coords = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &units);
    glGetIntegerv(GL_MAX_TEXTURE_COORDS_ARB, &coords);
    ASSERT_GT(units, coords) << "this driver does not show the case";
    EXPECT_EQ(cache->GetTextureMatrixRecords(), units);

    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    glMatrixMode(GL_TEXTURE);
    for (int unit : {0, coords, units - 1}) {
        cache->ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        EXPECT_EQ(Passed([&] { cache->LoadTextureMatrix(scale); }), 1u) << unit;
        EXPECT_EQ(Passed([&] { cache->LoadTextureMatrix(scale); }), 0u) << unit;
    }
    glMatrixMode(GL_MODELVIEW);
    cache->ActiveTexture(GL_TEXTURE0);

    // A cache of a renderer with fewer records than a requested unit passes the load on
    // unrecorded instead of writing past its records.
    OpenGLStateCache small(window.get(), 1, 2, 1);
    small.SwitchOn();
    EXPECT_EQ(small.GetTextureMatrixRecords(), 2);
    glMatrixMode(GL_TEXTURE);
    small.ActiveTexture(GL_TEXTURE0 + 5);
    const uint64_t before = small.GetPassedCalls();
    small.LoadTextureMatrix(scale);
    small.LoadTextureMatrix(scale);
    small.LoadTextureIdentity();
    EXPECT_EQ(small.GetPassedCalls() - before, 3u);
    small.ActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_MODELVIEW);
    window->DisableStateCache();
    window->EnableStateCache();
}

}  // namespace
}  // namespace QOR
