// Opening the model corpus of Debian's assimp-testmodels package as the viewer does, against
// the Assimp library: every file of the FBX, Collada, 3DS, OBJ, DXF, LWO and LWS folders whose
// extension both sides accept, and one generated file of 1,000,000 triangles per format (a
// 1000 x 500 grid of quads cut in two; the FBX grid is 707 x 707 quads, written as ASCII by
// the toolkit's writer, the others written here). Ours is the scene import of the media
// services (file to engine scene: the FBX adapter or the LightWave importers), with the
// preferences that leave COLLADA, 3DS, OBJ and DXF files to our own readers rather than to the
// library; the peer is the library's ReadFile with the flags and properties of the viewer's
// Assimp import. Each file is
// one benchmark per side; "peak_MB" is the most heap memory held at once during one import,
// above what was held before it (this executable counts every allocation). After the runs a
// table gives, per format, the time and peak ratios (ours / library) over the files that both
// read: geometric mean and worst, and the generated file's on its own.
#include <benchmark/benchmark.h>

#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FbxBenchSupport.h"
#include "HeapAccounting.h"
#include "MediaBenchSupport.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "media/AssimpAdapter.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"

using namespace QOR;

namespace {

const char* const MODELS = "/usr/share/assimp/models/";
const char* const FORMATS[] = {"FBX", "Collada", "3DS", "OBJ", "DXF", "LWO", "LWS"};
// The name of the generated file of each format.
const char* const GENERATED = "1M-triangle grid";

// ---- Generated files ----------------------------------------------------------------------

constexpr int WIDE = 1000;
constexpr int HIGH = 500;
constexpr int ROW = WIDE + 1;
constexpr int POINTS = ROW * (HIGH + 1);
constexpr int TRIANGLES = 2 * WIDE * HIGH;
constexpr int FBX_GRID = 707;

struct Point {
    float x, y, z;
};

Point PointOf(int index) {
    const int x = index % ROW, y = index / ROW;
    return {float(x), float(y), float((x * y) % 7) * 0.1f};
}

// The corners of triangle t, counter-clockwise.
void Corners(int t, int corners[3]) {
    const int quad = t / 2, x = quad % WIDE, y = quad / WIDE;
    const int a = y * ROW + x, b = a + 1, c = b + ROW, d = a + ROW;
    corners[0] = a;
    corners[1] = t % 2 ? c : b;
    corners[2] = t % 2 ? d : c;
}

std::filesystem::path GeneratedFolder() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qor_corpus";
    std::filesystem::create_directories(folder);
    return folder;
}

class Out {
public:
    explicit Out(const std::filesystem::path& path) : m_file(std::fopen(path.c_str(), "wb")) {}
    ~Out() {
        if (m_file) std::fclose(m_file);
    }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    __attribute__((format(printf, 2, 3))) void Print(const char* format, ...) {
        if (!m_file) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(m_file, format, args);
        va_end(args);
    }
    void Bytes(const std::string& bytes) {
        if (m_file) std::fwrite(bytes.data(), 1, bytes.size(), m_file);
    }

private:
    std::FILE* m_file;
};

void WriteObj(const std::filesystem::path& path) {
    Out out(path);
    out.Print("# grid\no grid\n");
    for (int i = 0; i < POINTS; ++i) {
        const Point p = PointOf(i);
        out.Print("v %g %g %g\n", p.x, p.y, p.z);
    }
    for (int t = 0; t < TRIANGLES; ++t) {
        int c[3];
        Corners(t, c);
        out.Print("f %d %d %d\n", c[0] + 1, c[1] + 1, c[2] + 1);
    }
}

void WriteDxf(const std::filesystem::path& path) {
    Out out(path);
    out.Print("0\nSECTION\n2\nENTITIES\n");
    for (int t = 0; t < TRIANGLES; ++t) {
        int c[3];
        Corners(t, c);
        out.Print("0\n3DFACE\n8\n0\n");
        for (int k = 0; k < 4; ++k) {
            const Point p = PointOf(c[std::min(k, 2)]);
            out.Print("1%d\n%g\n2%d\n%g\n3%d\n%g\n", k, p.x, k, p.y, k, p.z);
        }
    }
    out.Print("0\nENDSEC\n0\nEOF\n");
}

void WriteCollada(const std::filesystem::path& path) {
    Out out(path);
    out.Print(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
        "version=\"1.4.1\">\n<asset><unit name=\"meter\" meter=\"1\"/>"
        "<up_axis>Z_UP</up_axis></asset>\n<library_geometries><geometry id=\"grid\" "
        "name=\"grid\"><mesh>\n<source id=\"grid-positions\"><float_array "
        "id=\"grid-positions-array\" count=\"%d\">",
        POINTS * 3);
    for (int i = 0; i < POINTS; ++i) {
        const Point p = PointOf(i);
        out.Print("%g %g %g ", p.x, p.y, p.z);
    }
    out.Print(
        "</float_array>\n<technique_common><accessor source=\"#grid-positions-array\" "
        "count=\"%d\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
        "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor>"
        "</technique_common></source>\n<vertices id=\"grid-vertices\"><input "
        "semantic=\"POSITION\" source=\"#grid-positions\"/></vertices>\n",
        POINTS);
    // Blocks of 250,000 triangles: each text node stays below the XML parsers' 10 MB bound.
    constexpr int BLOCK = 250000;
    for (int first = 0; first < TRIANGLES; first += BLOCK) {
        out.Print(
            "<triangles count=\"%d\"><input semantic=\"VERTEX\" "
            "source=\"#grid-vertices\" offset=\"0\"/><p>",
            BLOCK);
        for (int t = first; t < first + BLOCK; ++t) {
            int c[3];
            Corners(t, c);
            out.Print("%d %d %d ", c[0], c[1], c[2]);
        }
        out.Print("</p></triangles>\n");
    }
    out.Print(
        "</mesh></geometry></library_geometries>\n"
        "<library_visual_scenes><visual_scene id=\"scene\"><node id=\"grid-node\" "
        "name=\"grid\"><instance_geometry url=\"#grid\"/></node></visual_scene>"
        "</library_visual_scenes>\n<scene><instance_visual_scene url=\"#scene\"/></scene>\n"
        "</COLLADA>\n");
}

// Little-endian chunks of a 3DS file.
std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

std::string LeFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Le(bits, 4);
}

std::string Chunk3ds(uint16_t id, const std::string& body) {
    return Le(id, 2) + Le(uint32_t(body.size() + 6), 4) + body;
}

// Objects of 16 rows of quads each (17,017 vertices, 32,000 triangles: below the format's
// 65,535).
void Write3ds(const std::filesystem::path& path) {
    constexpr int ROWS = 16;
    std::string objects;
    for (int first = 0, part = 0; first < HIGH; first += ROWS, ++part) {
        const int rows = std::min(ROWS, HIGH - first);
        std::string points = Le(uint32_t(ROW * (rows + 1)), 2);
        for (int i = first * ROW; i < (first + rows + 1) * ROW; ++i) {
            const Point p = PointOf(i);
            points += LeFloat(p.x) + LeFloat(p.y) + LeFloat(p.z);
        }
        std::string faces = Le(uint32_t(2 * WIDE * rows), 2);
        for (int t = 2 * WIDE * first; t < 2 * WIDE * (first + rows); ++t) {
            int c[3];
            Corners(t, c);
            for (int k : c) faces += Le(uint32_t(k - first * ROW), 2);
            faces += Le(7, 2);
        }
        std::string matrix;
        for (int i = 0; i < 12; ++i) matrix += LeFloat(i < 9 && i % 4 == 0 ? 1.0f : 0.0f);
        const std::string mesh =
            Chunk3ds(0x4110, points) + Chunk3ds(0x4120, faces) + Chunk3ds(0x4160, matrix);
        const std::string name = "grid" + std::to_string(part);
        objects += Chunk3ds(0x4000, name + '\0' + Chunk3ds(0x4100, mesh));
    }
    const std::string editor = Chunk3ds(0x3D3E, Le(3, 4)) + objects;
    Out(path).Bytes(Chunk3ds(0x4D4D, Chunk3ds(0x0002, Le(3, 4)) + Chunk3ds(0x3D3D, editor)));
}

// Big-endian chunks of an LWO2 file.
std::string Be(uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xFF);
    return out;
}

std::string BeFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Be(bits, 4);
}

// A variable-length index: two bytes below 0xFF00, else four with the top byte set.
std::string Vx(uint32_t index) {
    return index < 0xFF00 ? Be(index, 2) : Be(0xFF000000u | index, 4);
}

std::string ChunkLwo(const char* id, const std::string& body) {
    std::string chunk = std::string(id, 4) + Be(uint32_t(body.size()), 4) + body;
    if (body.size() % 2) chunk += '\0';
    return chunk;
}

void WriteLwo(const std::filesystem::path& path) {
    const std::string surface("Default\0", 8);
    std::string points;
    for (int i = 0; i < POINTS; ++i) {
        const Point p = PointOf(i);
        points += BeFloat(p.x) + BeFloat(p.y) + BeFloat(p.z);
    }
    std::string polygons = "FACE", tags = "SURF";
    for (int t = 0; t < TRIANGLES; ++t) {
        int c[3];
        Corners(t, c);
        polygons += Be(3, 2);
        for (int k : c) polygons += Vx(uint32_t(k));
        tags += Vx(uint32_t(t)) + Be(0, 2);
    }
    const std::string color =
        "COLR" + Be(14, 2) + BeFloat(0.8f) + BeFloat(0.8f) + BeFloat(0.8f) + Be(0, 2);
    const std::string layer =
        Be(0, 2) + Be(0, 2) + BeFloat(0) + BeFloat(0) + BeFloat(0) + std::string("\0\0", 2);
    const std::string body = "LWO2" + ChunkLwo("TAGS", surface) + ChunkLwo("LAYR", layer) +
                             ChunkLwo("PNTS", points) + ChunkLwo("POLS", polygons) +
                             ChunkLwo("PTAG", tags) +
                             ChunkLwo("SURF", surface + std::string("\0\0", 2) + color);
    Out(path).Bytes("FORM" + Be(uint32_t(body.size()), 4) + body);
}

// A scene that loads the generated object.
void WriteLws(const std::filesystem::path& path, const std::filesystem::path& object) {
    Out out(path);
    out.Print(
        "LWSC\n3\n\nFirstFrame 1\nLastFrame 60\nFrameStep 1\nFramesPerSecond 30\n\n"
        "LoadObjectLayer 1 %s\nShowObject 7 -1 0.5 0.5 0.5\n\nAmbientColor 255 255 255\n"
        "AmbIntensity 0.05\n",
        object.c_str());
}

void WriteFbx(const std::filesystem::path& path) {
    Fbx::KFbxSdkManager* manager = SceneIO::GetFbxManager();
    Fbx::KFbxScene* scene = Bench::MakeGridScene(manager, FBX_GRID);
    Fbx::KFbxWriterFbx7 writer(manager, nullptr, Fbx::KFbxWriter::eAsciiFile, 0);
    if (!writer.FileCreate(path.c_str()) || !writer.Write(scene) || !writer.FileClose())
        std::fprintf(stderr, "the generated FBX file could not be written\n");
    scene->Destroy(true);
}

// The generated file of the format, written when missing.
std::string GeneratedFile(const std::string& format) {
    const std::filesystem::path folder = GeneratedFolder();
    const std::map<std::string, const char*> names = {
        {"FBX", "grid.fbx"}, {"Collada", "grid.dae"}, {"3DS", "grid.3ds"}, {"OBJ", "grid.obj"},
        {"DXF", "grid.dxf"}, {"LWO", "grid.lwo"},     {"LWS", "grid.lws"}};
    const std::filesystem::path path = folder / names.at(format);
    if (std::filesystem::exists(path)) return path.string();
    if (format == "FBX") WriteFbx(path);
    if (format == "Collada") WriteCollada(path);
    if (format == "3DS") Write3ds(path);
    if (format == "OBJ") WriteObj(path);
    if (format == "DXF") WriteDxf(path);
    if (format == "LWO") WriteLwo(path);
    if (format == "LWS") WriteLws(path, GeneratedFile("LWO"));
    return path.string();
}

// ---- The two roads ------------------------------------------------------------------------

bool OurImport(const std::string& path) {
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(path, camera, nullptr, false);
    benchmark::DoNotOptimize(scene.Get());
    return scene != nullptr;
}

bool LibraryImport(const std::string& path) {
    Assimp::Importer importer;
    AssimpAdapter::SetImporterProperties(importer);
    const aiScene* scene = importer.ReadFile(path, AssimpAdapter::PostProcessFlags());
    benchmark::DoNotOptimize(scene);
    return scene != nullptr;
}

void Measure(benchmark::State& state, const std::string& path, bool (*import)(const std::string&)) {
    double peak = 0;
    for (auto _ : state) {
        const long long before = g_held.load();
        g_peak.store(before);
        const bool read = import(path);
        peak = double(g_peak.load() - before) / (1024.0 * 1024.0);
        if (!read) {
            state.SkipWithError("the file does not import");
            break;
        }
    }
    state.counters["peak_MB"] = peak;
}

// The files of a format folder that both sides accept by extension, in name order.
std::vector<std::string> CorpusFiles(const std::string& format) {
    std::vector<std::string> files;
    const std::filesystem::path folder = std::filesystem::path(MODELS) / format;
    if (!std::filesystem::is_directory(folder)) return files;
    Assimp::Importer importer;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        const std::string extension = entry.path().extension().string();
        if (extension.empty() || !SceneIO::IsSupportedFileType(path) ||
            !importer.IsExtensionSupported(extension))
            continue;
        files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// "Ours/" or "Library/", then "format/" and the file's label.
void RegisterFile(const std::string& format, const std::string& label, const std::string& path) {
    const std::string name = format + "/" + label;
    benchmark::RegisterBenchmark(("Ours/" + name).c_str(), [path](benchmark::State& state) {
        Measure(state, path, &OurImport);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Library/" + name).c_str(), [path](benchmark::State& state) {
        Measure(state, path, &LibraryImport);
    })->Unit(benchmark::kMillisecond);
}

void RegisterCorpus() {
    for (const char* format : FORMATS) {
        const std::string folder = std::string(MODELS) + format + "/";
        for (const std::string& path : CorpusFiles(format))
            RegisterFile(format, path.substr(folder.size()), path);
        RegisterFile(format, GENERATED, GeneratedFile(format));
    }
}

// ---- The ratios ---------------------------------------------------------------------------

// Keeps each run's time and peak while the console shows them.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Result {
        double time = 0;
        double peak = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const auto peak = run.counters.find("peak_MB");
            m_results[run.benchmark_name()] =
                Result{run.GetAdjustedRealTime(),
                       peak == run.counters.end() ? 0.0 : double(peak->second.value)};
        }
    }

    // Per format: the files that both read, the geometric mean and the worst of the time and
    // peak ratios over the corpus, and the generated file's ratios.
    void PrintRatios() const {
        std::printf(
            "\nours / library    files  time geo-mean  time worst  peak geo-mean  "
            "peak worst  | generated: time  peak\n");
        for (const char* format : FORMATS) {
            const std::string prefix = std::string(format) + "/";
            int files = 0;
            double timeLog = 0, peakLog = 0, timeWorst = 0, peakWorst = 0;
            std::string timeWorstName, peakWorstName;
            double generatedTime = NAN, generatedPeak = NAN;
            for (const auto& [name, ours] : m_results) {
                if (name.rfind("Ours/" + prefix, 0) != 0) continue;
                const std::string file = name.substr(5);
                const auto peer = m_results.find("Library/" + file);
                if (peer == m_results.end() || peer->second.time <= 0) continue;
                const double time = ours.time / peer->second.time;
                // Below a kilobyte the heap peak is noise: both are raised to one.
                const double peak =
                    std::max(ours.peak, 1.0 / 1024) / std::max(peer->second.peak, 1.0 / 1024);
                if (file == prefix + GENERATED) {
                    generatedTime = time;
                    generatedPeak = peak;
                    continue;
                }
                ++files;
                timeLog += std::log(time);
                peakLog += std::log(peak);
                if (time > timeWorst) timeWorst = time, timeWorstName = file;
                if (peak > peakWorst) peakWorst = peak, peakWorstName = file;
            }
            std::printf("%-16s  %5d  %13.2f  %10.2f  %13.2f  %10.2f  |            %5.2f  %5.2f\n",
                        format, files, files ? std::exp(timeLog / files) : NAN, timeWorst,
                        files ? std::exp(peakLog / files) : NAN, peakWorst, generatedTime,
                        generatedPeak);
            if (files)
                std::printf("    worst time: %s; worst peak: %s\n", timeWorstName.c_str(),
                            peakWorstName.c_str());
        }
    }

private:
    std::map<std::string, Result> m_results;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Bench::StartMediaServices();
    MediaManager::SetBoolPref("ASSIMP_HANDLE_RAZUZORO", false);
    MediaManager::SetBoolPref("ASSIMP_HANDLE_COLLADA", false);
    MediaManager::SetBoolPref("ASSIMP_HANDLE_NEWTEK", false);
    RegisterCorpus();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
