// Textures and frame buffers of the Direct3D 9 back end on the device layer (surfaceless
// EGL, no display): quads textured with 2D, cube, dynamic and copied textures read back their
// texels, a frame buffer is drawn into and sampled, and a device reset in between releases
// every default-pool object (the layer refuses to reset while one lives) and brings them back.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "renderer/RendererFactory.h"
#include "renderer/d3d9/Dx9FrameBuffer.h"
#include "renderer/d3d9/Dx9LayerDevice.h"
#include "support/Dx9TestSupport.h"

namespace QOR {
namespace {

using namespace Dx9;
namespace R = D3D9;

constexpr int WIDTH = 64, HEIGHT = 48;

using Pixel = std::vector<int>;

ObjectPointer<Image> MakeImage(int format, int width, int height,
                               const std::vector<std::uint8_t>& bytes) {
    // The leading size_t makes the whole product size_t. A 2 by 2 cube image at 3 bytes per pixel
    // takes 3 * 2 * 2 * 6 = 72 bytes, the faces one after another.
    const std::size_t size = std::size_t(Image::BYTES_PER_PIXEL[format]) * width * height *
                             (Image::IsCubeFormat(format) ? 6 : 1);
    // The parentheses zero the array, so an empty or short byte list leaves zeros in the rest of
    // the image.
    auto* data = new unsigned char[size]();
    if (!bytes.empty()) std::memcpy(data, bytes.data(), std::min(size, bytes.size()));
    return ObjectPointer<Image>(new Image(format, width, height, data, "", false, false));
}

// Two renderers share one device: m_owner is made first and m_window is made with it as the shared
// renderer. Tests draw through m_window and reset through m_owner. A test typically begins a
// scene, clears, calls DrawQuad(), ends the scene and then reads pixels back.
class Dx9TextureDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureDx9EngineStarted();
        RendererRequest request;
        request.config = {2, 2, 0, 0, 0, WIDTH, HEIGHT, nullptr, RA_D3D};
        m_owner.reset(static_cast<Dx9Renderer*>(RendererFactory::CreateRenderer(RA_D3D, request)));
        // The skip returns from SetUp() at once, but TearDown() still runs, so it has to cope with
        // m_window being null.
        if (!m_owner) GTEST_SKIP() << "no OpenGL context for the device layer";
        request.config.sharedRenderer = m_owner.get();
        request.config.buffering = 1;
        m_window.reset(static_cast<Dx9Renderer*>(RendererFactory::CreateRenderer(RA_D3D, request)));
        ASSERT_NE(m_window, nullptr);
        MakeDrawingObjects();
    }
    void TearDown() override {
        if (m_window) {
            Dx9Device& device = *m_window->GetDevice();
            // The raw handles belong to the fixture and are released through the device, so this
            // has to come before the renderers are destroyed.
            device.ReleaseVertexDeclaration(m_declaration);
            device.ReleaseBuffer(m_vertices);
            device.ReleaseShader(m_vertexShader);
            device.ReleaseShader(m_pixelShader2D);
            device.ReleaseShader(m_pixelShaderCube);
        }
        // The window goes before the renderer it shares the device with.
        m_window.reset();
        m_owner.reset();
    }

    void MakeDrawingObjects() {
        Dx9Device& device = *m_window->GetDevice();
        const auto shader = [&](const std::string& text, bool vertex) {
            std::vector<DWORD> code;
            std::string messages;
            void* made = nullptr;
            // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda
            // returning the handle cannot do.
            EXPECT_EQ(device.AssembleShader(text, &code, &messages), D3D_OK) << messages;
            EXPECT_EQ(vertex ? device.CreateVertexShader(code.data(), &made)
                             : device.CreatePixelShader(code.data(), &made),
                      D3D_OK);
            return made;
        };
        // The position passes through untransformed, so the vertices of DrawQuad() are given
        // directly in clip space, -1 to 1. The second register carries the texture coordinate to
        // the pixel shader.
        m_vertexShader =
            shader("vs_2_0\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\n", true);
        m_pixelShader2D =
            shader("ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", false);
        // Differs from the 2D shader only in the sampler declaration; the three-component
        // coordinate is then taken as a direction.
        m_pixelShaderCube =
            shader("ps_2_0\ndcl t0\ndcl_cube s0\ntexld r0, t0, s0\nmov oC0, r0\n", false);
        // Room for 4 vertices of 6 floats, 96 bytes. The managed pool lets the buffer live through
        // a device reset; in the default pool it would itself make the reset fail.
        ASSERT_EQ(device.CreateVertexBuffer(4 * 6 * sizeof(float), R::D3DUSAGE_WRITEONLY, 0,
                                            R::D3DPOOL_MANAGED, &m_vertices),
                  D3D_OK);
        // Position at byte 0 and coordinate at byte 12, after three 4-byte floats. This has to
        // match the vertex rows and the 24-byte stride in DrawQuad().
        const R::D3DVERTEXELEMENT9 elements[] = {
            {0, 0, R::D3DDECLTYPE_FLOAT3, R::D3DDECLMETHOD_DEFAULT, R::D3DDECLUSAGE_POSITION, 0},
            {0, 12, R::D3DDECLTYPE_FLOAT3, R::D3DDECLMETHOD_DEFAULT, R::D3DDECLUSAGE_TEXCOORD, 0},
            R::D3DDECL_END};
        ASSERT_EQ(device.CreateVertexDeclaration(elements, &m_declaration), D3D_OK);
    }

    // The whole target covered: texel (0, 0) at the top-left corner; a cube is sampled
    // in one direction everywhere.
    void DrawQuad(Texture* texture, const float* direction = nullptr) {
        Dx9Device& device = *m_window->GetDevice();
        // Each row is x, y, z, then u, v, w. The order top-left, top-right, bottom-left,
        // bottom-right makes a strip of two triangles, and v is 0 at the top edge.
        float vertices[4][6] = {{-1, 1, 0.5f, 0, 0, 0},
                                {1, 1, 0.5f, 1, 0, 0},
                                {-1, -1, 0.5f, 0, 1, 0},
                                {1, -1, 0.5f, 1, 1, 0}};
        for (auto& vertex : vertices) {
            // All four corners get the same direction, so interpolation leaves it constant and the
            // whole quad shows one colour.
            if (direction) std::memcpy(vertex + 3, direction, 3 * sizeof(float));
        }
        void* data = nullptr;
        ASSERT_EQ(device.LockBuffer(m_vertices, 0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices, sizeof vertices);
        ASSERT_EQ(device.UnlockBuffer(m_vertices), D3D_OK);
        Dx9StateCache& cache = *m_window->GetStateCache();
        // Depth test, culling and blending would each be able to drop or mix pixels; with them
        // off, what is read back is the texel itself.
        cache.SetRenderState(R::D3DRS_ZENABLE, 0);
        cache.SetRenderState(R::D3DRS_CULLMODE, R::D3DCULL_NONE);
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
        m_window->SetTextureUnit(0);
        // Has to come before the draw: a texture without a device object, whether new or released
        // by a reset, gets one here.
        m_window->EnableTexture(texture);
        EXPECT_EQ(device.SetVertexShader(m_vertexShader), D3D_OK);
        EXPECT_EQ(device.SetPixelShader(direction ? m_pixelShaderCube : m_pixelShader2D), D3D_OK);
        EXPECT_EQ(device.SetVertexDeclaration(m_declaration), D3D_OK);
        EXPECT_EQ(device.SetStreamSource(0, m_vertices, 0, 6 * sizeof(float)), D3D_OK);
        EXPECT_EQ(device.DrawPrimitive(R::D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        // Unbinds the shaders, so nothing that is drawn later runs with them by accident.
        device.SetVertexShader(nullptr);
        device.SetPixelShader(nullptr);
    }

    void Clear(const ColorRGBA& color) {
        m_window->SetBackgroundColor(color);
        m_window->ClearBuffers();
    }

    // Red, green, blue, alpha at (x, y) counted from the bottom-left corner.
    Pixel Read(int x, int y) {
        auto image = MakeImage(Image::IT_RGBA8888, 1, 1, {});
        m_window->ReadPixels(x, y, 1, 1, image.Get());
        // The bytes are widened to int, so a failed comparison prints numbers instead of
        // characters.
        return Pixel(image->GetData(), image->GetData() + 4);
    }
    // The four quadrants: top-left, top-right, bottom-left, bottom-right.
    std::vector<Pixel> Quadrants() {
        // One point well inside each quarter of the 64 by 48 target. y counts from the bottom, so
        // 40 is in the upper half and 8 in the lower. With a 2 by 2 texture, x = 10 falls in the
        // left texel column (10.5 / 64 = 0.16) and x = 50 in the right one (0.79).
        return {Read(10, 40), Read(50, 40), Read(10, 8), Read(50, 8)};
    }
    // A reset of the shared device: the layer refuses it while a default-pool object lives.
    void Reset() {
        // A failed assertion here leaves only Reset(), not the test that called it.
        ASSERT_EQ(m_owner->ResetDevice(), D3D_OK) << "a default-pool object outlived the release";
        // The reset was asked of the owner, yet the window's own default-pool objects have to be
        // gone as well.
        EXPECT_EQ(m_window->GetDefaultPoolResourceCount(), 0u);
        m_window->MakeCurrent(true);
    }

    // Declared before m_window so that the window is destroyed first even without the explicit
    // order in TearDown().
    std::unique_ptr<Dx9Renderer> m_owner;
    std::unique_ptr<Dx9Renderer> m_window;
    void* m_vertexShader = nullptr;
    void* m_pixelShader2D = nullptr;
    void* m_pixelShaderCube = nullptr;
    void* m_vertices = nullptr;
    void* m_declaration = nullptr;
};

ObjectPointer<Texture> MakeTexture(Image* image, int type = Texture::TEXTURE_2D) {
    ObjectPointer<Texture> texture(new Texture("drawn", image, type));
    // Without blending between texels a 2 by 2 texture shows four flat quarters, so exact colours
    // can be expected.
    texture->SetFilterType(Texture::NEAREST);
    return texture;
}

TEST_F(Dx9TextureDrawTest, TexturedQuadsShowTheirTexelsThroughAReset) {
    // Each kind of image in the byte order of its format; float components clamp to [0, 1].
    struct Case {
        const char* name;
        int format;
        std::vector<std::uint8_t> bytes;
    };
    // The entries all describe the same four texels, red, green, blue and white, row by row from
    // the top. In the BGR entry red is therefore written 0, 0, 255.
    std::vector<Case> cases = {
        {"RGB bytes", Image::IT_RGB888, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}},
        {"RGBA bytes",
         Image::IT_RGBA8888,
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"BGR bytes", Image::IT_BGR888, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}},
    };
    {
        // The first texel checks the clamping: 2, 0, -1, 1 has to read back as 255, 0, 0, 255.
        const float floats[] = {2.0f, 0.0f, -1.0f, 1.0f, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
        std::vector<std::uint8_t> bytes(sizeof floats);
        std::memcpy(bytes.data(), floats, sizeof floats);
        cases.push_back({"RGBA floats", Image::IT_RGBA32, bytes});
    }
    const std::vector<Pixel> expected = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto texture = MakeTexture(MakeImage(c.format, 2, 2, c.bytes).Get());
        // Both kinds are tried on the same texture object. The dynamic one has to come last,
        // because the resource count and the reset after the loop rely on it.
        for (bool dynamic : {false, true}) {
            texture->SetDynamic(dynamic);
            // Marks the image as new, so that the switch between the two kinds is followed by a
            // fresh upload.
            texture->SetImageReplaced(true);
            ASSERT_TRUE(m_window->BeginScene());
            // Black is none of the expected colours, so the picture of the pass before cannot make
            // this one succeed.
            Clear(ColorRGBA(0, 0, 0, 1));
            DrawQuad(texture.Get());
            m_window->EndScene();
            EXPECT_EQ(Quadrants(), expected) << "dynamic " << dynamic;
        }
        // The dynamic texture lives in the default pool: the reset releases it, the next
        // enable makes it again.
        EXPECT_EQ(m_window->GetDefaultPoolResourceCount(), 1u);
        Reset();
        // An identifier of 0 means that the texture has no device object for this window until it
        // is enabled again.
        EXPECT_EQ(texture->GetIdentifier(m_window.get()), 0u);
        ASSERT_TRUE(m_window->BeginScene());
        DrawQuad(texture.Get());
        m_window->EndScene();
        EXPECT_EQ(Quadrants(), expected) << "after the reset";
        // Released for each case, so that the count of 1 in the next round covers that round's
        // texture alone.
        m_window->ReleaseTexture(texture.Get());
    }
}

TEST_F(Dx9TextureDrawTest, DynamicTexturesShowTheirUpdatedImage) {
    auto image = MakeImage(Image::IT_RGB888, 2, 2, {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0});
    auto texture = MakeTexture(image.Get());
    texture->SetDynamic(true);
    ASSERT_TRUE(m_window->BeginScene());
    DrawQuad(texture.Get());
    m_window->EndScene();
    EXPECT_EQ(Read(10, 40), (Pixel{255, 0, 0, 255}));
    // One blue texel, then three green. The blue one would read back red if the update swapped the
    // channels, and its place shows whether rows or columns were mixed up.
    const std::uint8_t next[] = {0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0};
    std::memcpy(image->GetData(), next, sizeof next);
    // The bytes were written straight into the image's memory; the request is what announces that
    // there is something to copy.
    texture->RequestCopy(Texture::CM_COPY_FROM_IMAGE, false);
    ASSERT_TRUE(m_window->BeginScene());
    DrawQuad(texture.Get());
    m_window->EndScene();
    EXPECT_EQ(Quadrants(),
              (std::vector<Pixel>{
                  {0, 0, 255, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}}))
        << "the new pixels, red and blue in their places";
    m_window->ReleaseTexture(texture.Get());
}

TEST_F(Dx9TextureDrawTest, CubeTexturesShowTheFaceOfEachDirection) {
    // Faces +X, -X, +Y, -Y, +Z, -Z in six colours.
    const std::uint8_t colors[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    std::vector<std::uint8_t> bytes;
    for (const auto& color : colors) {
        // Four equal pixels per face, 12 bytes, so the position within a face does not matter,
        // only which face was picked.
        for (int pixel = 0; pixel < 4; ++pixel) bytes.insert(bytes.end(), color, color + 3);
    }
    auto texture =
        MakeTexture(MakeImage(Image::IT_CUBE_RGB888, 2, 2, bytes).Get(), Texture::TEXTURE_CUBE);
    // The component of largest magnitude and its sign choose the face: 0.1, -1, 0.2 picks -Y, the
    // fourth colour, yellow. The small other components keep the direction off the exact axis but
    // far from an edge.
    const float directions[6][3] = {{1, 0.1f, 0.2f},  {-1, 0.1f, 0.2f}, {0.1f, 1, 0.2f},
                                    {0.1f, -1, 0.2f}, {0.1f, 0.2f, 1},  {0.1f, 0.2f, -1}};
    for (int face = 0; face < 6; ++face) {
        ASSERT_TRUE(m_window->BeginScene());
        DrawQuad(texture.Get(), directions[face]);
        m_window->EndScene();
        EXPECT_EQ(Read(32, 24), (Pixel{colors[face][0], colors[face][1], colors[face][2], 255}))
            << "face " << face;
    }
    m_window->ReleaseTexture(texture.Get());
}

TEST_F(Dx9TextureDrawTest, TexturesCopyTheTopLeftCornerOfTheTargetDrawnInto) {
    for (bool offscreen : {true, false}) {
        SCOPED_TRACE(offscreen ? "a target texture" : "a managed texture");
        // The image starts as zeros, so a copy that did not happen would show up as black in all
        // quarters.
        auto texture = MakeTexture(MakeImage(Image::IT_RGBA8888, 8, 8, {}).Get());
        texture->SetOffscreen(offscreen);
        ASSERT_TRUE(m_window->BeginScene());
        Clear(ColorRGBA(0, 0, 1, 1));
        m_window->SetBackgroundColor(ColorRGBA(1, 0, 0, 1));
        // The red square is 4 pixels wide and the copied corner 8, so red fills exactly the
        // top-left quarter of the texture. A copy from the bottom-left corner would be blue
        // throughout.
        m_window->ClearBackBufferRect(0, 0, 4, 4);
        m_window->LoadTexture(texture.Get());
        // Requested while the target still holds the red and blue picture; the copy is due before
        // the quad is drawn over it.
        texture->RequestCopy(Texture::CM_COPY_FROM_BUFFER, false);
        DrawQuad(texture.Get());
        m_window->EndScene();
        EXPECT_EQ(Quadrants(),
                  (std::vector<Pixel>{
                      {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}}));
        m_window->ReleaseTexture(texture.Get());
    }
}

TEST_F(Dx9TextureDrawTest, FrameBuffersAreDrawnIntoSampledAndRebuiltAfterAReset) {
    auto image = MakeImage(Image::IT_RGBA8888, 16, 16, {});
    auto texture = MakeTexture(image.Get());
    texture->SetOffscreen(true);
    FrameBuffer* buffer = FrameBuffer::Create(2, 2, 1, 0, 0, m_window.get(), texture.Get());
    ASSERT_NE(buffer, nullptr);
    // Draws in two steps: the colour goes into the texture while the buffer is enabled, then the
    // window's target is cleared to black and covered with that texture. The colour can thus reach
    // the window only by sampling.
    const auto drawInto = [&](const ColorRGBA& color) {
        ASSERT_TRUE(m_window->BeginScene());
        buffer->Enable(false);
        Clear(color);
        buffer->Disable(false);
        Clear(ColorRGBA(0, 0, 0, 1));
        DrawQuad(texture.Get());
        m_window->EndScene();
    };
    drawInto(ColorRGBA(0, 1, 0, 1));
    EXPECT_EQ(Read(32, 24), (Pixel{0, 255, 0, 255}));
    // Brings the pixels into the texture's image, which was created as zeros, so the green found
    // there must come from the frame buffer.
    buffer->ReadBack(true);
    EXPECT_EQ(Pixel(image->GetData(), image->GetData() + 4), (Pixel{0, 255, 0, 255}))
        << "red, green, blue, alpha in the image";
    EXPECT_EQ(m_window->GetDefaultPoolResourceCount(), 1u);

    Reset();
    // The reset only leaves the buffer marked; the rebuild happens in the next drawInto(), after
    // which the mark is gone.
    EXPECT_TRUE(static_cast<Dx9FrameBuffer*>(buffer)->NeedsRebuild());
    // Red instead of the earlier green, so that old contents cannot pass for a new drawing.
    drawInto(ColorRGBA(1, 0, 0, 1));
    EXPECT_FALSE(static_cast<Dx9FrameBuffer*>(buffer)->NeedsRebuild());
    EXPECT_EQ(Read(32, 24), (Pixel{255, 0, 0, 255})) << "drawn into again after the reset";
    // The window's own target again.
    ASSERT_TRUE(m_window->BeginScene());
    Clear(ColorRGBA(0, 0, 1, 1));
    m_window->EndScene();
    // The point lies outside a 16 by 16 area, so the blue is found only if the clear covered the
    // window's 64 by 48 target and not the texture's size.
    EXPECT_EQ(Read(60, 44), (Pixel{0, 0, 255, 255}));
    // The buffer was created on the texture, so it goes first.
    FrameBuffer::Destroy(buffer);
    m_window->ReleaseTexture(texture.Get());
}

}  // namespace
}  // namespace QOR
