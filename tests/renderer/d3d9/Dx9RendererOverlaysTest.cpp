// Dx9Renderer's overlays and 2D helpers: the states and draw calls they send over a
// recording device, and what they draw next to the OpenGL back end on the device layer
// (rectangles, texture and cube previews, blended images).
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "graphics/Image.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/Texture.h"
#include "renderer/d3d9/Dx9FixedPrograms.h"
#include "support/BackendPair.h"
#include "support/Dx9TestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

namespace R = D3D9;
using QOR::Test::Contains;
using QOR::Test::CountCalls;
using QOR::Test::RenderStateLine;

// An owner with an editing context (so with the preview programs) and a window.
class Dx9OverlaysTest : public QOR::Test::Dx9Fixture {
protected:
    // The script has to be written and its directory registered before the renderers are set up
    // and load their resources, or the preview programs might not be there. Take() then drops the
    // calls made so far, so the tests count from zero.
    void SetUp() override {
        m_folder.Write("editingcontext.lua", "return true");
        System::InsertDirectory(m_folder.Path().c_str());
        QOR::Test::Dx9Fixture::SetUp();
        m_owner->LoadResources();
        m_window->MakeCurrent(false);
        Take();
    }
    // The renderers are torn down before the directory they were configured from is unregistered.
    void TearDown() override {
        QOR::Test::Dx9Fixture::TearDown();
        System::RemoveDirectory(m_folder.Path().c_str());
    }
    QOR::Test::TempDir m_folder;
    // Keeps the lines that begin with "Draw", which takes in the indexed and the user-memory
    // variants too. The recording is emptied, so state calls must be checked with Take() instead,
    // or read from the device.
    std::vector<std::string> Draws() {
        std::vector<std::string> draws;
        for (const std::string& line : Take())
            if (line.rfind("Draw", 0) == 0) draws.push_back(line);
        return draws;
    }
};

TEST_F(Dx9OverlaysTest, WireframeOverlaysSetTheirColourAndOffset) {
    // A translucent fill at half the colour's alpha: 0.4 × 255 truncated.
    const ColorRGBA colour(1, 1, 1, 0.8f);
    m_window->BeginWireframeOverlay(false, false, true, true, nullptr, &colour);
    EXPECT_EQ(m_device->GetState(R::D3DRS_TEXTUREFACTOR) >> 24, 102u);
    // Looks for the start of the call, so a depth bias of whatever value would be counted.
    EXPECT_EQ(CountCalls(Take(), "SetRenderState(" + std::to_string(R::D3DRS_DEPTHBIAS)), 0)
        << "no offset without amounts";
    m_window->EndWireframeOverlay();

    // The preset is an object looked up by name, and BeginWireframeOverlay writes its amounts into
    // it. That is why the test can read them from the preset as well as from the device.
    auto* preset = DynamicCast<PolygonOffsetState>(m_window->FindNamedState("PolygonOffset"));
    ASSERT_NE(preset, nullptr);
    const Vector3f raise(0, 0, 1);
    m_window->BeginWireframeOverlay(false, true, false, true, &raise, &colour);
    // The offset's z of 1 arrives negated as scale and bias: in Direct3D a negative bias brings
    // the overlay nearer to the viewer.
    EXPECT_EQ(preset->Scale, -1.0f);
    EXPECT_EQ(preset->Bias, -1.0f);
    EXPECT_TRUE(preset->FillEnabled);
    // Direct3D 9 passes float render states as the bits of the float in a DWORD, so the expected
    // value is a bit cast and not a conversion.
    EXPECT_EQ(m_device->GetState(R::D3DRS_SLOPESCALEDEPTHBIAS), std::bit_cast<Dx9::DWORD>(-1.0f));
    // A destination factor of one keeps what is already in the target and adds the overlay to it.
    EXPECT_EQ(m_device->GetState(R::D3DRS_DESTBLEND), Dx9::DWORD(R::D3DBLEND_ONE));
    EXPECT_EQ(m_device->GetState(R::D3DRS_CULLMODE), Dx9::DWORD(R::D3DCULL_NONE));
    m_window->EndWireframeOverlay();
    EXPECT_EQ(m_device->GetState(R::D3DRS_SLOPESCALEDEPTHBIAS), 0u) << "the state before";
    EXPECT_EQ(m_device->GetState(R::D3DRS_CULLMODE), Dx9::DWORD(R::D3DCULL_CW));
    // Ending the overlay brings the device's states back, while the preset object still has its
    // fill flag set; the two are checked apart.
    EXPECT_TRUE(preset->FillEnabled);
    EXPECT_FALSE(preset->LineEnabled);
}

TEST_F(Dx9OverlaysTest, SolidColourDrawingPutsBackTheShadersItFound) {
    void* fade = m_window->GetFixedPrograms()->Get(Dx9FixedPrograms::FADE);
    // Without this assert a missing program would make the last shader check compare null with
    // null and pass.
    ASSERT_NE(fade, nullptr);
    // Set on the device itself, not through the renderer, so the renderer can put it back only by
    // having asked the device what was bound.
    m_device->SetVertexShader(fade);
    const ColorRGBA red(1, 0, 0, 1);
    m_window->BeginSolidColorDrawing(false, true, true, false, &red, false, true, false);
    EXPECT_EQ(m_device->GetVertexShader(), nullptr);
    EXPECT_EQ(m_device->GetState(R::D3DRS_FILLMODE), Dx9::DWORD(R::D3DFILL_WIREFRAME));
    // The factor is packed as alpha, red, green, blue, so opaque red is FFFF0000.
    EXPECT_EQ(m_device->GetState(R::D3DRS_TEXTUREFACTOR), 0xFFFF0000u);
    // A program enabled meanwhile stays off while its kind is not kept.
    m_window->OnEnableVertexProgram(0);
    EXPECT_EQ(m_device->GetVertexShader(), nullptr);
    m_window->EndSolidColorDrawing();
    // What comes back is the shader bound before Begin; the program enabled in between does not
    // take its place.
    EXPECT_EQ(m_device->GetVertexShader(), fade);
    EXPECT_EQ(m_device->GetState(R::D3DRS_FILLMODE), Dx9::DWORD(R::D3DFILL_SOLID));
    EXPECT_EQ(m_device->GetState(R::D3DRS_ALPHABLENDENABLE), 0u);
}

TEST_F(Dx9OverlaysTest, LineStripsAndPointsDrawFromTheCallersMemory) {
    // One block of 15 floats, so the address of the first float and a stride of 12 bytes describe
    // it.
    const float points[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    const int indices[5] = {4, 3, 2, 1, 0};
    const ColorRGBA colour(0, 1, 0, 1);
    m_window->DrawLineStrip(5, &points[0][0], nullptr, 3.0f, colour);
    // Type 3 is a line strip: five points make four segments, 12 bytes apart.
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawPrimitiveUP(3,4,12)"});
    EXPECT_EQ(m_device->GetState(R::D3DRS_TEXTUREFACTOR), 0xFF00FF00u);
    m_window->DrawLineStrip(5, &points[0][0], indices, 1.0f, colour);
    // The numbers are type, lowest index, vertex count, segment count, index format and stride.
    // The caller's int indices go out as 32-bit ones without being copied to a buffer on the
    // device.
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawIndexedPrimitiveUP(3,0,5,4," +
                                                std::to_string(R::D3DFMT_INDEX32) + ",12)"});
    m_window->DrawLineStrip(1, &points[0][0], nullptr, 1.0f, colour);
    EXPECT_TRUE(Draws().empty()) << "one point makes no segment";
    {
        QOR::Test::LogCapture log;
        // With five points the indices run from 0 to 4, so 5 is the first one outside. One such
        // index drops the whole strip, since Direct3D would read past the caller's array.
        const int outside[5] = {0, 1, 2, 3, 5};
        m_window->DrawLineStrip(5, &points[0][0], outside, 1.0f, colour);
        EXPECT_TRUE(Draws().empty());
        EXPECT_EQ(log.Last(),
                  "Dx9Renderer: a line strip with an index outside its 5 points is not drawn\n");
    }
    m_window->DrawPoints(5, &points[0][0], indices, 4.0f, colour);
    // Points go out without an index buffer even though indices were given: type 1, five points.
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawPrimitiveUP(1,5,12)"});
    EXPECT_EQ(m_device->GetState(R::D3DRS_POINTSIZE), std::bit_cast<Dx9::DWORD>(4.0f));
}

TEST_F(Dx9OverlaysTest, RectanglesDrawTheirFillAndOutline) {
    const Rectangle rect(10, 20, 30, 40);
    // Varies the four arguments that decide what is drawn and returns the resulting draw calls;
    // the rest stay off.
    const auto draw = [&](const ColorRGBA& colour, bool invert, bool fill, float border) {
        m_window->DrawRectangle(rect, colour, invert, false, false, fill, border, false, false, 0,
                                false, 0);
        return Draws();
    };
    // Nothing is left to draw without a fill and with a border of 0. In the next call fill and
    // border are both on, but alpha 0 makes them invisible, so they are skipped.
    EXPECT_TRUE(draw(ColorRGBA(1, 1, 1, 1), false, false, 0.0f).empty());
    EXPECT_TRUE(draw(ColorRGBA(1, 1, 1, 0), false, true, 1.0f).empty());
    // Inverting draws whatever the alpha, and blends with the colours beneath.
    EXPECT_EQ(draw(ColorRGBA(1, 1, 1, 0), true, true, 0.0f),
              std::vector<std::string>{"DrawPrimitive(5,0,2)"});
    // The source is multiplied by one minus the colour beneath, so white yields the inverse: 0.25
    // in the target contributes 0.75.
    EXPECT_EQ(m_device->GetState(R::D3DRS_SRCBLEND), Dx9::DWORD(R::D3DBLEND_INVDESTCOLOR));
    EXPECT_EQ(m_device->GetState(R::D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(draw(ColorRGBA(1, 1, 1, 1), true, false, 1.0f),
              std::vector<std::string>{"DrawPrimitive(3,0,4)"});
    // The outline through the pixel centres, from the bottom of an 600 pixel target.
    const Dx9::D3DMATRIX world = m_device->GetTransform(R::D3DTS_WORLD);
    // The outline joins the centres of the corner pixels, so 30 × 40 pixels span 29 × 39. It
    // starts at 10 + 0.5 = 10.5 and 600 - 20 - 0.5 = 579.5, and the height is negative because y
    // is turned upside down.
    EXPECT_FLOAT_EQ(world.m[0][0], 29.0f);
    EXPECT_FLOAT_EQ(world.m[1][1], -39.0f);
    EXPECT_FLOAT_EQ(world.m[3][0], 10.5f);
    EXPECT_FLOAT_EQ(world.m[3][1], 579.5f);
}

TEST_F(Dx9OverlaysTest, TexturePreviewsChooseTheirChannelProgram) {
    // The loop below expects a pixel shader to be set, which needs this program.
    ASSERT_TRUE(m_window->GetFixedPrograms()->Exists(Dx9FixedPrograms::CHANNEL_2D));
    m_window->Begin2D();
    Take();
    // Highlight is null when there is none; Constants lists the expected uploads in order, as
    // first register and register count.
    struct Case {
        const char* Name;
        float Brightness, Contrast;
        const float* Highlight;
        std::vector<std::string> Constants;
    };
    const float highlight[4] = {0.25f, 0.75f, 0.25f, 0.75f};
    // A brightness other than 0 adds a third register to the plain upload. A highlight instead
    // sends registers 0 and 1 in two separate calls.
    const Case cases[] = {
        {"plain", 0.0f, 1.0f, nullptr, {"SetPixelShaderConstantF(0,2)"}},
        {"adjusted", 0.1f, 1.0f, nullptr, {"SetPixelShaderConstantF(0,3)"}},
        {"highlight",
         0.0f,
         1.0f,
         highlight,
         {"SetPixelShaderConstantF(0,1)", "SetPixelShaderConstantF(1,1)"}},
    };
    for (const Case& c : cases) {
        m_window->DrawTexturePreview(Rectangle(0, 0, 32, 32), false, false, true, false, false,
                                     c.Brightness, c.Contrast, c.Highlight);
        // One recording serves all the checks of this case, as Take() would return nothing the
        // second time.
        const std::vector<std::string> calls = Take();
        std::vector<std::string> constants;
        for (const std::string& line : calls)
            if (line.rfind("SetPixelShaderConstantF", 0) == 0) constants.push_back(line);
        EXPECT_EQ(constants, c.Constants) << c.Name;
        EXPECT_TRUE(Contains(calls, "SetPixelShader(shader)")) << c.Name;
        // The shader must be unbound as the very last call, or whatever is drawn next would run
        // through the channel program.
        EXPECT_EQ(calls.back(), "SetPixelShader(null)") << c.Name;
        EXPECT_EQ(CountCalls(calls, "DrawPrimitive"), 1) << c.Name;
    }
    // The cube cross inside its scissor rectangle.
    m_window->DrawCubeTexturePreview(0, Rectangle(0, 0, 60, 80), true, true, true, true, true, 0,
                                     1);
    const std::vector<std::string> calls = Take();
    // Six faces of two triangles each, in one triangle list.
    EXPECT_TRUE(Contains(calls, "DrawPrimitive(4,0,12)"));
    // Depth 0 shows that the scissor rectangle pushed for the cross was popped again.
    EXPECT_EQ(m_window->GetScissorDepth(), 0);
    m_window->End2D();
}

TEST_F(Dx9OverlaysTest, EdgeOverlaysFadeOnlyOverAValidRange) {
    m_window->BeginEdgeOverlay(0, 0, false);
    Take();
    // A range that starts at 0 does not count as valid, so neither the fade constants nor a shader
    // is set and the edges are drawn unfaded.
    m_window->DrawEdgeOverlay(0.0f, 5.0f, 0);
    std::vector<std::string> calls = Take();
    EXPECT_EQ(CountCalls(calls, "SetVertexShaderConstantF"), 0);
    EXPECT_FALSE(Contains(calls, "SetVertexShader(shader)"));
    // Side 1 clips too; the fade constants go to register 5.
    m_window->DrawEdgeOverlay(1.0f, 5.0f, 1);
    calls = Take();
    EXPECT_TRUE(Contains(calls, "SetVertexShaderConstantF(5,1)"));
    EXPECT_TRUE(Contains(calls, "SetVertexShader(shader)"));
    EXPECT_TRUE(Contains(calls, "SetPixelShader(shader)"));
    // The grid's cells then upload their matrix, fade plane, colour and clip plane.
    const Matrix3f frame(Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0), true);
    // Row 0 with columns 0 and 1, so two cells and two draws.
    const int ranges[] = {0, 2};
    m_window->DrawGrid(0, 1, ranges, frame, false, 1.0f, ColorRGBA(1, 1, 1, 1), false, false,
                       ColorRGBA(0, 0, 0, 0), ColorRGBA(0, 0, 0, 0), Plane3f());
    calls = Take();
    EXPECT_EQ(CountCalls(calls, "DrawPrimitive"), 2);
    // The matrix fills registers 0 to 3 and the single uploads take 4, 6 and 7, which leaves
    // register 5 to the fade constants sent earlier. The order of the calls is not checked.
    for (const char* line : {"SetVertexShaderConstantF(6,1)", "SetVertexShaderConstantF(0,4)",
                             "SetVertexShaderConstantF(4,1)", "SetVertexShaderConstantF(7,1)"})
        EXPECT_TRUE(Contains(calls, line)) << line;
    m_window->EndEdgeOverlay();
    EXPECT_EQ(m_device->GetState(R::D3DRS_ALPHABLENDENABLE), 0u);
}

// ---- Both back ends -----------------------------------------------------------------------

class Dx9OverlayPixelsTest : public QOR::Test::BackendPair {};

TEST_F(Dx9OverlayPixelsTest, RectanglesMatchTheOtherBackEnd) {
    // Four cases in one frame: an opaque fill, a translucent fill with a border, an outline alone,
    // and an inverted fill. The last overlaps the second from x 20 to 28 and y 40 to 56, so it
    // also inverts a blended colour, and the drawing order matters.
    const Frames frames = Draw([](Renderer& r) {
        r.Begin2D();
        r.DrawRectangle(Rectangle(4, 6, 30, 20), ColorRGBA(1, 0.5f, 0, 1), false, false, false,
                        true, 0.0f, false, false, 0, false, 0);
        r.DrawRectangle(Rectangle(20, 30, 36, 26), ColorRGBA(0, 0.5f, 1, 0.5f), false, false, false,
                        true, 1.0f, false, false, 0, false, 0);
        r.DrawRectangle(Rectangle(40, 2, 20, 20), ColorRGBA(1, 1, 1, 1), false, false, false, false,
                        1.0f, false, false, 0, false, 0);
        r.DrawRectangle(Rectangle(8, 40, 20, 20), ColorRGBA(1, 1, 1, 1), true, false, false, true,
                        0.0f, false, false, 0, false, 0);
        r.End2D();
    });
    ExpectAlike(frames, "rectangles");
    // Colours reach the device as bytes truncated toward zero.
    EXPECT_EQ(At(frames.D3D, 10, 50), (std::vector<int>{255, 127, 0, 255})) << "the fill";
}

TEST_F(Dx9OverlayPixelsTest, CubePreviewsMatchTheOtherBackEnd) {
    // A cube texture of each back end's own, each face in four colours so that a face turned
    // or mirrored shows.
    ObjectPointer<Texture> textures[2];
    // One texture for each back end, index 0 for OpenGL and 1 for Direct3D, both with the same 72
    // bytes of image data.
    for (auto& texture : textures) {
        auto* data = new unsigned char[6 * 4 * 3];
        for (int face = 0; face < 6; ++face) {
            for (int texel = 0; texel < 4; ++texel) {
                unsigned char* p = data + (face * 4 + texel) * 3;
                // Red rises by 40 from face to face, while green and blue follow the texel's two
                // bits: texel 2 of face 1 is (60, 30, 230).
                p[0] = static_cast<unsigned char>(40 * face + 20);
                p[1] = static_cast<unsigned char>(texel & 1 ? 230 : 30);
                p[2] = static_cast<unsigned char>(texel & 2 ? 230 : 30);
            }
        }
        texture = new Texture("cube", new Image(Image::IT_CUBE_RGB888, 2, 2, data, "", false),
                              Texture::TEXTURE_CUBE);
        // Without interpolation the four colours stay as sharp blocks, so a difference between the
        // frames points to placement or orientation.
        texture->SetFilterType(Texture::NEAREST);
    }
    const Frames frames = Draw([&](Renderer& r) {
        Texture* texture = textures[dynamic_cast<Dx9Renderer*>(&r) ? 1 : 0];
        r.Begin2D();
        r.SetTextureUnit(0);
        // The preview draws what is bound to the unit, so the texture is enabled on unit 0 first
        // and disabled again before the 2D mode ends.
        r.EnableTexture(texture);
        r.DrawCubeTexturePreview(0, Rectangle(2, 0, 60, 64), false, true, true, true, false, 0, 1);
        r.DisableTexture(texture);
        r.End2D();
    });
    ExpectAlike(frames, "cube_preview");
    // The renderer that uploaded a texture is the one to release it.
    m_gl->ReleaseTexture(textures[0]);
    m_d3d->ReleaseTexture(textures[1]);
}

TEST_F(Dx9OverlayPixelsTest, ImagesBlendLikeTheOtherBackEnd) {
    // A 4 × 4 image: opaque red, half-transparent green, clear blue and white rows.
    auto* data = new unsigned char[4 * 4 * 4];
    // The rows differ in colour and in alpha, so both a flipped image and a wrong blend show: the
    // clear blue row must leave the background as it is.
    const unsigned char rows[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {255, 255, 255, 255}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) std::memcpy(data + (y * 4 + x) * 4, rows[y], 4);
    }
    ObjectPointer<Image> image = new Image(Image::IT_RGBA8888, 4, 4, data, "", false);
    const Frames frames = Draw([&](Renderer& r) {
        r.Begin2D();
        // Drawn once texel for pixel and once enlarged four times, so that scaling is compared as
        // well as blending.
        r.DrawImage(Rectangle(10, 10, 4, 4), image);
        r.DrawImage(Rectangle(40, 30, 16, 16), image);
        r.DrawImage(Rectangle(-2, 60, 8, 8), image);  // cut by the target's edges
        r.End2D();
    });
    ExpectAlike(frames, "images");
}

}  // namespace
}  // namespace QOR
