// Native object files: saving and loading a graph of 100,000 small objects (a root that
// holds them, each with a name, an integer, a float and a reference to one shared array),
// against writing and reading the same bytes with one fwrite and one fread. Items per second
// count objects.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "object/Main.h"
#include "object/Object.h"
#include "object/SharedArray.h"
#include "object/Stream.h"

namespace QOR {
namespace {

constexpr int OBJECTS = 100000;

// Record after the Object record: int32 value, float weight, the array's link ID.
class BenchItem : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
public:
    int32_t Value = 0;
    float Weight = 0.0f;
    ObjectPointer<Object> Shared;

    void Load(Stream& stream, StreamLink* link) override {
        Object::Load(stream, link);
        stream.ReadInt(Value);
        stream.ReadInt(Weight);
        stream.ReadLink(link);
    }
    void Link(Stream& stream, StreamLink* link) override {
        Object::Link(stream, link);
        Shared = stream.GetFromMap(stream.ReadLinkID(link));
    }
    bool Register(Stream& stream) const override {
        if (!Object::Register(stream)) return false;
        if (Shared) Shared->Register(stream);
        return true;
    }
    void Save(Stream& stream) const override {
        Object::Save(stream);
        stream.WriteInt(Value);
        stream.WriteInt(Weight);
        stream.WriteLinkID(Shared);
    }
    uint64_t GetDiskUsed(const StreamVersion& version) const override {
        return Object::GetDiskUsed(version) + 12;
    }
};
QOR_IMPLEMENT_RTTI(BenchItem, "QOR.BenchItem", Object)
QOR_IMPLEMENT_FACTORY(BenchItem)
QOR_REGISTER_FACTORY(BenchItem)

// The root: a count and the items' link IDs.
class BenchRoot : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
public:
    std::vector<ObjectPointer<BenchItem>> Items;

    void Load(Stream& stream, StreamLink* link) override {
        Object::Load(stream, link);
        int32_t count = 0;
        stream.ReadInt(count);
        if (!stream.CanRead(count, 4)) return stream.Fail("item count exceeds the data");
        Items.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i) stream.ReadLink(link);
    }
    void Link(Stream& stream, StreamLink* link) override {
        Object::Link(stream, link);
        for (auto& item : Items) {
            item = DynamicCast<BenchItem>(stream.GetFromMap(stream.ReadLinkID(link)));
        }
    }
    bool Register(Stream& stream) const override {
        if (!Object::Register(stream)) return false;
        for (const auto& item : Items) {
            if (item) item->Register(stream);
        }
        return true;
    }
    void Save(Stream& stream) const override {
        Object::Save(stream);
        stream.WriteValue(int32_t(Items.size()));
        for (const auto& item : Items) stream.WriteLinkID(item);
    }
    uint64_t GetDiskUsed(const StreamVersion& version) const override {
        return Object::GetDiskUsed(version) + 4 + 4 * Items.size();
    }
};
QOR_IMPLEMENT_RTTI(BenchRoot, "QOR.BenchRoot", Object)
QOR_IMPLEMENT_FACTORY(BenchRoot)
QOR_REGISTER_FACTORY(BenchRoot)

ObjectPointer<BenchRoot>& Graph() {
    static ObjectPointer<BenchRoot> root = [] {
        Main::Initialize();
        ObjectPointer<BenchRoot> r(new BenchRoot);
        r->SetName("root");
        ObjectPointer<FloatArray> shared(new FloatArray(4, new float[4]{1, 2, 3, 4}));
        for (int i = 0; i < OBJECTS - 2; ++i) {
            auto* item = new BenchItem;
            item->SetName("item" + std::to_string(i));
            item->Value = i;
            item->Weight = 0.5f * float(i);
            item->Shared = shared;
            r->Items.emplace_back(item);
        }
        return r;
    }();
    return root;
}

const std::string& Bytes() {
    static const std::string bytes = [] {
        Stream stream;
        stream.Insert(Graph());
        char* buffer = nullptr;
        uint32_t size = 0;
        stream.Save(buffer, size);
        std::unique_ptr<char[]> owner(buffer);
        return std::string(buffer, size);
    }();
    return bytes;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("qor_bench_stream_" + std::to_string(getpid()) + name))
        .string();
}

void StreamSave(benchmark::State& state) {
    Graph();
    for (auto _ : state) {
        Stream stream;
        stream.Insert(Graph());
        char* buffer = nullptr;
        uint32_t size = 0;
        if (!stream.Save(buffer, size)) state.SkipWithError("save failed");
        delete[] buffer;
    }
    state.SetItemsProcessed(state.iterations() * OBJECTS);
    state.SetBytesProcessed(state.iterations() * int64_t(Bytes().size()));
}
BENCHMARK(StreamSave)->Unit(benchmark::kMillisecond);

void StreamLoad(benchmark::State& state) {
    const std::string& bytes = Bytes();
    for (auto _ : state) {
        Stream stream;
        if (!stream.Load(bytes.data(), uint32_t(bytes.size()))) state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * OBJECTS);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(StreamLoad)->Unit(benchmark::kMillisecond);

void StreamSaveFile(benchmark::State& state) {
    const std::string path = TempPath(".qors");
    for (auto _ : state) {
        Stream stream;
        stream.Insert(Graph());
        if (!stream.SaveFile(path)) state.SkipWithError("save failed");
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(StreamSaveFile)->Unit(benchmark::kMillisecond);

void StreamLoadFile(benchmark::State& state) {
    const std::string path = TempPath("_load.qors");
    {
        Stream stream;
        stream.Insert(Graph());
        stream.SaveFile(path);
    }
    for (auto _ : state) {
        Stream stream;
        if (!stream.LoadFile(path)) state.SkipWithError("load failed");
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(StreamLoadFile)->Unit(benchmark::kMillisecond);

// The same bytes with one fwrite / one fread: the floor that the object file is measured
// against.
void PlainFwrite(benchmark::State& state) {
    const std::string& bytes = Bytes();
    const std::string path = TempPath(".bin");
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(PlainFwrite)->Unit(benchmark::kMillisecond);

void PlainFread(benchmark::State& state) {
    const std::string& bytes = Bytes();
    const std::string path = TempPath("_read.bin");
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::vector<char> buffer(bytes.size());
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), file));
        std::fclose(file);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * OBJECTS);
}
BENCHMARK(PlainFread)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace QOR

BENCHMARK_MAIN();
