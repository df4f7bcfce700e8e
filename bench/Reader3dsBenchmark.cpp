// Reading 3DS files through the toolkit's 3DS reader (chunk tree, records and conversion into a
// toolkit scene) against the Assimp library's import of the same files without
// post-processing: a generated file of 100 animated objects with 600 vertices each (60,000 in
// all, grids of triangles in 8 smoothing groups, 30 position and rotation keys per object), and
// fels.3ds of the assimp-testmodels package. Besides the time, "peak_MB" is the most heap
// memory held at once during one read, above what was held before it.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "HeapAccounting.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/3ds/KFbxReader3DS.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

namespace {

constexpr int OBJECTS = 100;
constexpr int GRID = 30;  // vertices per row; 20 rows: 600 vertices per object
constexpr int ROWS = 20;
constexpr int KEYS = 30;

// Writes the lowest bytes first whatever the machine's byte order, and drops bits above the given
// width: Le(600, 2) gives the bytes 58 02 in hexadecimal.
std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(char(uint8_t(value >> (8 * i))));
    return out;
}
std::string F(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Le(bits, 4);
}
// The stored size counts the six header bytes too, so a 4-byte body gives 10. As the size comes
// before the body, nested chunks are built from the inside out.
std::string Chunk(uint16_t id, const std::string& body) {
    return Le(id, 2) + Le(uint32_t(6 + body.size()), 4) + body;
}

// The static's initialiser builds and writes the file on the first call; later calls just return
// the path. Run takes the path as an argument, so this work stays out of the timed loop.
const std::string& GeneratedFile() {
    static const std::string path = [] {
        std::string data = Chunk(0x3D3E, Le(3, 4)) +
                           Chunk(0xAFFF, Chunk(0xA000, std::string("grey") + '\0') +
                                             Chunk(0xA020, Chunk(0x0011, "\x80\x80\x80")));
        std::string nodes = Chunk(0xB00A, Le(5, 2) + '\0' + Le(KEYS, 4));
        for (int o = 0; o < OBJECTS; ++o) {
            const std::string name = "obj" + std::to_string(o);
            std::string points = Le(GRID * ROWS, 2), uvs = Le(GRID * ROWS, 2);
            for (int r = 0; r < ROWS; ++r)
                for (int c = 0; c < GRID; ++c) {
                    points += F(float(c)) + F(float(r)) + F(float((c * r) % 7));
                    uvs += F(float(c) / GRID) + F(float(r) / ROWS);
                }
            // 29 x 19 cells of two triangles are 1102 faces; this count and the vertex indices up
            // to 599 fit the two-byte fields.
            const int faces = (GRID - 1) * (ROWS - 1) * 2;
            std::string faceData = Le(uint32_t(faces), 2), smoothing, group = "grey";
            group += '\0';
            group += Le(uint32_t(faces), 2);
            for (int r = 0, f = 0; r + 1 < ROWS; ++r)
                for (int c = 0; c + 1 < GRID; ++c, f += 2) {
                    // The corners of one cell: r = 0, c = 0 gives a = 0, b = 1, d = 30, e = 31,
                    // hence the triangles 0 1 31 and 0 31 30.
                    const uint32_t a = uint32_t(r * GRID + c), b = a + 1, d = a + GRID, e = d + 1;
                    faceData += Le(a, 2) + Le(b, 2) + Le(e, 2) + Le(7, 2);
                    faceData += Le(a, 2) + Le(e, 2) + Le(d, 2) + Le(7, 2);
                    // Both triangles of a cell get the same single bit, and neighbouring columns
                    // get different ones; column 9 shares bit 1 with column 1.
                    smoothing += Le(1u << (c % 8), 4) + Le(1u << (c % 8), 4);
                    group += Le(uint32_t(f), 2) + Le(uint32_t(f + 1), 2);
                }
            // These chunks belong inside the face chunk's body, behind its count and records, so
            // they are appended before that chunk is made.
            faceData += Chunk(0x4130, group) + Chunk(0x4150, smoothing);
            const std::string mesh =
                Chunk(0x4110, points) + Chunk(0x4140, uvs) + Chunk(0x4120, faceData);
            data += Chunk(0x4000, name + '\0' + Chunk(0x4100, mesh));
            std::string position = Le(0, 2) + Le(0, 4) + Le(0, 4) + Le(KEYS, 4);
            // Copied while position holds just its header, which ends in the key count; the keys
            // appended below differ in size.
            std::string rotation = position;
            for (int k = 0; k < KEYS; ++k) {
                position += Le(uint32_t(k), 4) + Le(0, 2) + F(float(o)) + F(float(k)) + F(0);
                rotation += Le(uint32_t(k), 4) + Le(0, 2) + F(0.1f) + F(0) + F(0) + F(1);
            }
            // Object o names object o - 1 as its parent and object 0 names none (0xFFFF), so the
            // nodes form one chain 100 deep.
            nodes += Chunk(0xB002, Chunk(0xB030, Le(uint32_t(o), 2)) +
                                       Chunk(0xB010, name + '\0' + Le(0, 2) + Le(0, 2) +
                                                         Le(o ? uint32_t(o - 1) : 0xFFFF, 2)) +
                                       Chunk(0xB020, position) + Chunk(0xB021, rotation));
        }
        const std::string file =
            Chunk(0x4D4D, Chunk(0x0002, Le(3, 4)) + Chunk(0x3D3D, data) + Chunk(0xB000, nodes));
        const std::string out =
            (std::filesystem::temp_directory_path() / "qor_bench_3ds_generated.3ds").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out.
        std::ofstream(out, std::ios::binary) << file;
        return out;
    }();
    return path;
}

const std::string FELS = "/usr/share/assimp/models/3DS/fels.3ds";

// One manager serves all toolkit reads and is kept until the process ends. It is created within
// the first read, and from the second on it counts as memory held before.
KFbxSdkManager* Manager() {
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    return manager;
}

template <typename Import>
void Run(benchmark::State& state, const std::string& path, Import import) {
    double peak = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        // Lowers the high-water mark to the present level, so that an earlier, larger read does
        // not show in this one.
        g_peak.store(before);
        if (!import(path)) {
            state.SkipWithError("the read failed");
            return;
        }
        // Overwritten by each read, so the counter reports the last one. The mark outlasts the
        // read's own clean-up: 10 MB held before and a mark of 34 MB give 24.
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
    }
    state.counters["peak_MB"] = peak;
}

// Covers opening, conversion and the scene's destruction. The manager outlives the read, so the
// scene is destroyed here, even after a failed read, to keep scenes from piling up.
bool ToolkitRead(const std::string& path) {
    KFbxReader3DS reader(Manager(), 0);
    if (!reader.FileOpen(path.c_str())) return false;
    KFbxScene* scene = KFbxScene::Create(Manager(), "");
    const bool read = reader.Read(scene);
    reader.FileClose();
    benchmark::DoNotOptimize(scene->GetRootNode()->GetChildCount());
    scene->Destroy(true);
    return read;
}

// The importer owns the scene and frees it on return, so the time includes the clean-up, as in
// ToolkitRead.
bool AssimpRead(const std::string& path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    benchmark::DoNotOptimize(scene);
    return scene != nullptr;
}

void BM_Toolkit_Generated(benchmark::State& state) { Run(state, GeneratedFile(), ToolkitRead); }
void BM_Assimp_Generated(benchmark::State& state) { Run(state, GeneratedFile(), AssimpRead); }
void BM_Toolkit_Fels(benchmark::State& state) { Run(state, FELS, ToolkitRead); }
void BM_Assimp_Fels(benchmark::State& state) { Run(state, FELS, AssimpRead); }

BENCHMARK(BM_Toolkit_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Assimp_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Toolkit_Fels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Assimp_Fels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
