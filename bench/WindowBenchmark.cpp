// The cost of the window framework's frame: an empty render window's OnDisplay (clear of the
// window's frame buffer, the 2D bracket, the walk over its views) and its presentation (the
// frame buffer copied to the window and swapped), against a raw SDL2 and OpenGL loop that
// clears the window and swaps. Both run on Mesa under an X server (xvfb-run), 640 x 480,
// without vertical synchronisation.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "object/Main.h"
#include "platform/WindowSystem.h"
#include "renderer/RendererFactory.h"
#include "ui/RenderWindow.h"

namespace {

// Both benchmarks open windows of this size, so each clears and presents the same number of
// pixels.
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

// Checks only that DISPLAY is set, not that a server answers. SkipWithError marks the run as
// skipped but does not leave the benchmark, so the caller must return on false.
bool HasDisplay(benchmark::State& state) {
    if (std::getenv("DISPLAY")) return true;
    state.SkipWithError("no X display: run under xvfb-run");
    return false;
}

void BM_RenderWindowDisplay(benchmark::State& state) {
    if (!HasDisplay(state)) return;
    QOR::Main::Initialize();
    {
        // The enclosing block ends before Main::Terminate, so both window pointers go out of scope
        // first.
        QOR::ObjectPointer<QOR::RenderWindow> master =
            new QOR::RenderWindow("HiddenMasterContext", QOR::Rectangle(0, 0, 16, 16),
                                  QOR::ColorRGBA(0, 0, 0, 1), QOR::Window::TYPE_DOCUMENT, 0);
        QOR::RendererRequest request;
        request.config = {2, 2, 0, 0, 0, 16, 16, nullptr, QOR::RA_UNKNOWN};
        request.nativeWindow =
            QOR::Platform::GetWindowSystem().GetNativeObject(master->GetWindowHandle());
        request.probe = true;
        QOR::Renderer* masterRenderer =
            QOR::RendererFactory::CreateRenderer(QOR::RA_OPENGL, request);
        if (!masterRenderer) {
            state.SkipWithError("no OpenGL context");
            return;
        }
        masterRenderer->Activate();
        master->SetRenderer(masterRenderer);

        QOR::ObjectPointer<QOR::RenderWindow> window = new QOR::RenderWindow(
            "Benchmark", QOR::Rectangle(50, 50, WIDTH, HEIGHT), QOR::ColorRGBA(0.2f, 0.2f, 0.3f, 1),
            QOR::Window::TYPE_DOCUMENT, 0);
        // The request is reused, so config, native window and probe are all set again. The
        // master's renderer, null in the first config, goes in here and must therefore exist
        // already.
        request.config = {2, 2, 0, 1, 0, WIDTH, HEIGHT, masterRenderer, QOR::RA_UNKNOWN};
        request.nativeWindow =
            QOR::Platform::GetWindowSystem().GetNativeObject(window->GetWindowHandle());
        request.probe = false;
        window->SetRenderer(QOR::RendererFactory::CreateRenderer(QOR::RA_OPENGL, request));
        window->OnInitialize();
        window->Show();
        for (auto _ : state) {
            // Repeated inside the timed loop, so its cost counts towards the frame.
            window->Invalidate(nullptr, true);
            window->OnDisplay();
        }
        // Waits for outstanding OpenGL work before teardown; being outside the loop, it is not
        // timed.
        glFinish();
        window->OnTerminate();
    }
    QOR::Main::Terminate();
}
BENCHMARK(BM_RenderWindowDisplay)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RawClearAndSwap(benchmark::State& state) {
    if (!HasDisplay(state)) return;
    // The final 0 keeps a driver the caller has already chosen. This must come before SDL's video
    // start, which reads the variable.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    // SDL applies this when it creates the context, so it has to be set beforehand.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("Raw", 50, 50, WIDTH, HEIGHT, SDL_WINDOW_OPENGL);
    // A failed window also gives a null context, so one test covers both failures.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no OpenGL context");
        if (window) SDL_DestroyWindow(window);
        return;
    }
    SDL_GL_MakeCurrent(window, context);
    // Acts on the current context, hence after SDL_GL_MakeCurrent. With an interval of 1 on a 60
    // Hz display, each iteration would take about 16,700 microseconds, whatever the clear cost.
    SDL_GL_SetSwapInterval(0);
    glViewport(0, 0, WIDTH, HEIGHT);
    glClearColor(0.2f, 0.2f, 0.3f, 1.0f);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }
    glFinish();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_RawClearAndSwap)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
