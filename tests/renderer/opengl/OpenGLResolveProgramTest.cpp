// The back end's resolve program against the driver's frame buffer copy: the same bytes for
// multisampled pictures whose edges cut across their samples and whose colours blend over
// others, whatever per-fragment or vertex state is in force when it draws, which it leaves as
// it was.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <set>
#include <vector>

#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLResolveProgram.h"
#include "support/OpenGLTestSupport.h"

namespace QOR {
namespace {

// Checks that a shader-driven resolve of a multisampled texture matches, byte for byte, what a
// frame buffer blit gives for the same texture. The fixture draws a picture, keeps it in m_texture
// and m_picture, and reads the blitted copy back as the reference. Each test then makes the
// program for the sample count the driver reported, binds a cleared target, resolves into it and
// compares. The order matters: the picture comes before the copy, and the target must be the bound
// frame buffer when the resolve draws.
constexpr int WIDTH = 61, HEIGHT = 37;

// Owns the GL names a test makes. Frame buffers and render buffers pile up in lists until
// TearDown, while m_texture holds one name at a time.
class ResolveProgram : public Test::GLFixture {
protected:
    // A skip here keeps the test body from running, but TearDown still runs, so it has to cope
    // with empty lists and a zero texture.
    void SetUp() override {
        GLFixture::SetUp();
        if (!OpenGLResolveProgram::IsAvailable()) GTEST_SKIP() << "no multisampled textures";
    }

    void TearDown() override {
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
        for (GLuint framebuffer : m_framebuffers) GL::DeleteFramebuffers(1, &framebuffer);
        for (GLuint buffer : m_renderbuffers) GL::DeleteRenderbuffers(1, &buffer);
        if (m_texture) glDeleteTextures(1, &m_texture);
        GLFixture::TearDown();
    }

    // A multisampled picture of that many samples asked for: a grey ground, a triangle across
    // it at no right angle and a translucent one blended over both. The samples the driver
    // keeps.
    int DrawPicture(int samples) {
        // This overwrites m_texture, so a test that draws a second picture has to delete the first
        // texture beforehand or its name is lost.
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, m_texture);
        GL::TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA8, WIDTH, HEIGHT,
                                  GL_TRUE);
        GLint kept = 0;
        // The driver may keep more samples than were asked for, so the count is read back while
        // the texture is still bound. The resolve program has to be made for this number, not for
        // the one requested.
        glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &kept);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        m_picture = Framebuffer();
        GL::FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                 GL_TEXTURE_2D_MULTISAMPLE, m_texture, 0);
        EXPECT_EQ(GL::CheckFramebufferStatus(GL_FRAMEBUFFER_EXT),
                  GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
        // The attribute stack covers neither the frame buffer binding nor the contents of the
        // matrices. The matrices are therefore pushed separately below, and the picture stays
        // bound after the pop.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glViewport(0, 0, WIDTH, HEIGHT);
        // Plain coloured triangles, whatever the renderer left enabled.
        for (GLenum capability :
             {GLenum(GL_SCISSOR_TEST), GLenum(GL_DEPTH_TEST), GLenum(GL_STENCIL_TEST),
              GLenum(GL_ALPHA_TEST), GLenum(GL_CULL_FACE), GLenum(GL_LIGHTING), GLenum(GL_FOG),
              GLenum(GL_TEXTURE_2D), GLenum(GL_VERTEX_PROGRAM_ARB), GLenum(GL_FRAGMENT_PROGRAM_ARB),
              GLenum(GL_COLOR_SUM)})
            glDisable(capability);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glClearColor(0.3f, 0.31f, 0.33f, 1.0f);
        // A clear obeys the scissor and the colour mask, which is why both were reset first.
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Blending touches alpha too. Over the opaque triangle the second one gives red 0.1 * 0.37
        // + 0.9 * 0.63 = 0.604 and alpha 0.37 * 0.37 + 1.0 * 0.63, about 0.77, so the alpha bytes
        // compared later are not all 255.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        // With both matrices at identity the vertices are clip coordinates. The first lands at x =
        // 0.07 / 2 * 61, about 2.1 pixels, and y = 0.29 / 2 * 37, about 5.4, so corners fall
        // inside pixels rather than on their borders.
        glBegin(GL_TRIANGLES);
        glColor4f(0.9f, 0.1f, 0.2f, 1.0f);
        glVertex2f(-0.93f, -0.71f);
        glVertex2f(0.87f, -0.13f);
        glVertex2f(-0.21f, 0.89f);
        glColor4f(0.1f, 0.7f, 0.95f, 0.37f);
        glVertex2f(-0.4f, 0.95f);
        glVertex2f(0.3f, -0.97f);
        glVertex2f(0.99f, 0.6f);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopAttrib();
        return kept;
    }

    // A single-sampled frame buffer of the picture's size, bound for drawing and reading.
    GLuint Target() {
        const GLuint framebuffer = Framebuffer();
        GLuint buffer = 0;
        GL::GenRenderbuffers(1, &buffer);
        m_renderbuffers.push_back(buffer);
        GL::BindRenderbuffer(GL_RENDERBUFFER_EXT, buffer);
        GL::RenderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, WIDTH, HEIGHT);
        GL::FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                    GL_RENDERBUFFER_EXT, buffer);
        // The picture's alpha never drops to zero, so a pixel the resolve fails to write keeps
        // this transparent black and shows up in the comparison. The clear is subject to scissor
        // and colour mask, so call this before changing either.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return framebuffer;
    }

    // The pixels of the frame buffer's colour.
    static std::vector<uint8_t> Read(GLuint framebuffer) {
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
        // A row is 61 * 4 = 244 bytes, a multiple of four, so the default pack alignment adds no
        // padding and the buffer is exactly filled.
        std::vector<uint8_t> pixels(size_t(WIDTH) * HEIGHT * 4);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The driver's resolve of the picture.
    std::vector<uint8_t> Copied() {
        const GLuint copy = Target();
        // Target left its new frame buffer bound for both reading and drawing, so the reading side
        // has to be pointed back at the picture.
        GL::BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_picture);
        GL::BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, copy);
        GL::BlitFramebuffer(0, 0, WIDTH, HEIGHT, 0, 0, WIDTH, HEIGHT, GL_COLOR_BUFFER_BIT,
                            GL_NEAREST);
        return Read(copy);
    }

    GLuint m_texture = 0;
    GLuint m_picture = 0;

private:
    GLuint Framebuffer() {
        GLuint framebuffer = 0;
        GL::GenFramebuffers(1, &framebuffer);
        m_framebuffers.push_back(framebuffer);
        GL::BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
        return framebuffer;
    }

    std::vector<GLuint> m_framebuffers, m_renderbuffers;
};

TEST_F(ResolveProgram, GivesTheBytesOfTheFrameBufferCopyForEverySampleCount) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &most);
    for (int asked : {2, 4, 8, 16}) {
        if (asked > most) continue;
        SCOPED_TRACE(asked);
        if (m_texture) glDeleteTextures(1, &m_texture);
        const int samples = DrawPicture(asked);
        ASSERT_GT(samples, 1);
        const std::vector<uint8_t> copied = Copied();
        // The picture has pixels between its colours: the edges' samples were averaged.
        std::set<uint32_t> colours;
        // Without averaging there could be at most four colours: the ground, the opaque triangle,
        // and the translucent one over each. More than eight therefore shows that edge samples
        // were mixed.
        for (size_t i = 0; i < copied.size(); i += 4)
            colours.insert(uint32_t(copied[i]) | uint32_t(copied[i + 1]) << 8 |
                           uint32_t(copied[i + 2]) << 16);
        EXPECT_GT(colours.size(), 8u);

        OpenGLResolveProgram program;
        ASSERT_TRUE(program.Make(samples));
        EXPECT_EQ(program.GetSamples(), samples);
        // Resolve takes no destination, so it relies on the binding Target leaves behind.
        const GLuint target = Target();
        program.Resolve(m_texture, WIDTH, HEIGHT);
        EXPECT_EQ(Read(target), copied);
        program.Release();
        EXPECT_FALSE(program.IsMade());
    }
}

TEST_F(ResolveProgram, WritesEveryPixelWhateverTheStateAndLeavesTheStateAsItWas) {
    const int samples = DrawPicture(4);
    const std::vector<uint8_t> copied = Copied();
    OpenGLResolveProgram program;
    ASSERT_TRUE(program.Make(samples));
    // Made before the state below is set, because its clear would otherwise reach only the
    // scissored pixels and the unmasked channels.
    const GLuint target = Target();
    // State a frame may leave behind: each would change or drop pixels of an ordinary draw.
    glViewport(3, 4, 5, 6);
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, 2, 2);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_NEVER, 0.0f);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glEnable(GL_CLIP_PLANE0);
    // The plane gives -1 for a point whose w is 1, wherever it lies, so an ordinary draw would be
    // clipped away entirely.
    const GLdouble away[4] = {0.0, 0.0, 0.0, -1.0};
    glClipPlane(GL_CLIP_PLANE0, away);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
    glShadeModel(GL_FLAT);
    // State of the fixed function's vertex stage, which would move the corners or change the
    // colour and the texture coordinates the resolve reads.
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_FOG);
    glEnable(GL_TEXTURE_GEN_S);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    // Column-major: x becomes 0.5x + 0.25 and y becomes 2y - 0.5, so a corner at (1, 1) would move
    // to (0.75, 1.5).
    const GLfloat moved[16] = {0.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.25f, -0.5f, 0, 1};
    for (GLenum mode : {GLenum(GL_PROJECTION), GLenum(GL_TEXTURE), GLenum(GL_MODELVIEW)}) {
        glMatrixMode(mode);
        glLoadMatrixf(moved);
    }
    // The loop ends on the modelview matrix; choosing another mode lets the later check notice a
    // resolve that simply leaves modelview selected.
    glMatrixMode(GL_TEXTURE);
    const GLfloat normals[3] = {0.0f, 0.0f, 1.0f};
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, normals);
    const GLenum arrays[3] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};
    bool arraysBefore[3];
    for (int i = 0; i < 3; ++i) arraysBefore[i] = glIsEnabled(arrays[i]);
    // Drains older errors, so the check at the end speaks only for the resolve and the queries
    // after it.
    while (glGetError() != GL_NO_ERROR) {}
    program.Resolve(m_texture, WIDTH, HEIGHT);

    GLint viewport[4] = {0, 0, 0, 0}, scissor[4] = {0, 0, 0, 0}, mask[4] = {0, 0, 0, 0};
    // The program and the binding are expected to be 0, so they start at -1: a query that wrote
    // nothing would then fail the test.
    GLint polygon[2] = {0, 0}, current = -1, bound = -1;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glGetIntegerv(GL_COLOR_WRITEMASK, mask);
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glGetIntegerv(GL_TEXTURE_BINDING_2D_MULTISAMPLE, &bound);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 4, 5, 6}));
    EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), (std::vector<GLint>{1, 1, 2, 2}));
    EXPECT_EQ(std::vector<GLint>(mask, mask + 4), (std::vector<GLint>{1, 0, 1, 0}));
    EXPECT_EQ(polygon[0], GL_LINE);
    GLfloat colour[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4),
              (std::vector<GLfloat>{0.2f, 0.4f, 0.6f, 0.8f}));
    for (GLenum capability : {GLenum(GL_SCISSOR_TEST), GLenum(GL_BLEND), GLenum(GL_ALPHA_TEST),
                              GLenum(GL_CULL_FACE), GLenum(GL_CLIP_PLANE0)})
        EXPECT_TRUE(glIsEnabled(capability)) << capability;
    EXPECT_EQ(current, 0);
    EXPECT_EQ(bound, 0);
    for (GLenum capability :
         {GLenum(GL_LIGHTING), GLenum(GL_FOG), GLenum(GL_TEXTURE_GEN_S), GLenum(GL_NORMAL_ARRAY)})
        EXPECT_TRUE(glIsEnabled(capability)) << capability;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bool(glIsEnabled(arrays[i])), arraysBefore[i]) << i;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
    for (GLenum matrix :
         {GLenum(GL_PROJECTION_MATRIX), GLenum(GL_TEXTURE_MATRIX), GLenum(GL_MODELVIEW_MATRIX)}) {
        GLfloat values[16];
        glGetFloatv(matrix, values);
        EXPECT_EQ(std::vector<GLfloat>(values, values + 16),
                  std::vector<GLfloat>(moved, moved + 16))
            << matrix;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Had the mask stayed in force, green and alpha would still hold the zeros of the clear.
    // Reading comes last because it rebinds the frame buffer.
    EXPECT_EQ(Read(target), copied);
    program.Release();
}

}  // namespace
}  // namespace QOR
