#include "renderer/opengl/OpenGLResolveProgram.h"

#include <cstdio>
#include <string>

#include "renderer/opengl/GLExtensions.h"
#include "system/System.h"

namespace QOR {

namespace {

// The rectangle's corners carry the pixel coordinates of the target, so that each pixel's
// centre reads its own texel (half a texel from either edge: no rounding of the
// interpolation reaches another one). The program has no vertex stage of its own: the
// fixed function passes the corners through identity matrices, which leave every value as it
// is, and the rectangle goes to the driver as a text drawn by the fixed function goes, a
// position, a colour and texture coordinates each from an array of its own (white and a q of 1
// here, which leave every value as it is). The software driver then transforms the corners
// and sets up the triangles with the code it made for the texts of a window's menu bar,
// instead of generating more.
// The samples are added one at a time from zero in their order and the sum scaled by one
// over the count (a power of two scales exactly): the driver's resolve does the same
// operations in the same order, so the two give the same bytes.
std::string FragmentSource(int samples) {
    std::string text =
        "#version 130\n"
        "#extension GL_ARB_texture_multisample : require\n"
        "uniform sampler2DMS picture;\n"
        "void main() {\n"
        "    ivec2 texel = ivec2(gl_TexCoord[0].xy / gl_TexCoord[0].w);\n"
        "    vec4 sum = vec4(0.0);\n";
    for (int sample = 0; sample < samples; ++sample)
        text += "    sum = sum + texelFetch(picture, texel, " + std::to_string(sample) + ");\n";
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.9g", double(1.0f / float(samples)));
    return text + "    gl_FragColor = sum * " + scale + " * gl_Color;\n}\n";
}

GLuint Compile(GLenum type, const std::string& source) {
    const GLuint shader = GL::CreateShader(type);
    if (!shader) return 0;
    const GLchar* text = source.c_str();
    GL::ShaderSource(shader, 1, &text, nullptr);
    GL::CompileShader(shader);
    return shader;
}

}  // namespace

bool OpenGLResolveProgram::IsAvailable() {
    return GL::GetGLVersion() >= 30 && GL::Has(GL::ARB_texture_multisample);
}

OpenGLResolveProgram::~OpenGLResolveProgram() = default;

bool OpenGLResolveProgram::Make(int samples) {
    Release();
    if (samples < 1 || !IsAvailable()) return false;
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, FragmentSource(samples));
    const GLuint program = fragment ? GL::CreateProgram() : 0;
    GLint linked = GL_FALSE;
    if (program) {
        GL::AttachShader(program, fragment);
        GL::LinkProgram(program);
        GL::GetShaderProgramiv(program, GL_LINK_STATUS, &linked);
    }
    // The program keeps what it was linked from.
    if (fragment) GL::DeleteShader(fragment);
    if (linked != GL_TRUE) {
        if (program) GL::DeleteProgram(program);
        System::LogFunction("The resolve program for %d samples does not link.\n", samples);
        return false;
    }
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    GL::UseProgram(program);
    GL::Uniform1i(GL::GetUniformLocation(program, "picture"), 0);
    GL::UseProgram(GLuint(previous));
    m_program = program;
    m_samples = samples;
    return true;
}

void OpenGLResolveProgram::Release() {
    if (m_program) GL::DeleteProgram(m_program);
    m_program = 0;
    m_samples = 0;
}

void OpenGLResolveProgram::Resolve(uint32_t texture, int width, int height) const {
    if (!m_program || width < 1 || height < 1) return;
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Every pixel of the rectangle takes its resolved value, as a frame buffer copy writes it.
    for (GLenum capability :
         {GLenum(GL_BLEND), GLenum(GL_DEPTH_TEST), GLenum(GL_STENCIL_TEST), GLenum(GL_ALPHA_TEST),
          GLenum(GL_SCISSOR_TEST), GLenum(GL_CULL_FACE), GLenum(GL_COLOR_LOGIC_OP),
          GLenum(GL_POLYGON_STIPPLE), GLenum(GL_FRAMEBUFFER_SRGB)})
        glDisable(capability);
    // The fixed function's vertex stage passes the corners, the colour and the coordinates
    // through unchanged.
    if (GL::Has(GL::ARB_vertex_program)) glDisable(GL_VERTEX_PROGRAM_ARB);
    for (GLenum capability :
         {GLenum(GL_LIGHTING), GLenum(GL_FOG), GLenum(GL_TEXTURE_GEN_S), GLenum(GL_TEXTURE_GEN_T),
          GLenum(GL_TEXTURE_GEN_R), GLenum(GL_TEXTURE_GEN_Q), GLenum(GL_VERTEX_PROGRAM_POINT_SIZE)})
        glDisable(capability);
    GLint planes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    for (GLint plane = 0; plane < planes; ++plane) glDisable(GLenum(GL_CLIP_PLANE0 + plane));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, width, height);
    GL::ActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
    for (GLenum mode : {GLenum(GL_TEXTURE), GLenum(GL_PROJECTION), GLenum(GL_MODELVIEW)}) {
        glMatrixMode(mode);
        glPushMatrix();
        glLoadIdentity();
    }
    GL::UseProgram(m_program);
    const float w = float(width), h = float(height);
    // The corners in the order of a strip.
    const GLfloat positions[4 * 3] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const GLfloat coordinates[4 * 2] = {0, 0, w, 0, 0, h, w, h};
    const GLfloat colors[4 * 4] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    GL::BindBuffer(GL_ARRAY_BUFFER, 0);
    for (GLenum array : {GL_NORMAL_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY,
                         GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY})
        glDisableClientState(array);
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
    for (GLint unit = units - 1; unit > 0; --unit) {
        GL::ClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    GL::ClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, colors);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glPopClientAttrib();
    for (GLenum mode : {GLenum(GL_MODELVIEW), GLenum(GL_PROJECTION), GLenum(GL_TEXTURE)}) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    GL::UseProgram(GLuint(previous));
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glPopAttrib();
}

}  // namespace QOR
