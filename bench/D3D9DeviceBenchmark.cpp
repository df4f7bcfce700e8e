// Draws through the Direct3D 9 style device against a raw OpenGL loop drawing the same
// vertices from the same kind of buffer object: the cost the device adds per draw.
#include "renderer/d3d9/device/IDirect3D9.h"
#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "renderer/d3d9/device/IDirect3DVertexBuffer9.h"
#include "renderer/opengl/GLContext.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>

namespace {

using namespace QOR::D3D9;

struct Vertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr Vertex TRIANGLE[3] = {
    {-0.5f, 0.5f, 0.5f, 0xFFFF0000}, {0.5f, 0.5f, 0.5f, 0xFF00FF00}, {0, -0.5f, 0.5f, 0xFF0000FF}};

QOR::GLContext* Context() {
    static std::unique_ptr<QOR::GLContext> context = QOR::GLContext::CreateSurfaceless(nullptr);
    return context.get();
}

void DeviceDraw(benchmark::State& state) {
    QOR::GLContext* context = Context();
    if (context == nullptr) return state.SkipWithError("no EGL context");
    IDirect3D9::SetContext(context);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params;
    params.BackBufferWidth = params.BackBufferHeight = 64;
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x42, &params, &device);
    IDirect3DVertexBuffer9* buffer = nullptr;
    device->CreateVertexBuffer(sizeof(TRIANGLE), D3DUSAGE_WRITEONLY, VERTEX_FVF, D3DPOOL_MANAGED,
                               &buffer, nullptr);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, TRIANGLE, sizeof(TRIANGLE));
    buffer->Unlock();
    device->SetFVF(VERTEX_FVF);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->BeginScene();
    for (auto _ : state) benchmark::DoNotOptimize(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    device->EndScene();
    glFinish();
    buffer->Release();
    device->Release();
    d3d->Release();
}
BENCHMARK(DeviceDraw);

void RawGLDraw(benchmark::State& state) {
    QOR::GLContext* context = Context();
    if (context == nullptr || !context->MakeCurrent()) return state.SkipWithError("no EGL context");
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
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    framebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 64, 64);
    genBuffers(1, &name);
    bindBuffer(GL_ARRAY_BUFFER, name);
    bufferData(GL_ARRAY_BUFFER, sizeof(TRIANGLE), TRIANGLE, GL_STATIC_DRAW);
    bindBuffer(GL_ARRAY_BUFFER, 0);
    for (auto _ : state) {
        bindBuffer(GL_ARRAY_BUFFER, name);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex),
                       reinterpret_cast<const void*>(12));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        bindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glFinish();
    deleteBuffers(1, &name);
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &texture);
}
BENCHMARK(RawGLDraw);

}  // namespace

BENCHMARK_MAIN();
