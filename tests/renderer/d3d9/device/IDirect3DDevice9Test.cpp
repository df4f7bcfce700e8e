// The device on Mesa's surfaceless EGL context: clears, draws and states read back through
// GetRenderTargetData, buffer locks, and the failure codes of bad calls.
#include "D3D9DeviceFixture.h"

#include "renderer/d3d9/device/IDirect3DTexture9.h"

#include <utility>

namespace QOR::D3D9 {
namespace {

// Probes sit directly on both sides of each edge, so a rectangle that is off by one or flipped
// vertically shows up.
TEST_F(D3D9DeviceTest, ClearsCountFromTheTopLeftInsideTheViewport) {
    ClearAll(BLUE);
    // The far edges are exclusive: columns 0 and 1, rows 0 to 2. Pixel (1, 2) is the last one
    // inside, (2, 2) the first to the right and (1, 3) the first below. Counted from the bottom,
    // as OpenGL does, the clear would land in rows 5 to 7 and leave (1, 2) blue.
    const D3DRECT corner = {0, 0, 2, 3};
    ASSERT_EQ(m_device->Clear(1, &corner, D3DCLEAR_TARGET, RED, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(1, 2), RED & 0xFFFFFF);
    EXPECT_EQ(Pixel(2, 2), BLUE & 0xFFFFFF);
    EXPECT_EQ(Pixel(1, 3), BLUE & 0xFFFFFF);

    // A viewport bounds a clear without rectangles.
    const D3DVIEWPORT9 viewport = {4, 4, 4, 4, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, GREEN, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(4, 4), GREEN & 0xFFFFFF);
    // These two lie one pixel left of the viewport and one pixel above it.
    EXPECT_EQ(Pixel(3, 7), BLUE & 0xFFFFFF);
    EXPECT_EQ(Pixel(7, 3), BLUE & 0xFFFFFF);
}

// The quad spans y from 0 to 1 in clip space, the upper half, which must land in rows 0 to 3 of
// the eight. With OpenGL's row order left unflipped it would fill rows 4 to 7 instead.
TEST_F(D3D9DeviceTest, DrawsWithTheTopOfClipSpaceAtTheTopRow) {
    ClearAll(BLACK);
    Bind(Vertices(Quad(-1, 0, 1, 1, 0.5f, RED)));
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(3, 0), RED & 0xFFFFFF);
    EXPECT_EQ(Pixel(3, 3), RED & 0xFFFFFF);
    EXPECT_EQ(Pixel(3, 4), 0u);
    EXPECT_EQ(Pixel(3, 7), 0u);
}

TEST_F(D3D9DeviceTest, ViewportMapsClipSpaceOntoItsRectangle) {
    ClearAll(BLACK);
    // The quad fills the whole of clip space, so what it covers is the viewport itself: columns 0
    // to 3 and rows 4 to 7. The probes take two opposite corners inside, then the nearest pixels
    // to the right and above.
    const D3DVIEWPORT9 viewport = {0, 4, 4, 4, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    Bind(Vertices(Quad(-1, -1, 1, 1, 0.5f, GREEN)));
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(0, 4), GREEN & 0xFFFFFF);
    EXPECT_EQ(Pixel(3, 7), GREEN & 0xFFFFFF);
    EXPECT_EQ(Pixel(4, 4), 0u);
    EXPECT_EQ(Pixel(0, 3), 0u);
}

// Checks the Direct3D 9 rule that pixel (x, y) has its centre at the integer position (x, y), by
// drawing a square small enough to contain exactly one centre.
TEST_F(D3D9DeviceTest, TransformsPutPixelCentresOnIntegers) {
    // World moves by (1, 1); the projection maps screen pixels to clip space (y down).
    D3DMATRIX world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 0, 1}}};
    // Vectors are rows, so translations stand in the fourth row. Screen x becomes x * 2 / SIZE - 1
    // and screen y becomes 1 - y * 2 / SIZE: 0 maps to the left or top edge, SIZE to the right or
    // bottom one.
    D3DMATRIX projection = {
        {{2.0f / SIZE, 0, 0, 0}, {0, -2.0f / SIZE, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}};
    ASSERT_EQ(m_device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    ASSERT_EQ(m_device->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    D3DMATRIX back = {};
    ASSERT_EQ(m_device->GetTransform(D3DTS_WORLD, &back), D3D_OK);
    EXPECT_EQ(std::memcmp(&back, &world, sizeof back), 0);
    // A square from 0.2 to 1.2 on screen after the world move covers the centre of pixel
    // (1, 1) only; with centres at half-integers it would cover pixel (0, 0) instead.
    std::vector<Vertex> square = Quad(-0.8f, -0.8f, 0.2f, 0.2f, 0.5f, RED);
    // Swapping the two y values makes up for the projection's flip, so the corners keep their
    // places on screen. The comparison is exact and relies on Quad storing the values it was
    // given.
    for (Vertex& v : square) v.y = v.y == -0.8f ? 0.2f : -0.8f;  // y grows downwards here
    ClearAll(BLACK);
    Bind(Vertices(square));
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(1, 1), RED & 0xFFFFFF);
    // The neighbours above, left, right and below, and the pixel that half-integer centres would
    // pick, must stay black.
    for (auto [x, y] : {std::pair{0u, 0u}, {0u, 1u}, {1u, 0u}, {2u, 1u}, {1u, 2u}})
        EXPECT_EQ(Pixel(x, y), 0u) << x << "," << y;
    // 1 names no transform; D3DTS_VIEW, the lowest one used here, is 2.
    EXPECT_EQ(m_device->SetTransform(D3DTRANSFORMSTATETYPE(1), &world), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetTransform(D3DTS_VIEW, nullptr), D3DERR_INVALIDCALL);
}

// The driver decides the actual figures, so apart from the transform flag only lower bounds are
// checked.
TEST_F(D3D9DeviceTest, CapsComeFromTheDriverAndTheBehaviour) {
    D3DCAPS9 caps = {};
    ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_NE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    EXPECT_GE(caps.MaxTextureWidth, 1024u);
    EXPECT_GE(caps.MaxSimultaneousTextures, 1u);
    EXPECT_GE(caps.MaxUserClipPlanes, 1u);
    EXPECT_EQ(m_device->GetDeviceCaps(nullptr), D3DERR_INVALIDCALL);
}

// Quad's triangles run clockwise on screen as they come. D3DCULL_CCW therefore keeps them and
// D3DCULL_CW drops them, and reversing the winding turns both answers round.
TEST_F(D3D9DeviceTest, CullModesFollowTheScreenWinding) {
    struct Case {
        DWORD cull;
        bool reversed;
        bool drawn;
    };
    const Case cases[] = {{D3DCULL_NONE, false, true}, {D3DCULL_NONE, true, true},
                          {D3DCULL_CCW, false, true},  {D3DCULL_CCW, true, false},
                          {D3DCULL_CW, false, false},  {D3DCULL_CW, true, true}};
    for (const Case& c : cases) {
        std::vector<Vertex> quad = Quad(-1, -1, 1, 1, 0.5f, RED);
        // Swapping the last two vertices of each triangle reverses its winding without moving the
        // quad.
        if (c.reversed) {
            std::swap(quad[1], quad[2]);
            std::swap(quad[4], quad[5]);
        }
        ClearAll(BLACK);
        Bind(Vertices(quad));
        ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, c.cull), D3D_OK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        EXPECT_EQ(Pixel(4, 4), c.drawn ? (RED & 0xFFFFFF) : 0u)
            << "cull " << c.cull << " reversed " << c.reversed;
    }
}

// Red at depth 0.25 is drawn first with fixed settings for the comparison, then green at 0.75 with
// the one from the case. The centre pixel tells whether green passed.
TEST_F(D3D9DeviceTest, DepthTestAndWritesFollowTheirStates) {
    struct Case {
        DWORD zenable, zwrite, zfunc;
        D3DCOLOR expected;
    };
    // A near red quad first, then a far green one.
    const Case cases[] = {{D3DZB_TRUE, 1, D3DCMP_LESSEQUAL, RED},
                          {D3DZB_FALSE, 1, D3DCMP_LESSEQUAL, GREEN},
                          {D3DZB_TRUE, 1, D3DCMP_GREATER, GREEN},
                          {D3DZB_TRUE, 0, D3DCMP_LESSEQUAL, GREEN}};
    // Worked through: 0.75 <= 0.25 fails, so red stays; with the depth test off green simply
    // paints over; 0.75 > 0.25 passes GREATER; and with depth writes off red leaves no 0.25 behind
    // to stop green.
    IDirect3DVertexBuffer9* near = Vertices(Quad(-1, -1, 1, 1, 0.25f, RED));
    IDirect3DVertexBuffer9* far = Vertices(Quad(-1, -1, 1, 1, 0.75f, GREEN));
    for (const Case& c : cases) {
        ClearAll(BLACK);
        m_device->SetRenderState(D3DRS_ZENABLE, c.zenable);
        m_device->SetRenderState(D3DRS_ZWRITEENABLE, c.zwrite);
        // The previous case left its own comparison set. With GREATER still in force, the red quad
        // could fail before green is even drawn.
        m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        Bind(near);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        m_device->SetRenderState(D3DRS_ZFUNC, c.zfunc);
        Bind(far);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        EXPECT_EQ(Pixel(4, 4), c.expected & 0xFFFFFF)
            << "zenable " << c.zenable << " zwrite " << c.zwrite << " zfunc " << c.zfunc;
    }
}

TEST_F(D3D9DeviceTest, BlendingMixesWithTheTarget) {
    struct Case {
        DWORD source, destination;
        D3DCOLOR blendFactor;
        D3DCOLOR expected;
    };
    // Half-transparent red over blue.
    const Case cases[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, 0x800080},
                          {D3DBLEND_ONE, D3DBLEND_ONE, 0, 0xFF00FF},
                          {D3DBLEND_ZERO, D3DBLEND_ONE, 0, 0x0000FF},
                          {D3DBLEND_BLENDFACTOR, D3DBLEND_ZERO, 0xFF808080, 0x800000}};
    Bind(Vertices(Quad(-1, -1, 1, 1, 0.5f, 0x80FF0000)));
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    for (const Case& c : cases) {
        ClearAll(BLUE);
        m_device->SetRenderState(D3DRS_SRCBLEND, c.source);
        m_device->SetRenderState(D3DRS_DESTBLEND, c.destination);
        m_device->SetRenderState(D3DRS_BLENDFACTOR, c.blendFactor);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        const D3DCOLOR got = Pixel(4, 4);
        // Channels are compared one by one with a tolerance of 2, since rounding may differ: the
        // first case computes blue as 127 where 0x80 is listed. A difference of whole packed
        // colours would weigh red far more than blue.
        for (int shift : {0, 8, 16}) {
            const int have = int((got >> shift) & 0xFF), want = int((c.expected >> shift) & 0xFF);
            EXPECT_NEAR(have, want, 2) << "blend " << c.source << "/" << c.destination;
        }
    }
}

TEST_F(D3D9DeviceTest, AlphaTestStencilAndScissorKeepPixels) {
    // Each case draws a half-transparent red quad over blue after its states are set; a
    // stencil case first marks the top half with 1.
    struct State {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    struct Case {
        const char* name;
        std::vector<State> states;
        D3DCOLOR top, bottom;
    };
    const D3DCOLOR red = RED & 0xFFFFFF, blue = BLUE & 0xFFFFFF;
    // The quad's alpha is 0x80, so GREATER passes against 0x7F and fails against 0x80, which pins
    // the comparison to a single step. In the stencil cases the top half holds 1 and the bottom
    // half 0, so EQUAL and NOTEQUAL to 1 pick opposite halves.
    const Case cases[] = {
        {"alpha test passes",
         {{D3DRS_ALPHATESTENABLE, 1}, {D3DRS_ALPHAFUNC, D3DCMP_GREATER}, {D3DRS_ALPHAREF, 0x7F}},
         red,
         red},
        {"alpha test fails",
         {{D3DRS_ALPHATESTENABLE, 1}, {D3DRS_ALPHAFUNC, D3DCMP_GREATER}, {D3DRS_ALPHAREF, 0x80}},
         blue,
         blue},
        {"stencil equal 1",
         {{D3DRS_STENCILENABLE, 1}, {D3DRS_STENCILFUNC, D3DCMP_EQUAL}, {D3DRS_STENCILREF, 1}},
         red,
         blue},
        {"stencil not equal 1",
         {{D3DRS_STENCILENABLE, 1}, {D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL}, {D3DRS_STENCILREF, 1}},
         blue,
         red},
        {"scissor to the bottom half", {{D3DRS_SCISSORTESTENABLE, 1}}, blue, red},
        {"colour writes off", {{D3DRS_COLORWRITEENABLE, 0}}, blue, blue},
    };
    IDirect3DVertexBuffer9* quad = Vertices(Quad(-1, -1, 1, 1, 0.5f, 0x80FF0000));
    // Both quads lie at depth 0.5. The marking draw may leave that depth behind, and the case's
    // quad still passes because equal depth satisfies the default LESSEQUAL.
    IDirect3DVertexBuffer9* top = Vertices(Quad(-1, 0, 1, 1, 0.5f, GREEN));
    const RECT bottomHalf = {0, SIZE / 2, SIZE, SIZE};
    // Setting the rectangle has no effect by itself; it starts to count in the one case that turns
    // the scissor test on, and again for the clear at the end.
    ASSERT_EQ(m_device->SetScissorRect(&bottomHalf), D3D_OK);
    for (const Case& c : cases) {
        // Stencil is cleared to 0 along with the colour, so the marks of the previous case are
        // gone and the bottom half differs from the reference value 1.
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                                  BLUE, 1.0f, 0),
                  D3D_OK);
        // Mark the top half in the stencil buffer without touching colour.
        m_device->SetRenderState(D3DRS_STENCILENABLE, 1);
        m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        m_device->SetRenderState(D3DRS_STENCILREF, 1);
        // ALWAYS lets each covered pixel through and REPLACE then stores the reference value, so
        // the top half holds 1. With colour writes off the green of this quad never shows.
        m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        Bind(top);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        // KEEP stops the case's own draw from changing the marks, and with the stencil test off
        // again the cases that don't mention it run without it. Colour writes must return before
        // the quad is drawn.
        m_device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        m_device->SetRenderState(D3DRS_STENCILENABLE, 0);
        m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);

        for (const State& state : c.states) m_device->SetRenderState(state.state, state.value);
        Bind(quad);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        EXPECT_EQ(Pixel(4, 1), c.top) << c.name;
        EXPECT_EQ(Pixel(4, 6), c.bottom) << c.name;
        // Puts back just the states this case touched, so that the next one starts from defaults.
        // The comparison functions default to ALWAYS and the write mask to all four channels; the
        // enables and reference values used here default to 0.
        for (const State& state : c.states) {
            DWORD initial = 0;
            D3DRENDERSTATETYPE type = state.state;
            if (type == D3DRS_ALPHAFUNC || type == D3DRS_STENCILFUNC) initial = D3DCMP_ALWAYS;
            if (type == D3DRS_COLORWRITEENABLE) initial = 0xF;
            m_device->SetRenderState(type, initial);
        }
    }
    // A clear keeps to the scissor rectangle while the test is on.
    ClearAll(BLUE);
    m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, RED, 1.0f, 0), D3D_OK);
    // The red clear reaches rows 4 to 7 only, so the upper probe keeps the blue of the clear made
    // before the test was turned on.
    EXPECT_EQ(Pixel(4, 1), blue);
    EXPECT_EQ(Pixel(4, 6), red);
    const RECT outside = {0, 0, SIZE + 1, SIZE};
    // One pixel wider than the target is enough to be refused.
    EXPECT_EQ(m_device->SetScissorRect(&outside), D3DERR_INVALIDCALL);
}

// Two quads of equal depth are drawn under LESS, so the second can win only if its bias pulls it
// nearer: 0.5 - 0.001 = 0.499 is less than 0.5.
TEST_F(D3D9DeviceTest, DepthBiasMovesDepthTowardsTheViewer) {
    IDirect3DVertexBuffer9* near = Vertices(Quad(-1, -1, 1, 1, 0.5f, RED));
    IDirect3DVertexBuffer9* same = Vertices(Quad(-1, -1, 1, 1, 0.5f, GREEN));
    for (float bias : {0.0f, -0.001f}) {
        ClearAll(BLACK);
        m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        // The first quad must lie at the unbiased depth, and the loop's previous pass may have
        // left a bias set.
        m_device->SetRenderState(D3DRS_DEPTHBIAS, 0);
        Bind(near);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        DWORD bits = 0;
        // The state takes the bits of a float in a DWORD. Copying the bytes keeps the pattern; a
        // conversion would turn -0.001 into 0.
        std::memcpy(&bits, &bias, 4);
        m_device->SetRenderState(D3DRS_DEPTHBIAS, bits);
        Bind(same);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        // Without a bias the equal depth fails LESS; pulled nearer it passes.
        EXPECT_EQ(Pixel(4, 4), (bias == 0.0f ? RED : GREEN) & 0xFFFFFF) << bias;
    }
    m_device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

// Runs the same draws with 16-bit and 32-bit indices, since the index width changes how the buffer
// is filled and read.
TEST_F(D3D9DeviceTest, IndexedDrawsAddTheBaseVertex) {
    ClearAll(BLACK);
    // Two quads in one buffer; the indices name the first, the base vertex picks the second.
    std::vector<Vertex> vertices = {
        {-1, 1, 0.5f, RED},   {1, 1, 0.5f, RED},   {-1, -1, 0.5f, RED},   {1, -1, 0.5f, RED},
        {-1, 1, 0.5f, GREEN}, {1, 1, 0.5f, GREEN}, {-1, -1, 0.5f, GREEN}, {1, -1, 0.5f, GREEN}};
    Bind(Vertices(vertices));
    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        // The corners are stored top left, top right, bottom left, bottom right. The triangles 0,
        // 1, 2 and 1, 3, 2 are both clockwise and so survive the default culling.
        const std::uint32_t indices[6] = {0, 1, 2, 1, 3, 2};
        const UINT width = format == D3DFMT_INDEX16 ? 2 : 4;
        IDirect3DIndexBuffer9* buffer = nullptr;
        ASSERT_EQ(
            m_device->CreateIndexBuffer(6 * width, 0, format, D3DPOOL_DEFAULT, &buffer, nullptr),
            D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        for (int i = 0; i < 6; ++i) {
            const std::uint16_t small = std::uint16_t(indices[i]);
            // For 16-bit buffers the narrowed copy is the source, so the two bytes written do not
            // depend on how the wider integer is laid out in memory.
            std::memcpy(static_cast<std::uint8_t*>(data) + i * width,
                        width == 2 ? static_cast<const void*>(&small) : &indices[i], width);
        }
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        ASSERT_EQ(m_device->SetIndices(buffer), D3D_OK);
        // Base 4 turns indices 0 to 3 into vertices 4 to 7, the green quad. There is no clear
        // between the draws: all corners lie at 0.5, and equal depth passes LESSEQUAL, so each
        // draw covers the one before.
        for (std::int32_t base : {0, 4}) {
            m_device->BeginScene();
            EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, 4, 0, 2), D3D_OK);
            m_device->EndScene();
            EXPECT_EQ(Pixel(4, 4), (base == 0 ? RED : GREEN) & 0xFFFFFF);
        }
        // An index past the vertices fails instead of reading past the buffer.
        m_device->BeginScene();
        // The highest index is 3, and 3 + 5 = 8 lies one past the last of the eight vertices.
        EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2),
                  D3DERR_INVALIDCALL);
        m_device->EndScene();
        buffer->Release();
    }
}

// Draws from a layout that no longer matches the fixture's vertices, then checks the stride, a
// released declaration and the element lists that are refused.
TEST_F(D3D9DeviceTest, DeclarationsPlaceTheAttributes) {
    // Colour first, then the position, in a 20-byte vertex.
    struct Swapped {
        D3DCOLOR color;
        float x, y, z;
        float pad;
    };
    std::vector<Swapped> vertices;
    for (const Vertex& v : Quad(-1, -1, 1, 1, 0.5f, GREEN))
        vertices.push_back({v.color, v.x, v.y, v.z, 0});
    IDirect3DVertexBuffer9* buffer = nullptr;
    const UINT bytes = UINT(vertices.size() * sizeof(Swapped));
    ASSERT_EQ(m_device->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    m_buffers.push_back(buffer);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, vertices.data(), bytes);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // Offsets follow the struct: colour at 0, three floats from 4, the padding float at 16. That
    // last element ends at 16 + 4 = 20, which sets the smallest stride a draw accepts.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 4, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 16, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    UINT count = 0;
    // A null array asks for the count alone. It includes the end marker: three elements and
    // D3DDECL_END make 4.
    ASSERT_EQ(declaration->GetDeclaration(nullptr, &count), D3D_OK);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(m_device->SetVertexDeclaration(declaration), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, buffer, 0, sizeof(Swapped)), D3D_OK);
    ClearAll(BLACK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(4, 4), GREEN & 0xFFFFFF);
    // A stride below the 20 bytes the elements span is refused.
    ASSERT_EQ(m_device->SetStreamSource(0, buffer, 0, 16), D3D_OK);
    // The short stride was accepted when set and is refused at the draw, where stream and
    // declaration are seen together.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    declaration->Release();
    // Released while set: the draws have no layout left.
    ASSERT_EQ(m_device->SetStreamSource(0, buffer, 0, sizeof(Swapped)), D3D_OK);
    // The stride is back at its full 20 bytes, so the missing declaration is what stops this draw.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);

    // Refused lists; the scan stops after the longest list a declaration may hold.
    const std::vector<D3DVERTEXELEMENT9> endless(MAXD3DDECLLENGTH + 8, elements[1]);
    // Each list breaks one rule: no end marker within the allowed length (above), no position, a
    // stream one past the last, an unknown type, and a position of two floats.
    const D3DVERTEXELEMENT9 noPosition[] = {elements[0], D3DDECL_END};
    const D3DVERTEXELEMENT9 otherStream[] = {
        {D3D9_STREAMS, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END};
    const D3DVERTEXELEMENT9 badType[] = {
        {0, 0, 99, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
    const D3DVERTEXELEMENT9 shortPosition[] = {
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
    for (const D3DVERTEXELEMENT9* list :
         {endless.data(), noPosition, otherStream, badType, shortPosition,
          static_cast<const D3DVERTEXELEMENT9*>(nullptr)}) {
        // Starting from a non-null value proves that a refused creation clears the pointer, rather
        // than leaving it as it was.
        IDirect3DVertexDeclaration9* refused = reinterpret_cast<IDirect3DVertexDeclaration9*>(1);
        EXPECT_EQ(m_device->CreateVertexDeclaration(list, &refused), D3DERR_INVALIDCALL);
        EXPECT_EQ(refused, nullptr);
    }
}

// A draw from caller memory takes over stream 0 and leaves it empty afterwards, even when a buffer
// had been bound before. Code that mixes both kinds of draw has to set its stream again.
TEST_F(D3D9DeviceTest, DrawsFromCallerMemoryLeaveNoBuffersSet) {
    ASSERT_EQ(m_device->SetFVF(VERTEX_FVF), D3D_OK);
    const std::vector<Vertex> quad = Quad(-1, -1, 1, 1, 0.5f, GREEN);
    ClearAll(BLACK);
    Bind(Vertices(quad));
    m_device->BeginScene();
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(Vertex)),
              D3D_OK);
    // The buffer bound above would have served this draw; it fails because the draw from memory
    // unset it.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    m_device->EndScene();
    EXPECT_EQ(Pixel(4, 4), GREEN & 0xFFFFFF);

    const Vertex corners[4] = {
        {-1, 1, 0.5f, RED}, {1, 1, 0.5f, RED}, {-1, -1, 0.5f, RED}, {1, -1, 0.5f, RED}};
    const std::uint16_t small[6] = {0, 1, 2, 1, 3, 2};
    const std::uint32_t large[6] = {0, 1, 2, 1, 3, 2};
    // Four corners allow the indices 0 to 3, so the single 4 makes this list invalid.
    const std::uint16_t past[6] = {0, 1, 2, 1, 4, 2};
    struct Case {
        const void* indices;
        D3DFORMAT format;
        HRESULT result;
    };
    const Case cases[] = {{small, D3DFMT_INDEX16, D3D_OK},
                          {large, D3DFMT_INDEX32, D3D_OK},
                          {past, D3DFMT_INDEX16, D3DERR_INVALIDCALL},
                          {small, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
                          {nullptr, D3DFMT_INDEX16, D3DERR_INVALIDCALL}};
    for (const Case& c : cases) {
        ClearAll(BLACK);
        m_device->BeginScene();
        EXPECT_EQ(m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, c.indices, c.format,
                                                   corners, sizeof(Vertex)),
                  c.result);
        m_device->EndScene();
        // A refused draw must leave the cleared black untouched, not a part of the quad.
        EXPECT_EQ(Pixel(4, 4), c.result == D3D_OK ? (RED & 0xFFFFFF) : 0u);
    }
    m_device->BeginScene();
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, sizeof(Vertex)),
              D3DERR_INVALIDCALL);
    // A stride of 8 is smaller than the 16 bytes of a vertex with three floats and a colour.
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, corners, 8), D3DERR_INVALIDCALL);
    m_device->EndScene();
}

// Writes through a lock must reach the next draw, whether the lock discards the old contents,
// keeps them or covers only part of the buffer.
TEST_F(D3D9DeviceTest, LocksUpdateWhatTheDrawsRead) {
    IDirect3DVertexBuffer9* buffer = Vertices(Quad(-1, -1, 1, 1, 0.5f, RED), D3DUSAGE_DYNAMIC);
    Bind(buffer);
    // All six colours are written on each call, but positions are not, so the draws after a
    // D3DLOCK_DISCARD rely on the old positions still being there. A failing ASSERT leaves only
    // this lambda, not the test.
    const auto recolor = [&](DWORD flags, D3DCOLOR color) {
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, flags), D3D_OK);
        auto* vertices = static_cast<Vertex*>(data);
        for (int i = 0; i < 6; ++i) vertices[i].color = color;
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
    };
    struct Case {
        DWORD flags;
        D3DCOLOR written, expected;
    };
    const Case cases[] = {{D3DLOCK_DISCARD, GREEN, GREEN}, {0, BLUE, BLUE}};
    for (const Case& c : cases) {
        recolor(c.flags, c.written);
        ClearAll(BLACK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        EXPECT_EQ(Pixel(4, 4), c.expected & 0xFFFFFF) << "flags " << c.flags;
    }
    // A part of the buffer: the second triangle's first vertex only keeps its old colour
    // elsewhere.
    void* data = nullptr;
    // The returned pointer already stands at the requested offset, so index 0 here is vertex 3,
    // the start of the second triangle. Vertices 0 to 2 keep the blue of the last case.
    ASSERT_EQ(buffer->Lock(sizeof(Vertex) * 3, sizeof(Vertex) * 3, &data, 0), D3D_OK);
    for (int i = 0; i < 3; ++i) static_cast<Vertex*>(data)[i].color = RED;
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ClearAll(BLACK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(1, 1), BLUE & 0xFFFFFF);  // first triangle: top-left half
    EXPECT_EQ(Pixel(6, 6), RED & 0xFFFFFF);   // second: bottom-right half
}

// Besides the ranges, this covers the pairing of locks: one at a time, no unlock without a lock,
// and no draw while one is open.
TEST_F(D3D9DeviceTest, BufferLocksRefuseBadRanges) {
    IDirect3DVertexBuffer9* buffer = Vertices(Quad(-1, -1, 1, 1, 0.5f, RED));
    const UINT size = buffer->GetSize();
    struct Case {
        UINT offset, length;
        bool accepted;
    };
    // Length 0 means up to the end of the buffer, which is why an offset equal to the size is
    // accepted with it and refused with a length of 1. In the last case 0xFFFFFFF0 + 0x20 wraps to
    // 0x10 in 32 bits, so a check on the plain sum would let it through.
    const Case cases[] = {{0, 0, true},        {size, 0, true},           {0, size, true},
                          {size - 1, 1, true}, {0, size + 1, false},      {size + 1, 0, false},
                          {size, 1, false},    {0xFFFFFFF0u, 0x20, false}};
    for (const Case& c : cases) {
        void* data = reinterpret_cast<void*>(1);
        const HRESULT result = buffer->Lock(c.offset, c.length, &data, 0);
        EXPECT_EQ(result, c.accepted ? D3D_OK : D3DERR_INVALIDCALL) << c.offset << "+" << c.length;
        if (SUCCEEDED(result)) {
            // The buffer has to be unlocked before the next case, as a second lock would be
            // refused whatever its range.
            EXPECT_EQ(buffer->Unlock(), D3D_OK);
        } else {
            // The pointer began as 1, so null here was written by the refused call.
            EXPECT_EQ(data, nullptr);
        }
    }
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
    // Nothing is locked at this point: the accepted cases were unlocked and the lock just above
    // failed.
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    // The first lock is still open, and even a read-only one excludes another.
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    // Drawing from a locked buffer would read stale contents.
    Bind(buffer);
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
}

// Gathers calls that must fail with a code and leave no object behind. A second device supplies
// objects that are valid in themselves but belong to somebody else.
TEST_F(D3D9DeviceTest, BadCallsAnswerFailureCodes) {
    ::QOR::Test::LogCapture log;
    IDirect3DDevice9* other = MakeDevice(0);
    ASSERT_NE(other, nullptr);
    IDirect3DSurface9* foreignSurface = nullptr;
    // It has the full target size, so the size check that refuses the half-width surface below has
    // nothing to object to here.
    ASSERT_EQ(other->CreateOffscreenPlainSurface(SIZE, SIZE, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                 &foreignSurface, nullptr),
              D3D_OK);
    IDirect3DVertexBuffer9* foreignBuffer = nullptr;
    ASSERT_EQ(
        other->CreateVertexBuffer(64, 0, VERTEX_FVF, D3DPOOL_MANAGED, &foreignBuffer, nullptr),
        D3D_OK);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &target), D3D_OK);
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(SIZE / 2, SIZE, D3DFMT_X8R8G8B8,
                                                    D3DPOOL_SYSTEMMEM, &small, nullptr),
              D3D_OK);
    IDirect3DVertexBuffer9* vertices = Vertices(Quad(-1, -1, 1, 1, 0.5f, RED));
    IDirect3DSurface9* out = nullptr;
    IDirect3DVertexBuffer9* outBuffer = nullptr;
    D3DLOCKED_RECT locked;
    const D3DRECT rect = {0, 0, 1, 1};
    // It starts at column 4 and is 5 wide, so it ends at 9 on a target of 8.
    const D3DVIEWPORT9 tooWide = {4, 0, 5, 8, 0.0f, 1.0f};
    const RECT outside = {0, 0, SIZE + 1, 1};

    struct Case {
        const char* name;
        HRESULT result;
    };
    // The calls are made in this order while the array is built, outside a scene, which the last
    // two entries depend on. The loop afterwards only compares the codes and names the failing
    // entry.
    const Case cases[] = {
        {"null render target read", m_device->GetRenderTargetData(nullptr, m_readBack)},
        {"null destination", m_device->GetRenderTargetData(target, nullptr)},
        {"foreign destination", m_device->GetRenderTargetData(target, foreignSurface)},
        {"size differs", m_device->GetRenderTargetData(target, small)},
        {"render target 1", m_device->GetRenderTarget(1, &out)},
        {"null out surface", m_device->GetRenderTarget(0, nullptr)},
        {"lock of a back buffer not lockable", target->LockRect(&locked, nullptr, 0)},
        {"lock outside a surface", m_readBack->LockRect(&locked, &outside, 0)},
        {"null locked rect", m_readBack->LockRect(nullptr, nullptr, 0)},
        {"foreign vertex buffer", m_device->SetStreamSource(0, foreignBuffer, 0, 16)},
        {"stream past the last", m_device->SetStreamSource(D3D9_STREAMS, vertices, 0, 16)},
        {"clear without flags", m_device->Clear(0, nullptr, 0, 0, 1.0f, 0)},
        {"clear with null rects", m_device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0)},
        {"viewport past the target", m_device->SetViewport(&tooWide)},
        {"null viewport", m_device->SetViewport(nullptr)},
        {"unknown render state", m_device->SetRenderState(D3DRENDERSTATETYPE(4096), 0)},
        {"empty vertex buffer",
         m_device->CreateVertexBuffer(0, 0, VERTEX_FVF, D3DPOOL_MANAGED, &outBuffer, nullptr)},
        {"index format",
         m_device->CreateIndexBuffer(8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr, nullptr)},
        {"surface format",
         m_device->CreateOffscreenPlainSurface(4, 4, D3DFMT_D16, D3DPOOL_SYSTEMMEM, &out, nullptr)},
        {"end without begin", m_device->EndScene()},
        {"draw outside a scene", m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, D3DERR_INVALIDCALL) << c.name;
    // Both pointers began as null, so any object handed out by a failed call would show here.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outBuffer, nullptr);
    // Sizes beyond what the device reserves fail without reserving anything.
    EXPECT_EQ(m_device->CreateVertexBuffer(0xFFFFFFFFu, 0, VERTEX_FVF, D3DPOOL_MANAGED, &outBuffer,
                                           nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    // 16384 * 16384 pixels of 16 bytes are exactly 2^32 bytes, which becomes 0 in 32-bit
    // arithmetic. The size has to be computed in a wider type for this to be refused.
    EXPECT_EQ(m_device->CreateOffscreenPlainSurface(16384, 16384, D3DFMT_A32B32G32R32F,
                                                    D3DPOOL_SYSTEMMEM, &out, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outBuffer, nullptr);
    // After all the refusals a correct call still works, here with a count and a rectangle that
    // agree.
    EXPECT_EQ(m_device->Clear(1, &rect, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);

    // Draw calls inside a scene.
    m_device->BeginScene();
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL)
        << "no vertex buffer";
    Bind(vertices);
    // Two triangles starting at vertex 1 need vertices 1 to 6, and the buffer of six ends at 5.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 2), D3DERR_INVALIDCALL)
        << "past the buffer";
    EXPECT_EQ(m_device->DrawPrimitive(D3DPRIMITIVETYPE(9), 0, 1), D3DERR_INVALIDCALL)
        << "primitive type";
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL)
        << "no index buffer";
    // With colour as the only element there is no position to draw from. The proper format returns
    // before the stride check, so that the stride of 8 is the one thing wrong there.
    m_device->SetFVF(D3DFVF_DIFFUSE);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL)
        << "no position";
    m_device->SetFVF(VERTEX_FVF);
    m_device->SetStreamSource(0, vertices, 0, 8);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "stride";
    // The scene opened above is still running, and scenes do not nest.
    EXPECT_EQ(m_device->BeginScene(), D3DERR_INVALIDCALL);
    m_device->EndScene();
    EXPECT_FALSE(log.Entries().empty());

    // Objects go before the device that made them; a device reports those still alive when it is
    // destroyed.
    small->Release();
    target->Release();
    foreignSurface->Release();
    foreignBuffer->Release();
    other->Release();
}

// Rows in locked memory must count from the top for reading and for writing, although OpenGL keeps
// them from the bottom up.
TEST_F(D3D9DeviceTest, LockableBackBufferReadsAndWritesRowsFromTheTop) {
    IDirect3DDevice9* device = MakeDevice(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, BLUE, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &target), D3D_OK);
    D3DLOCKED_RECT locked;
    // The bottom edge is exclusive, so this locks row 1 alone, and pBits points at that row's
    // first pixel.
    const RECT row = {0, 1, SIZE, 2};
    ASSERT_EQ(target->LockRect(&locked, &row, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, std::int32_t(SIZE * 4));
    D3DCOLOR first = 0;
    std::memcpy(&first, locked.pBits, 4);
    // The blue came from a clear, so finding it in the locked memory shows that the lock fetched
    // what was drawn.
    EXPECT_EQ(first & 0xFFFFFF, BLUE & 0xFFFFFF);
    for (UINT x = 0; x < SIZE; ++x)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + x * 4, &RED, 4);
    ASSERT_EQ(target->UnlockRect(), D3D_OK);
    ASSERT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    D3DCOLOR pixels[3] = {};
    // Row 1 must be red between two blue rows. Had the write gone in upside down, red would be in
    // row 6 and the three rows read here would all be blue.
    for (UINT y = 0; y < 3; ++y)
        std::memcpy(&pixels[y], static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, 4);
    ASSERT_EQ(target->UnlockRect(), D3D_OK);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, BLUE & 0xFFFFFF);
    EXPECT_EQ(pixels[1] & 0xFFFFFF, RED & 0xFFFFFF);
    EXPECT_EQ(pixels[2] & 0xFFFFFF, BLUE & 0xFFFFFF);
    target->Release();
    device->Release();
}

// Releases a device before its objects on purpose. The objects must outlive it as shells that
// refuse work and can still be released by their holder.
TEST_F(D3D9DeviceTest, ObjectsAliveAtDestructionAreReportedAndDetached) {
    IDirect3DDevice9* device = MakeDevice(0);
    ASSERT_NE(device, nullptr);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, VERTEX_FVF, D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    // The buffer, the back buffer surface and the depth surface make three.
    EXPECT_EQ(device->GetLiveObjectCount(), 3u);  // with the depth surface
    {
        ::QOR::Test::LogCapture log;
        device->Release();
        bool reported = false;
        // The report counts 2, not 3: the buffer and the target are held by this test, while the
        // depth surface is not.
        for (const std::string& line : log.Entries())
            reported = reported || line.find("2 objects still alive") != std::string::npos;
        EXPECT_TRUE(reported);
    }
    void* data = nullptr;
    D3DLOCKED_RECT locked;
    // Both objects have lost their device, so their locks have to fail instead of reaching for it.
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(target->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    // The count falls to 0, so these were the last references and the destroyed device had not
    // released them itself.
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(target->Release(), 0u);
}

// A plain TEST without the device fixture, because it takes the context away and checks creation
// itself.
TEST(D3D9EntryTest, RefusesOtherVersionsAndDevicesWithoutAContext) {
    ::QOR::Test::LogCapture log;
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION + 1), nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    IDirect3D9::SetContext(nullptr);
    D3DPRESENT_PARAMETERS params;
    params.BackBufferWidth = params.BackBufferHeight = 4;
    // Non-null at the start, so that the null check below shows the failed creation wrote to it.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x42, &params, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    // There is still no context, yet the answer is now INVALIDCALL: bad arguments are found before
    // the context is missed. These flags name no kind of vertex processing, and the call after
    // this one asks for an adapter other than 0.
    EXPECT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_FPU_PRESERVE, &params, &device),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, 0x22, &params, &device),
              D3DERR_INVALIDCALL);
    d3d->Release();
}

}  // namespace
}  // namespace QOR::D3D9

namespace QOR::D3D9 {
namespace {

// Two separate checks on one device: user clip planes with their space, and the area a point
// covers for its size.
TEST_F(D3D9DeviceTest, ClipPlanesCutInWorldSpaceAndPointsTakeTheirSize) {
    // Keep x >= 0 in world space; the world matrix moves the quad, not the plane.
    const float plane[4] = {1, 0, 0, 0};
    ASSERT_EQ(m_device->SetClipPlane(0, plane), D3D_OK);
    float back[4] = {};
    ASSERT_EQ(m_device->GetClipPlane(0, back), D3D_OK);
    EXPECT_EQ(back[0], 1.0f);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    Bind(Vertices(Quad(-1, -1, 1, 1, 0.5f, RED)));
    struct Case {
        DWORD enabled;
        float shift;                   // world x translation
        D3DCOLOR left, middle, right;  // pixels 1, 5 and 7 of row 4
    };
    // The quad spans x from -1 + shift to 1 + shift, and pixels 1, 5 and 7 sit at -0.75, 0.25 and
    // 0.75. Shifted by -0.5 it ends at 0.5, so only pixel 5 remains; shifted by 1.5 it starts at
    // 0.5, so only pixel 7 does. A plane moved along with the world matrix would stand at 1.5 in
    // that last case and leave pixel 7 black.
    for (const Case& c : {Case{1, 0, 0, RED, RED}, Case{0, 0, RED, RED, RED},
                          Case{1, -0.5f, 0, RED, 0}, Case{1, 1.5f, 0, 0, RED}}) {
        const D3DMATRIX world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {c.shift, 0, 0, 1}}};
        ASSERT_EQ(m_device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
        // The state is a bit mask, one bit for each plane, so 1 turns on plane 0 alone.
        ASSERT_EQ(m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, c.enabled), D3D_OK);
        ClearAll(BLACK);
        ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        EXPECT_EQ(Pixel(1, 4), c.left & 0xFFFFFF) << c.enabled << " " << c.shift;
        EXPECT_EQ(Pixel(5, 4), c.middle & 0xFFFFFF) << c.enabled << " " << c.shift;
        EXPECT_EQ(Pixel(7, 4), c.right & 0xFFFFFF) << c.enabled << " " << c.shift;
    }
    // The last case left the plane on and the world shifted by 1.5, which would push the point
    // below out of view.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0), D3D_OK);
    const D3DMATRIX identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    ASSERT_EQ(m_device->SetTransform(D3DTS_WORLD, &identity), D3D_OK);
    EXPECT_EQ(m_device->SetClipPlane(D3D9_CLIP_PLANES, plane), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetClipPlane(0, nullptr), D3DERR_INVALIDCALL);

    // One point in the middle covers size x size pixels.
    const Vertex point = {0.0625f, -0.0625f, 0.5f, GREEN};
    // The point falls at 4.25 in both directions on screen. With size 1 it spans 3.75 to 4.75 and
    // holds only centre 4; with size 4 it spans 2.25 to 6.25 and holds centres 3 to 6, 16 pixels
    // in all. The quarter pixel keeps its edges off the centres, where rounding would decide.
    for (auto [size, covered] : {std::pair{1.0f, 1}, {4.0f, 16}}) {
        DWORD bits = 0;
        std::memcpy(&bits, &size, 4);
        ASSERT_EQ(m_device->SetRenderState(D3DRS_POINTSIZE, bits), D3D_OK);
        ClearAll(BLACK);
        m_device->BeginScene();
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
        m_device->EndScene();
        int count = 0;
        for (UINT y = 0; y < SIZE; ++y)
            for (UINT x = 0; x < SIZE; ++x) count += Pixel(x, y) == (GREEN & 0xFFFFFF);
        EXPECT_EQ(count, covered) << size;
    }
}

}  // namespace
}  // namespace QOR::D3D9

namespace QOR::D3D9 {
namespace {

// A window's context as Present sees it: the test's EGL context, counting what is asked of it.
class CountingWindow : public MesaGLContext {
public:
    // Counts the call and still makes the real context current, since the copy into the window
    // needs working OpenGL.
    bool MakeCurrent() override {
        ++m_made;
        return MesaGLContext::MakeCurrent();
    }
    bool HasWindow() const override { return true; }
    // Only counted: the surfaceless context underneath has no window buffers to swap.
    void SwapBuffers() override { ++m_swaps; }
    // The window is as large as the back buffer, so presenting needs no scaling.
    bool GetDrawableSize(int& width, int& height) const override {
        width = height = int(SIZE);
        return true;
    }
    int m_made = 0;
    int m_swaps = 0;
};

// Follows a device through loss, a refused reset and a successful one. The order matters: the
// default-pool objects stay alive for the first Reset to show that they block it, and are released
// before the others.
TEST_F(D3D9DeviceTest, LossAndResetKeepManagedContentsAndNeedDefaultObjectsReleased) {
    ::QOR::Test::LogCapture log;
    // Managed vertices and a managed texture survive; default-pool objects stop a reset.
    IDirect3DVertexBuffer9* managed = Vertices(Quad(-1, -1, 1, 1, 0.5f, GREEN));
    IDirect3DVertexBuffer9* defaultPool = nullptr;
    ASSERT_EQ(
        m_device->CreateVertexBuffer(64, 0, VERTEX_FVF, D3DPOOL_DEFAULT, &defaultPool, nullptr),
        D3D_OK);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(SIZE, SIZE, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0,
                                           &target, nullptr),
              D3D_OK);
    // The declaration stays alive across the reset on purpose: it belongs to no pool and must not
    // block it.
    IDirect3DVertexDeclaration9* declaration = nullptr;
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // Set to something other than the default, so that the check after the reset can see it return
    // to D3DCULL_CCW.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        m_device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, &BLUE, 4);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    m_device->InjectDeviceLoss();
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The two answers differ: TestCooperativeLevel says the device is ready to be reset, while
    // Present keeps reporting the loss until that has happened.
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // While lost, draws and clears succeed and do nothing.
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, RED, 1.0f, 0), D3D_OK);
    Bind(managed);
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);

    D3DPRESENT_PARAMETERS params;
    params.BackBufferWidth = SIZE;
    params.BackBufferHeight = SIZE;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    EXPECT_EQ(m_device->Reset(&params), D3DERR_INVALIDCALL);  // default-pool objects live
    defaultPool->Release();
    target->Release();
    // A copy, because Reset writes into the structure it is given; the filled-in back buffer
    // format is checked further down.
    D3DPRESENT_PARAMETERS bad = params;
    bad.BackBufferWidth = 0;
    EXPECT_EQ(m_device->Reset(&bad), D3DERR_INVALIDCALL);
    // A refused Reset changes nothing about the loss: the device still waits for a valid one.
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(m_device->Reset(&params), D3D_OK);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    // States are back to their defaults; the managed buffer draws what it held.
    DWORD cull = 0;
    ASSERT_EQ(m_device->GetRenderState(D3DRS_CULLMODE, &cull), D3D_OK);
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
    ClearAll(BLACK);
    Bind(managed);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(4, 4), GREEN & 0xFFFFFF);
    // The managed texture made before the loss samples as it was filled.
    ASSERT_EQ(m_device->SetTexture(0, texture), D3D_OK);
    // SELECTARG1 takes the texture alone and ignores the green of the vertices, so blue can only
    // come from the texture. The vertices carry no coordinates, which does no harm with a single
    // texel.
    ASSERT_EQ(m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    ClearAll(BLACK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(4, 4), BLUE & 0xFFFFFF);
    texture->Release();
    declaration->Release();
}

// Present borrows the window's context for the copy and must hand control back to the device's
// own. The counters show which calls reached the window.
TEST_F(D3D9DeviceTest, PresentCopiesIntoTheWindowAndComesBack) {
    CountingWindow window;
    ClearAll(RED);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // no window
    // The third argument names the window for this one call; the device itself was made without
    // one, which is why the call before swapped nothing.
    EXPECT_EQ(m_device->Present(nullptr, nullptr, &window, nullptr), D3D_OK);
    EXPECT_EQ(window.m_made, 1);
    EXPECT_EQ(window.m_swaps, 1);
    const RECT outside = {0, 0, int(SIZE) + 1, 4};
    // The source rectangle is one pixel wider than the back buffer. Neither this call nor the one
    // inside a scene may swap, or the count of 2 further down would be higher.
    EXPECT_EQ(m_device->Present(&outside, nullptr, &window, nullptr), D3DERR_INVALIDCALL);
    m_device->BeginScene();
    EXPECT_EQ(m_device->Present(nullptr, nullptr, &window, nullptr), D3DERR_INVALIDCALL);
    m_device->EndScene();
    // A multisampled back buffer is resolved on the way.
    D3DPRESENT_PARAMETERS params;
    params.BackBufferWidth = params.BackBufferHeight = SIZE;
    params.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    // With the window given at creation, the later Present can pass null and still reach it.
    params.hDeviceWindow = &window;
    IDirect3DDevice9* multisampled = nullptr;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &multisampled),
              D3D_OK);
    ASSERT_EQ(multisampled->Clear(0, nullptr, D3DCLEAR_TARGET, GREEN, 1.0f, 0), D3D_OK);
    EXPECT_EQ(multisampled->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(window.m_swaps, 2);
    multisampled->Release();
    // The device draws on its own frame buffer again after presenting.
    Bind(Vertices(Quad(-1, -1, 1, 1, 0.5f, BLUE)));
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(2, 2), BLUE & 0xFFFFFF);
}

}  // namespace
}  // namespace QOR::D3D9

namespace QOR::D3D9 {
namespace {

// A profile narrows what the driver offers. The static one answers the queries made through the
// Direct3D object, and a device keeps the one in force at its creation.
TEST_F(D3D9DeviceTest, CapabilityProfilesDecideWhatDevicesTake) {
    ::QOR::Test::LogCapture log;
    // The driver's profile: what OpenGL offers.
    D3DCAPS9 caps = {};
    ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_GE(caps.MaxSimultaneousTextures, 2u);
    EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP, 0u);
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(m_d3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_NE(identifier.Description[0], '\0');
    EXPECT_NE(identifier.DriverVersion.HighPart, 0);

    struct Case {
        const char* profile;
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    };
    // The usage changes the question asked about a format. R32F can be a texture under both shader
    // profiles, but QUERY_FILTER asks for filtering too, which only shader-model-2x grants. L8 is
    // fine for sampling and refused as a render target.
    const Case formats[] = {
        {"driver", 0, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, D3D_OK},
        {"driver", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {"driver", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, D3DFMT_D24X8, D3DERR_NOTAVAILABLE},
        {"driver", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_L8, D3DERR_NOTAVAILABLE},
        {"fixed-function", 0, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3DERR_NOTAVAILABLE},
        {"fixed-function", 0, D3DRTYPE_TEXTURE, D3DFMT_L8, D3D_OK},
        {"fixed-function", D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
        {"shader-model-2", D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_R32F,
         D3DERR_NOTAVAILABLE},
        {"shader-model-2x", D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3D_OK},
    };
    for (const Case& c : formats) {
        // No new device is needed: the check follows whichever profile is set at the time of the
        // call.
        ASSERT_TRUE(IDirect3D9::SetCapsProfile(c.profile));
        EXPECT_EQ(
            m_d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
            c.expected)
            << c.profile << " format " << unsigned(c.format);
    }
    DWORD quality = 0;
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1,
                                                D3DMULTISAMPLE_8_SAMPLES, &quality),
              D3D_OK);
    // The answer is a number of levels, so 1 means that quality 0 is the only valid choice.
    EXPECT_EQ(quality, 1u);
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24X8, 1,
                                                D3DMULTISAMPLE_16_SAMPLES, &quality),
              D3DERR_NOTAVAILABLE);

    // A device made under a smaller profile refuses what the profile lacks.
    ASSERT_TRUE(IDirect3D9::SetCapsProfile("fixed-function"));
    IDirect3DDevice9* small = MakeDevice(0);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(small->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, 0u);
    // The driver's caps were checked for at least 2 above; under this profile it is exactly 2.
    EXPECT_EQ(caps.MaxSimultaneousTextures, 2u);
    EXPECT_NE(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    IDirect3DTexture9* texture = nullptr;
    // The same format was accepted for a texture under the driver's profile, so the refusal comes
    // from the profile and not from the driver.
    EXPECT_EQ(
        small->CreateTexture(4, 4, 1, 0, D3DFMT_A16B16G16R16F, D3DPOOL_MANAGED, &texture, nullptr),
        D3DERR_NOTAVAILABLE);
    IDirect3DSurface9* target = nullptr;
    EXPECT_EQ(small->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_2_SAMPLES, 0, 0,
                                        &target, nullptr),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(target, nullptr);
    small->Release();
    // An unknown name is answered with false. The driver's profile is then set again for the tests
    // that follow.
    EXPECT_FALSE(IDirect3D9::SetCapsProfile("no such profile"));
    ASSERT_TRUE(IDirect3D9::SetCapsProfile("driver"));
}

}  // namespace
}  // namespace QOR::D3D9

namespace QOR::D3D9 {
namespace {

// The log holds one line for each call made from outside, in call order, with enums as numbers and
// structures spelled out. A helper of the fixture shows up as the device calls it makes.
TEST_F(D3D9DeviceTest, RecordingWritesEachCallWithItsArguments) {
    // Made before recording starts, so that neither the creation nor the lock that fills it can
    // appear in the list.
    IDirect3DVertexBuffer9* buffer = Vertices(Quad(-1, -1, 1, 1, 0.5f, RED));
    m_device->StartRecording();
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    const RECT scissor = {1, 2, 3, 4};
    ASSERT_EQ(m_device->SetScissorRect(&scissor), D3D_OK);
    const D3DMATRIX scale = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    ASSERT_EQ(m_device->SetTransform(D3DTS_VIEW, &scale), D3D_OK);
    Bind(buffer);
    ASSERT_EQ(m_device->SetStreamSource(1, nullptr, 0, 0), D3D_OK);
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // Calls the device makes to itself (the draw from memory clears the stream) are not
    // written; failed calls are.
    const Vertex point = {0, 0, 0.5f, RED};
    m_device->BeginScene();
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
    m_device->EndScene();
    EXPECT_EQ(m_device->SetTexture(D3D9_STAGES, nullptr), D3DERR_INVALIDCALL);
    const std::vector<std::string> calls = m_device->StopRecording();
    // Pointers would differ from run to run, so they are written as @1, @2 in the order they first
    // appear: the buffer, then the point's memory. Bind gives the stream and format lines, and
    // Draw the scene around its call. 22 and 1 are D3DRS_CULLMODE and D3DCULL_NONE; 66 is XYZ (2)
    // plus DIFFUSE (64).
    const std::vector<std::string> expected = {
        "SetRenderState(22, 1)",
        "SetScissorRect({1, 2, 3, 4})",
        "SetTransform(2, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})",
        "SetStreamSource(0, @1, 0, 16)",
        "SetFVF(66)",
        "SetStreamSource(1, null, 0, 0)",
        "BeginScene()",
        "DrawPrimitive(4, 0, 2)",
        "EndScene()",
        "BeginScene()",
        "DrawPrimitiveUP(1, 1, @2, 16)",
        "EndScene()",
        "SetTexture(8, null)",
    };
    EXPECT_EQ(calls, expected);
    // Not recording: nothing is written.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW), D3D_OK);
    // A new recording starts empty and does not repeat the lines of the first.
    m_device->StartRecording();
    EXPECT_TRUE(m_device->StopRecording().empty());
}

}  // namespace
}  // namespace QOR::D3D9

namespace QOR::D3D9 {
namespace {

// Diffuse holds only red and specular only green, so the result shows whether the second colour
// was added: 0x400000 without it, 0x400000 + 0x004000 = 0x404000 with it.
TEST_F(D3D9DeviceTest, SpecularColoursAreAddedWhenEnabled) {
    struct SpecularVertex {
        float x, y, z;
        D3DCOLOR diffuse, specular;
    };
    std::vector<SpecularVertex> quad;
    // Only the corners of the quad are used; its colour of 0 is dropped. The members follow the
    // order the vertex format fixes: position, diffuse, specular.
    for (const Vertex& corner : Quad(-1, -1, 1, 1, 0.5f, 0))
        quad.push_back({corner.x, corner.y, corner.z, 0xFF400000, 0xFF004000});
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    for (auto [enabled, expected] : {std::pair{0u, 0x400000u}, {1u, 0x404000u}}) {
        ASSERT_EQ(m_device->SetRenderState(D3DRS_SPECULARENABLE, enabled), D3D_OK);
        ClearAll(BLACK);
        m_device->BeginScene();
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof quad[0]),
                  D3D_OK);
        m_device->EndScene();
        EXPECT_EQ(Pixel(4, 4), expected) << enabled;
    }
}

}  // namespace
}  // namespace QOR::D3D9
