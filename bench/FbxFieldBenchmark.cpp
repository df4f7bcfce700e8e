// Parsing a binary FBX field file of about 50 MB (meshes whose vertices, normals, texture
// coordinates and indices are compressed arrays): opening it and reading every field and
// every array, against inflating the same stored arrays with zlib alone, the floor of any
// reader of such a file.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFieldList.h"
#include "fbx/io/KFbxFileImpl.h"

using namespace QOR::Fbx;

namespace {

constexpr int MESHES = 64;
// A grid of 200 by 200 points. Per mesh the arrays hold 960,000 bytes of vertices, 960,000 of
// normals, 640,000 of texture coordinates and 320,000 of indices before compression, so 64 meshes
// inflate to 184,320,000 bytes.
constexpr int POINTS = 40000;

// An array as the file stores it: its zlib stream and the size it inflates to.
struct StoredArray {
    std::string stream;
    size_t size;
};

// Owns the temporary file for as long as the benchmarks run. Construction writes the file, reads
// its stored arrays back and then takes its size; destruction deletes it.
struct Fixture {
    std::string path;
    std::vector<StoredArray> arrays;
    // Size of the file on disk. Both benchmarks report their rate against it, which makes the two
    // rates directly comparable.
    int64_t bytes = 0;

    Fixture() {
        path = (std::filesystem::temp_directory_path() / "qor_bench_field_file.fbx").string();
        Write();
        Collect();
        bytes = int64_t(std::filesystem::file_size(path));
    }
    ~Fixture() { std::filesystem::remove(path); }

    // A wavy surface per mesh: smooth values, as scanned or sculpted meshes give.
    void Write() {
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        // Has to be set before any array is written: Collect takes the stored payloads for zlib
        // streams.
        fbx.SetCompressArrays(true);
        fbx.ProjectCreate(path.c_str(), nullptr, 7100, true, false);
        fbx.WriteHeaderExtensionBlock(nullptr);
        fbx.FieldWriteBegin("Objects");
        fbx.FieldWriteBlockBegin();
        std::vector<double> vertices(POINTS * 3), normals(POINTS * 3), uv(POINTS * 2);
        std::vector<int> indices(POINTS * 2);
        for (int m = 0; m < MESHES; ++m) {
            for (int i = 0; i < POINTS; ++i) {
                // The remainder is the column and the integer quotient the row, each 0 to 199, so
                // u and v run from 0 to 1 inclusive. Point 201 is column 1, row 1.
                const double u = (i % 200) / 199.0, v = (i / 200) / 199.0;
                // The mesh number shifts the wave, so the meshes do not repeat the same bytes.
                const double h = std::sin(u * 9.0 + m) * std::cos(v * 7.0) * 0.25;
                vertices[i * 3] = u * 100.0 + m;
                vertices[i * 3 + 1] = h * 100.0;
                vertices[i * 3 + 2] = v * 100.0;
                normals[i * 3] = -std::cos(u * 9.0 + m) * 0.3;
                normals[i * 3 + 1] = 1.0;
                normals[i * 3 + 2] = std::sin(v * 7.0) * 0.2;
                uv[i * 2] = u;
                uv[i * 2 + 1] = v;
                // 7919 shares no factor with 40,000, so these entries visit each point once, in
                // scattered order. The largest product, 316,752,081, still fits an int.
                indices[i * 2] = (i * 7919) % POINTS;
                // A polygon's last corner is stored as the complement of its index, so point 3
                // becomes -4. Each point adds two entries, so every eighth entry closes a polygon.
                indices[i * 2 + 1] = i % 4 == 3 ? ~i : i;
            }
            // The values of a field come before its block, and each Begin needs its End in nested
            // order. ParseFieldFile reads the number first, before it enters the block.
            fbx.FieldWriteBegin("Geometry");
            fbx.FieldWriteInt64(1000 + m);
            fbx.FieldWriteString("Geometry::Surface");
            fbx.FieldWriteString("Mesh");
            fbx.FieldWriteBlockBegin();
            fbx.FieldWriteIntNamed("GeometryVersion", 124);
            fbx.FieldWriteBegin("Vertices");
            // The count is in tuples of the given width, here 40,000 times 3 doubles, whereas the
            // index array below is counted in single integers.
            fbx.FieldWriteArrayDouble(POINTS, vertices.data(), 3);
            fbx.FieldWriteEnd();
            fbx.FieldWriteBegin("PolygonVertexIndex");
            fbx.FieldWriteArrayInt(POINTS * 2, indices.data());
            fbx.FieldWriteEnd();
            fbx.FieldWriteBegin("Normals");
            fbx.FieldWriteArrayDouble(POINTS, normals.data(), 3);
            fbx.FieldWriteEnd();
            fbx.FieldWriteBegin("UV");
            fbx.FieldWriteArrayDouble(POINTS, uv.data(), 2);
            fbx.FieldWriteEnd();
            fbx.FieldWriteBlockEnd();
            fbx.FieldWriteEnd();
        }
        fbx.FieldWriteBlockEnd();
        fbx.FieldWriteEnd();
        fbx.ProjectClose();
    }

    // The stored streams, taken from the file's own value lists.
    void Collect() {
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        fbx.ProjectOpen(path.c_str(), nullptr);
        fbx.FieldReadBegin("Objects");
        fbx.FieldReadBlockBegin();
        // Each call opens the next Geometry field and returns false after the last one, which ends
        // the loop.
        while (fbx.FieldReadBegin("Geometry")) {
            fbx.FieldReadBlockBegin();
            for (const char* name : {"Vertices", "PolygonVertexIndex", "Normals", "UV"}) {
                fbx.FieldReadBegin(name);
                const KFbxField* field = fbx.GetImpl().mCurrentBlock->GetOpenField();
                size_t available = 0;
                // The payload starts with a 12-byte header: the element count at 0, a word at 4
                // that is not read here, and the stored length at 8. The stream follows. The
                // fields are copied out with memcpy because the payload need not be aligned.
                const uint8_t* payload = field->GetPayload(0, available);
                uint32_t count = 0, stored = 0;
                std::memcpy(&count, payload, 4);
                std::memcpy(&stored, payload + 8, 4);
                // Type 'i' has 4-byte elements and the other arrays written here are doubles. For
                // the vertices, 120,000 elements of 8 bytes give 960,000.
                const size_t element = field->GetValueType(0) == 'i' ? 4 : 8;
                // The stream is copied, as the payload is reached through the local reader, which
                // is gone when this method returns.
                arrays.push_back({std::string(reinterpret_cast<const char*>(payload) + 12, stored),
                                  count * element});
                fbx.FieldReadEnd();
            }
            fbx.FieldReadBlockEnd();
            fbx.FieldReadEnd();
        }
    }
};

// Built by the first benchmark that asks for it. Both ask before their loop starts, so writing and
// collecting the file is not timed.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void ParseFieldFile(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        // A new reader for each pass, so that opening the file is part of the measured work.
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        if (!fbx.ProjectOpen(fixture.path.c_str(), nullptr)) state.SkipWithError("open failed");
        double sum = 0;
        fbx.FieldReadBegin("Objects");
        fbx.FieldReadBlockBegin();
        while (fbx.FieldReadBegin("Geometry")) {
            sum += double(fbx.FieldReadInt64());
            fbx.FieldReadBlockBegin();
            sum += fbx.FieldReadIntNamed("GeometryVersion", 0);
            int count = 0;
            // Fields are looked up by name, not by position: the file holds the indices between
            // the vertices and the normals, yet they are read last here.
            for (const char* name : {"Vertices", "Normals", "UV"}) {
                fbx.FieldReadBegin(name);
                const double* values = fbx.FieldReadDoubleArray(count);
                // Using the last element makes the result depend on the array; an empty array adds
                // 0 instead of being indexed at -1.
                sum += count ? values[count - 1] : 0;
                fbx.FieldReadEnd();
            }
            fbx.FieldReadBegin("PolygonVertexIndex");
            const int32_t* indices = fbx.FieldReadIntArray(count);
            sum += count ? indices[count - 1] : 0;
            fbx.FieldReadEnd();
            fbx.FieldReadBlockEnd();
            fbx.FieldReadEnd();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture.bytes);
}

void InflateArraysWithZlib(benchmark::State& state) {
    Fixture& fixture = Shared();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        double sum = 0;
        for (const StoredArray& array : fixture.arrays) {
            // One buffer serves all the arrays. It keeps its capacity, so once it has held the
            // largest array, resizing no longer allocates.
            out.resize(array.size);
            // Goes in as the room in the buffer and comes back as the number of bytes produced, so
            // it is set again for each array.
            uLongf size = uLongf(array.size);
            if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(array.stream.data()),
                           uLong(array.stream.size())) != Z_OK)
                state.SkipWithError("inflate failed");
            sum += out[size - 1];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture.bytes);
}

}  // namespace

BENCHMARK(ParseFieldFile)->Unit(benchmark::kMillisecond);
BENCHMARK(InflateArraysWithZlib)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
