/*
 * Looks up OpenGL entry points at run time and forwards the back end's calls through them.
 * Initialize reads the driver's version and extension list, walks GROUPS and stores the loader's
 * addresses in g_entries. A wrapper then gets its slot through Take, which counts the call or, for
 * an empty slot, logs the name once and makes the call do nothing. Slots, flags and counters are
 * globals without a lock, shared by all contexts of the process. Initialize has to run with a
 * context current before the wrappers are of use.
 */
#include "renderer/opengl/GLExtensions.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "system/System.h"

namespace QOR::GL {

// Indexed by Extension, so the order must be that of the enumeration: Initialize looks a name up
// here and sets the flag of the same number, and two swapped names would report one extension as
// the other.
const char* const EXTENSION_NAMES[EXTENSION_QUANTITY] = {"GL_ARB_texture_cube_map",
                                                         "GL_ARB_vertex_program",
                                                         "GL_ARB_fragment_program",
                                                         "GL_ARB_texture_non_power_of_two",
                                                         "GL_ARB_fragment_program_shadow",
                                                         "GL_ARB_texture_rectangle",
                                                         "GL_ARB_texture_float",
                                                         "GL_ARB_color_buffer_float",
                                                         "GL_ARB_multitexture",
                                                         "GL_ARB_vertex_buffer_object",
                                                         "GL_EXT_secondary_color",
                                                         "GL_EXT_framebuffer_object",
                                                         "GL_EXT_framebuffer_blit",
                                                         "GL_EXT_framebuffer_multisample",
                                                         "GL_EXT_packed_depth_stencil",
                                                         "GL_EXT_texture_filter_anisotropic",
                                                         "GL_EXT_blend_color",
                                                         "GL_EXT_draw_range_elements",
                                                         "GL_EXT_texture3D",
                                                         "GL_EXT_gpu_program_parameters",
                                                         "GL_ARB_texture_multisample"};

namespace {

// One slot per entry point the back end calls, named by its core name (the name an
// extension form fills when the version did not provide it).
enum Entry : int {
    // ENTRY_NAMES follows this order. A slot added here but not at the same place there would make
    // Take log the wrong name.
    E_DrawRangeElements,
    E_TexImage3D,
    E_BlendColor,
    E_ActiveTexture,
    E_ClientActiveTexture,
    E_SecondaryColor3f,
    E_SecondaryColorPointer,
    E_BindBuffer,
    E_DeleteBuffers,
    E_GenBuffers,
    E_BufferData,
    E_MapBuffer,
    E_UnmapBuffer,
    E_BindProgram,
    E_DeletePrograms,
    E_GenPrograms,
    E_GetProgramiv,
    E_ProgramLocalParameter4fv,
    E_ProgramString,
    E_ProgramLocalParameters4fv,
    E_ClampColor,
    E_BindRenderbuffer,
    E_GenRenderbuffers,
    E_DeleteRenderbuffers,
    E_RenderbufferStorage,
    E_RenderbufferStorageMultisample,
    E_BindFramebuffer,
    E_DeleteFramebuffers,
    E_GenFramebuffers,
    E_CheckFramebufferStatus,
    E_FramebufferTexture2D,
    E_FramebufferRenderbuffer,
    E_GenerateMipmap,
    E_BlitFramebuffer,
    E_TexImage2DMultisample,
    E_CreateShader,
    E_ShaderSource,
    E_CompileShader,
    E_DeleteShader,
    E_CreateProgram,
    E_AttachShader,
    E_LinkProgram,
    // The query for shading language programs has a slot of its own: E_GetProgramiv holds
    // glGetProgramivARB, which takes a target where this one takes a program object.
    E_GetShaderProgramiv,
    E_UseProgram,
    E_DeleteProgram,
    E_GetUniformLocation,
    E_Uniform1i,
    // Stays last, as it is the count that sizes the name table, g_entries and g_reported.
    ENTRY_QUANTITY
};

// The name each slot reports when it is called while missing.
const char* const ENTRY_NAMES[ENTRY_QUANTITY] = {"glDrawRangeElements",
                                                 "glTexImage3D",
                                                 "glBlendColor",
                                                 "glActiveTexture",
                                                 "glClientActiveTexture",
                                                 "glSecondaryColor3f",
                                                 "glSecondaryColorPointer",
                                                 "glBindBuffer",
                                                 "glDeleteBuffers",
                                                 "glGenBuffers",
                                                 "glBufferData",
                                                 "glMapBuffer",
                                                 "glUnmapBuffer",
                                                 "glBindProgramARB",
                                                 "glDeleteProgramsARB",
                                                 "glGenProgramsARB",
                                                 "glGetProgramivARB",
                                                 "glProgramLocalParameter4fvARB",
                                                 "glProgramStringARB",
                                                 "glProgramLocalParameters4fvEXT",
                                                 "glClampColorARB",
                                                 "glBindRenderbufferEXT",
                                                 "glGenRenderbuffersEXT",
                                                 "glDeleteRenderbuffersEXT",
                                                 "glRenderbufferStorageEXT",
                                                 "glRenderbufferStorageMultisampleEXT",
                                                 "glBindFramebufferEXT",
                                                 "glDeleteFramebuffersEXT",
                                                 "glGenFramebuffersEXT",
                                                 "glCheckFramebufferStatusEXT",
                                                 "glFramebufferTexture2DEXT",
                                                 "glFramebufferRenderbufferEXT",
                                                 "glGenerateMipmapEXT",
                                                 "glBlitFramebufferEXT",
                                                 "glTexImage2DMultisample",
                                                 "glCreateShader",
                                                 "glShaderSource",
                                                 "glCompileShader",
                                                 "glDeleteShader",
                                                 "glCreateProgram",
                                                 "glAttachShader",
                                                 "glLinkProgram",
                                                 "glGetProgramiv",
                                                 "glUseProgram",
                                                 "glDeleteProgram",
                                                 "glGetUniformLocation",
                                                 "glUniform1i"};

// A name to ask the loader for and the slot its address goes to. Several names may lead to one
// slot, as glBindBuffer and glBindBufferARB do.
struct EntryName {
    Entry entry;
    const char* name;
};

// A group is loaded when the GL version reaches `version` (version groups) or the extension
// is listed (extension groups, version 0).
struct Group {
    // In the form ParseGLVersion returns, ten times the major number plus the minor: 15 is OpenGL
    // 1.5.
    int version;
    int extension;  // Extension, or -1 for a version group
    // The list only refers to its items. Those of the tables below last as long as the program
    // because the tables are at namespace scope.
    std::initializer_list<EntryName> entries;
};

// The entry points of assembly programs, vertex and fragment alike.
constexpr std::initializer_list<EntryName> PROGRAM_ENTRIES = {
    {E_BindProgram, "glBindProgramARB"},
    {E_DeletePrograms, "glDeleteProgramsARB"},
    {E_GenPrograms, "glGenProgramsARB"},
    {E_GetProgramiv, "glGetProgramivARB"},
    {E_ProgramLocalParameter4fv, "glProgramLocalParameter4fvARB"},
    {E_ProgramString, "glProgramStringARB"}};

// Initialize walks this from the top and keeps a slot that is already filled, so the version
// groups stand first and core names win over extension names. On a 1.4 driver that lists
// GL_ARB_vertex_buffer_object, group 15 is passed over and the ARB names fill the same buffer
// slots. A group without entries is still needed: it is what sets the flag that Has reads.
const Group GROUPS[] = {
    {12, -1, {{E_DrawRangeElements, "glDrawRangeElements"}, {E_TexImage3D, "glTexImage3D"}}},
    {13,
     -1,
     {{E_ActiveTexture, "glActiveTexture"}, {E_ClientActiveTexture, "glClientActiveTexture"}}},
    {14,
     -1,
     {{E_BlendColor, "glBlendColor"},
      {E_SecondaryColor3f, "glSecondaryColor3f"},
      {E_SecondaryColorPointer, "glSecondaryColorPointer"}}},
    {15,
     -1,
     {{E_BindBuffer, "glBindBuffer"},
      {E_DeleteBuffers, "glDeleteBuffers"},
      {E_GenBuffers, "glGenBuffers"},
      {E_BufferData, "glBufferData"},
      {E_MapBuffer, "glMapBuffer"},
      {E_UnmapBuffer, "glUnmapBuffer"}}},
    // Programs of the shading language (the back end's own draws of multisampled pictures).
    {20,
     -1,
     {{E_CreateShader, "glCreateShader"},
      {E_ShaderSource, "glShaderSource"},
      {E_CompileShader, "glCompileShader"},
      {E_DeleteShader, "glDeleteShader"},
      {E_CreateProgram, "glCreateProgram"},
      {E_AttachShader, "glAttachShader"},
      {E_LinkProgram, "glLinkProgram"},
      {E_GetShaderProgramiv, "glGetProgramiv"},
      {E_UseProgram, "glUseProgram"},
      {E_DeleteProgram, "glDeleteProgram"},
      {E_GetUniformLocation, "glGetUniformLocation"},
      {E_Uniform1i, "glUniform1i"}}},
    {0, ARB_texture_cube_map, {}},
    {0,
     ARB_multitexture,
     {{E_ActiveTexture, "glActiveTextureARB"},
      {E_ClientActiveTexture, "glClientActiveTextureARB"}}},
    {0, ARB_vertex_program, PROGRAM_ENTRIES},
    // Fragment programs share the vertex program's entry points.
    {0, ARB_fragment_program, PROGRAM_ENTRIES},
    {0,
     ARB_vertex_buffer_object,
     {{E_BindBuffer, "glBindBufferARB"},
      {E_DeleteBuffers, "glDeleteBuffersARB"},
      {E_GenBuffers, "glGenBuffersARB"},
      {E_BufferData, "glBufferDataARB"},
      {E_MapBuffer, "glMapBufferARB"},
      {E_UnmapBuffer, "glUnmapBufferARB"}}},
    {0, ARB_texture_non_power_of_two, {}},
    {0, ARB_fragment_program_shadow, {}},
    {0, ARB_texture_rectangle, {}},
    {0, ARB_color_buffer_float, {{E_ClampColor, "glClampColorARB"}}},
    {0, ARB_texture_float, {}},
    {0, EXT_blend_color, {{E_BlendColor, "glBlendColorEXT"}}},
    {0, EXT_texture3D, {{E_TexImage3D, "glTexImage3DEXT"}}},
    {0, EXT_draw_range_elements, {{E_DrawRangeElements, "glDrawRangeElementsEXT"}}},
    {0,
     EXT_secondary_color,
     {{E_SecondaryColor3f, "glSecondaryColor3fEXT"},
      {E_SecondaryColorPointer, "glSecondaryColorPointerEXT"}}},
    {0, EXT_texture_filter_anisotropic, {}},
    {0,
     EXT_framebuffer_object,
     {{E_BindRenderbuffer, "glBindRenderbufferEXT"},
      {E_DeleteRenderbuffers, "glDeleteRenderbuffersEXT"},
      {E_GenRenderbuffers, "glGenRenderbuffersEXT"},
      {E_RenderbufferStorage, "glRenderbufferStorageEXT"},
      {E_BindFramebuffer, "glBindFramebufferEXT"},
      {E_DeleteFramebuffers, "glDeleteFramebuffersEXT"},
      {E_GenFramebuffers, "glGenFramebuffersEXT"},
      {E_CheckFramebufferStatus, "glCheckFramebufferStatusEXT"},
      {E_FramebufferTexture2D, "glFramebufferTexture2DEXT"},
      {E_FramebufferRenderbuffer, "glFramebufferRenderbufferEXT"},
      {E_GenerateMipmap, "glGenerateMipmapEXT"}}},
    {0, EXT_packed_depth_stencil, {}},
    {0, EXT_framebuffer_blit, {{E_BlitFramebuffer, "glBlitFramebufferEXT"}}},
    {0,
     EXT_gpu_program_parameters,
     {{E_ProgramLocalParameters4fv, "glProgramLocalParameters4fvEXT"}}},
    {0,
     EXT_framebuffer_multisample,
     {{E_RenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT"}}},
    {0, ARB_texture_multisample, {{E_TexImage2DMultisample, "glTexImage2DMultisample"}}},
};

// Addresses by Entry, null where nothing was found.
std::array<void*, ENTRY_QUANTITY> g_entries{};
// Entries whose absence is already in the log, so that a call repeated in every frame writes one
// line.
std::array<bool, ENTRY_QUANTITY> g_reported{};
std::array<bool, EXTENSION_QUANTITY> g_flags{};
bool g_initialized = false;
// This count and g_calls run on through a repeated Initialize, which clears only the three arrays
// above.
int g_missingCalls = 0;
uint64_t g_calls = 0;

// The terminating null is not a separator, so the loops and tests that use this check for the end
// themselves.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// glGetString answers null on an error or without a current context, so the callers here all
// accept null.
const char* GLText(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }

// The slot as its function type, reporting (once per entry point) a call while it is empty.
template <class Pointer> Pointer Take(Entry entry) {
    // A call is counted when its pointer is fetched, so a wrapper takes its slot once for a call.
    if (g_entries[entry]) {
        ++g_calls;
        // Nothing checks that Pointer fits the entry. A wrapper that pairs a slot with another
        // function's type would still compile and then pass the wrong arguments.
        return reinterpret_cast<Pointer>(g_entries[entry]);
    }
    // Counted at every call, unlike the log line below.
    ++g_missingCalls;
    if (!g_reported[entry]) {
        g_reported[entry] = true;
        System::LogFunction("OpenGL entry point %s is not available: the call does nothing\n",
                            ENTRY_NAMES[entry]);
    }
    // The null tells the wrapper to skip the call or return its fallback value.
    return nullptr;
}

}  // namespace

// Finds a name as a whole word. A plain strstr would find GL_EXT_texture inside GL_EXT_texture3D,
// so a hit counts only with a separator or an end of the list on both sides; otherwise the search
// goes on one character later.
bool ExtensionListed(const char* extensions, const char* name) {
    // An empty name would match at once, and the list is null when the driver gave none.
    if (!extensions || !name || !*name) return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
        // The start is tested first, since at[-1] would lie before the list there.
        const bool starts = at == extensions || IsSeparator(at[-1]);
        // Still inside the string: strstr matched length characters, so this is at worst the
        // terminating null.
        const char after = at[length];
        if (starts && (after == '\0' || IsSeparator(after))) return true;
    }
    return false;
}

// This string exists in compatibility contexts. A core profile answers null, and every extension
// then counts as not supported.
bool ExtensionSupported(const char* name) { return ExtensionListed(GLText(GL_EXTENSIONS), name); }

// Turns the leading "major.minor" into one number: "4.6.0 Driver" gives 46 and "2.1" gives 21.
// Only the first digit of the minor number is read, so "1.10" gives 11. Text that does not begin
// with a digit, such as "OpenGL ES 3.2", gives 0.
int ParseGLVersion(const char* text) {
    if (!text) return 0;
    // The limit in the loop keeps the number from overflowing. With "12345.0" it stops at 1234,
    // finds a 5 where the dot should be, and the result is 0.
    int major = 0;
    const char* at = text;
    while (*at >= '0' && *at <= '9' && major < 1000) major = major * 10 + (*at++ - '0');
    // at[1] is read only after a dot was found at *at, so never beyond the end of the text.
    if (at == text || *at != '.' || !(at[1] >= '0' && at[1] <= '9')) return 0;
    return major * 10 + (at[1] - '0');
}

// 0 without a readable version, which keeps Initialize from loading any version group.
int GetGLVersion() { return ParseGLVersion(GLText(GL_VERSION)); }

// The driver's strings as text for the info file: a line for each label, then the extensions one
// to a line, indented by four spaces.
std::string DriverInfoText() {
    std::string text;
    for (const auto& [label, name] : {std::pair<const char*, GLenum>{"vendor", GL_VENDOR},
                                      {"renderer", GL_RENDERER},
                                      {"version", GL_VERSION}}) {
        // A null must not reach the std::string concatenation, which would be undefined, so it is
        // written as a word.
        const char* value = GLText(name);
        text += std::string(label) + " = " + (value ? value : "<null>") + "\n";
    }
    const char* extensions = GLText(GL_EXTENSIONS);
    if (!extensions) return text + "extensions = <null>\n";
    text += "extensions =\n";
    for (const char* at = extensions; *at;) {
        while (*at && IsSeparator(*at)) ++at;
        // at is now on the first character of a word or on the end of the list.
        const char* end = at;
        while (*end && !IsSeparator(*end)) ++end;
        // Separators at the end of the list leave an empty word, which gets no line.
        if (end > at) text += "    " + std::string(at, end) + "\n";
        at = end;
    }
    return text;
}

// Can be run again, for instance after a change of context: pointers and flags are rebuilt from
// nothing. A null loader still sets the flags but leaves the slots empty, so the wrappers then do
// nothing.
void Initialize(const std::string& infoFilePath, ProcLoader loader) {
    // The info file is a by-product. An empty path skips it, and a file that cannot be opened does
    // not stop the loading.
    if (!infoFilePath.empty()) {
        if (FILE* file = System::Fopen(infoFilePath.c_str(), "w")) {
            const std::string text = DriverInfoText();
            std::fwrite(text.data(), 1, text.size(), file);
            System::Fclose(file);
        }
    }
    // The loop below fills only empty slots, so addresses from an earlier run would survive if
    // they were not cleared first.
    g_entries.fill(nullptr);
    g_reported.fill(false);
    g_flags.fill(false);
    const int version = GetGLVersion();
    for (const Group& group : GROUPS) {
        // A version group asks for at least its version, so a 2.1 driver (21) passes groups 12 to
        // 20. An extension group looks at the driver's list alone, whatever the version.
        const bool found = group.extension < 0
                               ? version >= group.version
                               : ExtensionSupported(EXTENSION_NAMES[group.extension]);
        if (!found) continue;
        // The flag says that the driver lists the extension, even if the loader then finds none of
        // its entries.
        if (group.extension >= 0) g_flags[group.extension] = true;
        for (const EntryName& entry : group.entries) {
            // A slot whose core name came back null is still empty, so a later extension group can
            // fill it under its own name.
            if (!g_entries[entry.entry] && loader) g_entries[entry.entry] = loader(entry.name);
        }
    }
    // Says only that Initialize has run, not that a version or an entry was found.
    g_initialized = true;
}

bool IsInitialized() { return g_initialized; }
// True only for an extension in the driver's list. A 1.5 driver that does not list
// GL_ARB_vertex_buffer_object answers false here although BindBuffer works through the core names.
// The range is checked before the flag is read, so a number outside the enumeration gives false.
bool Has(Extension extension) {
    return extension >= 0 && extension < EXTENSION_QUANTITY && g_flags[extension];
}
// Includes the repeats that were not logged. Initialize does not reset it, so the misses of one
// stretch of work are the difference of two readings.
int MissingCallCount() { return g_missingCalls; }
// Counts calls forwarded through the slots; OpenGL functions called directly, such as glGetString,
// are not in it.
uint64_t CallCount() { return g_calls; }

// The pattern of most wrappers that follow: with an empty slot nothing reaches the driver, so no
// OpenGL error is raised either, and only the log and MissingCallCount show the skipped call.
void DrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                       const void* indices) {
    if (auto f = Take<PFNGLDRAWRANGEELEMENTSPROC>(E_DrawRangeElements))
        f(mode, start, end, count, type, indices);
}
// The slot may hold glTexImage3DEXT, which differs only in taking the internal format as a GLenum.
// That has the same width, so one function type serves both.
void TexImage3D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height,
                GLsizei depth, GLint border, GLenum format, GLenum type, const void* data) {
    if (auto f = Take<PFNGLTEXIMAGE3DPROC>(E_TexImage3D))
        f(target, level, internal, width, height, depth, border, format, type, data);
}
void BlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    if (auto f = Take<PFNGLBLENDCOLORPROC>(E_BlendColor)) f(r, g, b, a);
}
// unit is GL_TEXTURE0 plus the number, not the bare number.
void ActiveTexture(GLenum unit) {
    if (auto f = Take<PFNGLACTIVETEXTUREARBPROC>(E_ActiveTexture)) f(unit);
}
// Chooses the unit for texture coordinate arrays, a state separate from the one ActiveTexture
// sets.
void ClientActiveTexture(GLenum unit) {
    if (auto f = Take<PFNGLCLIENTACTIVETEXTUREARBPROC>(E_ClientActiveTexture)) f(unit);
}
void SecondaryColor3f(GLfloat r, GLfloat g, GLfloat b) {
    if (auto f = Take<PFNGLSECONDARYCOLOR3FPROC>(E_SecondaryColor3f)) f(r, g, b);
}
// While a buffer is bound to GL_ARRAY_BUFFER, pointer is a byte offset into that buffer, not an
// address.
void SecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (auto f = Take<PFNGLSECONDARYCOLORPOINTERPROC>(E_SecondaryColorPointer))
        f(size, type, stride, pointer);
}
void BindBuffer(GLenum target, GLuint buffer) {
    if (auto f = Take<PFNGLBINDBUFFERPROC>(E_BindBuffer)) f(target, buffer);
}
void DeleteBuffers(GLsizei n, const GLuint* buffers) {
    if (auto f = Take<PFNGLDELETEBUFFERSPROC>(E_DeleteBuffers)) f(n, buffers);
}
// With an empty slot the array keeps what the caller had in it, so only names set to 0 beforehand
// can be told from real ones. The same goes for GenPrograms, GenRenderbuffers and GenFramebuffers.
void GenBuffers(GLsizei n, GLuint* buffers) {
    if (auto f = Take<PFNGLGENBUFFERSPROC>(E_GenBuffers)) f(n, buffers);
}
// Null data reserves size bytes with undefined contents, which can then be written through
// MapBuffer.
void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (auto f = Take<PFNGLBUFFERDATAPROC>(E_BufferData)) f(target, size, data, usage);
}
// Both entries are required because a buffer that could be mapped but not unmapped could no longer
// be drawn from. The driver may also return null itself, so one test by the caller covers both
// cases.
void* MapBuffer(GLenum target, GLenum access) {
    // Without them the caller fills the buffer from memory of its own: no missing call.
    if (!g_entries[E_MapBuffer] || !g_entries[E_UnmapBuffer]) return nullptr;
    // The slot was tested above, so Take cannot return null here; it is used for its count.
    return Take<PFNGLMAPBUFFERPROC>(E_MapBuffer)(target, access);
}
// False from the driver means the contents were lost while mapped and have to be written again. An
// empty slot gives false as well.
bool UnmapBuffer(GLenum target) {
    auto f = Take<PFNGLUNMAPBUFFERPROC>(E_UnmapBuffer);
    return f && f(target) == GL_TRUE;
}
void BindProgram(GLenum target, GLuint program) {
    if (auto f = Take<PFNGLBINDPROGRAMARBPROC>(E_BindProgram)) f(target, program);
}
void DeletePrograms(GLsizei n, const GLuint* programs) {
    if (auto f = Take<PFNGLDELETEPROGRAMSARBPROC>(E_DeletePrograms)) f(n, programs);
}
void GenPrograms(GLsizei n, GLuint* programs) {
    if (auto f = Take<PFNGLGENPROGRAMSARBPROC>(E_GenPrograms)) f(n, programs);
}
// Asks about the program bound to target, whereas GetShaderProgramiv names its program. With an
// empty slot value is left as it was.
void GetProgramiv(GLenum target, GLenum name, GLint* value) {
    if (auto f = Take<PFNGLGETPROGRAMIVARBPROC>(E_GetProgramiv)) f(target, name, value);
}
void ProgramLocalParameter4fv(GLenum target, GLuint index, const GLfloat* values) {
    if (auto f = Take<PFNGLPROGRAMLOCALPARAMETER4FVARBPROC>(E_ProgramLocalParameter4fv))
        f(target, index, values);
}
// Sets count parameters of four floats each from index on, in one driver call where
// GL_EXT_gpu_program_parameters is listed and one by one otherwise. The slot is read directly
// because its absence has this fallback and must not be logged as a missing call.
void ProgramLocalParameters4fv(GLenum target, GLuint index, GLsizei count, const GLfloat* values) {
    if (count <= 0) return;
    if (g_entries[E_ProgramLocalParameters4fv]) {
        // Counted by hand, as Take is bypassed: eight parameters add 1 to the count here but 8
        // through the loop below.
        ++g_calls;
        reinterpret_cast<PFNGLPROGRAMLOCALPARAMETERS4FVEXTPROC>(
            g_entries[E_ProgramLocalParameters4fv])(target, index, count, values);
        return;
    }
    // For index 10 and count 3 this sets parameters 10, 11 and 12 from values, values + 4 and
    // values + 8.
    for (GLsizei i = 0; i < count; ++i)
        ProgramLocalParameter4fv(target, index + GLuint(i), values + 4 * i);
}
// length is what bounds the text, so it needs no terminating null. A program that does not
// assemble shows only as an OpenGL error, since nothing is returned.
void ProgramString(GLenum target, GLenum format, GLsizei length, const void* text) {
    if (auto f = Take<PFNGLPROGRAMSTRINGARBPROC>(E_ProgramString)) f(target, format, length, text);
}
// GL_ARB_color_buffer_float is the only group that fills this slot; no version group does.
void ClampColor(GLenum target, GLenum clamp) {
    if (auto f = Take<PFNGLCLAMPCOLORARBPROC>(E_ClampColor)) f(target, clamp);
}
// This and the other renderbuffer and framebuffer entries are loaded by EXT groups alone, so a
// high version number without those extensions in the list leaves them empty.
void BindRenderbuffer(GLenum target, GLuint buffer) {
    if (auto f = Take<PFNGLBINDRENDERBUFFEREXTPROC>(E_BindRenderbuffer)) f(target, buffer);
}
void GenRenderbuffers(GLsizei n, GLuint* buffers) {
    if (auto f = Take<PFNGLGENRENDERBUFFERSEXTPROC>(E_GenRenderbuffers)) f(n, buffers);
}
void DeleteRenderbuffers(GLsizei n, const GLuint* buffers) {
    if (auto f = Take<PFNGLDELETERENDERBUFFERSEXTPROC>(E_DeleteRenderbuffers)) f(n, buffers);
}
void RenderbufferStorage(GLenum target, GLenum internal, GLsizei width, GLsizei height) {
    if (auto f = Take<PFNGLRENDERBUFFERSTORAGEEXTPROC>(E_RenderbufferStorage))
        f(target, internal, width, height);
}
// Comes from GL_EXT_framebuffer_multisample, not from the extension behind RenderbufferStorage, so
// one can work while the other does nothing.
void RenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internal, GLsizei width,
                                    GLsizei height) {
    if (auto f = Take<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC>(E_RenderbufferStorageMultisample))
        f(target, samples, internal, width, height);
}
// Framebuffer 0 is the default one of the context.
void BindFramebuffer(GLenum target, GLuint framebuffer) {
    if (auto f = Take<PFNGLBINDFRAMEBUFFEREXTPROC>(E_BindFramebuffer)) f(target, framebuffer);
}
void DeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    if (auto f = Take<PFNGLDELETEFRAMEBUFFERSEXTPROC>(E_DeleteFramebuffers)) f(n, framebuffers);
}
void GenFramebuffers(GLsizei n, GLuint* framebuffers) {
    if (auto f = Take<PFNGLGENFRAMEBUFFERSEXTPROC>(E_GenFramebuffers)) f(n, framebuffers);
}
// An empty slot is answered with an incomplete status, so a caller that compares with
// GL_FRAMEBUFFER_COMPLETE_EXT takes its failure path without a separate test.
GLenum CheckFramebufferStatus(GLenum target) {
    if (auto f = Take<PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC>(E_CheckFramebufferStatus))
        return f(target);
    return GL_FRAMEBUFFER_UNSUPPORTED_EXT;
}
// Texture 0 detaches whatever is at the attachment point.
void FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                          GLint level) {
    if (auto f = Take<PFNGLFRAMEBUFFERTEXTURE2DEXTPROC>(E_FramebufferTexture2D))
        f(target, attachment, textarget, texture, level);
}
void FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                             GLuint renderbuffer) {
    if (auto f = Take<PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC>(E_FramebufferRenderbuffer))
        f(target, attachment, renderbufferTarget, renderbuffer);
}
// Works on the texture bound to target in the active unit. The entry arrives with
// GL_EXT_framebuffer_object, not with a texture extension.
void GenerateMipmap(GLenum target) {
    if (auto f = Take<PFNGLGENERATEMIPMAPEXTPROC>(E_GenerateMipmap)) f(target);
}
// Copies from the read framebuffer to the draw framebuffer. A mask with depth or stencil needs
// GL_NEAREST, and corners given in reverse order mirror the picture.
void BlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,
                     GLint dy1, GLbitfield mask, GLenum filter) {
    if (auto f = Take<PFNGLBLITFRAMEBUFFEREXTPROC>(E_BlitFramebuffer))
        f(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}

// The extension uses the core name without a suffix, yet the slot is filled only when
// GL_ARB_texture_multisample is listed.
void TexImage2DMultisample(GLenum target, GLsizei samples, GLenum internal, GLsizei width,
                           GLsizei height, GLboolean fixedLocations) {
    if (auto f = Take<PFNGLTEXIMAGE2DMULTISAMPLEPROC>(E_TexImage2DMultisample))
        f(target, samples, internal, width, height, fixedLocations);
}
// 0 is also what OpenGL returns on failure, so one test covers a failed call and an empty slot.
// CreateProgram does the same.
GLuint CreateShader(GLenum type) {
    auto f = Take<PFNGLCREATESHADERPROC>(E_CreateShader);
    return f ? f(type) : 0;
}
// A null lengths means that the texts end with a null character.
void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* texts, const GLint* lengths) {
    if (auto f = Take<PFNGLSHADERSOURCEPROC>(E_ShaderSource)) f(shader, count, texts, lengths);
}
// Returns no result, and the slots hold no query for a shader's status. A failed compilation shows
// up in the link status of the program.
void CompileShader(GLuint shader) {
    if (auto f = Take<PFNGLCOMPILESHADERPROC>(E_CompileShader)) f(shader);
}
// A shader that is still attached is only marked, and goes when its program lets go of it.
void DeleteShader(GLuint shader) {
    if (auto f = Take<PFNGLDELETESHADERPROC>(E_DeleteShader)) f(shader);
}
GLuint CreateProgram() {
    auto f = Take<PFNGLCREATEPROGRAMPROC>(E_CreateProgram);
    return f ? f() : 0;
}
void AttachShader(GLuint program, GLuint shader) {
    if (auto f = Take<PFNGLATTACHSHADERPROC>(E_AttachShader)) f(program, shader);
}
// Whether it worked is asked with GetShaderProgramiv and GL_LINK_STATUS.
void LinkProgram(GLuint program) {
    if (auto f = Take<PFNGLLINKPROGRAMPROC>(E_LinkProgram)) f(program);
}
// value is not written when the slot is empty, so it should hold a failure value before the call.
void GetShaderProgramiv(GLuint program, GLenum name, GLint* value) {
    if (auto f = Take<PFNGLGETPROGRAMIVPROC>(E_GetShaderProgramiv)) f(program, name, value);
}
// Program 0 ends the use of the shading language. Until then the program in use takes precedence
// over assembly programs bound with BindProgram.
void UseProgram(GLuint program) {
    if (auto f = Take<PFNGLUSEPROGRAMPROC>(E_UseProgram)) f(program);
}
void DeleteProgram(GLuint program) {
    if (auto f = Take<PFNGLDELETEPROGRAMPROC>(E_DeleteProgram)) f(program);
}
// -1 is also OpenGL's answer for a name that is not an active uniform. Uniform1i ignores that
// location, so the result can be passed on unchecked.
GLint GetUniformLocation(GLuint program, const GLchar* name) {
    auto f = Take<PFNGLGETUNIFORMLOCATIONPROC>(E_GetUniformLocation);
    return f ? f(program, name) : -1;
}
// Acts on the program in use, so UseProgram comes first. A sampler takes the bare unit number, 1
// and not GL_TEXTURE1.
void Uniform1i(GLint location, GLint value) {
    if (auto f = Take<PFNGLUNIFORM1IPROC>(E_Uniform1i)) f(location, value);
}

}  // namespace QOR::GL
