// What a window tests reads of its own frame: the window drawn and read back with rows top
// first, a copy written as a PNG for a look by eye, the pixels of a colour inside a view, and
// the pixels that differ between two frames.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "math/ColorRGBA.h"
#include "object/ObjectPointer.h"
#include "platform/Media.h"
#include "renderer/Renderer.h"
#include "ui/RenderWindow.h"
#include "ui/View.h"

namespace QOR::Test {

struct WindowFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows top first

    // How many pixels inside the view's window rectangle lie within tolerance (per channel,
    // 0-255) of the colour.
    int CountColor(const View& view, const ColorRGBA& color, int tolerance) const {
        const Rectangle& rect = view.GetWindowRect();
        const int wanted[3] = {int(color.r * 255.0f + 0.5f), int(color.g * 255.0f + 0.5f),
                               int(color.b * 255.0f + 0.5f)};
        int count = 0;
        for (int y = std::max(0, rect.y); y < std::min(height, rect.y + rect.height); ++y) {
            for (int x = std::max(0, rect.x); x < std::min(width, rect.x + rect.width); ++x) {
                const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                bool near = true;
                for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - wanted[c]) <= tolerance;
                count += near;
            }
        }
        return count;
    }
};

// How many RGBA pixels of two frames of one size differ by more than the tolerance (0-255)
// in a colour channel.
inline int CountDifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                int tolerance = 8) {
    int count = 0;
    for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
                ++count;
                break;
            }
    return count;
}

// Draws the whole window and reads its frame; with a name, writes it as /tmp/<name>.png.
inline WindowFrame ReadWindowFrame(RenderWindow& window, const std::string& png = {}) {
    WindowFrame frame;
    Renderer* renderer = window.GetRenderer();
    if (!renderer) return frame;
    window.Invalidate(nullptr, true);
    window.OnDisplay();
    renderer->MakeCurrent(true);
    renderer->GetTargetSize(frame.width, frame.height);
    if (frame.width < 1 || frame.height < 1) return frame;
    const size_t row = size_t(frame.width) * 4;
    ObjectPointer<Image> image =
        new Image(Image::IT_RGBA8888, frame.width, frame.height,
                  new unsigned char[row * size_t(frame.height)](), "read", false);
    renderer->ReadPixels(0, 0, frame.width, frame.height, image);
    frame.rgba.resize(row * size_t(frame.height));
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(image->GetData() + size_t(frame.height - 1 - y) * row, row,
                    &frame.rgba[size_t(y) * row]);
    if (!png.empty())
        if (auto exporter = Platform::OpenImageExporter(Platform::ImageFileType::PNG))
            exporter->Export(frame.rgba.data(), frame.width, frame.height,
                             Platform::PixelLayout::RGBA8, ("/tmp/" + png + ".png").c_str());
    return frame;
}

}  // namespace QOR::Test
