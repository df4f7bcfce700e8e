// Movie export against the ffmpeg command, side by side on the same 300 frames of 1280 x 720:
//  - MovieIO (threaded, the default): StartExport, 300 AddFrame calls that read a renderer's
//    back buffer (a recording renderer that copies a prepared frame), FinishExport;
//  - the ffmpeg command encoding the same raw RGBA frames from a file with the same codec and
//    settings (H.264 through libx264 at its defaults, a key frame every 30 frames, 4:2:0,
//    30 frames a second, MP4).
// Both are timed on the wall clock; items per second are frames per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MediaBenchSupport.h"
#include "graphics/Image.h"
#include "media/MovieIO.h"
#include "support/RecordingRenderer.h"

namespace QOR {
namespace {

constexpr int WIDTH = 1280, HEIGHT = 720, FRAMES = 300;

// Frame i: a diagonal gradient moving by i pixels, rows bottom first as engine images are.
std::vector<unsigned char> MakeFrame(int i) {
    std::vector<unsigned char> frame(size_t(WIDTH) * HEIGHT * 4);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            unsigned char* p = &frame[(size_t(y) * WIDTH + x) * 4];
            p[0] = (unsigned char)(x + i);
            p[1] = (unsigned char)(y + 2 * i);
            p[2] = (unsigned char)(x + y);
            p[3] = 255;
        }
    return frame;
}

const std::vector<std::vector<unsigned char>>& Frames() {
    static const std::vector<std::vector<unsigned char>> frames = [] {
        std::vector<std::vector<unsigned char>> all;
        for (int i = 0; i < FRAMES; ++i) all.push_back(MakeFrame(i));
        return all;
    }();
    return frames;
}

std::string Scratch(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("qor_bench_" + std::to_string(getpid()) + "_" + name))
        .string();
}

class FrameRenderer : public Test::RecordingRenderer {
public:
    FrameRenderer() : RecordingRenderer(nullptr, RT_OPENGL, WIDTH, HEIGHT) {}
    void ReadBackBufferToImage(Image* image) override {
        const std::vector<unsigned char>& frame = Frames()[size_t(m_next++ % FRAMES)];
        std::memcpy(image->GetData(), frame.data(), frame.size());
    }

private:
    int m_next = 0;
};

void MovieIOExport(benchmark::State& state) {
    Bench::StartMediaServices();
    Frames();
    const std::string path = Scratch("movieio.mp4");
    for (auto _ : state) {
        FrameRenderer renderer;
        MovieIO* io = MovieIO::GetInstance();
        if (!io->StartExport(&renderer, path)) std::abort();
        for (int i = 0; i < FRAMES; ++i) io->AddFrame(&renderer);
        if (!io->FinishExport(&renderer)) std::abort();
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(MovieIOExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void FfmpegCommandExport(benchmark::State& state) {
    const std::string raw = Scratch("frames.rgba"), path = Scratch("ffmpeg.mp4");
    {
        // Top row first, as the exporter hands frames to the encoder.
        std::ofstream out(raw, std::ios::binary);
        const size_t row = size_t(WIDTH) * 4;
        for (const auto& frame : Frames())
            for (int y = HEIGHT - 1; y >= 0; --y)
                out.write(reinterpret_cast<const char*>(frame.data() + size_t(y) * row),
                          std::streamsize(row));
    }
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s " +
                                std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) +
                                " -r 30 -i '" + raw + "' -c:v libx264 -g 30 -pix_fmt yuv420p '" +
                                path + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) std::abort();
    std::filesystem::remove(raw);
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * FRAMES);
}
BENCHMARK(FfmpegCommandExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace QOR

BENCHMARK_MAIN();
