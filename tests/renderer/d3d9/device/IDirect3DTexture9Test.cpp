// Textures on the device: each format read back through a draw, the stage operations, mip
// levels, cube and volume textures, samplers, texture transforms, several vertex streams and
// the failure codes of bad texture calls.
#include "D3D9DeviceFixture.h"

#include "renderer/d3d9/device/D3D9Format.h"
#include "renderer/d3d9/device/IDirect3DCubeTexture9.h"
#include "renderer/d3d9/device/IDirect3DTexture9.h"
#include "renderer/d3d9/device/IDirect3DVolumeTexture9.h"

#include <Imath/half.h>

#include <cstdlib>

namespace QOR::D3D9 {
namespace {

// A vertex with a normal and one set of up to three texture coordinates.
struct TexVertex {
    // The members lie in the order TEX_FVF names them, because the device reads them from raw
    // memory: 12 bytes of position, 12 of normal, 4 of colour and 12 of coordinates, 40 in all.
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
    float u, v, w;
};
// D3DFVF_TEXCOORDSIZE3(0) widens set 0 from the default two floats to three, so that w reaches
// cube and volume lookups. A change here needs the same change in TexVertex.
constexpr DWORD TEX_FVF =
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0);

// Whether two 0xRRGGBB colours differ by at most `tolerance` in each channel.
bool Near(D3DCOLOR a, D3DCOLOR b, int tolerance = 2) {
    // The shifts pick blue, green and red and leave out bits 24 to 31, so alpha plays no part in
    // the comparison. The casts to int keep a difference such as 0x10 - 0x20 negative instead of
    // wrapping.
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// Tests put each texture they make on the fixture's device into m_textures straight after
// creation, so that a later ASSERT leaving the test early still gets it released.
class D3D9TextureTest : public D3D9DeviceTest {
protected:
    void TearDown() override {
        // One release per entry gives back the reference its Create call returned. A test that
        // releases a texture itself must therefore keep it out of the list.
        for (IDirect3DBaseTexture9* texture : m_textures) texture->Release();
        D3D9DeviceTest::TearDown();
    }

    // A texture of one level whose pixels all hold `pixel` (bytes as stored).
    IDirect3DTexture9* Filled(D3DFORMAT format, const std::vector<std::uint8_t>& pixel,
                              UINT width = 1, UINT height = 1) {
        // Returns null when creation fails, which callers have to test for. EXPECT is used because
        // the ASSERT macros return without a value and so do not compile in a function that
        // returns a pointer.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture,
                                          nullptr),
                  D3D_OK);
        if (texture == nullptr) return nullptr;
        m_textures.push_back(texture);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Rows are stepped by locked.Pitch, since a row may be padded beyond its pixels. Pixels
        // are stepped by pixel.size(), so the caller must pass exactly one pixel of the format: 3
        // bytes for D3DFMT_R8G8B8, 16 for D3DFMT_A32B32G32R32F.
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
                std::memcpy(
                    static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * pixel.size(),
                    pixel.data(), pixel.size());
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    // Draws the whole target with every vertex at texture coordinates (u, v, w).
    void DrawSampling(float u, float v, float w = 0, D3DCOLOR color = 0xFFFFFFFF) {
        // All corners carry the same coordinates, so interpolation changes nothing and the whole
        // target shows a single lookup. A test may then read back whichever pixel it likes.
        std::vector<TexVertex> quad;
        for (const Vertex& corner : Quad(-1, -1, 1, 1, 0.5f, color))
            quad.push_back({corner.x, corner.y, corner.z, 0, 0, 1, color, u, v, w});
        // A failing ASSERT leaves only this helper; the calling test goes on and fails again at
        // its pixel check.
        ASSERT_EQ(m_device->SetFVF(TEX_FVF), D3D_OK);
        // With culling off, the winding of the two triangles does not matter.
        ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        m_device->BeginScene();
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(TexVertex)),
                  D3D_OK);
        m_device->EndScene();
    }

    // Sets the colour operation of one stage and its two arguments. An alphaOp of 0 leaves the
    // stage's alpha operation as it was; 0 is free for this because the D3DTOP values start at 1.
    void Stage(DWORD stage, DWORD colorOp, DWORD arg1, DWORD arg2, DWORD alphaOp = 0) {
        ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_COLOROP, colorOp), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1), D3D_OK);
        ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_COLORARG2, arg2), D3D_OK);
        if (alphaOp != 0) {
            ASSERT_EQ(m_device->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp), D3D_OK);
        }
    }

    // Holds one owned reference per entry, through the base interface so that 2D, cube and volume
    // textures share the list.
    std::vector<IDirect3DBaseTexture9*> m_textures;
};

// Packs channel values into the bytes a locked texture holds, in the order given. A width of 1
// stores plain bytes, 2 stores half floats, and 4 stores floats as they are.
std::vector<std::uint8_t> Bytes(std::initializer_list<float> values, UINT channelBytes) {
    std::vector<std::uint8_t> bytes;
    for (float value : values) {
        std::uint8_t at[4] = {};
        if (channelBytes == 1) {
            // The value is a raw byte, not a 0 to 1 intensity: it must lie within 0 to 255, and a
            // fraction is dropped.
            at[0] = std::uint8_t(value);
        } else if (channelBytes == 2) {
            const std::uint16_t bits = Imath::half(value).bits();
            std::memcpy(at, &bits, 2);
        } else {
            std::memcpy(at, &value, 4);
        }
        // Only the first channelBytes of the four-byte scratch are appended, so channelBytes must
        // not exceed 4.
        bytes.insert(bytes.end(), at, at + channelBytes);
    }
    return bytes;
}

TEST_F(D3D9TextureTest, EachFormatReadsBackAsItsColour) {
    struct Case {
        D3DFORMAT format;
        // Bytes in memory order, lowest address first. D3DFMT_A8R8G8B8 names its channels from the
        // high byte down, so {0x30, 0x60, 0x90, 0xFF} is blue, green, red, alpha and reads as
        // 0x906030; D3DFMT_A8B8G8R8 reads the same bytes as 0x306090.
        std::vector<std::uint8_t> pixel;
        D3DCOLOR expected;  // 0xRRGGBB
        DWORD argument;
    };
    // Float channels are scaled by 255 on their way to the target: 0.25 gives 63.75, about 0x40,
    // and 0.5 gives 127.5, about 0x80. The tolerance of Near absorbs the rounding either way.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, {0x30, 0x60, 0x90, 0xFF}, 0x906030, D3DTA_TEXTURE},
        {D3DFMT_X8R8G8B8, {0x30, 0x60, 0x90, 0x00}, 0x906030, D3DTA_TEXTURE},
        {D3DFMT_A8B8G8R8, {0x30, 0x60, 0x90, 0xFF}, 0x306090, D3DTA_TEXTURE},
        {D3DFMT_R8G8B8, {0x30, 0x60, 0x90}, 0x906030, D3DTA_TEXTURE},
        {D3DFMT_L8, {0x80}, 0x808080, D3DTA_TEXTURE},
        // Alpha-only: the colour is black, the alpha replicated shows the value.
        {D3DFMT_A8, {0x40}, 0x000000, D3DTA_TEXTURE},
        {D3DFMT_A8, {0x40}, 0x404040, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE},
        // One float channel: green and blue read 1.
        {D3DFMT_R32F, Bytes({0.25f}, 4), 0x40FFFF, D3DTA_TEXTURE},
        {D3DFMT_A16B16G16R16F, Bytes({0.5f, 0.25f, 1.0f, 1.0f}, 2), 0x8040FF, D3DTA_TEXTURE},
        {D3DFMT_A32B32G32R32F, Bytes({1.0f, 0.5f, 0.0f, 1.0f}, 4), 0xFF8000, D3DTA_TEXTURE},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = Filled(c.format, c.pixel);
        ASSERT_NE(texture, nullptr) << unsigned(c.format);
        ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
        // D3DTOP_SELECTARG1 passes the first argument through unchanged, so the pixel is the
        // format's own reading; the diffuse argument is ignored.
        Stage(0, D3DTOP_SELECTARG1, c.argument, D3DTA_DIFFUSE);
        // Blue is the result of none of the cases. After a black clear, the D3DFMT_A8 case that
        // expects black would pass even if nothing were drawn.
        ClearAll(BLUE);
        DrawSampling(0.5f, 0.5f);
        EXPECT_TRUE(Near(Pixel(3, 3), c.expected))
            << "format " << unsigned(c.format) << ": " << std::hex << Pixel(3, 3);
    }
}

TEST_F(D3D9TextureTest, StageOperationsCombineTheirArguments) {
    // Texture (red 0x40, green 0x80, blue 0xC0, alpha 0x80); diffuse (0x80, 0x40, 0x20); factor
    // (0x20, 0x20, 0x20, alpha 0x40).
    IDirect3DTexture9* texture = Filled(D3DFMT_A8R8G8B8, {0xC0, 0x80, 0x40, 0x80});
    ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
    // The factor is packed as alpha, red, green, blue: 0x40 is its alpha and 0x20 each of its
    // colours.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x40202020), D3D_OK);
    const D3DCOLOR diffuse = 0xFF804020;
    struct Case {
        DWORD op, arg1, arg2;
        D3DCOLOR expected;
    };
    // Worked per channel with 0xFF as one. D3DTOP_MODULATE gives red 0x40 * 0x80 / 0xFF = 0x20 and
    // blue 0xC0 * 0x20 / 0xFF = 0x18. D3DTOP_BLENDFACTORALPHA gives red 0x40 / 4 + 0x80 * 3 / 4 =
    // 0x70. A complemented argument is 0xFF minus the channel, so 0x40 becomes 0xBF.
    const Case cases[] = {
        {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x804020},
        {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x202018},
        {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x404030},
        {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xC0C0E0},
        {D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_TFACTOR, 0x2060A0},
        {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 0xBF7F3F},
        // texture * alpha + diffuse * (1 - alpha), alpha from the texture (one half).
        {D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x606070},
        // factor alpha 0x40 (a quarter).
        {D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x705048},
    };
    for (const Case& c : cases) {
        Stage(0, c.op, c.arg1, c.arg2);
        ClearAll(BLACK);
        DrawSampling(0.5f, 0.5f, 0, diffuse);
        // An alpha of 0x80 is 128/255, slightly more than one half, so the expected values worked
        // with exact fractions can be a step off; 3 steps are allowed.
        EXPECT_TRUE(Near(Pixel(2, 5), c.expected, 3))
            << "operation " << c.op << ": " << std::hex << Pixel(2, 5);
    }
    // A second stage adds the factor to what the first made; a disabled one ends the chain.
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // The sum is 0x40 + 0x20, 0x80 + 0x20 and 0xC0 + 0x20, that is 0x60A0E0. The alpha operation
    // is given because it is D3DTOP_DISABLE by default on the stages after the first.
    Stage(1, D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_SELECTARG1);
    ClearAll(BLACK);
    DrawSampling(0.5f, 0.5f, 0, diffuse);
    EXPECT_TRUE(Near(Pixel(1, 1), 0x60A0E0)) << std::hex << Pixel(1, 1);
    // Stage 1 is still set to add the factor. Getting the bare diffuse 0x804020, and not 0xA06040,
    // shows that the chain stops at the first disabled stage.
    Stage(0, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    ClearAll(BLACK);
    DrawSampling(0.5f, 0.5f, 0, diffuse);
    EXPECT_TRUE(Near(Pixel(1, 1), 0x804020)) << std::hex << Pixel(1, 1);
}

TEST_F(D3D9TextureTest, MipLevelsAreBoxFilteredAndSampled) {
    // Left half red, right half blue: the first mip halves the size, the last is their mean.
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain, here 4x4, 2x2 and 1x1, so the last level has index 2.
    ASSERT_EQ(m_device->CreateTexture(4, 4, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                      D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    m_textures.push_back(texture);
    EXPECT_EQ(texture->GetLevelCount(), 1u);  // the others are made by the texture
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const D3DCOLOR color = x < 2 ? RED : BLUE;
            // A D3DCOLOR copied whole has its bytes in the order D3DFMT_A8R8G8B8 stores them, on
            // the little-endian machines Direct3D runs on.
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &color,
                        4);
        }
    // The test makes no further call to fill the smaller levels: they have to follow from the new
    // level 0 by the time of the draw.
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // The default mip filter is D3DTEXF_NONE, which turns the smaller levels off.
    ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT), D3D_OK);
    // The most detailed level sampled is the last one: the mean of red and blue.
    ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 2), D3D_OK);
    ClearAll(BLACK);
    // At (0.1, 0.1) levels 0 and 1 are both pure red, as the left half stays red at 2x2. Only the
    // 1x1 level gives the mean of red and blue, 0x800080, so the draw shows which level was read.
    DrawSampling(0.1f, 0.1f);
    EXPECT_TRUE(Near(Pixel(4, 4), 0x800080)) << std::hex << Pixel(4, 4);

    // An explicit chain of half floats: GenerateMipSubLevels averages in floating point.
    IDirect3DTexture9* half = nullptr;
    // Zero levels on a 2x1 texture makes two, 2x1 and 1x1. Without D3DUSAGE_AUTOGENMIPMAP both are
    // counted and can be locked.
    ASSERT_EQ(
        m_device->CreateTexture(2, 1, 0, 0, D3DFMT_A16B16G16R16F, D3DPOOL_MANAGED, &half, nullptr),
        D3D_OK);
    m_textures.push_back(half);
    ASSERT_EQ(half->GetLevelCount(), 2u);
    ASSERT_EQ(half->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Two pixels, (0, 0, 0, 1) and (3, 0.5, 1, 1). Their mean has red 1.5 and green 0.25, which
    // the decoded level 1 is checked against. With a single row, one copy fills the level without
    // regard to the pitch.
    const std::vector<std::uint8_t> pixels = Bytes({0, 0, 0, 1, 3.0f, 0.5f, 1, 1}, 2);
    std::memcpy(locked.pBits, pixels.data(), pixels.size());
    ASSERT_EQ(half->UnlockRect(0), D3D_OK);
    ASSERT_EQ(half->GenerateMipSubLevels(), D3D_OK);
    ASSERT_EQ(half->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    float rgba[4];
    D3D9Format::Of(D3DFMT_A16B16G16R16F)->Decode(static_cast<std::uint8_t*>(locked.pBits), rgba);
    EXPECT_FLOAT_EQ(rgba[0], 1.5f);  // above 1: kept, not clamped
    EXPECT_FLOAT_EQ(rgba[1], 0.25f);
    EXPECT_EQ(half->UnlockRect(1), D3D_OK);
}

TEST_F(D3D9TextureTest, CubeFacesAndVolumeSlicesAreSampledByDirectionAndDepth) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(
        m_device->CreateCubeTexture(2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr),
        D3D_OK);
    m_textures.push_back(cube);
    // One colour per face in the order of D3DCUBEMAP_FACES: +X, -X, +Y, -Y, +Z, -Z. The directions
    // below keep the same order, so one index serves both.
    const D3DCOLOR faces[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
    for (DWORD face = 0; face < 6; ++face) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        // Walks the four texels of a 2x2 face with i / 2 as the row and i % 2 as the column; i = 3
        // is row 1, column 1.
        for (int i = 0; i < 4; ++i)
            std::memcpy(
                static_cast<std::uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4,
                &faces[face], 4);
        ASSERT_EQ(surface->UnlockRect(), D3D_OK);
        // GetCubeMapSurface hands out a reference of its own, given back before the next face.
        surface->Release();
    }
    ASSERT_EQ(m_device->SetTexture(0, cube), D3D_OK);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // The component of largest magnitude chooses the face, and its sign which of the pair. The 0.1
    // components only move the lookup within a face of one colour.
    const float directions[6][3] = {{1, 0.1f, 0.1f},  {-1, 0.1f, 0.1f}, {0.1f, 1, 0.1f},
                                    {0.1f, -1, 0.1f}, {0.1f, 0.1f, 1},  {0.1f, 0.1f, -1}};
    for (int face = 0; face < 6; ++face) {
        ClearAll(BLACK);
        DrawSampling(directions[face][0], directions[face][1], directions[face][2]);
        // An exact match is possible because each channel is 0 or 0xFF, where scaling leaves
        // nothing to round.
        EXPECT_EQ(Pixel(3, 3), faces[face]) << "face " << face;
    }

    // Two slices, the front red and the back green; a box lock of the back one only.
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(m_device->CreateVolumeTexture(1, 1, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                            &volume, nullptr),
              D3D_OK);
    m_textures.push_back(volume);
    D3DLOCKED_BOX box;
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    EXPECT_EQ(box.RowPitch, 4);
    EXPECT_EQ(box.SlicePitch, 4);
    // Only the first four bytes of the box are written, which is the front slice; the back one
    // lies SlicePitch further on.
    std::memcpy(box.pBits, &RED, 4);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    // The fields run left, top, right, bottom, front, back, with the far edges exclusive: front 1
    // and back 2 is the second slice alone.
    const D3DBOX back = {0, 0, 1, 1, 1, 2};
    ASSERT_EQ(volume->LockBox(0, &box, &back, 0), D3D_OK);
    // pBits points at the start of the locked box, so no slice offset is added. If the lock
    // ignored the box, this would overwrite the red slice and the draw at w 0.25 would fail.
    std::memcpy(box.pBits, &GREEN, 4);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, volume), D3D_OK);
    ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP), D3D_OK);
    // With two slices, 0.25 and 0.75 are their centres, well away from the border at 0.5.
    for (auto [w, expected] : {std::pair{0.25f, RED}, {0.75f, GREEN}}) {
        ClearAll(BLACK);
        DrawSampling(0.5f, 0.5f, w);
        EXPECT_EQ(Pixel(3, 3), expected & 0xFFFFFF) << w;
    }
}

TEST_F(D3D9TextureTest, SamplersAndTextureTransformsChooseTheTexel) {
    // Two texels: red on the left, blue on the right.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        m_device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    m_textures.push_back(texture);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, &RED, 4);
    std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + 4, &BLUE, 4);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    struct Case {
        DWORD address;
        float u;
        D3DCOLOR expected;
    };
    for (const Case& c :
         {Case{D3DTADDRESS_WRAP, 1.25f, RED}, Case{D3DTADDRESS_CLAMP, 1.25f, BLUE},
          Case{D3DTADDRESS_MIRROR, 1.25f, BLUE}, Case{D3DTADDRESS_CLAMP, -0.5f, RED}}) {
        // At u = 1.25 wrapping samples 0.25, the red texel; clamping samples the right edge, blue;
        // mirroring folds back to 0.75, blue. At u = -0.5 clamping samples the left edge, red.
        ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address), D3D_OK);
        ClearAll(BLACK);
        DrawSampling(c.u, 0.5f);
        EXPECT_EQ(Pixel(3, 3), c.expected & 0xFFFFFF) << c.address << " at " << c.u;
    }
    // Two-coordinate transforms take their translation from the third row.
    ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    // A two-coordinate input is extended to (u, v, 1) and multiplied as a row vector, so the third
    // row is added in full: u = 0.25 becomes 0.75 and moves from the red texel to the blue one.
    const D3DMATRIX shift = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0, 1, 0}, {0, 0, 0, 1}}};
    ASSERT_EQ(m_device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0), &shift), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2),
              D3D_OK);
    // DrawSampling does not serve here: its format supplies w as the third coordinate, and a w of
    // 0 would cancel the third row and with it the shift.
    const std::vector<TexVertex> twoCoordinates = [] {
        std::vector<TexVertex> quad;
        for (const Vertex& corner : Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF))
            quad.push_back({corner.x, corner.y, corner.z, 0, 0, 1, 0xFFFFFFFF, 0.25f, 0.5f, 0});
        return quad;
    }();
    // Without D3DFVF_TEXCOORDSIZE3 the set has two floats. The stride stays sizeof(TexVertex), so
    // the unread w is stepped over.
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    ClearAll(BLACK);
    m_device->BeginScene();
    ASSERT_EQ(
        m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, twoCoordinates.data(), sizeof(TexVertex)),
        D3D_OK);
    m_device->EndScene();
    EXPECT_EQ(Pixel(3, 3), BLUE & 0xFFFFFF);
    // The matrix stays set and only the flag goes off, so red at u = 0.25 shows that a disabled
    // transform is not applied. DrawSampling also puts the three-coordinate format back.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
              D3D_OK);
    ClearAll(BLACK);
    DrawSampling(0.25f, 0.5f);
    EXPECT_EQ(Pixel(3, 3), RED & 0xFFFFFF);
}

TEST_F(D3D9TextureTest, DeclarationsReadAttributesFromSeveralStreams) {
    // Positions in stream 0, colours in stream 1.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    std::vector<float> positions;
    std::vector<D3DCOLOR> colors;
    for (const Vertex& corner : Quad(-1, -1, 1, 1, 0.5f, GREEN)) {
        positions.insert(positions.end(), {corner.x, corner.y, corner.z});
        colors.push_back(GREEN);
    }
    IDirect3DVertexBuffer9* buffers[2] = {};
    // Sizes in bytes: six vertices make 72 bytes of positions at stride 12 and 24 bytes of colours
    // at stride 4.
    const std::pair<const void*, UINT> data[2] = {{positions.data(), UINT(positions.size() * 4)},
                                                  {colors.data(), UINT(colors.size() * 4)}};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(m_device->CreateVertexBuffer(data[i].second, 0, 0, D3DPOOL_MANAGED, &buffers[i],
                                               nullptr),
                  D3D_OK);
        m_buffers.push_back(buffers[i]);
        void* bytes = nullptr;
        ASSERT_EQ(buffers[i]->Lock(0, 0, &bytes, 0), D3D_OK);
        std::memcpy(bytes, data[i].first, data[i].second);
        ASSERT_EQ(buffers[i]->Unlock(), D3D_OK);
    }
    ASSERT_EQ(m_device->SetVertexDeclaration(declaration), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, buffers[0], 0, 12), D3D_OK);
    ClearAll(BLACK);
    // Stream 1 has no buffer yet; then one too short for the draw.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    // From offset 8 only 16 of the 24 bytes remain, four colours where two triangles need six, so
    // the draw has to be refused. The same buffer from offset 0 is just long enough.
    ASSERT_EQ(m_device->SetStreamSource(1, buffers[1], 8, 4), D3D_OK);
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->SetStreamSource(1, buffers[1], 0, 4), D3D_OK);
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(4, 4), GREEN & 0xFFFFFF);
    // Vertices from memory are one stream only.
    m_device->BeginScene();
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, positions.data(), 12),
              D3DERR_INVALIDCALL);
    m_device->EndScene();
    // The declaration is taken off the device before the test gives up its own reference.
    ASSERT_EQ(m_device->SetVertexDeclaration(nullptr), D3D_OK);
    declaration->Release();
}

TEST_F(D3D9TextureTest, BadTextureCallsAnswerFailureCodes) {
    ::QOR::Test::LogCapture log;
    IDirect3DTexture9* texture = Filled(D3DFMT_A8R8G8B8, {0, 0, 0, 0}, 4, 4);
    ASSERT_NE(texture, nullptr);
    // Starts as a non-null marker that must not be dereferenced, so the null check after the table
    // proves that failed creations clear their output.
    IDirect3DTexture9* out = reinterpret_cast<IDirect3DTexture9*>(1);
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(
        m_device->CreateVolumeTexture(2, 2, 2, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &volume, nullptr),
        D3D_OK);
    m_textures.push_back(volume);
    // A second device, needed to have a texture that m_device does not own. That texture stays out
    // of m_textures because the test releases it by hand.
    IDirect3DDevice9* other = MakeDevice(0);
    ASSERT_NE(other, nullptr);
    IDirect3DTexture9* foreign = nullptr;
    ASSERT_EQ(other->CreateTexture(1, 1, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &foreign, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked;
    D3DLOCKED_BOX box;
    // The right edge 5 lies past the 4x4 texture, while the other edges are within it.
    const RECT outside = {2, 2, 5, 4};
    // Back 3 lies past the depth of 2; the box is valid in the other directions.
    const D3DBOX deep = {0, 0, 1, 1, 1, 3};
    DWORD value = 0;
    struct Case {
        const char* name;
        HRESULT result;
    };
    // The calls run while the array is being initialised, in the order written, and the loop below
    // only compares their results. The order matters for "unlock without lock": the two failed
    // locks before it must not have left level 0 locked.
    const Case cases[] = {
        {"depth format",
         m_device->CreateTexture(4, 4, 1, 0, D3DFMT_D16, D3DPOOL_MANAGED, &out, nullptr)},
        {"depth usage", m_device->CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_A8R8G8B8,
                                                D3DPOOL_DEFAULT, &out, nullptr)},
        {"empty texture",
         m_device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &out, nullptr)},
        {"level past the chain", texture->LockRect(1, &locked, nullptr, 0)},
        {"rectangle outside", texture->LockRect(0, &locked, &outside, 0)},
        {"unlock without lock", texture->UnlockRect(0)},
        {"box past the depth", volume->LockBox(0, &box, &deep, 0)},
        {"null box out", volume->LockBox(0, nullptr, nullptr, 0)},
        {"foreign texture", m_device->SetTexture(0, foreign)},
        {"stage past the last", m_device->SetTexture(D3D9_STAGES, texture)},
        {"sampler state 0", m_device->SetSamplerState(0, D3DSAMPLERSTATETYPE(0), 1)},
        {"sampler state past 13", m_device->SetSamplerState(0, D3DSAMP_QUANTITY, 1)},
        {"stage state past 32", m_device->SetTextureStageState(0, D3DTSS_QUANTITY, 1)},
        {"null state out", m_device->GetTextureStageState(0, D3DTSS_COLOROP, nullptr)},
        {"sampler past the last", m_device->GetSamplerState(D3D9_STAGES, D3DSAMP_ADDRESSU, &value)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.name;
    EXPECT_EQ(out, nullptr);
    // Level 0 alone takes 16384 * 16384 * 16 bytes, exactly 2 to the power 32, which a 32-bit size
    // would wrap to 0. The request is well formed, so the answer is lack of memory and not an
    // invalid call.
    EXPECT_EQ(m_device->CreateTexture(16384, 16384, 0, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED,
                                      &out, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    // A level's surface keeps its texture alive; the texture released with the device
    // gone fails its calls instead of crashing.
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(foreign->GetSurfaceLevel(0, &level), D3D_OK);
    // One reference remains, the one held through the level's surface.
    EXPECT_EQ(foreign->Release(), 1u);
    // The device goes while the surface is still held, so the lock that follows reaches a texture
    // without a device.
    other->Release();
    EXPECT_EQ(level->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Releasing the surface drops the last reference, and the texture goes with it.
    EXPECT_EQ(level->Release(), 0u);
    // Released textures leave the stages.
    ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(m_device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    // GetTexture adds a reference, which is returned here. The texture is still set on stage 0
    // when the test ends, so TearDown releases it while it is bound.
    bound->Release();
}

}  // namespace
}  // namespace QOR::D3D9
