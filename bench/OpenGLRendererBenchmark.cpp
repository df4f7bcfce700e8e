// Frame time of the OpenGL back end under Mesa's software rasteriser without a display: the
// scene of MeshSceneBenchSupport.h (1,000 meshes of 1,000 triangles each) drawn through the renderer's bucket pipeline into a window renderer's frame buffer;
// against a hand-written loop of raw GL calls that draws the same buffers with the same
// programs, constants, texture and states (states set once, as a tuned loop would).
//
// GL calls per frame are counted for both: the OpenGL 1.1 functions by interposers in this
// executable (which forward to the library), the later entry points by the extension layer.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "OpenGLBenchSupport.h"
#include "graphics/Image.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/PixelShader.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexShader.h"
#include "object/Main.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/opengl/OpenGLStateCache.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/CoreEffect.h"
#include "shading/LightingAtom.h"
#include "shading/TextureAtom.h"

#include "MeshSceneBenchSupport.h"

// ---- Counting the OpenGL 1.1 calls ----------------------------------------------------------

namespace {
// Running total of the calls that pass through the wrappers below. It is not reset, so readers
// compare two readings of it.
uint64_t g_coreCalls = 0;
}  // namespace

// Defines a C function with the library function's own name, so calls from anywhere in the
// program, the renderer included, resolve to this executable first. RTLD_NEXT then finds the next
// definition, the library's; a plain call by name would recurse into the wrapper. The static keeps
// the lookup to the first call of each function.
#define QOR_COUNTED(result, name, parameters, arguments)                                    \
    extern "C" result name parameters {                                                     \
        static auto real = reinterpret_cast<result(*) parameters>(dlsym(RTLD_NEXT, #name)); \
        ++g_coreCalls;                                                                      \
        return real arguments;                                                              \
    }
// A 1.1 function without an entry in this list still works but goes uncounted, as glFinish and
// glGetIntegerv do here. Each signature has to match the declaration in gl.h.
QOR_COUNTED(void, glEnable, (GLenum c), (c))
QOR_COUNTED(void, glDisable, (GLenum c), (c))
QOR_COUNTED(void, glBindTexture, (GLenum t, GLuint n), (t, n))
QOR_COUNTED(void, glVertexPointer, (GLint s, GLenum t, GLsizei d, const void* p), (s, t, d, p))
QOR_COUNTED(void, glNormalPointer, (GLenum t, GLsizei d, const void* p), (t, d, p))
QOR_COUNTED(void, glColorPointer, (GLint s, GLenum t, GLsizei d, const void* p), (s, t, d, p))
QOR_COUNTED(void, glTexCoordPointer, (GLint s, GLenum t, GLsizei d, const void* p), (s, t, d, p))
QOR_COUNTED(void, glEnableClientState, (GLenum a), (a))
QOR_COUNTED(void, glDisableClientState, (GLenum a), (a))
QOR_COUNTED(void, glPushMatrix, (void), ())
QOR_COUNTED(void, glPopMatrix, (void), ())
QOR_COUNTED(void, glMultMatrixf, (const GLfloat* m), (m))
QOR_COUNTED(void, glLoadMatrixf, (const GLfloat* m), (m))
QOR_COUNTED(void, glMatrixMode, (GLenum m), (m))
QOR_COUNTED(void, glMaterialfv, (GLenum f, GLenum p, const GLfloat* v), (f, p, v))
QOR_COUNTED(void, glMaterialf, (GLenum f, GLenum p, GLfloat v), (f, p, v))
QOR_COUNTED(void, glLightfv, (GLenum l, GLenum p, const GLfloat* v), (l, p, v))
QOR_COUNTED(void, glLightf, (GLenum l, GLenum p, GLfloat v), (l, p, v))
QOR_COUNTED(void, glBlendFunc, (GLenum s, GLenum d), (s, d))
QOR_COUNTED(void, glAlphaFunc, (GLenum f, GLclampf r), (f, r))
QOR_COUNTED(void, glDepthFunc, (GLenum f), (f))
QOR_COUNTED(void, glDepthMask, (GLboolean m), (m))
QOR_COUNTED(void, glCullFace, (GLenum f), (f))
QOR_COUNTED(void, glFrontFace, (GLenum f), (f))
QOR_COUNTED(void, glPolygonMode, (GLenum f, GLenum m), (f, m))
QOR_COUNTED(void, glPolygonOffset, (GLfloat f, GLfloat u), (f, u))
QOR_COUNTED(void, glStencilFunc, (GLenum f, GLint r, GLuint m), (f, r, m))
QOR_COUNTED(void, glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))
QOR_COUNTED(void, glStencilMask, (GLuint m), (m))
QOR_COUNTED(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
QOR_COUNTED(void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
QOR_COUNTED(void, glClear, (GLbitfield b), (b))
QOR_COUNTED(void, glTexEnvi, (GLenum t, GLenum p, GLint v), (t, p, v))
QOR_COUNTED(void, glPixelStorei, (GLenum p, GLint v), (p, v))
QOR_COUNTED(void, glLoadIdentity, (void), ())
QOR_COUNTED(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
#undef QOR_COUNTED

namespace {

using QOR::ObjectPointer;
using QOR::Vector3f;

using QOR::Bench::Frame;
using QOR::Bench::kColumns;
using QOR::Bench::kGroup;
using QOR::Bench::kMeshes;
using QOR::Bench::kRows;
using QOR::Bench::kSize;

// Built on first use and shared, so both benchmarks draw the same meshes. Both call
// SharedRenderers before this, which initializes the engine if needed; being constructed later,
// the frame is also destroyed before the renderers.
Frame& SharedFrame() {
    static Frame frame;
    return frame;
}

// Adds the two separate tallies, 1.1 calls and extension-layer calls. Only the difference between
// two readings says anything about a frame.
uint64_t CallsNow() { return g_coreCalls + QOR::GL::CallCount(); }

void BM_FrameThroughRenderer(benchmark::State& state) {
    QOR::OpenGLRenderer& renderer = *QOR::Bench::SharedRenderers(kSize).window;
    Frame& frame = SharedFrame();
    renderer.MakeCurrent(true);
    renderer.SetCamera(frame.camera, true);
    auto draw = [&] {
        renderer.ClearBuffers();
        renderer.DrawBuckets(&frame.buckets, false, false, false);
        // Waits until the rasteriser has finished, so the time covers the drawing itself and not
        // just the submission of commands.
        glFinish();
    };
    draw();  // every resource loaded
    // Read after the warm-up frame, so the calls that upload buffers, textures and programs do not
    // enter the average.
    const uint64_t before = CallsNow();
    uint64_t frames = 0;
    for (auto _ : state) {
        draw();
        ++frames;
    }
    // Taken before the pixels are examined below, so that work is not counted. For example, 30,000
    // further calls over 3 frames give 10,000.
    state.counters["gl_calls_per_frame"] = double(CallsNow() - before) / double(frames);
    state.counters["draws_per_frame"] = kMeshes;
    double first = 0.0;
    // Runs after the timed loop, so checking that the meshes really appeared costs no frame time.
    state.counters["drawn_pixels"] = QOR::Bench::DrawnPixels(renderer, &first);
    state.counters["first_rgb"] = first;
    // The renderer is shared and outlives this function, so the camera is detached before the next
    // benchmark sets its own.
    renderer.SetCamera(nullptr, false);
}
// With no fixed iteration count the library may call the function several times, so its set-up and
// its restoring of the renderer must be repeatable.
BENCHMARK(BM_FrameThroughRenderer)->Unit(benchmark::kMillisecond);

// The same buffers, programs, texture and constants, bound and drawn by hand: the states
// set once per frame, per mesh the buffers, pointers, constants and the draw.
void BM_FrameRawGL(benchmark::State& state) {
    QOR::OpenGLRenderer& renderer = *QOR::Bench::SharedRenderers(kSize).window;
    Frame& frame = SharedFrame();
    renderer.MakeCurrent(true);
    renderer.SetCamera(frame.camera, true);
    renderer.ClearBuffers();
    renderer.DrawBuckets(&frame.buckets, false, false, false);  // the same buffers exist
    // The raw calls below change GL state without going through the renderer, so its state cache
    // stays off until the end of this function.
    renderer.DisableStateCache();

    // Everything one raw draw needs, worked out before timing starts, so the measured loop does no
    // scene traversal or matrix arithmetic.
    struct Draw {
        GLuint vertices, indices, texture;
        GLsizei count;
        GLuint last;
        // Rows 0 to 3 hold world times view-projection, 4 to 7 the world matrix, 8 the diffuse
        // colour, and 9 and 10 values equal for all meshes. They are contiguous so that one call
        // uploads them.
        float constants[11][4];
    };
    std::vector<Draw> draws;
    const QOR::Matrix4f vp = frame.camera->GetViewMatrix() * frame.camera->GetProjectionMatrix();
    GLint name = 0;
    for (size_t i = 0; i < frame.meshes.size(); ++i) {
        const ObjectPointer<QOR::TriMesh>& mesh = frame.meshes[i];
        Draw d{};
        // The renderer's buffer names, found by drawing nothing but binding.
        const QOR::ResourceId vertexId = mesh->GetVertices()->GetIdentifier(&renderer);
        renderer.OnEnableVertexBuffer(vertexId);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &name);
        d.vertices = GLuint(name);
        d.indices = GLuint(mesh->GetIndices()->GetIdentifier(&renderer));
        d.count = mesh->GetIndices()->GetIndexQuantity();
        // A mesh whose first effect is not a CoreEffect, or has no texture there, gets name 0,
        // which binds no texture object.
        auto* core = QOR::DynamicCast<QOR::CoreEffect>(mesh->GetEffect(0));
        QOR::Texture* texture = core ? core->GetPTexture(0, 0) : nullptr;
        d.texture =
            texture ? QOR::OpenGLRenderer::GetTextureName(texture->GetIdentifier(&renderer)) : 0;
        // The range end given to the draw call is inclusive: 600 vertices make it 599.
        d.last = GLuint(mesh->GetVertices()->GetVertexQuantity() - 1);
        QOR::Matrix4f world;
        mesh->World.GetHomogeneous(world);
        QOR::Renderer::CopyMatrixConstant(world * vp, 1, &d.constants[0][0]);
        QOR::Renderer::CopyMatrixConstant(world, 0, &d.constants[4][0]);
        // Integer division: meshes 0 to kGroup - 1 use material 0, the next kGroup use material 1,
        // and so on.
        const QOR::ColorRGB diffuse = frame.materials[i / kGroup]->Diffuse;
        const float row8[4] = {diffuse.r, diffuse.g, diffuse.b, 1.0f};
        const float row9[4] = {0, 0, 1, 0};
        const float row10[4] = {0.1f, 0.1f, 0.1f, 0.0f};
        std::copy(row8, row8 + 4, d.constants[8]);
        std::copy(row9, row9 + 4, d.constants[9]);
        std::copy(row10, row10 + 4, d.constants[10]);
        draws.push_back(d);
    }
    // The programs and texture the renderer loaded for the first mesh.
    GLint vpName = 0, fpName = 0;
    // Another pass through the renderer leaves its programs bound. The queries below return
    // whichever pair is bound when it ends, and the raw loop uses that one pair for all meshes.
    renderer.ClearBuffers();
    renderer.DrawBuckets(&frame.buckets, false, false, false);
    QOR::GL::GetProgramiv(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &vpName);
    QOR::GL::GetProgramiv(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &fpName);

    auto drawFrame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        QOR::GL::BindProgram(GL_VERTEX_PROGRAM_ARB, GLuint(vpName));
        QOR::GL::BindProgram(GL_FRAGMENT_PROGRAM_ARB, GLuint(fpName));
        QOR::GL::ActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        // Selects the texture unit that the coordinate array's enable and pointer calls apply to,
        // so it has to come before them.
        QOR::GL::ClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Vertices per mesh, from which the array offsets follow: all positions, then all normals,
        // then all texture coordinates. With n = 100 the normals start at byte 1200 and the
        // coordinates at byte 2400. A mesh with another vertex count or layout would be read
        // wrongly.
        const size_t n = size_t((kColumns + 1) * (kRows + 1));
        for (const Draw& d : draws) {
            glBindTexture(GL_TEXTURE_2D, d.texture);
            // The pointer calls below record the buffer bound at that moment and take their last
            // argument as an offset into it, so this binding must precede them.
            QOR::GL::BindBuffer(GL_ARRAY_BUFFER, d.vertices);
            QOR::GL::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indices);
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(3 * n * sizeof(float)));
            glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(6 * n * sizeof(float)));
            // Fills local parameters 0 to 10 of the vertex program bound above; they belong to
            // that program object, so each mesh overwrites the previous mesh's values.
            QOR::GL::ProgramLocalParameters4fv(GL_VERTEX_PROGRAM_ARB, 0, 11, &d.constants[0][0]);
            // Indices are read as 16-bit values from the start of the bound element buffer, which
            // limits a mesh to 65,536 vertices.
            QOR::GL::DrawRangeElements(GL_TRIANGLES, 0, d.last, d.count, GL_UNSIGNED_SHORT,
                                       nullptr);
        }
        glFinish();
    };
    drawFrame();
    const uint64_t before = CallsNow();
    uint64_t frames = 0;
    for (auto _ : state) {
        drawFrame();
        ++frames;
    }
    // With one count per call, a frame makes 13 calls of set-up and 8 per mesh, so 1,000 meshes
    // give 8,013.
    state.counters["gl_calls_per_frame"] = double(CallsNow() - before) / double(frames);
    state.counters["draws_per_frame"] = kMeshes;
    // Turned back on before the shared renderer is used again, since the renderer benchmark is
    // meant to run with it.
    renderer.EnableStateCache();
    renderer.SetCamera(nullptr, false);
}
BENCHMARK(BM_FrameRawGL)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the anonymous namespace.
BENCHMARK_MAIN();
