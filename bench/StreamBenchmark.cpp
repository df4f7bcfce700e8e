// Native object files: saving and loading a graph of small objects (a root that holds them,
// each with a name, an integer, a float and a reference to one shared array) of 100,000
// and 1,000,000 objects, against Protocol Buffers writing and parsing the same objects as
// messages (parsed into an arena), and against writing and reading the same bytes with one
// fwrite and one fread. Items per second count objects (messages for the peer).
//
// Load times the creation, reading and linking of the objects; releasing them (deleting
// every object, or freeing the arena or the messages) is timed too only in the *Release rows.
//
// Where a page fault is slow (a virtual machine may take tens of microseconds a page),
// memory that the C library hands back to the system after one iteration and faults in
// again in the next dominates the 1,000,000 rows of both sides, in whatever proportion the
// heap's history decides (a block above 32 MB is mapped afresh every time). A save writes
// its records into Stream::Records, whose large block goes back to the platform's keeper of
// large blocks and is written again by the next save, as the peer's string reuses the heap.
// To compare the code alone, keep freed memory:
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=4294967295:glibc.malloc.mmap_max=0
#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StreamBenchmark.pb.h"
#include "object/Main.h"
#include "object/Object.h"
#include "object/SharedArray.h"
#include "object/Stream.h"

namespace QOR {
namespace {

constexpr int SMALL = 100000;
constexpr int LARGE = 1000000;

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
        if (!stream.ReadCount(count, 4, "item count exceeds the data")) return;
        Items.resize(size_t(count));
        stream.ReadLinks(count, link);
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

// The graph of `objects` objects: the root, the shared array and objects - 2 items.
struct Fixture {
    ObjectPointer<BenchRoot> Root;
    std::string Bytes;         // the records, as Stream::Save writes them
    qor::bench::Root Message;  // the same objects as messages
    std::string MessageBytes;  // and serialised
};

const Fixture& GetFixture(int objects) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& fixture = fixtures[objects];
    if (fixture) return *fixture;
    if (!Object::HasFactoryRegistry()) Main::Initialize();
    fixture = std::make_unique<Fixture>();

    ObjectPointer<BenchRoot> root(new BenchRoot);
    root->SetName("root");
    ObjectPointer<FloatArray> shared(new FloatArray(4, new float[4]{1, 2, 3, 4}));
    root->Items.reserve(size_t(objects - 2));
    for (int i = 0; i < objects - 2; ++i) {
        auto* item = new BenchItem;
        item->SetName("item" + std::to_string(i));
        item->Value = i;
        item->Weight = 0.5f * float(i);
        item->Shared = shared;
        root->Items.emplace_back(item);
    }
    fixture->Root = root;
    {
        Stream stream;
        stream.Insert(root);
        char* buffer = nullptr;
        uint32_t size = 0;
        stream.Save(buffer, size);
        std::unique_ptr<char[]> owner(buffer);
        fixture->Bytes.assign(buffer, size);
    }

    // Link IDs as the object file gives them: the save order is the root, then each item
    // followed, for the first one, by the shared array.
    qor::bench::Root& message = fixture->Message;
    message.set_link(1);
    message.set_name(root->GetName());
    qor::bench::SharedArray* array = message.mutable_shared();
    array->set_link(3);
    array->set_name(shared->GetName());
    for (int i = 0; i < shared->GetQuantity(); ++i) array->add_values(shared->GetData()[i]);
    message.mutable_items()->Reserve(objects - 2);
    uint32_t link = 2;
    for (const ObjectPointer<BenchItem>& item : root->Items) {
        qor::bench::Item* entry = message.add_items();
        entry->set_link(link);
        link += link == 2 ? 2 : 1;
        entry->set_name(item->GetName());
        entry->set_value(item->Value);
        entry->set_weight(item->Weight);
        entry->set_shared(3);
    }
    message.SerializeToString(&fixture->MessageBytes);
    return *fixture;
}

void Counters(benchmark::State& state, size_t bytes) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

// ---- The object file --------------------------------------------------------------------

void StreamSave(benchmark::State& state) {
    const Fixture& fixture = GetFixture(int(state.range(0)));
    for (auto _ : state) {
        Stream stream;
        stream.Insert(fixture.Root);
        Stream::Records records;
        if (!stream.Save(records)) state.SkipWithError("save failed");
        benchmark::DoNotOptimize(records.GetData());
    }
    Counters(state, fixture.Bytes.size());
}
BENCHMARK(StreamSave)->Arg(SMALL)->Arg(LARGE)->MinWarmUpTime(1.0)->Unit(benchmark::kMillisecond);

// Times load(), which answers what holds the loaded objects (null when it failed); their
// release is timed too with `timeRelease`, paused otherwise.
template <class Load>
void TimeLoads(benchmark::State& state, size_t bytes, bool timeRelease, Load&& load) {
    for (auto _ : state) {
        auto held = load();
        if (!held) state.SkipWithError("failed");
        if (!timeRelease) state.PauseTiming();
        held.reset();
        if (!timeRelease) state.ResumeTiming();
    }
    Counters(state, bytes);
}

void LoadObjects(benchmark::State& state, bool timeRelease) {
    const std::string& bytes = GetFixture(int(state.range(0))).Bytes;
    TimeLoads(state, bytes.size(), timeRelease, [&] {
        auto stream = std::make_unique<Stream>();
        if (!stream->Load(bytes.data(), uint32_t(bytes.size()))) stream.reset();
        return stream;
    });
}
void StreamLoad(benchmark::State& state) { LoadObjects(state, false); }
void StreamLoadRelease(benchmark::State& state) { LoadObjects(state, true); }
BENCHMARK(StreamLoad)->Arg(SMALL)->Arg(LARGE)->MinWarmUpTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamLoadRelease)
    ->Arg(SMALL)
    ->Arg(LARGE)
    ->MinWarmUpTime(1.0)
    ->Unit(benchmark::kMillisecond);

// ---- The peer: the same objects as messages ---------------------------------------------

void PeerSerialize(benchmark::State& state) {
    const Fixture& fixture = GetFixture(int(state.range(0)));
    for (auto _ : state) {
        std::string bytes;
        if (!fixture.Message.SerializeToString(&bytes)) state.SkipWithError("failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    Counters(state, fixture.MessageBytes.size());
}
BENCHMARK(PeerSerialize)->Arg(SMALL)->Arg(LARGE)->MinWarmUpTime(1.0)->Unit(benchmark::kMillisecond);

void ParseMessages(benchmark::State& state, bool timeRelease) {
    const std::string& bytes = GetFixture(int(state.range(0))).MessageBytes;
    TimeLoads(state, bytes.size(), timeRelease, [&] {
        auto arena = std::make_unique<google::protobuf::Arena>();
        auto* message = google::protobuf::Arena::CreateMessage<qor::bench::Root>(arena.get());
        if (!message->ParseFromArray(bytes.data(), int(bytes.size()))) arena.reset();
        return arena;
    });
}
void PeerParse(benchmark::State& state) { ParseMessages(state, false); }
void PeerParseRelease(benchmark::State& state) { ParseMessages(state, true); }
BENCHMARK(PeerParse)->Arg(SMALL)->Arg(LARGE)->MinWarmUpTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerParseRelease)
    ->Arg(SMALL)
    ->Arg(LARGE)
    ->MinWarmUpTime(1.0)
    ->Unit(benchmark::kMillisecond);

// The same parse with the default allocator: every message and string on the heap, as the
// object file's objects are.
void ParseMessagesOnHeap(benchmark::State& state, bool timeRelease) {
    const std::string& bytes = GetFixture(int(state.range(0))).MessageBytes;
    TimeLoads(state, bytes.size(), timeRelease, [&] {
        auto message = std::make_unique<qor::bench::Root>();
        if (!message->ParseFromArray(bytes.data(), int(bytes.size()))) message.reset();
        return message;
    });
}
void PeerParseHeap(benchmark::State& state) { ParseMessagesOnHeap(state, false); }
void PeerParseHeapRelease(benchmark::State& state) { ParseMessagesOnHeap(state, true); }
BENCHMARK(PeerParseHeap)->Arg(SMALL)->Arg(LARGE)->MinWarmUpTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerParseHeapRelease)
    ->Arg(SMALL)
    ->Arg(LARGE)
    ->MinWarmUpTime(1.0)
    ->Unit(benchmark::kMillisecond);

// ---- Files, and the same bytes with one fwrite / one fread ------------------------------

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("qor_bench_stream_" + std::to_string(getpid()) + name))
        .string();
}

void StreamSaveFile(benchmark::State& state) {
    const Fixture& fixture = GetFixture(int(state.range(0)));
    const std::string path = TempPath(".qors");
    for (auto _ : state) {
        Stream stream;
        stream.Insert(fixture.Root);
        if (!stream.SaveFile(path)) state.SkipWithError("save failed");
    }
    std::filesystem::remove(path);
    Counters(state, fixture.Bytes.size());
}
BENCHMARK(StreamSaveFile)->Arg(SMALL)->Unit(benchmark::kMillisecond);

void StreamLoadFile(benchmark::State& state) {
    const Fixture& fixture = GetFixture(int(state.range(0)));
    const std::string path = TempPath("_load.qors");
    {
        Stream stream;
        stream.Insert(fixture.Root);
        stream.SaveFile(path);
    }
    for (auto _ : state) {
        Stream stream;
        if (!stream.LoadFile(path)) state.SkipWithError("load failed");
    }
    std::filesystem::remove(path);
    Counters(state, fixture.Bytes.size());
}
BENCHMARK(StreamLoadFile)->Arg(SMALL)->Unit(benchmark::kMillisecond);

void PlainFwrite(benchmark::State& state) {
    const std::string& bytes = GetFixture(int(state.range(0))).Bytes;
    const std::string path = TempPath(".bin");
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::filesystem::remove(path);
    Counters(state, bytes.size());
}
BENCHMARK(PlainFwrite)->Arg(SMALL)->Unit(benchmark::kMillisecond);

void PlainFread(benchmark::State& state) {
    const std::string& bytes = GetFixture(int(state.range(0))).Bytes;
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
    Counters(state, bytes.size());
}
BENCHMARK(PlainFread)->Arg(SMALL)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace QOR

BENCHMARK_MAIN();
