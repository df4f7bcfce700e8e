/*
 * Fills a table of OpenGL function pointers through a loader supplied by the caller. Load fetches
 * the optional ARB program functions first and then the required ones, whose presence alone
 * decides its result. HasPrograms reports afterwards whether the optional group is complete. Load
 * must succeed before the required pointers are called.
 */
#include "renderer/d3d9/device/D3D9GL.h"

#include "system/System.h"

namespace QOR::D3D9 {

namespace {

// The function type is deduced from the member passed in, so the cast matches that member's
// declaration and only the name must be kept in step by hand.
template <class Function>
bool LoadOne(void* (*loader)(const char*), Function& function, const char* name) {
    function = reinterpret_cast<Function>(loader(name));
    if (function == nullptr)
        System::LogFunction("Direct3D device: OpenGL entry point %s missing\n", name);
    return function != nullptr;
}

}  // namespace

bool D3D9GL::Load(void* (*loader)(const char* name)) {
    if (loader == nullptr) return false;
    // These six are fetched without LoadOne, so a missing one is neither logged nor counted as a
    // failure.
    GenPrograms = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(loader("glGenProgramsARB"));
    DeletePrograms = reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(loader("glDeleteProgramsARB"));
    BindProgram = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(loader("glBindProgramARB"));
    ProgramString = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(loader("glProgramStringARB"));
    ProgramEnvParameter4fv =
        reinterpret_cast<PFNGLPROGRAMENVPARAMETER4FVARBPROC>(loader("glProgramEnvParameter4fvARB"));
    ProgramLocalParameter4f = reinterpret_cast<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>(
        loader("glProgramLocalParameter4fARB"));
    // The chain stops at the first missing function. Members after it are not assigned, so a false
    // result leaves the table partly filled.
    return LoadOne(loader, GenBuffers, "glGenBuffers") &&
           LoadOne(loader, DeleteBuffers, "glDeleteBuffers") &&
           LoadOne(loader, BindBuffer, "glBindBuffer") &&
           LoadOne(loader, BufferData, "glBufferData") &&
           LoadOne(loader, BufferSubData, "glBufferSubData") &&
           LoadOne(loader, GenFramebuffers, "glGenFramebuffers") &&
           LoadOne(loader, DeleteFramebuffers, "glDeleteFramebuffers") &&
           LoadOne(loader, BindFramebuffer, "glBindFramebuffer") &&
           LoadOne(loader, FramebufferTexture2D, "glFramebufferTexture2D") &&
           LoadOne(loader, CheckFramebufferStatus, "glCheckFramebufferStatus") &&
           LoadOne(loader, GenRenderbuffers, "glGenRenderbuffers") &&
           LoadOne(loader, DeleteRenderbuffers, "glDeleteRenderbuffers") &&
           LoadOne(loader, BindRenderbuffer, "glBindRenderbuffer") &&
           LoadOne(loader, RenderbufferStorage, "glRenderbufferStorage") &&
           LoadOne(loader, FramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           LoadOne(loader, BlendColor, "glBlendColor") &&
           LoadOne(loader, ActiveTexture, "glActiveTexture") &&
           LoadOne(loader, ClientActiveTexture, "glClientActiveTexture") &&
           LoadOne(loader, TexImage3D, "glTexImage3D") &&
           LoadOne(loader, TexSubImage3D, "glTexSubImage3D") &&
           LoadOne(loader, RenderbufferStorageMultisample, "glRenderbufferStorageMultisample") &&
           LoadOne(loader, BlitFramebuffer, "glBlitFramebuffer") &&
           LoadOne(loader, GenerateMipmap, "glGenerateMipmap") &&
           LoadOne(loader, SecondaryColorPointer, "glSecondaryColorPointer");
}

// One missing function rules out the whole group, so callers need a single test before using any
// of the six. It is also false before Load, as the members start null.
bool D3D9GL::HasPrograms() const {
    return GenPrograms != nullptr && DeletePrograms != nullptr && BindProgram != nullptr &&
           ProgramString != nullptr && ProgramEnvParameter4fv != nullptr &&
           ProgramLocalParameter4f != nullptr;
}

}  // namespace QOR::D3D9
