// The extension layer: whole-name extension matching, the GL version of every generation,
// the driver information file's listing, and entry points that are missing.
#include <gtest/gtest.h>

#include "renderer/opengl/GLExtensions.h"
#include "support/LogCapture.h"
#include "support/OpenGLTestSupport.h"

namespace QOR {
namespace {

// The rows pin both ends of a match: in the first, the search must go on past the longer name that
// begins with the wanted one, and "XGL_ARB_shadow" fails on its left side. Tabs and newlines
// separate names as spaces do, and an empty or null argument is never listed.
TEST(GLExtensions, ExtensionNamesMatchOnlyAsWholeNames) {
    const struct {
        const char* list;
        const char* name;
        bool listed;
    } cases[] = {
        {"GL_ARB_shadow_ambient GL_ARB_shadow", "GL_ARB_shadow", true},
        {"GL_ARB_shadow_ambient", "GL_ARB_shadow", false},
        {"GL_ARB_shadow\tGL_EXT_bgra\n", "GL_EXT_bgra", true},
        {"XGL_ARB_shadow GL_EXT_bgra", "GL_ARB_shadow", false},
        {"GL_EXT_bgra", "GL_EXT_bgra", true},
        {"GL_EXT_bgra", "", false},
        {"GL_EXT_bgra", nullptr, false},
        {nullptr, "GL_EXT_bgra", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GL::ExtensionListed(c.list, c.name), c.listed)
            << (c.list ? c.list : "null") << " / " << (c.name ? c.name : "null");
    }
}

// The expected number is major times ten plus minor, so "4.5 (Compatibility Profile) Mesa" gives
// 45 and "10.2" gives 102. Text that does not start with a digit, or has no minor digit after the
// point, gives 0.
TEST(GLExtensions, VersionsOfEveryGenerationParse) {
    const std::pair<const char*, int> cases[] = {{"1.5.0 NVIDIA 1", 15},
                                                 {"2.1", 21},
                                                 {"3.3.0", 33},
                                                 {"4.5 (Compatibility Profile) Mesa", 45},
                                                 {"1.0", 10},
                                                 {"10.2", 102},
                                                 {"", 0},
                                                 {"OpenGL ES 3.2", 0},
                                                 {"4.", 0},
                                                 {nullptr, 0}};
    for (const auto& [text, version] : cases)
        EXPECT_EQ(GL::ParseGLVersion(text), version) << (text ? text : "null");
}

class GLLayer : public Test::GLFixture {};

TEST_F(GLLayer, TheDriverListsItsExtensionsAndTheFlagsFollowThem) {
    EXPECT_GE(GL::GetGLVersion(), 20);
    // The same index picks the flag and the name, so the Extension enum and EXTENSION_NAMES must
    // keep the same order.
    for (int i = 0; i < GL::EXTENSION_QUANTITY; ++i) {
        EXPECT_EQ(GL::Has(GL::Extension(i)), GL::ExtensionSupported(GL::EXTENSION_NAMES[i]))
            << GL::EXTENSION_NAMES[i];
    }
    const std::string info = GL::DriverInfoText();
    // The newlines and the indent in the pattern make this a whole-line match; a longer name that
    // contains this one would not satisfy it.
    EXPECT_NE(info.find("\n    GL_EXT_framebuffer_object\n"), std::string::npos);
    EXPECT_EQ(info.find("\n    \n"), std::string::npos) << "an empty extension line";
}

void* NothingFound(const char*) { return nullptr; }

TEST_F(GLLayer, AMissingEntryPointIsReportedOnceAndAnswersItsDefault) {
    // Initialize below replaces the entry points, so the working loader is kept here to put them
    // back at the end.
    const GLContext::ProcLoader loader = master->GetContext()->GetLoader();
    {
        QOR::Test::LogCapture log;
        GL::Initialize("", &NothingFound);
        // Only the difference is checked, as the counter may already stand above zero.
        const int before = GL::MissingCallCount();
        EXPECT_EQ(GL::CheckFramebufferStatus(GL_FRAMEBUFFER_EXT),
                  GLenum(GL_FRAMEBUFFER_UNSUPPORTED_EXT));
        EXPECT_EQ(GL::CheckFramebufferStatus(GL_FRAMEBUFFER_EXT),
                  GLenum(GL_FRAMEBUFFER_UNSUPPORTED_EXT));
        GLuint name = 0;
        GL::GenBuffers(1, &name);
        EXPECT_EQ(name, 0u);
        // Two status queries and one GenBuffers: repeated calls are counted each time, though
        // logged once.
        EXPECT_EQ(GL::MissingCallCount() - before, 3);
        int reports = 0;
        for (const std::string& entry : QOR::Test::LogCapture::Entries()) {
            reports += entry ==
                       "OpenGL entry point glCheckFramebufferStatusEXT is not available: the call "
                       "does nothing\n";
        }
        EXPECT_EQ(reports, 1);
    }
    // Without this, later tests in the process would run with no entry points.
    GL::Initialize("", loader);
    EXPECT_EQ(GL::CheckFramebufferStatus(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
}

}  // namespace
}  // namespace QOR
