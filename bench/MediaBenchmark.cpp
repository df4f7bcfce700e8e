// The media layer against its floors, side by side:
//  - ByteReader::ReadLine over 100 MB of text held in memory, against glibc's getline over
//    the same bytes (a stream over the buffer, so neither touches the disk);
//  - a native scene imported through SceneIO (stream load, the update passes, the folders
//    and the repair walk), against Stream::LoadFile of the same file alone.
// Bytes per second count the text; items per second count lines and scene objects.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "MediaBenchStart.h"
#include "media/ByteReader.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"

namespace QOR {
namespace {

constexpr size_t TEXT_BYTES = size_t(100) << 20;
constexpr int GROUPS = 100;
constexpr int LEAVES = 200;  // per group: 20,101 nodes in all

// Lines of 1 to 160 characters, most ending in LF, some in CR LF (no empty lines: the reader
// takes a break right after a break as part of the same line end, getline does not).
struct Text {
    std::string bytes;
    int64_t lines = 0;
};
const Text& LineText() {
    static const Text text = [] {
        Text t;
        t.bytes.reserve(TEXT_BYTES + 256);
        std::mt19937 random(7);
        while (t.bytes.size() < TEXT_BYTES) {
            const int length = 1 + int(random() % 160);
            for (int i = 0; i < length; ++i) t.bytes.push_back(char('a' + random() % 26));
            if (random() % 8 == 0) t.bytes.push_back('\r');
            t.bytes.push_back('\n');
            ++t.lines;
        }
        return t;
    }();
    return text;
}

void ByteReaderReadLine(benchmark::State& state) {
    const Text& text = LineText();
    std::string line;
    for (auto _ : state) {
        ByteReader reader(text.bytes.data(), int32_t(text.bytes.size()), false);
        int64_t lines = 0;
        while (reader.ReadLine(line)) ++lines;
        benchmark::DoNotOptimize(lines);
        if (lines != text.lines) state.SkipWithError("line count differs");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.bytes.size()));
    state.SetItemsProcessed(state.iterations() * text.lines);
}
BENCHMARK(ByteReaderReadLine)->Unit(benchmark::kMillisecond);

void GlibcGetline(benchmark::State& state) {
    const Text& text = LineText();
    char* line = nullptr;
    size_t capacity = 0;
    for (auto _ : state) {
        FILE* in = fmemopen(const_cast<char*>(text.bytes.data()), text.bytes.size(), "r");
        int64_t lines = 0;
        while (getline(&line, &capacity, in) != -1) ++lines;
        std::fclose(in);
        benchmark::DoNotOptimize(lines);
        if (lines != text.lines) state.SkipWithError("line count differs");
    }
    std::free(line);
    state.SetBytesProcessed(state.iterations() * int64_t(text.bytes.size()));
    state.SetItemsProcessed(state.iterations() * text.lines);
}
BENCHMARK(GlibcGetline)->Unit(benchmark::kMillisecond);

// A scene of named, placed nodes under a root with a light, saved once in a folder of its
// own; the media services started with an application machine for the preferences.
const std::string& ScenePath() {
    static const std::string path = [] {
        Bench::StartMediaServices();

        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("qor_bench_media_" + std::to_string(getpid())) /
                                             "scenes";
        std::filesystem::create_directories(folder);
        ObjectPointer<Node> root = new Node;
        root->SetName("root");
        root->AttachLight(new Light);
        for (int g = 0; g < GROUPS; ++g) {
            auto* group = new Node;
            group->SetName("group" + std::to_string(g));
            root->AttachChild(group);
            for (int l = 0; l < LEAVES; ++l) {
                auto* leaf = new Node;
                leaf->SetName("leaf" + std::to_string(l));
                leaf->Local.SetTranslate(Vector3f(float(g), float(l), 0.0f));
                group->AttachChild(leaf);
            }
        }
        Stream stream;
        stream.Insert(root);
        const std::string file = (folder / "bench.qors").string();
        stream.SaveFile(file);
        return file;
    }();
    return path;
}

constexpr int64_t SCENE_OBJECTS = 1 + GROUPS * (1 + LEAVES);

void SceneIOImport(benchmark::State& state) {
    const std::string& path = ScenePath();
    for (auto _ : state) {
        ObjectPointer<Spatial> camera;
        ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(path, camera, nullptr, false);
        if (!scene) state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * SCENE_OBJECTS);
}
BENCHMARK(SceneIOImport)->Unit(benchmark::kMillisecond);

void StreamLoadFileAlone(benchmark::State& state) {
    const std::string& path = ScenePath();
    for (auto _ : state) {
        Stream stream;
        if (!stream.LoadFile(path)) state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * SCENE_OBJECTS);
}
BENCHMARK(StreamLoadFileAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace QOR

BENCHMARK_MAIN();
