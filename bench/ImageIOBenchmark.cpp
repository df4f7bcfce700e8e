// Image import against its peers, side by side on the same bytes held in memory:
//  - the Radiance HDR reader (HdrImage::ReadMemory, run-length scanlines, 1024 x 1024)
//    against stb_image's HDR loader (stbi_loadf_from_memory, three floats a pixel);
//  - a 1024 x 1024 RGBA PNG imported through ImageIO (decode, row flip, byte order, the
//    catalog image) against a raw libpng decode of the same file (its simplified reader to
//    RGBA, no further work).
// Bytes per second count the decoded pixels.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stb_image.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "MediaBenchStart.h"
#include "graphics/Image.h"
#include "media/HdrImage.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "object/Main.h"
#include "object/ObjectPointer.h"
#include "platform/Media.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"

namespace QOR {
namespace {

// The gradients in PngBytes are scaled for this value: x / 4 reaches 255 at x = 1023, and a larger
// side would wrap in the cast to a byte.
constexpr int SIDE = 1024;

// The process id in the folder name keeps two runs at the same time from overwriting each other's
// files.
std::string ScratchFile(const char* name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qor_bench_image_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// Deletes the file once read, so a path can be read only once; the callers keep the bytes in a
// static. A file that does not open gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// Smooth light with sparkles: long runs where the picture is flat, literals elsewhere.
const std::string& HdrBytes() {
    // Built on the first call only. The benchmarks fetch it before their loops, so the encoding is
    // never timed, and both readers get identical bytes even though the library may enter a
    // benchmark function several times.
    static const std::string bytes = [] {
        // Twelve bytes a pixel: three floats of four bytes.
        auto* pixels = new unsigned char[size_t(SIDE) * SIDE * 12];
        auto* floats = reinterpret_cast<float*>(pixels);
        // A fixed seed gives the same picture in every run, so timings stay comparable.
        std::mt19937 random(11);
        for (int y = 0; y < SIDE; ++y) {
            for (int x = 0; x < SIDE; ++x) {
                float* p = floats + (size_t(y) * SIDE + size_t(x)) * 3;
                // The upper half is constant at 0.5; the lower half climbs along each row from 0.5
                // to about 40.46 at x = 1023.
                const float base = y < SIDE / 2 ? 0.5f : 0.5f + float(x) / SIDE * 40.0f;
                // About one pixel in 16 gets an extra 0 to 9.99. It goes into the first and third
                // channels only, so the second stays smooth.
                const float sparkle = random() % 16 == 0 ? float(random() % 1000) * 0.01f : 0.0f;
                p[0] = base + sparkle;
                p[1] = base * 0.5f;
                p[2] = base * 0.25f + sparkle;
            }
        }
        const HdrImage image(SIDE, SIDE, pixels, true);
        const std::string path = ScratchFile("light.hdr");
        if (!HdrImage::WriteFile(path, &image, true)) std::abort();
        return ReadAll(path);
    }();
    return bytes;
}

// Gradients and noise in four channels, written by the media component's PNG writer.
const std::string& PngBytes() {
    static const std::string bytes = [] {
        std::vector<unsigned char> pixels(size_t(SIDE) * SIDE * 4);
        std::mt19937 random(5);
        for (size_t i = 0; i < pixels.size() / 4; ++i) {
            const size_t x = i % SIDE, y = i / SIDE;
            pixels[i * 4] = static_cast<unsigned char>(x / 4);
            pixels[i * 4 + 1] = static_cast<unsigned char>(y / 4);
            // Noise in the low five bits, 0 to 31, keeps this channel from compressing as easily
            // as the gradients.
            pixels[i * 4 + 2] = static_cast<unsigned char>(random() % 32);
            // Alpha falls from 255 at the left edge to 128 at x = 1023, so no pixel is fully
            // transparent.
            pixels[i * 4 + 3] = static_cast<unsigned char>(255 - x / 8);
        }
        const std::string path = ScratchFile("bench.png");
        auto exporter = Platform::OpenImageExporter(Platform::ImageFileType::PNG);
        if (exporter->Export(pixels.data(), SIDE, SIDE, Platform::PixelLayout::RGBA8, path) !=
            Platform::ME_NONE)
            std::abort();
        return ReadAll(path);
    }();
    return bytes;
}

void StartMedia() {
    if (!Bench::StartMediaServices()) std::abort();
}

void HdrImageReadMemory(benchmark::State& state) {
    const std::string& bytes = HdrBytes();
    for (auto _ : state) {
        // The image is released at the end of each iteration, so its destruction is timed, as
        // stbi_image_free is in the stb twin.
        std::unique_ptr<HdrImage> image =
            HdrImage::ReadMemory(bytes.data(), int32_t(bytes.size()), true);
        benchmark::DoNotOptimize(image->GetPixels());
    }
    // 1024 x 1024 x 12 = 12,582,912 bytes an iteration, whatever the size of the encoded file.
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 12);
}
BENCHMARK(HdrImageReadMemory)->Unit(benchmark::kMillisecond);

void StbLoadHdr(benchmark::State& state) {
    const std::string& bytes = HdrBytes();
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        // The last argument asks for three floats a pixel; channels receives the count found in
        // the file.
        float* pixels = stbi_loadf_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                               int(bytes.size()), &width, &height, &channels, 3);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 12);
}
BENCHMARK(StbLoadHdr)->Unit(benchmark::kMillisecond);

void ImageIOImportPng(benchmark::State& state) {
    // Runs before the loop, so starting the services is not part of the measured time.
    StartMedia();
    const std::string& bytes = PngBytes();
    for (auto _ : state) {
        const ObjectPointer<Image> image =
            ImageIO::ImportFromMemory(bytes.data(), uint32_t(bytes.size()), "bench.png", true);
        benchmark::DoNotOptimize(image->GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(ImageIOImportPng)->Unit(benchmark::kMillisecond);

void LibpngDecode(benchmark::State& state) {
    const std::string& bytes = PngBytes();
    // One buffer serves all iterations, so its allocation is not timed.
    std::vector<unsigned char> pixels(size_t(SIDE) * SIDE * 4);
    for (auto _ : state) {
        // libpng requires the structure zeroed and its version set before the read begins.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) std::abort();
        // Set after the header is read, because begin_read fills in the file's own format;
        // finish_read then converts to this one.
        image.format = PNG_FORMAT_RGBA;
        // A row stride of 0 means tightly packed rows, here 4096 bytes each, which matches the
        // buffer. Success also frees libpng's read state, so no png_image_free follows.
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) std::abort();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SIDE * SIDE * 4);
}
BENCHMARK(LibpngDecode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace QOR

// Expands to main, which must be at global scope, hence its place after both namespaces close.
BENCHMARK_MAIN();
