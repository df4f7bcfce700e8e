// Draws through the Direct3D 9 style device against a raw OpenGL loop drawing the same
// vertices from the same kind of buffer object: the cost the device adds per draw, in time
// and in OpenGL calls (counter gl_calls_per_draw). The calls are counted by functions of this
// program that stand in front of the OpenGL library's: those the draws make directly, and
// those reached through the context's loader.
#include "renderer/d3d9/device/IDirect3D9.h"
#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "renderer/d3d9/device/IDirect3DVertexBuffer9.h"
#include "renderer/gl/GLContext.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// OpenGL calls made since the counter was last read.
long g_glCalls = 0;
}  // namespace

// The calls the draw paths make directly, counted and passed on to the OpenGL library.
#define QOR_COUNTED_GL(name, parameters, arguments)                                             \
    extern "C" void name parameters {                                                           \
        ++g_glCalls;                                                                            \
        static const auto next = reinterpret_cast<void(*) parameters>(dlsym(RTLD_NEXT, #name)); \
        next arguments;                                                                         \
    }
// Each use defines a global function with the library's own name, so calls to that name from this
// program land here first. RTLD_NEXT then finds the next definition in load order, and the static
// keeps that pointer after the first call. The macro discards results, so it fits only functions
// returning void. OpenGL functions not listed here, such as glFinish or glGenTextures, run
// uncounted.
QOR_COUNTED_GL(glEnableClientState, (GLenum array), (array))
QOR_COUNTED_GL(glDisableClientState, (GLenum array), (array))
QOR_COUNTED_GL(glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void* at),
               (size, type, stride, at))
QOR_COUNTED_GL(glColorPointer, (GLint size, GLenum type, GLsizei stride, const void* at),
               (size, type, stride, at))
QOR_COUNTED_GL(glNormalPointer, (GLenum type, GLsizei stride, const void* at), (type, stride, at))
QOR_COUNTED_GL(glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* at),
               (size, type, stride, at))
QOR_COUNTED_GL(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
QOR_COUNTED_GL(glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
QOR_COUNTED_GL(glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* at),
               (mode, count, type, at))
QOR_COUNTED_GL(glEnable, (GLenum capability), (capability))
QOR_COUNTED_GL(glDisable, (GLenum capability), (capability))
QOR_COUNTED_GL(glMatrixMode, (GLenum mode), (mode))
QOR_COUNTED_GL(glLoadMatrixf, (const GLfloat* m), (m))
QOR_COUNTED_GL(glMultMatrixf, (const GLfloat* m), (m))
QOR_COUNTED_GL(glBindTexture, (GLenum target, GLuint texture), (target, texture))
QOR_COUNTED_GL(glTexEnvi, (GLenum target, GLenum name, GLint value), (target, name, value))
#undef QOR_COUNTED_GL

namespace {

// The calls reached through the loader, counted the same way.
PFNGLBINDBUFFERPROC g_bindBuffer = nullptr;
// The real entry points sit in globals because the counting lambdas must be plain function
// pointers and so cannot capture them.
PFNGLACTIVETEXTUREPROC g_activeTexture = nullptr, g_clientActiveTexture = nullptr;
// Set by CountingContext's constructor, which must run before CountingLoader is first called.
QOR::GLContext::ProcLoader g_loader = nullptr;

// Looks every name up in the wrapped context's loader, then hands out a counting function for
// three of them. The real pointer is stored before its wrapper is returned, so the wrapper has its
// target by the time it can be called.
void* CountingLoader(const char* name) {
    void* found = g_loader(name);
    if (std::strcmp(name, "glBindBuffer") == 0) {
        g_bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(found);
        // The unary plus converts the captureless lambda to a function pointer, which
        // reinterpret_cast can take; it cannot take the lambda object itself.
        return reinterpret_cast<void*>(+[](GLenum target, GLuint buffer) {
            ++g_glCalls;
            g_bindBuffer(target, buffer);
        });
    }
    if (std::strcmp(name, "glActiveTexture") == 0 ||
        std::strcmp(name, "glClientActiveTexture") == 0) {
        // The character at index 2 tells the two names apart: 'A' in glActiveTexture, 'C' in
        // glClientActiveTexture. Each needs its own lambda below, since each forwards through a
        // different global.
        auto& next = name[2] == 'A' ? g_activeTexture : g_clientActiveTexture;
        next = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(found);
        return name[2] == 'A' ? reinterpret_cast<void*>(+[](GLenum unit) {
            ++g_glCalls;
            g_activeTexture(unit);
        })
                              : reinterpret_cast<void*>(+[](GLenum unit) {
                                    ++g_glCalls;
                                    g_clientActiveTexture(unit);
                                });
    }
    // Other names get the real function, so calls such as glBufferData through the loader do not
    // add to the counter.
    return found;
}

// The surfaceless context with the counting loader.
class CountingContext : public QOR::GLContext {
public:
    explicit CountingContext(std::unique_ptr<QOR::GLContext> inner) : m_inner(std::move(inner)) {
        // The loader is kept globally because CountingLoader is a free function with no access to
        // this object. A second CountingContext would replace it for both.
        g_loader = m_inner->GetLoader();
    }
    bool MakeCurrent() override { return m_inner->MakeCurrent(); }
    bool IsCurrent() const override { return m_inner->IsCurrent(); }
    void ReleaseCurrent() override { m_inner->ReleaseCurrent(); }
    // Whoever asks this context for its loader receives the counting functions; the other
    // overrides with a result to give pass straight to the inner context.
    ProcLoader GetLoader() const override { return CountingLoader; }
    std::unique_ptr<QOR::GLContext> MakeSharing(QOR::GLContext&) override { return nullptr; }

private:
    std::unique_ptr<QOR::GLContext> m_inner;
};

// The calls per iteration since `start`, as the benchmark's counter.
void CountCalls(benchmark::State& state, long start) {
    // The lower bound of 1 avoids dividing by zero when no iteration ran. For example, 700 calls
    // over 100 iterations give 7 per draw.
    state.counters["gl_calls_per_draw"] =
        double(g_glCalls - start) / double(std::max<std::int64_t>(state.iterations(), 1));
}

using namespace QOR::D3D9;

// The layout must agree with VERTEX_FVF: position first, then diffuse colour. Three 4-byte floats
// put the colour at offset 12 and make the stride 16, numbers RawGLDraw relies on too.
struct Vertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr Vertex TRIANGLE[3] = {
    {-0.5f, 0.5f, 0.5f, 0xFFFF0000}, {0.5f, 0.5f, 0.5f, 0xFF00FF00}, {0, -0.5f, 0.5f, 0xFF0000FF}};

QOR::GLContext* Context() {
    // Built on the first call and shared by both benchmarks. A failed creation is kept as well, so
    // later calls return null without trying again.
    static std::unique_ptr<QOR::GLContext> context = [] {
        std::unique_ptr<QOR::GLContext> inner = QOR::GLContext::CreateSurfaceless(nullptr);
        return inner != nullptr ? std::make_unique<CountingContext>(std::move(inner)) : nullptr;
    }();
    return context.get();
}

void DeviceDraw(benchmark::State& state) {
    QOR::GLContext* context = Context();
    if (context == nullptr) return state.SkipWithError("no EGL context");
    IDirect3D9::SetContext(context);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params;
    // The same 64 x 64 size as the raw loop's render target, so both paths cover equally many
    // pixels.
    params.BackBufferWidth = params.BackBufferHeight = 64;
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x42, &params, &device);
    IDirect3DVertexBuffer9* buffer = nullptr;
    device->CreateVertexBuffer(sizeof(TRIANGLE), D3DUSAGE_WRITEONLY, VERTEX_FVF, D3DPOOL_MANAGED,
                               &buffer, nullptr);
    void* data = nullptr;
    // Offset and size 0 ask for the whole buffer in Direct3D 9; the pointer is valid only until
    // Unlock.
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, TRIANGLE, sizeof(TRIANGLE));
    buffer->Unlock();
    device->SetFVF(VERTEX_FVF);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->BeginScene();
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);  // the states reach OpenGL once
    // Read after the warm-up draw, so the calls that first bring the states to OpenGL stay out of
    // the average.
    const long start = g_glCalls;
    for (auto _ : state) benchmark::DoNotOptimize(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    CountCalls(state, start);
    device->EndScene();
    // Waits for outstanding drawing after the timed loop, before the buffer and device it uses are
    // released.
    glFinish();
    buffer->Release();
    device->Release();
    d3d->Release();
}
BENCHMARK(DeviceDraw);

void RawGLDraw(benchmark::State& state) {
    QOR::GLContext* context = Context();
    if (context == nullptr || !context->MakeCurrent()) return state.SkipWithError("no EGL context");
    // This is CountingLoader, so the glBindBuffer fetched below is counted just as the device's
    // is.
    const auto loader = context->GetLoader();
    const auto genBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(loader("glGenBuffers"));
    const auto bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(loader("glBindBuffer"));
    const auto bufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(loader("glBufferData"));
    const auto deleteBuffers = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(loader("glDeleteBuffers"));
    const auto genFramebuffers =
        reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(loader("glGenFramebuffers"));
    const auto bindFramebuffer =
        reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(loader("glBindFramebuffer"));
    const auto framebufferTexture =
        reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(loader("glFramebufferTexture2D"));
    GLuint texture = 0, framebuffer = 0, name = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Null data allocates storage without filling it. A surfaceless context has no window
    // framebuffer to draw to, so this texture becomes the colour attachment of a framebuffer
    // object.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    framebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 64, 64);
    genBuffers(1, &name);
    bindBuffer(GL_ARRAY_BUFFER, name);
    bufferData(GL_ARRAY_BUFFER, sizeof(TRIANGLE), TRIANGLE, GL_STATIC_DRAW);
    bindBuffer(GL_ARRAY_BUFFER, 0);
    // Taken after the setup, whose buffer and texture binds would otherwise be counted as draw
    // calls.
    const long start = g_glCalls;
    for (auto _ : state) {
        // One iteration makes seven counted calls: two buffer binds, two array enables, two
        // pointers and the draw. That is the figure to compare the device's gl_calls_per_draw
        // with.
        bindBuffer(GL_ARRAY_BUFFER, name);
        glEnableClientState(GL_VERTEX_ARRAY);
        // With a buffer bound, the pointer argument is a byte offset into it, so null means the
        // start.
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
        glEnableClientState(GL_COLOR_ARRAY);
        // GL_BGRA matches how a D3DCOLOR lies in memory on a little-endian machine: red,
        // 0xFFFF0000, is stored as 00 00 FF FF, which reads as blue, green, red, alpha.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex),
                       reinterpret_cast<const void*>(12));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        bindBuffer(GL_ARRAY_BUFFER, 0);
    }
    CountCalls(state, start);
    glFinish();
    deleteBuffers(1, &name);
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &texture);
}
BENCHMARK(RawGLDraw);

}  // namespace

// Stays outside the unnamed namespace because it defines main, which has to be a global function.
BENCHMARK_MAIN();
