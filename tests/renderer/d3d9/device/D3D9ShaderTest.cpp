// Shaders on the device: each instruction, run on a floating-point target, gives the shader
// model's result (also where OpenGL's programs differ); versions above the profile are
// refused; bad tokens fail.
#include "D3D9DeviceFixture.h"

#include "renderer/d3d9/device/D3D9ShaderAssembler.h"
#include "renderer/d3d9/device/IDirect3DPixelShader9.h"
#include "renderer/d3d9/device/IDirect3DTexture9.h"
#include "renderer/d3d9/device/IDirect3DVertexShader9.h"

#include <cmath>
#include <string>

namespace QOR::D3D9 {
namespace {

// Adds a floating-point render target and a system-memory surface to read it back with, so that
// shader results can be checked outside 0..1 and finer than a byte.
class D3D9ShaderTest : public D3D9DeviceTest {
protected:
    void SetUp() override {
        D3D9DeviceTest::SetUp();
        // A skip or failed assertion in the base SetUp returns only from that function, so without
        // this check the lines below would use a null device.
        if (IsSkipped() || m_device == nullptr) return;
        // Four 32-bit floats a pixel, so negative and large results such as 512 arrive unclamped.
        ASSERT_EQ(m_device->CreateRenderTarget(SIZE, SIZE, D3DFMT_A32B32G32R32F,
                                               D3DMULTISAMPLE_NONE, 0, 0, &m_target, nullptr),
                  D3D_OK);
        // Has the size and format of m_target, as GetRenderTargetData requires.
        ASSERT_EQ(m_device->CreateOffscreenPlainSurface(SIZE, SIZE, D3DFMT_A32B32G32R32F,
                                                        D3DPOOL_SYSTEMMEM, &m_floats, nullptr),
                  D3D_OK);
        // One row per register, c0 to c3. Both stages get the same values, so a case can do its
        // work in either shader. The expected numbers in the tests are worked out from these, so
        // changing one means working them out again.
        const float constants[4][4] = {
            {1, 2, 3, 4}, {0.5f, 0.5f, 0.5f, 0.5f}, {-1, 0, 1, -2}, {-8, 2, 0.25f, 3}};
        // The count is in registers of four floats, so 4 covers all 16 values.
        ASSERT_EQ(m_device->SetVertexShaderConstantF(0, &constants[0][0], 4), D3D_OK);
        ASSERT_EQ(m_device->SetPixelShaderConstantF(0, &constants[0][0], 4), D3D_OK);
    }
    void TearDown() override {
        // Both surfaces must go before the base TearDown, which expects only the device's back
        // buffer and depth surface to be alive.
        if (m_target != nullptr) m_target->Release();
        if (m_floats != nullptr) m_floats->Release();
        D3D9DeviceTest::TearDown();
    }

    std::vector<DWORD> Tokens(const std::string& text) {
        std::vector<DWORD> tokens;
        std::string messages;
        EXPECT_TRUE(D3D9ShaderAssembler::Assemble(text.c_str(), text.size(), tokens, messages))
            << text << messages;
        return tokens;
    }

    // Draws the whole float target with the shaders (the vertex one's body after its
    // position, the pixel one's body ending in r0) and reads the middle pixel.
    std::vector<float> Run(const std::string& vertexBody, const std::string& pixelBody) {
        // The vertex shader passes v0 straight on as the position, so the quad's corners are
        // already in clip space. The bodies are pasted in as text, so each of their lines must end
        // with a newline.
        const std::vector<DWORD> vertexTokens =
            Tokens("vs_2_0\ndcl_position v0\nmov oPos, v0\n" + vertexBody);
        const std::vector<DWORD> pixelTokens =
            Tokens("ps_2_0\ndcl t0\n" + pixelBody + "mov oC0, r0\n");
        IDirect3DVertexShader9* vertex = nullptr;
        IDirect3DPixelShader9* pixel = nullptr;
        EXPECT_EQ(m_device->CreateVertexShader(vertexTokens.data(), &vertex), D3D_OK);
        EXPECT_EQ(m_device->CreatePixelShader(pixelTokens.data(), &pixel), D3D_OK);
        // No case expects -99, so a run that could not create its shaders fails the comparisons
        // instead of passing by chance.
        std::vector<float> result(4, -99.0f);
        if (vertex == nullptr || pixel == nullptr) return result;
        // Set before the Clear, which works on the current target. Clearing to 0 gives pixels that
        // the shader drops a known value.
        EXPECT_EQ(m_device->SetRenderTarget(0, m_target), D3D_OK);
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
                  D3D_OK);
        EXPECT_EQ(m_device->SetVertexShader(vertex), D3D_OK);
        EXPECT_EQ(m_device->SetPixelShader(pixel), D3D_OK);
        EXPECT_EQ(m_device->SetFVF(VERTEX_FVF), D3D_OK);
        // Without culling the result does not depend on the quad's winding.
        EXPECT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        // The vertex shader declares no colour input, so RED has no effect on the result. The
        // colour is there because the vertex format has one.
        const std::vector<Vertex> quad = Quad(-1, -1, 1, 1, 0.5f, RED);
        m_device->BeginScene();
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(Vertex)),
                  D3D_OK);
        m_device->EndScene();
        EXPECT_EQ(m_device->GetRenderTargetData(m_target, m_floats), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(m_floats->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // A pixel is 16 bytes, so this is pixel (3, 3). With a pitch of 128 it starts at 3 * 128 +
        // 3 * 16 = 432. The quad covers the whole target, and the vertex outputs come from
        // constants, so the other pixels hold the same value.
        std::memcpy(result.data(),
                    static_cast<std::uint8_t*>(locked.pBits) + 3 * locked.Pitch + 3 * 16, 16);
        m_floats->UnlockRect();
        // Null puts the fixed-function pipeline back, so the device no longer uses the shaders
        // when they are released.
        m_device->SetVertexShader(nullptr);
        m_device->SetPixelShader(nullptr);
        vertex->Release();
        pixel->Release();
        // The back buffer becomes the target again, so the float target is not still set on the
        // device when TearDown releases it. GetBackBuffer adds a reference, which has to be
        // released here.
        IDirect3DSurface9* backBuffer = nullptr;
        m_device->GetBackBuffer(0, 0, 0, &backBuffer);
        m_device->SetRenderTarget(0, backBuffer);
        backBuffer->Release();
        return result;
    }

    // Drawn to by the shaders. It cannot be locked directly, so its contents are copied to
    // m_floats first.
    IDirect3DSurface9* m_target = nullptr;
    IDirect3DSurface9* m_floats = nullptr;
};

// Constants: c0 (1, 2, 3, 4), c1 (0.5, 0.5, 0.5, 0.5), c2 (-1, 0, 1, -2), c3 (-8, 2, 0.25, 3).
TEST_F(D3D9ShaderTest, EachInstructionGivesTheShaderModelsResult) {
    // Both bodies are completed by Run. An empty vertex body means that the pixel shader computes
    // the result itself, and a vertex result travels through oT0 to t0.
    struct Case {
        const char* vertex;  // after the position
        const char* pixel;   // ends with its result in r0
        float expected[4];
    };
    // Some results worked out: dp2add is 1 * 1 + 2 * 2 + 3 = 8; lit on (1, 2, 3, 4) gives z = 2^4
    // = 16; nrm divides w as well by the length of xyz, so -2 becomes -1.414; m4x4 takes the dot
    // product of c1 with c0, c1, c2 and c3 in turn, giving 5, 1, -1 and -1.375. With relative
    // addresses, 2.6 rounds to 3 and reads c3, 1.4 rounds to 1 and reads c1, and c3.y = 2 with an
    // offset of 198 reads c200.
    const Case cases[] = {
        {"", "add r0, c0, c1\n", {1.5f, 2.5f, 3.5f, 4.5f}},
        {"", "mad r0, c0, c1, -c2\n", {1.5f, 1, 0.5f, 4}},
        {"", "mul_sat r0, c0, c1\n", {0.5f, 1, 1, 1}},
        // cmp takes the second operand where the first is >= 0 (0 included).
        {"", "cmp r0, c2, c0, c1\n", {0.5f, 2, 3, 0.5f}},
        // pow and log take the absolute value; scalar operations read the named component.
        {"", "pow r0, c3.x, c3.w\n", {512, 512, 512, 512}},
        {"", "log r0, c3.x\n", {3, 3, 3, 3}},
        {"", "exp r0, c3.w\n", {8, 8, 8, 8}},
        {"", "rcp r0, c0\n", {0.25f, 0.25f, 0.25f, 0.25f}},  // w without a swizzle
        {"", "rsq r0, -c0.w\n", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"", "frc r0, c3\n", {0, 0, 0.25f, 0}},
        {"", "min r0, c0, c2\nmax r0.w, c0.w, c2.w\n", {-1, 0, 1, 4}},
        {"", "dp3 r0, c0, c2\n", {2, 2, 2, 2}},
        {"", "dp4 r0, c0, c2\n", {-6, -6, -6, -6}},
        {"", "lrp r0, c1, c0, c2\n", {0, 1, 2, 1}},
        {"", "dp2add r0, c0, c0, c3.w\n", {8, 8, 8, 8}},
        {"", "crs r0.xyz, c0, c2\nmov r0.w, c1.w\n", {2, -4, 2, 0.5f}},
        {"", "nrm r0, c2\n", {-0.7071068f, 0, 0.7071068f, -1.4142135f}},
        {"", "abs r0, c2\n", {1, 0, 1, 2}},
        // Values reach the pixel shader through a texture coordinate.
        {"mov oT0, c0\n", "mov r0, t0\n", {1, 2, 3, 4}},
        {"slt oT0, c2, c1\n", "mov r0, t0\n", {1, 1, 0, 1}},
        {"sge oT0, c2, c1\n", "mov r0, t0\n", {0, 0, 1, 0}},
        {"dst oT0, c0, c3\n", "mov r0, t0\n", {1, 4, 3, 3}},
        {"lit oT0, c0\n", "mov r0, t0\n", {1, 1, 16, 1}},
        {"m4x4 oT0, c1, c0\n", "mov r0, t0\n", {5, 1, -1, -1.375f}},
        {"pow r0, c3.x, c3.w\nmov oT0, r0\n", "mov r0, t0\n", {512, 512, 512, 512}},
        {"log r0, c3.x\nmov oT0, r0\n", "mov r0, t0\n", {3, 3, 3, 3}},
        // sincos: x the cosine, y the sine, z and w kept; any angle.
        {"mov r0, c1\nsincos r0.xy, c2.z, c4, c5\nmov oT0, r0\n",
         "mov r0, t0\n",
         {0.5403023f, 0.8414710f, 0.5f, 0.5f}},
        {"mov r0, c1\nsincos r0.y, c3.x, c4, c5\nmov oT0, r0\n",
         "mov r0, t0\n",
         {0.5f, -0.9893582f, 0.5f, 0.5f}},
        {"mov r0, c2\nsincos r0.xy, -c3.w, c4, c5\nmov oT0, r0\n",
         "mov r0, t0\n",
         {-0.9899925f, -0.1411200f, 1, -2}},
        // Constants read relative to a0.x: mova rounds to the nearest; a0.x may be negative;
        // constants defined in the shader stay in their places, also far from the start.
        {"mova a0.x, c2.z\nmov oT0, c[a0.x + 2]\n", "mov r0, t0\n", {-8, 2, 0.25f, 3}},
        {"def c10, 1.4, 2.6, 0, 0\nmova a0.x, c10.y\nmov oT0, c[a0.x]\n",
         "mov r0, t0\n",
         {-8, 2, 0.25f, 3}},
        {"def c10, 1.4, 2.6, 0, 0\nmova a0.x, c10\nmov oT0, c0[a0.x]\n",
         "mov r0, t0\n",
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"mova a0.x, c2.x\nmov oT0, c[a0.x + 3]\n", "mov r0, t0\n", {-1, 0, 1, -2}},
        {"def c200, 5, 6, 7, 8\nmova a0.x, c3.y\nadd oT0, c[198 + a0.x], c1\n",
         "mov r0, t0\n",
         {5.5f, 6.5f, 7.5f, 8.5f}},
        {"def c200, 5, 6, 7, 8\nmova a0.x, c3.y\nadd oT0, c[a0.x + 1], c[a0.x + 198]\n",
         "mov r0, t0\n",
         {-3, 8, 7.25f, 11}},
    };
    // Each case goes through a full Run with new shaders, and the failure text holds both bodies,
    // which tells the cases apart.
    for (const Case& c : cases) {
        const std::vector<float> result = Run(c.vertex, c.pixel);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(result[i], c.expected[i], 1e-4f)
                << c.vertex << c.pixel << " component " << i;
    }
}

// Each Run starts from a target cleared to 0 and writes c0, so a first component of 1 means the
// pixel was kept and 0 means it was dropped.
TEST_F(D3D9ShaderTest, TexkillLooksAtXyzOnly) {
    // A negative w keeps the pixel; a negative y drops it (the clear value stays).
    EXPECT_EQ(Run("mov oT0, c2.zzzw\n", "texkill t0\nmov r0, c0\n")[0], 1.0f);
    // The swizzle zxzz of c2 gives (1, -1, 1, 1), with only y negative. The call above uses zzzw,
    // which is (1, 1, 1, -2).
    EXPECT_EQ(Run("mov oT0, c2.zxzz\n", "texkill t0\nmov r0, c0\n")[0], 0.0f);
}

TEST_F(D3D9ShaderTest, ProfilesAndBadTokensAreRefused) {
    ::QOR::Test::LogCapture log;
    // The program uses nothing beyond plain ps_2_0 except its version, so a refusal further down
    // can only come from the version check.
    const std::vector<DWORD> extended = Tokens("ps_2_x\ndcl t0\nmov oC0, t0\n");
    const std::vector<DWORD> vertex = Tokens("vs_2_0\ndcl_position v0\nmov oPos, v0\n");
    IDirect3DPixelShader9* pixel = nullptr;
    // The driver's profile runs 2_x; the shader model 2 one does not.
    ASSERT_EQ(m_device->CreatePixelShader(extended.data(), &pixel), D3D_OK);
    UINT size = 0;
    // A null data pointer asks only for the size, which is given in bytes and includes the version
    // and end tokens.
    ASSERT_EQ(pixel->GetFunction(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, extended.size() * 4);
    pixel->Release();
    // A device keeps the profile that was set when it was made. The setting changes twice more
    // below, and the first device still refuses 2_x after that.
    ASSERT_TRUE(IDirect3D9::SetCapsProfile("shader-model-2"));
    IDirect3DDevice9* plain = MakeDevice(0);
    IDirect3D9::SetCapsProfile("fixed-function");
    IDirect3DDevice9* none = MakeDevice(0);
    // The setting is static and not tied to a device, so it is put back for the tests that follow.
    IDirect3D9::SetCapsProfile("driver");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(none, nullptr);
    // A valid program above the device's profile gives D3DERR_NOTAVAILABLE, while the malformed
    // ones below give D3DERR_INVALIDCALL.
    EXPECT_EQ(plain->CreatePixelShader(extended.data(), &pixel), D3DERR_NOTAVAILABLE);
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(plain->CreateVertexShader(vertex.data(), &shader), D3D_OK);
    shader->Release();
    // The same vertex program that the shader model 2 device has just accepted is refused here, so
    // the profile alone decides.
    EXPECT_EQ(none->CreateVertexShader(vertex.data(), &shader), D3DERR_NOTAVAILABLE);
    plain->Release();
    none->Release();

    // A mov that claims two operands, with neither those nor an end token behind it. It is used
    // only as the start of the padded stream.
    const DWORD unended[] = {D3DPS_VERSION(2, 0), D3D9SIO_MOV | 2u << 24};
    std::vector<DWORD> padded(unended, unended + 2);
    // The zeros are real memory, so a search for the end token reads valid tokens until it gives
    // up at its limit.
    padded.resize(70000, 0);  // no end token within the limit
    // The mov claims nine operand tokens, but only the end token follows it. A reader that trusted
    // the count would run past the array.
    const DWORD truncated[] = {D3DPS_VERSION(2, 0), D3D9SIO_MOV | 9u << 24, D3D9_SHADER_END};
    // The instruction claims no operands and the stream ends properly, so only its number is at
    // fault.
    const DWORD unknown[] = {D3DPS_VERSION(2, 0), 0x7777u | 0u << 24, D3D9_SHADER_END};
    // Four registers' worth of values, enough for the constants case, which starts at c30 and
    // would reach c33.
    const float values[16] = {};
    struct Case {
        const char* name;
        HRESULT result;
    };
    // The calls are made while the table is being filled, in the order written. The loop below
    // only compares their results.
    const Case cases[] = {
        {"null tokens", m_device->CreatePixelShader(nullptr, &pixel)},
        {"vertex tokens for a pixel shader", m_device->CreatePixelShader(vertex.data(), &pixel)},
        {"no end token", m_device->CreatePixelShader(padded.data(), &pixel)},
        {"operands past the end", m_device->CreatePixelShader(truncated, &pixel)},
        {"unknown instruction", m_device->CreatePixelShader(unknown, &pixel)},
        {"constants past c31", m_device->SetPixelShaderConstantF(30, values, 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.name;
    // The pointer still held the address of the shader released earlier, so null shows that the
    // refused calls reset it.
    EXPECT_EQ(pixel, nullptr);
}

}  // namespace
}  // namespace QOR::D3D9

namespace QOR::D3D9 {
namespace {

TEST_F(D3D9ShaderTest, ShadersReadDeclaredInputsAndSampleTextures) {
    // A 1 x 1 green texture on stage 1, sampled by the pixel shader through s1 at the texture
    // coordinates the vertex shader passes on, modulated by the vertex colour.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        m_device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Opaque green in A8R8G8B8. The texture has a single pixel, so one copy of 4 bytes fills it
    // and the pitch does not matter.
    const D3DCOLOR green = 0xFF00FF00;
    std::memcpy(locked.pBits, &green, 4);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(1, texture), D3D_OK);
    // The colour and texture coordinate sit in v3 and v7, with a gap between them. The vertex data
    // must therefore be matched to the inputs by their declared usage and not by register number.
    const std::vector<DWORD> vertexTokens = Tokens(
        "vs_2_0\ndcl_position v0\ndcl_color v3\ndcl_texcoord0 v7\n"
        "mov oPos, v0\nmov oD0, v3\nmov oT2, v7\n");
    // Here v0 is the interpolated diffuse colour that the vertex shader wrote to oD0, not the
    // position. The coordinates arrive in t2 because they were written to oT2.
    const std::vector<DWORD> pixelTokens = Tokens(
        "ps_2_0\ndcl v0\ndcl t2\ndcl_2d s1\ntexld r0, t2, s1\nmul r0, r0, v0\n"
        "mov oC0, r0\n");
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(vertexTokens.data(), &vertex), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(pixelTokens.data(), &pixel), D3D_OK);
    ASSERT_EQ(m_device->SetVertexShader(vertex), D3D_OK);
    ASSERT_EQ(m_device->SetPixelShader(pixel), D3D_OK);
    // Laid out as the FVF set below reads it: position, packed diffuse colour, then one pair of
    // texture coordinates, 24 bytes in all.
    struct TexturedVertex {
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };
    std::vector<TexturedVertex> quad;
    // Quad supplies only the positions; its colour argument is dropped. Every corner gets the same
    // grey and the same coordinates, so the whole quad has one colour.
    for (const Vertex& corner : Quad(-1, -1, 1, 1, 0.5f, 0))
        quad.push_back({corner.x, corner.y, corner.z, 0xFF808080, 0.5f, 0.5f});
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ClearAll(BLACK);
    m_device->BeginScene();
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof quad[0]),
              D3D_OK);
    m_device->EndScene();
    const D3DCOLOR pixelColor = Pixel(4, 4);
    // Pixel has already removed the alpha byte, so this shift leaves red alone. The texture has no
    // red, so the product should be 0.
    EXPECT_LE(pixelColor >> 16, 1u);
    // Full green times 0x80 / 255 comes back as about 128. The margin of 2 allows for rounding in
    // the driver.
    EXPECT_NEAR(double(pixelColor >> 8 & 0xFF), 128.0, 2.0);
    // Back to the fixed stages: the texture on stage 1 is not used by stage 0's default.
    ASSERT_EQ(m_device->SetVertexShader(nullptr), D3D_OK);
    // With both shaders unset, the same vertices are drawn again through the fixed-function
    // stages.
    ASSERT_EQ(m_device->SetPixelShader(nullptr), D3D_OK);
    ClearAll(BLACK);
    m_device->BeginScene();
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof quad[0]),
              D3D_OK);
    m_device->EndScene();
    // Stage 0 has no texture, so the diffuse grey comes out unchanged. Green from the texture on
    // stage 1 would show as a lower red and blue.
    EXPECT_EQ(Pixel(4, 4), 0x808080u);
    // Taken off the stage before the release, so the device holds no reference and the live-object
    // count in TearDown comes out right.
    ASSERT_EQ(m_device->SetTexture(1, nullptr), D3D_OK);
    vertex->Release();
    pixel->Release();
    texture->Release();
}

// Colours of three or four floats (a tangent frame, say) reach the vertex shader as they are:
// not clamped to 0..1 nor rounded to bytes. Each set is passed on as texture coordinates and
// read back from the float target; the packed colour beside them still reads as bytes.
TEST_F(D3D9ShaderTest, FloatColoursReachTheVertexShaderUnclamped) {
    // Both colours go out through texture coordinates because the colour outputs of a vertex
    // shader may be clamped to 0..1 on the way.
    const std::vector<DWORD> vertexTokens = Tokens(
        "vs_2_0\ndcl_position v0\ndcl_color0 v3\ndcl_color1 v4\n"
        "mov oPos, v0\nmov oT0, v3\nmov oT1, v4\n");
    // The second colour has only three expected values, as its w is not compared.
    struct Case {
        std::uint8_t Type0, Type1;
        float Expected0[4], Expected1[3];
    };
    // A FLOAT3 colour's w reads 1, as for any shorter float input.
    const Case cases[] = {
        {D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, {-1, 0.25f, 2, 1}, {-0.5f, 0.75f, 3}},
        {D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT3, {-1, 0.25f, 2, -3}, {-0.5f, 0.75f, 3}},
    };
    struct FloatVertex {
        float x, y, z;
        float colour0[4];
        float colour1[4];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Type0));
        // A FLOAT4 takes 16 bytes and a FLOAT3 takes 12. The second colour therefore starts at
        // byte 28 or 24, right behind the first.
        const UINT size0 = c.Type0 == D3DDECLTYPE_FLOAT4 ? 16 : 12;
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, c.Type0, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, std::uint16_t(12 + size0), c.Type1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
            D3DDECL_END};
        // The vertex as the elements lay it out: floats after the position, packed.
        std::vector<float> vertices;
        // The fourth floats are added only for a FLOAT4 colour: -3 for the first and 7 for the
        // second. These pushes must follow the element table, or every later offset would be
        // wrong.
        for (const Vertex& corner : Quad(-1, -1, 1, 1, 0.5f, 0)) {
            vertices.insert(vertices.end(), {corner.x, corner.y, corner.z, -1, 0.25f, 2});
            if (c.Type0 == D3DDECLTYPE_FLOAT4) vertices.push_back(-3);
            vertices.insert(vertices.end(), {-0.5f, 0.75f, 3});
            if (c.Type1 == D3DDECLTYPE_FLOAT4) vertices.push_back(7);
        }
        // Derived from the data: six vertices of 10 floats are 60 floats, and 60 / 6 * 4 gives 40
        // bytes. Each case has one FLOAT3 and one FLOAT4, so the stride is the same for both.
        const UINT stride = UINT(vertices.size() / 6 * sizeof(float));
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        // The pixel shader has one output, so each colour gets its own draw, with a shader that
        // reads t0 for the first and t1 for the second.
        for (int set = 0; set < 2; ++set) {
            const std::vector<DWORD> pixelTokens =
                Tokens("ps_2_0\ndcl t" + std::to_string(set) + "\nmov oC0, t" +
                       std::to_string(set) + "\n");
            IDirect3DVertexShader9* vertex = nullptr;
            IDirect3DPixelShader9* pixel = nullptr;
            ASSERT_EQ(m_device->CreateVertexShader(vertexTokens.data(), &vertex), D3D_OK);
            ASSERT_EQ(m_device->CreatePixelShader(pixelTokens.data(), &pixel), D3D_OK);
            ASSERT_EQ(m_device->SetRenderTarget(0, m_target), D3D_OK);
            ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
                      D3D_OK);
            ASSERT_EQ(m_device->SetVertexShader(vertex), D3D_OK);
            ASSERT_EQ(m_device->SetPixelShader(pixel), D3D_OK);
            // Used in place of an FVF code, whose diffuse and specular colours are packed 4-byte
            // values and cannot describe floats.
            ASSERT_EQ(m_device->SetVertexDeclaration(declaration), D3D_OK);
            ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
            m_device->BeginScene();
            EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices.data(), stride),
                      D3D_OK);
            m_device->EndScene();
            ASSERT_EQ(m_device->GetRenderTargetData(m_target, m_floats), D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(m_floats->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            float read[4];
            // Pixel (3, 3) again, at 16 bytes a pixel, as in Run.
            std::memcpy(read, static_cast<std::uint8_t*>(locked.pBits) + 3 * locked.Pitch + 3 * 16,
                        16);
            m_floats->UnlockRect();
            // The index of the texture coordinate set is also the index of the colour, so it picks
            // the expected row.
            const float* expected = set == 0 ? c.Expected0 : c.Expected1;
            for (int k = 0; k < (set == 0 ? 4 : 3); ++k)
                EXPECT_FLOAT_EQ(read[k], expected[k]) << "set " << set << " component " << k;
            // Both shaders are made anew for each set, so they are unset and released before the
            // next round.
            m_device->SetVertexShader(nullptr);
            m_device->SetPixelShader(nullptr);
            vertex->Release();
            pixel->Release();
        }
        // Puts the device's own target back before the next case and before TearDown releases
        // m_target.
        IDirect3DSurface9* backBuffer = nullptr;
        m_device->GetBackBuffer(0, 0, 0, &backBuffer);
        m_device->SetRenderTarget(0, backBuffer);
        backBuffer->Release();
        declaration->Release();
    }
    // Two floats make no colour.
    const D3DVERTEXELEMENT9 twoFloats[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END};
    IDirect3DVertexDeclaration9* refused = nullptr;
    EXPECT_EQ(m_device->CreateVertexDeclaration(twoFloats, &refused), D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace QOR::D3D9
