// Whole-file loading and inflation against the plain operations underneath them:
// System::LoadFile vs one POSIX read of a 100 MB file, and System::Uncompress (which must
// find the inflated size itself) vs zlib's uncompress given the exact size. And the search
// folders as the viewer's style walks them at start-up: each interface image looked for in a
// look's sub-folder of three folders, of which only the last holds it.
#include "system/System.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t FILE_SIZE = 100u << 20;

const std::string& BigFile() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() /
                               ("qor_bench_" + std::to_string(getpid()) + ".bin"))
                                  .string();
        std::vector<char> data(FILE_SIZE);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>((i * 2654435761u) >> 13);
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        std::atexit([] { std::remove(BigFile().c_str()); });
        return p;
    }();
    return path;
}

void LoadFileSystem(benchmark::State& state) {
    const std::string& path = BigFile();
    for (auto _ : state) {
        char* buffer = nullptr;
        uint32_t length = 0;
        if (!QOR::System::LoadFile(path, buffer, length)) state.SkipWithError("LoadFile failed");
        benchmark::DoNotOptimize(buffer);
        delete[] buffer;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE));
}

void LoadFilePosixRead(benchmark::State& state) {
    const std::string& path = BigFile();
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        struct stat st {};
        fstat(fd, &st);
        char* buffer = new char[st.st_size];
        size_t got = 0;
        while (got < size_t(st.st_size)) {
            const ssize_t n = read(fd, buffer + got, size_t(st.st_size) - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        close(fd);
        benchmark::DoNotOptimize(buffer);
        delete[] buffer;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE));
}

// A scene-like mix: repeated records with varying numbers, about 4:1 compressible.
struct Packed {
    std::string plain;
    std::string packed;
};

const Packed& Data() {
    static const Packed data = [] {
        Packed d;
        d.plain.reserve(32u << 20);
        unsigned seed = 1;
        while (d.plain.size() < (32u << 20)) {
            seed = seed * 1103515245u + 12345u;
            d.plain += "vertex " + std::to_string(seed % 1000) + " " + std::to_string(seed >> 20) +
                       " normal 0 1 0\n";
        }
        uLongf size = compressBound(d.plain.size());
        d.packed.resize(size);
        compress(reinterpret_cast<Bytef*>(d.packed.data()), &size,
                 reinterpret_cast<const Bytef*>(d.plain.data()), d.plain.size());
        d.packed.resize(size);
        return d;
    }();
    return data;
}

void UncompressSystem(benchmark::State& state) {
    const Packed& d = Data();
    for (auto _ : state) {
        char* out = nullptr;
        uint32_t n = 0;
        if (!QOR::System::Uncompress(d.packed.data(), uint32_t(d.packed.size()), out, n))
            state.SkipWithError("Uncompress failed");
        benchmark::DoNotOptimize(out);
        delete[] out;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plain.size()));
}

void UncompressZlib(benchmark::State& state) {
    const Packed& d = Data();
    for (auto _ : state) {
        char* out = new char[d.plain.size()];
        uLongf n = d.plain.size();
        uncompress(reinterpret_cast<Bytef*>(out), &n,
                   reinterpret_cast<const Bytef*>(d.packed.data()), d.packed.size());
        benchmark::DoNotOptimize(out);
        delete[] out;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plain.size()));
}

// Three search folders as the viewer has them (the user's data, the program's folder, the
// installed natives); only the last has the look's sub-folder with its images.
struct LookFolders {
    static constexpr int IMAGES = 200;
    std::filesystem::path root;
    LookFolders() {
        root =
            std::filesystem::temp_directory_path() / ("qor_bench_look_" + std::to_string(getpid()));
        for (const char* folder : {"data", "program", "native/Look"})
            std::filesystem::create_directories(root / folder);
        for (int i = 0; i < IMAGES; ++i)
            std::fclose(std::fopen((root / "native/Look" / Name(i)).c_str(), "wb"));
        // Installed and kept folders were last changed long before a start.
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const char* folder : {"data", "program", "native/Look", "native"})
            std::filesystem::last_write_time(root / folder, past);
    }
    ~LookFolders() { std::filesystem::remove_all(root); }
    static std::string Name(int i) { return "face_" + std::to_string(i) + ".qori"; }
};

void GetPathLookImages(benchmark::State& state) {
    LookFolders folders;
    QOR::System::InitializeDirectories();
    for (const char* folder : {"native", "program", "data"})
        QOR::System::InsertDirectory((folders.root / folder).c_str());
    std::vector<std::string> names;
    for (int i = 0; i < LookFolders::IMAGES; ++i) names.push_back("Look/" + LookFolders::Name(i));
    for (auto _ : state) {
        // A native the look has, then a missing one, as a face without its native copy.
        for (const std::string& name : names) {
            if (!QOR::System::GetPath(name.c_str())) state.SkipWithError("an image is missing");
            benchmark::DoNotOptimize(QOR::System::GetPath((name + ".png").c_str()));
        }
    }
    QOR::System::TerminateDirectories();
    state.SetItemsProcessed(int64_t(state.iterations()) * LookFolders::IMAGES);
}

}  // namespace

BENCHMARK(GetPathLookImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadFileSystem)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFilePosixRead)->Unit(benchmark::kMillisecond);
BENCHMARK(UncompressSystem)->Unit(benchmark::kMillisecond);
BENCHMARK(UncompressZlib)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
