// GLExtensions: the process-wide layer through which the OpenGL back end reaches every entry
// point beyond OpenGL 1.1. The first context (the master renderer's) loads it once, by name,
// through the loader of its platform (EGL or SDL); every renderer then calls through it.
//
// An entry point is taken only when the GL version or one of its extensions provides it: a
// driver may hand out a non-null pointer for any name, so a pointer alone proves nothing.
// Where an extension form loads while the core pointer is still empty, it fills the core
// pointer too, so the back end calls one name whatever the driver offers. A wrapper whose
// entry point is missing does nothing and answers its listed default, and says so once in
// the log: a missing entry point is never a silent no-op.
//
// Loading also writes the driver information file (vendor, renderer, version, one line per
// extension).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>

namespace QOR::GL {

// The platform's lookup of an entry point by name.
using ProcLoader = void* (*)(const char* name);

// The extension flags the back end reads (false until loading finds them).
enum Extension : int {
    ARB_texture_cube_map,
    ARB_vertex_program,
    ARB_fragment_program,
    ARB_texture_non_power_of_two,
    ARB_fragment_program_shadow,
    ARB_texture_rectangle,
    ARB_texture_float,
    ARB_color_buffer_float,
    ARB_multitexture,
    ARB_vertex_buffer_object,
    EXT_secondary_color,
    EXT_framebuffer_object,
    EXT_framebuffer_blit,
    EXT_framebuffer_multisample,
    EXT_packed_depth_stencil,
    EXT_texture_filter_anisotropic,
    EXT_blend_color,
    EXT_draw_range_elements,
    EXT_texture3D,
    EXT_gpu_program_parameters,
    ARB_texture_multisample,
    EXTENSION_QUANTITY
};

// The extension names, in Extension order.
extern const char* const EXTENSION_NAMES[EXTENSION_QUANTITY];

// Whether the current context's extension string lists the name as a whole word: an
// occurrence counts only when it starts the string or follows a separator (space, tab,
// newline) and ends the string or precedes one. False for null, "" and without a context.
bool ExtensionSupported(const char* name);
// The same test on a given extension string (null: false).
bool ExtensionListed(const char* extensions, const char* name);
// The GL version as major * 10 + minor ("1.5.0" 15, "2.1" 21, "4.5 (Compatibility...)" 45);
// 0 without a context or for a text that does not start with "<digit>.<digit>".
int GetGLVersion();
int ParseGLVersion(const char* text);

// Writes the driver information file (skipped when path is empty or the file cannot be
// opened) and loads every group. Needs a current context.
void Initialize(const std::string& infoFilePath, ProcLoader loader);
bool IsInitialized();
bool Has(Extension extension);
// The driver information text ("vendor = ...\n" ...), as written to the file.
std::string DriverInfoText();

// Entry points that were asked for while missing, each reported once (for tests).
int MissingCallCount();
// Calls made through the layer's entry points since start (for counting GL calls).
uint64_t CallCount();

// ---- Guarded wrappers ----------------------------------------------------------------
void DrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                       const void* indices);
void TexImage3D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height,
                GLsizei depth, GLint border, GLenum format, GLenum type, const void* data);
void BlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void ActiveTexture(GLenum unit);
void ClientActiveTexture(GLenum unit);
void SecondaryColor3f(GLfloat r, GLfloat g, GLfloat b);
void SecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void BindBuffer(GLenum target, GLuint buffer);
void DeleteBuffers(GLsizei n, const GLuint* buffers);
void GenBuffers(GLsizei n, GLuint* buffers);
void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
// The bound buffer's storage for writing, or null when the entry points are missing or the
// mapping fails; false from UnmapBuffer means the storage was lost and must be filled again.
void* MapBuffer(GLenum target, GLenum access);
bool UnmapBuffer(GLenum target);
void BindProgram(GLenum target, GLuint program);
void DeletePrograms(GLsizei n, const GLuint* programs);
void GenPrograms(GLsizei n, GLuint* programs);
void GetProgramiv(GLenum target, GLenum name, GLint* value);
void ProgramLocalParameter4fv(GLenum target, GLuint index, const GLfloat* values);
// Several consecutive local parameters in one call (GL_EXT_gpu_program_parameters), else
// one call per parameter.
void ProgramLocalParameters4fv(GLenum target, GLuint index, GLsizei count, const GLfloat* values);
void ProgramString(GLenum target, GLenum format, GLsizei length, const void* text);
void ClampColor(GLenum target, GLenum clamp);
void BindRenderbuffer(GLenum target, GLuint buffer);
void GenRenderbuffers(GLsizei n, GLuint* buffers);
void DeleteRenderbuffers(GLsizei n, const GLuint* buffers);
void RenderbufferStorage(GLenum target, GLenum internal, GLsizei width, GLsizei height);
void RenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internal, GLsizei width,
                                    GLsizei height);
void BindFramebuffer(GLenum target, GLuint framebuffer);
void DeleteFramebuffers(GLsizei n, const GLuint* framebuffers);
void GenFramebuffers(GLsizei n, GLuint* framebuffers);
// GL_FRAMEBUFFER_UNSUPPORTED_EXT when missing.
GLenum CheckFramebufferStatus(GLenum target);
void FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                          GLint level);
void FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                             GLuint renderbuffer);
void GenerateMipmap(GLenum target);
void BlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,
                     GLint dy1, GLbitfield mask, GLenum filter);

void TexImage2DMultisample(GLenum target, GLsizei samples, GLenum internal, GLsizei width,
                           GLsizei height, GLboolean fixedLocations);
// Programs of the shading language (OpenGL 2.0); 0, -1 and nothing when missing.
GLuint CreateShader(GLenum type);
void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* texts, const GLint* lengths);
void CompileShader(GLuint shader);
void DeleteShader(GLuint shader);
GLuint CreateProgram();
void AttachShader(GLuint program, GLuint shader);
void LinkProgram(GLuint program);
// glGetProgramiv of the shading language (GetProgramiv is the assembly programs').
void GetShaderProgramiv(GLuint program, GLenum name, GLint* value);
void UseProgram(GLuint program);
void DeleteProgram(GLuint program);
GLint GetUniformLocation(GLuint program, const GLchar* name);
void Uniform1i(GLint location, GLint value);

}  // namespace QOR::GL
