// A 50 MB file from a loopback HTTP server, fetched two ways in one executable:
//   script   a viewer window's script-driven download: the LuaSocket pump of
//            tests/viewer/lua/download_pumps.lua called by the window's 10 ms download timer,
//            every piece handed to DoDownload, the bytes taken back with GetDownload;
//   libcurl  libcurl's own easy transfer of the same address into a growing memory buffer.
// Both report bytes per second. Runs on an X display (xvfb-run -a): the download timer
// ticks through the window's native message queue.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "object/Main.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "scripting/VirtualMachine.h"
#include "support/LoopbackHttpServer.h"
#include "system/System.h"
#include "ui/Application.h"
#include "viewer/QORBaseWindow.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

using namespace QOR;

constexpr size_t kBytes = 50u * 1048576u;

class BenchApplication : public Application {
public:
    BenchApplication() : Application("QORDownloadBench", false, false) {}
    bool OpenFile(const std::string&) override { return false; }
    bool InitializeDataFolders() override {
        System::InsertDirectory(QOR_DATA_DIR);
        return true;
    }
};

// The server and its 50 MB answer, made once.
Test::LoopbackHttpServer& Server() {
    static auto* server = [] {
        auto* made = new Test::LoopbackHttpServer(std::chrono::seconds(3600));
        std::string body(kBytes, 'b');
        for (size_t i = 0; i < body.size(); i += 4096) body[i] = static_cast<char>(i >> 12);
        made->Set("/big.bin", {200, std::move(body), true});
        return made;
    }();
    return *server;
}

// An application with one base window whose machine holds the pumps.
struct ScriptSide {
    std::unique_ptr<BenchApplication> application;
    ObjectPointer<QORBaseWindow> window;
    bool ready = false;

    ScriptSide() {
        if (!std::getenv("DISPLAY")) return;
        if (!Object::FindFactory("ViewContainer")) Main::Initialize();
        Application::SetStartsEngineServices(false);
        application = std::make_unique<BenchApplication>();
        if (!application->Initialize(false)) return;
        window = new QORBaseWindow("bench", Rectangle(0, 0, 64, 64), Window::TYPE_DOCUMENT, 0,
                                   nullptr, nullptr);
        window->SetRenderer(application->CreateMasterContext(window.Get(), 0, false));
        if (!application->AddWindow(window.Get(), true)) return;
        ready = Run("dofile([[" QOR_PUMPS "]])");
    }
    ~ScriptSide() {
        if (application) application->Terminate(false);
    }
    bool Run(const std::string& code) {
        lua_State* L = window->GetScriptMachine()->GetState();
        const int top = lua_gettop(L);
        const bool ok = luaL_loadbuffer(L, code.data(), code.size(), "=bench") == 0 &&
                        lua_pcall(L, 0, 0, 0) == 0;
        lua_settop(L, top);
        return ok;
    }
    bool Finished() {
        lua_State* L = window->GetScriptMachine()->GetState();
        lua_getglobal(L, "finished");
        const bool done = !lua_isnil(L, -1);
        lua_pop(L, 1);
        return done;
    }
    // Loops like the application until the pump has ended the download.
    void PumpUntilFinished() {
        Platform::Message message;
        while (!Finished()) {
            if (Platform::MessageQueue::Main().Pop(message) ||
                Platform::GetWindowSystem().GetMessage(message, 10)) {
                Application::DispatchMessage(message);
            }
        }
    }
};

void BM_Download50MB_Script(benchmark::State& state) {
    static ScriptSide side;
    if (!side.ready) {
        state.SkipWithError("needs an X display (xvfb-run -a) and the pumps");
        return;
    }
    const std::string start = "finished = nil; DownloadPumps.Http(window, [[" +
                              Server().Url("/big.bin") +
                              "]], {target = 'bench', done = function(d) finished = d end})";
    for (auto _ : state) {
        side.Run(start);
        side.PumpUntilFinished();
        if (!side.Run("assert(finished.ok and finished.size == " + std::to_string(kBytes) +
                      "); finished = nil; collectgarbage()")) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_Download50MB_Script)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t AppendToVector(char* data, size_t size, size_t count, void* user) {
    auto* buffer = static_cast<std::vector<char>*>(user);
    buffer->insert(buffer->end(), data, data + size * count);
    return size * count;
}

void BM_Download50MB_Curl(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = Server().Url("/big.bin");
    for (auto _ : state) {
        std::vector<char> buffer;
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToVector);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (result != CURLE_OK || buffer.size() != kBytes) {
            state.SkipWithError("the transfer failed");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_Download50MB_Curl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
