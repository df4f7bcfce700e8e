// The Direct3D 9 back end on the device layer (surfaceless EGL, no display): clears read back
// in the byte orders of each read-back operation, a wider window resets the device, and the
// calls passed on to the layer answer as it does; translated programs assemble and draw from
// the layer's buffers. Windows here have no SDL window: frames
// are presented nowhere (Dx9WindowTest shows them).
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/Image.h"
#include "renderer/RendererFactory.h"
#include "renderer/d3d9/Dx9LayerDevice.h"
#include "renderer/d3d9/Dx9ProgramTranslator.h"
#include "support/Dx9TestSupport.h"

namespace QOR {
namespace {

using namespace Dx9;
namespace R = D3D9;

// Each test gets two renderers: the owner, created first, and a 64 by 48 window that names it as
// its shared renderer and draws on the same device.
class Dx9LayerDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureDx9EngineStarted();
        RendererRequest request;
        request.config = {2, 2, 0, 0, 0, 64, 48, nullptr, RA_D3D};
        m_owner.reset(RendererFactory::CreateRenderer(RA_D3D, request));
        // Skipping here leaves SetUp at once, and the test body does not run. TearDown still does,
        // and resetting the empty pointers is harmless.
        if (!m_owner) GTEST_SKIP() << "no OpenGL context for the device layer";
        request.config.sharedRenderer = m_owner.get();
        request.config.buffering = 1;
        m_window.reset(static_cast<Dx9Renderer*>(RendererFactory::CreateRenderer(RA_D3D, request)));
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override {
        // The window goes first, because it was made with a plain pointer to the owner and must
        // not outlive it.
        m_window.reset();
        m_owner.reset();
    }
    static ObjectPointer<Image> MakeImage(int width, int height) {
        auto* data = new unsigned char[std::size_t(width) * height * 4];
        // The filler byte is 171, which none of the expected colours contains (they use 0, 127 and
        // 255), so a pixel that the read-back left unwritten fails the comparison.
        std::memset(data, 0xAB, std::size_t(width) * height * 4);
        return ObjectPointer<Image>(
            new Image(Image::IT_RGBA8888, width, height, data, "", false, false));
    }

    std::unique_ptr<Renderer> m_owner;
    std::unique_ptr<Dx9Renderer> m_window;
};

TEST_F(Dx9LayerDeviceTest, ClearsReadBackInEachOperationsByteOrder) {
    ASSERT_TRUE(m_window->BeginScene());
    m_window->SetBackgroundColor(ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
    m_window->ClearBuffers();
    // The bottom-left 8 × 4 corner in blue: the whole rectangle, its last row and column too.
    m_window->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    // The rectangle counts y from the top: rows 44 to 47 of 48 are the bottom four. ReadPixels
    // below counts from the bottom, where the same rows are 0 to 3.
    m_window->ClearBackBufferRect(0, 44, 8, 4);
    m_window->EndScene();

    auto image = MakeImage(2, 2);
    m_window->ReadBackBufferToImage(image.Get());
    EXPECT_EQ((std::vector<int>(image->GetData(), image->GetData() + 4)),
              (std::vector<int>{0, 0, 255, 255}))
        << "red, green, blue, alpha of the bottom-left pixel";

    auto pixels = MakeImage(4, 4);
    m_window->ReadPixels(20, 20, 4, 4, pixels.Get());
    // The green part of 0.5 comes back as 127: 0.5 × 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ((std::vector<int>(pixels->GetData(), pixels->GetData() + 4)),
              (std::vector<int>{255, 127, 0, 255}));
    // Starts at the corner's last column and row (columns 0 to 7, rows 0 to 3). Byte 2 is the blue
    // of that pixel, and byte 4 + 2 the blue of its right neighbour at x = 8.
    m_window->ReadPixels(7, 3, 4, 4, pixels.Get());
    EXPECT_EQ(pixels->GetData()[2], 255) << "(7, 3) is inside the blue corner";
    EXPECT_EQ(pixels->GetData()[4 + 2], 0) << "(8, 3) is not";

    // The call takes only a pointer, so the caller must provide room for the whole back buffer at
    // four bytes a pixel, here 12288 bytes.
    std::vector<std::uint8_t> buffer(64 * 48 * 4);
    m_window->ReadBackBuffer(buffer.data());
    EXPECT_EQ((std::vector<int>(buffer.begin(), buffer.begin() + 4)),
              (std::vector<int>{255, 0, 0, 255}))
        << "blue, green, red, alpha; the bottom row first";
    // Row 47 is the last in the buffer and the top of the picture, outside the blue corner. Its
    // orange reads 0, 127, 255 because blue comes first here.
    const std::size_t top = std::size_t(47) * 64 * 4;
    EXPECT_EQ((std::vector<int>(buffer.begin() + top, buffer.begin() + top + 4)),
              (std::vector<int>{0, 127, 255, 255}));
}

TEST_F(Dx9LayerDeviceTest, AWiderWindowResetsTheDeviceAndDrawingGoesOn) {
    auto* owner = static_cast<Dx9Renderer*>(m_owner.get());
    RendererRequest request;
    request.config = {2, 2, 0, 1, 0, 128, 48, owner, RA_D3D};
    // The shared back buffer is 64 wide so far, so a window of 128 cannot fit in it, and making
    // this renderer has to reset the device.
    std::unique_ptr<Renderer> wide(RendererFactory::CreateRenderer(RA_D3D, request));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(owner->GetPresentParameters().BackBufferWidth, 128u);
    EXPECT_EQ(owner->GetLastResult(), D3D_OK) << "the reset made the device again";
    // The flag is raised on the older window too, although another renderer's creation caused the
    // reset.
    EXPECT_TRUE(m_window->TakeDeviceResetFlag());
    ASSERT_TRUE(wide->BeginScene());
    wide->SetBackgroundColor(ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    wide->ClearBackBuffer();
    wide->EndScene();
    std::vector<std::uint8_t> buffer(128 * 48 * 4);
    wide->ReadBackBuffer(buffer.data());
    // The last four bytes are the top right pixel, which lies beyond the 64 columns of the former
    // back buffer. Green reads the same whether red or blue comes first.
    const std::size_t last = buffer.size() - 4;
    EXPECT_EQ((std::vector<int>(buffer.begin() + last, buffer.end())),
              (std::vector<int>{0, 255, 0, 255}));
    wide.reset();

    // Passed on to the layer, which answers by its profile and checks what it is given.
    Dx9Device& device = *m_window->GetDevice();
    EXPECT_EQ(device.SetSamplerState(0, SAMP_MAGFILTER, 2), D3D_OK);
    // No sampler state has the number 99, so the layer refuses it; the accepted call above shows
    // that the refusal is about the number.
    EXPECT_EQ(device.SetSamplerState(0, 99, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE), D3D_OK);
    EXPECT_EQ(device.SetTextureStageState(0, 99, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.SetTexture(0, nullptr), D3D_OK);
    const float plane[4] = {0, 1, 0, 0};
    EXPECT_EQ(device.SetClipPlane(0, plane), D3D_OK);
    EXPECT_EQ(device.SetClipPlane(99, plane), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.CheckDeviceFormat(0, R::D3DRTYPE_TEXTURE, R::D3DFMT_L8), D3D_OK);
    // The same format was accepted above as a plain texture; only the render target usage makes it
    // unavailable.
    EXPECT_EQ(device.CheckDeviceFormat(R::D3DUSAGE_RENDERTARGET, R::D3DRTYPE_TEXTURE, R::D3DFMT_L8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device.CheckDeviceMultiSampleType(R::D3DFMT_A8R8G8B8, 1, 0), D3D_OK);
    EXPECT_EQ(device.CheckDeviceMultiSampleType(R::D3DFMT_A8R8G8B8, 1, 64), D3DERR_NOTAVAILABLE);
    // Without a window nothing is shown, and that is no failure.
    m_window->DisplayBackBuffer({});
    EXPECT_EQ(m_window->GetLastResult(), D3D_OK);
    EXPECT_EQ(device.TestCooperativeLevel(), D3D_OK);
}

// Programs translated by the back end assemble on the layer, and draws through its buffers,
// declarations and shader constants reach the back buffer.
TEST_F(Dx9LayerDeviceTest, TranslatedProgramsAssembleAndDrawFromLayerBuffers) {
    Dx9Device& device = *m_window->GetDevice();
    auto translate = [](bool vertex, const std::string& text) {
        TranslationContext context;
        context.IsVertex = vertex;
        TranslationResult result;
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
        // lambda that returns text.
        EXPECT_TRUE(Dx9ProgramTranslator::Translate(context, text, result)) << result.Refusal;
        return result.Text;
    };
    // The colour comes from the material constant, which the translation puts in c4.
    const std::string vertexText = translate(true,
                                             "!!ARBvp1.0\nMOV result.position, vertex.position;\n"
                                             "MOV result.color, state.material.diffuse;\nEND\n");
    const std::string pixelText =
        translate(false, "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n");
    // The draws below write their colour to register 4 directly. If the translation placed the
    // constant elsewhere, those writes would not reach the program.
    ASSERT_NE(vertexText.find("c4"), std::string::npos) << vertexText;

    std::vector<DWORD> code;
    std::string messages;
    void* vertexShader = nullptr;
    void* pixelShader = nullptr;
    ASSERT_EQ(device.AssembleShader(vertexText, &code, &messages), D3D_OK) << messages;
    EXPECT_TRUE(messages.empty()) << messages;
    // The shader is made before the next AssembleShader call, which reuses the same code vector
    // for the pixel program.
    ASSERT_EQ(device.CreateVertexShader(code.data(), &vertexShader), D3D_OK) << vertexText;
    ASSERT_EQ(device.AssembleShader(pixelText, &code, &messages), D3D_OK) << messages;
    ASSERT_EQ(device.CreatePixelShader(code.data(), &pixelShader), D3D_OK) << pixelText;
    // Malformed text: the assembler's failure and its message, no code.
    EXPECT_EQ(device.AssembleShader("vs_2_0\nbogus r0\n", &code, &messages), D3DERR_INVALIDCALL);
    // The vector still held the pixel program's code before this call, so an empty one shows that
    // a failed assembly clears it.
    EXPECT_TRUE(code.empty());
    EXPECT_FALSE(messages.empty());

    // A triangle over the whole target, then a quad over its left half drawn by index from
    // the vertices after it.
    const float vertices[][3] = {{-1, -1, 0.5f}, {3, -1, 0.5f}, {-1, 3, 0.5f}, {-1, -1, 0.5f},
                                 {0, -1, 0.5f},  {0, 1, 0.5f},  {-1, 1, 0.5f}};
    // These count from the quad's first vertex, not from the start of the buffer. With the base
    // vertex 3 used below, they name vertices 3, 4, 5 and 3, 5, 6.
    const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    void* vertexBuffer = nullptr;
    void* indexBuffer = nullptr;
    void* declaration = nullptr;
    void* data = nullptr;
    ASSERT_EQ(device.CreateVertexBuffer(sizeof(vertices), R::D3DUSAGE_WRITEONLY, 0,
                                        R::D3DPOOL_MANAGED, &vertexBuffer),
              D3D_OK);
    // A size of 0 locks the whole buffer, here 7 vertices of 12 bytes. The index buffer below is
    // locked with its size given.
    ASSERT_EQ(device.LockBuffer(vertexBuffer, 0, 0, &data, 0), D3D_OK);
    std::memcpy(data, vertices, sizeof(vertices));
    // Comes after the copy on purpose: the refused second lock sets data to null, so the first
    // lock's pointer is gone afterwards.
    EXPECT_EQ(device.LockBuffer(vertexBuffer, 0, 0, &data, 0), D3DERR_INVALIDCALL)
        << "already locked";
    EXPECT_EQ(data, nullptr);
    ASSERT_EQ(device.UnlockBuffer(vertexBuffer), D3D_OK);
    ASSERT_EQ(device.CreateIndexBuffer(sizeof(indices), R::D3DUSAGE_WRITEONLY, R::D3DFMT_INDEX16,
                                       R::D3DPOOL_MANAGED, &indexBuffer),
              D3D_OK);
    ASSERT_EQ(device.LockBuffer(indexBuffer, 0, sizeof(indices), &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof(indices));
    ASSERT_EQ(device.UnlockBuffer(indexBuffer), D3D_OK);
    // One element of three floats at offset 0 of stream 0. The device fills the missing fourth
    // component with 1, so the vertices are already clip-space positions for a program that only
    // copies them.
    const R::D3DVERTEXELEMENT9 elements[] = {
        {0, 0, R::D3DDECLTYPE_FLOAT3, R::D3DDECLMETHOD_DEFAULT, R::D3DDECLUSAGE_POSITION, 0},
        R::D3DDECL_END};
    ASSERT_EQ(device.CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // The list is ended properly; it is refused because its only element is a normal.
    const R::D3DVERTEXELEMENT9 unended[] = {
        {0, 0, R::D3DDECLTYPE_FLOAT3, R::D3DDECLMETHOD_DEFAULT, R::D3DDECLUSAGE_NORMAL, 0},
        R::D3DDECL_END};
    // Starts as its own address, which is not null, so the check below proves that the refused
    // call cleared it.
    void* refused = &refused;
    EXPECT_EQ(device.CreateVertexDeclaration(unended, &refused), D3DERR_INVALIDCALL)
        << "no position";
    EXPECT_EQ(refused, nullptr);

    ASSERT_TRUE(m_window->BeginScene());
    m_window->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    m_window->ClearBuffers();
    // Both shapes lie at depth 0.5, so a depth test could reject the second one. Without it, the
    // later draw simply covers the earlier.
    EXPECT_EQ(device.SetRenderState(R::D3DRS_ZENABLE, 0), D3D_OK);
    EXPECT_EQ(device.SetRenderState(R::D3DRS_CULLMODE, R::D3DCULL_NONE), D3D_OK);
    EXPECT_EQ(device.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0), D3D_OK);
    EXPECT_EQ(device.SetVertexShader(vertexShader), D3D_OK);
    EXPECT_EQ(device.SetPixelShader(pixelShader), D3D_OK);
    EXPECT_EQ(device.SetVertexDeclaration(declaration), D3D_OK);
    // The stride is one row of the array, three floats or 12 bytes, and must agree with the
    // declaration.
    EXPECT_EQ(device.SetStreamSource(0, vertexBuffer, 0, sizeof(vertices[0])), D3D_OK);
    EXPECT_EQ(device.SetIndices(indexBuffer), D3D_OK);
    const float green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1};
    EXPECT_EQ(device.SetVertexShaderConstantF(4, green, 1), D3D_OK);
    // Vertices 0 to 2 reach out to 3 on both axes, so the single triangle covers the whole square
    // from -1 to 1.
    EXPECT_EQ(device.DrawPrimitive(R::D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // The constant applies to draws made after it, so the first triangle stays green and only the
    // quad is red.
    EXPECT_EQ(device.SetVertexShaderConstantF(4, red, 1), D3D_OK);
    EXPECT_EQ(device.DrawIndexedPrimitive(R::D3DPT_TRIANGLELIST, 3, 0, 4, 0, 2), D3D_OK);
    // Two triangles from index 4 would need indices 4 to 9, but the buffer holds only 0 to 5.
    EXPECT_EQ(device.DrawIndexedPrimitive(R::D3DPT_TRIANGLELIST, 3, 0, 4, 4, 2), D3DERR_INVALIDCALL)
        << "indices past the buffer's end";
    // Both shaders are unbound before they are released at the end.
    EXPECT_EQ(device.SetVertexShader(nullptr), D3D_OK);
    EXPECT_EQ(device.SetPixelShader(nullptr), D3D_OK);
    m_window->EndScene();

    auto pixels = MakeImage(1, 1);
    // The quad spans x from -1 to 0, which is columns 0 to 31 of 64. Column 10 therefore lies in
    // it, and column 50 below shows the triangle alone.
    m_window->ReadPixels(10, 24, 1, 1, pixels.Get());
    EXPECT_EQ((std::vector<int>(pixels->GetData(), pixels->GetData() + 4)),
              (std::vector<int>{255, 0, 0, 255}))
        << "the left half, drawn by index";
    m_window->ReadPixels(50, 24, 1, 1, pixels.Get());
    EXPECT_EQ((std::vector<int>(pixels->GetData(), pixels->GetData() + 4)),
              (std::vector<int>{0, 255, 0, 255}))
        << "the right half, drawn from the vertex buffer alone";

    // These are plain handles that the test has to give back itself, while the device still
    // exists; TearDown then destroys the renderers.
    device.ReleaseVertexDeclaration(declaration);
    device.ReleaseBuffer(indexBuffer);
    device.ReleaseBuffer(vertexBuffer);
    device.ReleaseShader(pixelShader);
    device.ReleaseShader(vertexShader);
}

}  // namespace
}  // namespace QOR
