// BackendPair: the same drawing on both back ends, offscreen (surfaceless EGL, Mesa): an
// OpenGL master and window renderer, a Direct3D 9 owner and window renderer on the device
// layer, both with an editing context, the resources loaded and a camera of the same frame.
// Draw runs a function on each and reads both frames back; Compare measures them (pixels
// within 4/255 in every channel, mean difference) and, when QOR_TEST_PNG_DIR names a folder,
// writes both there as PNGs for a look by eye.
//
// The Direct3D 9 back end shifts its projection by half a pixel, so both back ends cover the
// same pixels and each pixel is measured against the other frame's pixel at its place. Where
// a scene cannot land on the same pixels (named at the call), Match::NEIGHBOURS measures it
// against that pixel and its eight neighbours, the closest counting.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "platform/Media.h"
#include "renderer/RendererFactory.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "support/OpenGLTestSupport.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR::Test {

class BackendPair : public ::testing::Test {
protected:
    static constexpr int SIZE = 64;

    struct Frames {
        std::vector<uint8_t> GL, D3D;  // RGBA, bottom row first
    };
    enum class Match {
        PIXEL,      // each pixel against the other frame's pixel at its place
        NEIGHBOURS  // ... or one of its eight neighbours, the closest
    };
    struct Difference {
        double Within = 0.0;  // share of pixels within 4/255 in every channel
        double Mean = 0.0;    // mean difference of a channel, in 1/255
        int Differing = 0;
    };

    void SetUp() override {
        EnsureEngineStarted();
        m_folder.Write("editingcontext.lua", "return true");
        System::InsertDirectory(m_folder.Path().c_str());
        m_glMaster = std::make_unique<OpenGLRenderer>(RendererConfig{2, 2, 0, 0, 0, 32, 32},
                                                      OpenGLRenderer::CK_SURFACELESS);
        if (!m_glMaster->IsContextCreated()) GTEST_SKIP() << "no surfaceless EGL context";
        m_glMaster->EnsureResources();
        m_gl = std::make_unique<GLWindowRenderer>(m_glMaster.get(), SIZE, SIZE);
        ASSERT_TRUE(m_gl->IsContextCreated());
        m_gl->MakeCurrent(true);
        m_gl->Activate();
        m_gl->EnsureResources();

        RendererRequest request;
        request.config = {2, 2, 0, 0, 0, SIZE, SIZE, nullptr, RA_D3D};
        m_d3dOwner.reset(
            static_cast<Dx9Renderer*>(RendererFactory::CreateRenderer(RA_D3D, request)));
        if (!m_d3dOwner) GTEST_SKIP() << "no OpenGL context for the device layer";
        m_d3dOwner->EnsureResources();
        request.config.sharedRenderer = m_d3dOwner.get();
        request.config.buffering = 1;
        m_d3d.reset(static_cast<Dx9Renderer*>(RendererFactory::CreateRenderer(RA_D3D, request)));
        ASSERT_NE(m_d3d, nullptr);
        m_d3d->EnsureResources();
        for (auto& camera : m_cameras) {
            camera = new Camera(true);
            camera->SetFrame(Vector3f(0, 0, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                             Vector3f(1, 0, 0));
            camera->SetFrustum(45.0f, 1.0f, 1.0f, 10.0f);
        }
        m_gl->SetCamera(m_cameras[0], true);
        m_d3d->SetCamera(m_cameras[1], true);
    }

    void TearDown() override {
        if (m_gl) m_gl->SetCamera(nullptr, false);
        if (m_d3d) m_d3d->SetCamera(nullptr, false);
        m_d3d.reset();
        m_d3dOwner.reset();
        m_gl.reset();
        m_glMaster.reset();
        System::RemoveDirectory(m_folder.Path().c_str());
    }

    // Both cameras to the frame (location, direction D pointing back at the viewer, up).
    void SetFrame(const Vector3f& location, const Vector3f& d, const Vector3f& u) {
        for (auto& camera : m_cameras) camera->SetFrame(location, d, u, u.Cross(d));
    }

    // Runs draw on each back end after a clear to the background colour; both frames.
    Frames Draw(const std::function<void(Renderer&)>& draw,
                const ColorRGBA& background = ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f)) {
        Frames frames;
        // Each back end's context is current while it draws: the camera's matrices are
        // loaded into it again.
        m_gl->MakeCurrent(true);
        m_gl->Activate();
        m_gl->SetCamera(m_cameras[0], true);
        m_gl->SetBackgroundColor(background);
        m_gl->ClearBuffers();
        draw(*m_gl);
        frames.GL = Read(*m_gl);
        m_d3d->MakeCurrent(true);
        m_d3d->Activate();
        EXPECT_TRUE(m_d3d->BeginScene());
        m_d3d->SetCamera(m_cameras[1], true);
        m_d3d->SetBackgroundColor(background);
        m_d3d->ClearBuffers();
        draw(*m_d3d);
        m_d3d->EndScene();
        frames.D3D = Read(*m_d3d);
        return frames;
    }

    static std::vector<uint8_t> Read(Renderer& renderer) {
        ObjectPointer<Image> image = new Image(Image::IT_RGBA8888, SIZE, SIZE,
                                               new unsigned char[SIZE * SIZE * 4](), "", false);
        renderer.ReadPixels(0, 0, SIZE, SIZE, image);
        return std::vector<uint8_t>(image->GetData(), image->GetData() + SIZE * SIZE * 4);
    }

    // The two frames measured (saved as <name>_gl.png and <name>_d3d.png).
    static Difference Compare(const Frames& frames, const std::string& name,
                              Match match = Match::PIXEL) {
        Save(frames.GL, name + "_gl");
        Save(frames.D3D, name + "_d3d");
        Difference difference;
        long long total = 0;
        int within = 0;
        const auto distance = [&](int pixel, int other) {
            int largest = 0, sum = 0;
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(int(frames.GL[pixel * 4 + c]) - frames.D3D[other * 4 + c]);
                largest = std::max(largest, d);
                sum += d;
            }
            return std::pair{largest, sum};
        };
        const int reach = match == Match::NEIGHBOURS ? 1 : 0;
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                std::pair best{256, 1024};
                for (int dy = -reach; dy <= reach; ++dy) {
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int ox = x + dx, oy = y + dy;
                        if (ox < 0 || oy < 0 || ox >= SIZE || oy >= SIZE) continue;
                        best = std::min(best, distance(y * SIZE + x, oy * SIZE + ox));
                    }
                }
                within += best.first <= 4;
                total += best.second;
            }
        }
        difference.Within = double(within) / (SIZE * SIZE);
        difference.Mean = double(total) / (SIZE * SIZE * 4);
        difference.Differing = SIZE * SIZE - within;
        std::printf("[ compared ] %s: %.2f%% within 4/255, mean %.3f/255\n", name.c_str(),
                    100.0 * difference.Within, difference.Mean);
        return difference;
    }

    // Both back ends alike: 99% of the pixels within 4/255, mean difference under 1/255.
    static Difference ExpectAlike(const Frames& frames, const std::string& name,
                                  Match match = Match::PIXEL) {
        const Difference d = Compare(frames, name, match);
        EXPECT_GE(d.Within, 0.99) << name << ": " << d.Differing << " pixels differ";
        EXPECT_LT(d.Mean, 1.0) << name;
        return d;
    }

    // RGBA at (x, y) from the bottom left.
    static std::vector<int> At(const std::vector<uint8_t>& frame, int x, int y) {
        const std::size_t at = (std::size_t(y) * SIZE + std::size_t(x)) * 4;
        return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
    }

    static void Save(const std::vector<uint8_t>& bottomUp, const std::string& name) {
        const char* folder = std::getenv("QOR_TEST_PNG_DIR");
        if (!folder || !*folder) return;
        std::vector<uint8_t> topDown(bottomUp.size());
        const std::size_t row = SIZE * 4;
        for (int y = 0; y < SIZE; ++y)
            std::copy_n(&bottomUp[std::size_t(SIZE - 1 - y) * row], row,
                        &topDown[std::size_t(y) * row]);
        if (auto exporter = Platform::OpenImageExporter(Platform::ImageFileType::PNG))
            exporter->Export(topDown.data(), SIZE, SIZE, Platform::PixelLayout::RGBA8,
                             std::string(folder) + "/" + name + ".png");
    }

    TempDir m_folder;
    std::unique_ptr<OpenGLRenderer> m_glMaster;
    std::unique_ptr<GLWindowRenderer> m_gl;
    std::unique_ptr<Dx9Renderer> m_d3dOwner;
    std::unique_ptr<Dx9Renderer> m_d3d;
    ObjectPointer<Camera> m_cameras[2];
};

}  // namespace QOR::Test
