// A lost device on the device layer (surfaceless EGL, no display): a frame of a mesh in a
// dynamic vertex buffer (which lives in the default pool) and text (whose glyphs and atlas
// the reset drops) is drawn, the device is lost, and the next frame resets the device and
// draws the same pixels. Every object the reset released and made again is freed at the end
// (the sanitizer's leak check).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/Image.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "renderer/d3d9/Dx9LayerDevice.h"
#include "renderer/d3d9/device/IDirect3DDevice9.h"
#include "scene/TriMesh.h"
#include "support/Dx9TestSupport.h"

namespace QOR {
namespace {

constexpr int SIZE = 64;

// A window renderer that draws a geometry the way the pipeline does.
class DrawingWindow : public Dx9Renderer {
public:
    using Dx9Renderer::Dx9Renderer;
    void Draw(Geometry* geometry) {
        m_currentGeometry = geometry;
        EnableIndexBuffer(geometry->GetIndices());
        const Attributes& layout = geometry->GetVertices()->GetAttributes();
        const ResourceId buffer = EnableVertexBuffer(layout, layout, geometry->GetVertices());
        DrawElements();
        DisableVertexBuffer(buffer);
        DisableIndexBuffer(geometry->GetIndices());
        m_currentGeometry = nullptr;
    }
};

// Two triangles over the pixel rectangle (8, 8) to (40, 30) from the bottom left, in a
// dynamic buffer.
ObjectPointer<TriMesh> MakeRectangle() {
    Attributes layout;
    layout.SetPChannels(3);
    auto* vertices = new VertexBuffer(layout, 4);
    vertices->SetUpdateMode(VertexBuffer::UM_DYNAMIC);
    const float corners[4][3] = {{8, 8, 0}, {40, 8, 0}, {40, 30, 0}, {8, 30, 0}};
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c) vertices->Position3(i)[c] = corners[i][c];
    }
    auto* indices = new IndexBuffer(6);
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) indices->GetIndices()[i] = order[i];
    return ObjectPointer<TriMesh>(new TriMesh(vertices, indices));
}

TEST(Dx9DeviceLossTest, TheFrameAfterALossDrawsTheSamePixels) {
    QOR::Test::EnsureDx9EngineStarted();
    RendererConfig config{2, 2, 0, 0, 0, SIZE, SIZE, nullptr, RA_D3D};
    auto owner =
        std::make_unique<Dx9Renderer>(nullptr, config, std::make_shared<Dx9::Dx9LayerDevice>());
    if (!owner->IsDeviceCreated()) GTEST_SKIP() << "no OpenGL context for the device layer";
    config.sharedRenderer = owner.get();
    config.buffering = 1;
    auto window = std::make_unique<DrawingWindow>(nullptr, config, nullptr);
    ASSERT_TRUE(window->IsDeviceCreated());
    window->MakeCurrent(true);
    window->Activate();
    ObjectPointer<TriMesh> rectangle = MakeRectangle();

    const auto frame = [&] {
        EXPECT_TRUE(window->BeginScene());
        window->SetBackgroundColor(ColorRGBA(0.1f, 0.1f, 0.1f, 1));
        window->ClearBuffers();
        window->Begin2D();
        window->GetStateCache()->SetTextureFactor(1.0f, 0.5f, 0.0f, 1.0f);
        window->Draw(rectangle);
        window->DrawTextA(4, 56, ColorRGBA(1, 1, 1, 1), "Lost?", nullptr, false);
        window->End2D();
        window->EndScene();
        auto image = ObjectPointer<Image>(new Image(
            Image::IT_RGBA8888, SIZE, SIZE, new unsigned char[SIZE * SIZE * 4](), "", false));
        window->ReadPixels(0, 0, SIZE, SIZE, image);
        return std::vector<uint8_t>(image->GetData(), image->GetData() + SIZE * SIZE * 4);
    };
    const std::vector<uint8_t> before = frame();
    // The rectangle shows (pixel (20, 20) from the bottom left).
    const size_t at = (size_t(20) * SIZE + 20) * 4;
    EXPECT_EQ(std::vector<int>(before.begin() + long(at), before.begin() + long(at) + 3),
              (std::vector<int>{255, 127, 0}));
    EXPECT_EQ(window->GetDefaultPoolResourceCount(), 1u) << "the dynamic vertex buffer";

    static_cast<Dx9::Dx9LayerDevice*>(window->GetDevice())->GetLayerDevice()->InjectDeviceLoss();
    // The next frame's BeginScene finds the device ready for a reset and resets it.
    const std::vector<uint8_t> after = frame();
    EXPECT_TRUE(window->TakeDeviceResetFlag());
    EXPECT_EQ(before, after);
    window->ReleaseGeometryResources(rectangle);
}

}  // namespace
}  // namespace QOR
