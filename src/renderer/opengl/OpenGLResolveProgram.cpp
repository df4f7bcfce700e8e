#include "renderer/opengl/OpenGLResolveProgram.h"

#include <cstdio>
#include <string>

#include "renderer/opengl/GLExtensions.h"
#include "system/System.h"

namespace QOR {

namespace {

// The rectangle's corners carry the pixel coordinates of the target, so that each pixel's
// centre reads its own texel (half a texel from either edge: no rounding of the
// interpolation reaches another one). The program takes the inputs a text drawn by the fixed
// function takes, a colour and texture coordinates read with their q (white and 1 here, which
// leave every value as it is): the software driver then sets up its triangles with the code
// it made for the texts of a window's menu bar, instead of generating more.
constexpr const char* VERTEX_SOURCE =
    "#version 130\n"
    "void main() {\n"
    "    gl_Position = gl_Vertex;\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_FrontColor = gl_Color;\n"
    "}\n";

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
    const GLuint vertex = Compile(GL_VERTEX_SHADER, VERTEX_SOURCE);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, FragmentSource(samples));
    const GLuint program = vertex && fragment ? GL::CreateProgram() : 0;
    GLint linked = GL_FALSE;
    if (program) {
        GL::AttachShader(program, vertex);
        GL::AttachShader(program, fragment);
        GL::LinkProgram(program);
        GL::GetShaderProgramiv(program, GL_LINK_STATUS, &linked);
    }
    // The program keeps what it was linked from.
    for (GLuint shader : {vertex, fragment})
        if (shader) GL::DeleteShader(shader);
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
    GLint planes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    for (GLint plane = 0; plane < planes; ++plane) glDisable(GLenum(GL_CLIP_PLANE0 + plane));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glViewport(0, 0, width, height);
    GL::ActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
    GL::UseProgram(m_program);
    const float w = float(width), h = float(height);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(w, 0.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(0.0f, h);
    glVertex2f(-1.0f, 1.0f);
    glTexCoord2f(w, h);
    glVertex2f(1.0f, 1.0f);
    glEnd();
    GL::UseProgram(GLuint(previous));
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glPopAttrib();
}

}  // namespace QOR
