// The toolkit's message queue and timer service against SDL2's own event queue and timers,
// in one executable.
//
// Posted ticks: 1,000,000 tick messages posted and taken out again, in batches of 1,000 (a
// frame's worth of waiting messages; SDL's queue holds at most 65,535 events), through our
// queue (Post, Pop) and through SDL's (SDL_PushEvent, SDL_PollEvent); a third case adds the
// wake-up the application's loop gets from our queue (an SDL event pushed when a post finds
// the queue empty).
//
// Tick jitter: an 8 ms periodic tick for 10 s, each tick timed where the loop hands it on,
// reported as the median and 99th percentile of |interval - 8 ms| in microseconds:
//   ours, headless   the timer service's single timer of a view, its ticks taken from our
//                    queue by a loop blocked in MessageQueue::Wait and delivered to OnTimer;
//   ours, SDL loop   the same, the loop blocked in SDL_WaitEventTimeout and woken by the
//                    queue's wake handler, as the application's loop runs;
//   SDL              SDL_AddTimer pushing a user event to a loop blocked in
//                    SDL_WaitEventTimeout.
// With a display (DISPLAY set) SDL runs its video subsystem with a hidden window, so its
// wait blocks on the display connection; without one it polls its queue every millisecond.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "object/ObjectPointer.h"
#include "platform/MessageQueue.h"
#include "support/RecordingWindowSystem.h"
#include "ui/EventHandler.h"
#include "ui/RenderWindow.h"
#include "ui/TimerService.h"
#include "ui/View.h"

namespace {

using Clock = std::chrono::steady_clock;
using QOR::Platform::Message;
using QOR::Platform::MessageQueue;

constexpr int kTicks = 1000000;
constexpr int kBatch = 1000;
constexpr int kPeriodMs = 8;
constexpr auto kJitterRun = std::chrono::seconds(10);

Uint32 g_userEvent = 0;

// SDL once per process: events and timers, and video with a hidden window on a display.
void StartSdl() {
    static bool started = false;
    if (started) return;
    started = true;
    const bool display = std::getenv("DISPLAY") != nullptr;
    Uint32 flags = SDL_INIT_EVENTS | SDL_INIT_TIMER;
    if (display) flags |= SDL_INIT_VIDEO;
    if (SDL_Init(flags) != 0) SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER);
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_CreateWindow("bench", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    }
    g_userEvent = SDL_RegisterEvents(1);
    std::atexit(&SDL_Quit);
}

void PushUserEvent(int code) {
    SDL_Event event{};
    event.type = g_userEvent;
    event.user.code = code;
    SDL_PushEvent(&event);
}

// ---- Posted ticks -----------------------------------------------------------------------

void BM_PostedTicks_Ours(benchmark::State& state) {
    MessageQueue queue;
    int window = 0;
    Message message;
    for (auto _ : state) {
        for (int batch = 0; batch < kTicks / kBatch; ++batch) {
            for (int i = 0; i < kBatch; ++i)
                queue.Post({&window, QOR::MSG_TIMER_TICK, uint64_t(i), 0});
            while (queue.Pop(message)) benchmark::DoNotOptimize(message.first);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(BM_PostedTicks_Ours)->Unit(benchmark::kMillisecond);

void BM_PostedTicks_OursWakingSdl(benchmark::State& state) {
    StartSdl();
    MessageQueue queue;
    queue.SetWakeHandler([](void*) { PushUserEvent(0); }, nullptr);
    int window = 0;
    Message message;
    SDL_Event event;
    for (auto _ : state) {
        for (int batch = 0; batch < kTicks / kBatch; ++batch) {
            for (int i = 0; i < kBatch; ++i)
                queue.Post({&window, QOR::MSG_TIMER_TICK, uint64_t(i), 0});
            while (SDL_PollEvent(&event)) benchmark::DoNotOptimize(event.type);
            while (queue.Pop(message)) benchmark::DoNotOptimize(message.first);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(BM_PostedTicks_OursWakingSdl)->Unit(benchmark::kMillisecond);

void BM_PostedTicks_Sdl(benchmark::State& state) {
    StartSdl();
    SDL_Event event;
    for (auto _ : state) {
        for (int batch = 0; batch < kTicks / kBatch; ++batch) {
            for (int i = 0; i < kBatch; ++i) PushUserEvent(i);
            while (SDL_PollEvent(&event)) benchmark::DoNotOptimize(event.user.code);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(BM_PostedTicks_Sdl)->Unit(benchmark::kMillisecond);

// ---- Tick jitter ----------------------------------------------------------------------------

// Median and 99th percentile of |interval - period| over the arrival times, in microseconds.
void ReportJitter(benchmark::State& state, const std::vector<Clock::time_point>& arrivals) {
    std::vector<double> errors;
    for (size_t i = 1; i < arrivals.size(); ++i) {
        const double interval =
            std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count();
        errors.push_back(std::abs(interval - kPeriodMs * 1000.0));
    }
    if (errors.empty()) return;
    std::sort(errors.begin(), errors.end());
    state.counters["ticks"] = double(arrivals.size());
    state.counters["median_us"] = errors[errors.size() / 2];
    state.counters["p99_us"] = errors[std::min(errors.size() - 1, errors.size() * 99 / 100)];
}

// A render window over the window system in memory, whose native window for the ticks is its
// own address.
class BenchWindow : public QOR::RenderWindow {
public:
    BenchWindow()
        : QOR::RenderWindow("bench", QOR::Rectangle(0, 0, 64, 64), QOR::ColorRGBA(), TYPE_DOCUMENT,
                            0) {}
    QOR::Platform::WindowHandle GetWindowHandle() override { return this; }
};

class TickView : public QOR::View {
public:
    explicit TickView(QOR::RenderWindow* window)
        : QOR::View(window, "ticks", QOR::Rectangle(), QOR::ColorRGBA()) {}
    void OnTimer(double) override { arrivals.push_back(Clock::now()); }
    std::vector<Clock::time_point> arrivals;
};

// Runs a view's 8 ms single timer for the jitter run; step waits for ticks and delivers them.
template <class Step> void RunViewTimer(benchmark::State& state, Step&& step) {
    for (auto _ : state) {
        QOR::Test::RecordingWindowSystem windowSystem;
        QOR::ObjectPointer<BenchWindow> window = new BenchWindow;
        QOR::ObjectPointer<TickView> view = new TickView(window.Get());
        QOR::TimerService::StartTimer(view, float(kPeriodMs));
        const auto end = Clock::now() + kJitterRun;
        while (Clock::now() < end) step();
        QOR::TimerService::StopTimer(view);
        ReportJitter(state, view->arrivals);
    }
}

void DeliverWaiting(MessageQueue& queue) {
    Message message;
    while (queue.Pop(message)) QOR::TimerService::DeliverTick(message.message, message.first);
}

void BM_TickJitter_OursHeadless(benchmark::State& state) {
    MessageQueue& queue = MessageQueue::Main();
    RunViewTimer(state, [&] {
        Message message;
        if (queue.Wait(message, 100))
            QOR::TimerService::DeliverTick(message.message, message.first);
        DeliverWaiting(queue);
    });
}
BENCHMARK(BM_TickJitter_OursHeadless)->Iterations(1)->Unit(benchmark::kSecond);

void BM_TickJitter_OursSdlLoop(benchmark::State& state) {
    StartSdl();
    MessageQueue& queue = MessageQueue::Main();
    queue.SetWakeHandler([](void*) { PushUserEvent(0); }, nullptr);
    RunViewTimer(state, [&] {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, 100)) return;
        while (SDL_PollEvent(&event)) {}
        DeliverWaiting(queue);
    });
    queue.SetWakeHandler(nullptr, nullptr);
}
BENCHMARK(BM_TickJitter_OursSdlLoop)->Iterations(1)->Unit(benchmark::kSecond);

Uint32 SdlTick(Uint32 interval, void*) {
    PushUserEvent(1);
    return interval;
}

void BM_TickJitter_Sdl(benchmark::State& state) {
    StartSdl();
    for (auto _ : state) {
        std::vector<Clock::time_point> arrivals;
        const SDL_TimerID timer = SDL_AddTimer(kPeriodMs, &SdlTick, nullptr);
        const auto end = Clock::now() + kJitterRun;
        SDL_Event event;
        while (Clock::now() < end) {
            if (!SDL_WaitEventTimeout(&event, 100)) continue;
            if (event.type == g_userEvent && event.user.code == 1) arrivals.push_back(Clock::now());
        }
        SDL_RemoveTimer(timer);
        ReportJitter(state, arrivals);
    }
}
BENCHMARK(BM_TickJitter_Sdl)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
