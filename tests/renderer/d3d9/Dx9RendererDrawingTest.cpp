// Dx9Renderer over a recording device: the draw calls of scene geometry and their split at
// the device's primitive limit.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/Polyline.h"
#include "scene/Polypoint.h"
#include "scene/TriFan.h"
#include "scene/TriMesh.h"
#include "scene/TriStrip.h"
#include "support/Dx9TestSupport.h"

namespace QOR {
namespace {

namespace R = D3D9;
using Test::CountCalls;

// Each triple gives the position of the chunk's first index, its number of primitives and whether
// the run's first vertex replaces the first index of the chunk. The casts are needed because
// braces do not allow narrowing from int to UINT.
std::vector<Dx9DrawChunk> Chunks(std::initializer_list<std::tuple<int, int, bool>> list) {
    std::vector<Dx9DrawChunk> chunks;
    for (const auto& [start, count, repeat] : list)
        chunks.push_back(Dx9DrawChunk{Dx9::UINT(start), Dx9::UINT(count), repeat});
    return chunks;
}

TEST(Dx9DrawPlanTest, RunsSplitAtTheirOwnPrimitiveBoundaries) {
    struct Case {
        const char* Name;
        int Type, Primitives, Limit;
        std::vector<Dx9DrawChunk> Expected;
    };
    // A start counts indices, not primitives: after 4 triangles a list goes on at 12, after 2
    // segments a line list at 4 and a line strip at 2. Triangle strips alternate their winding, so
    // a chunk must start on an even triangle, and a limit of 3 is cut to 2. A fan chunk needs the
    // centre again: the one at 2 stands for the vertices 0, 3, 4, 5. A limit of 0 means no split.
    const Case cases[] = {
        {"list under the limit", Geometry::GT_TRIMESH, 4, 10, Chunks({{0, 4, false}})},
        {"list of 2.5 limits", Geometry::GT_TRIMESH, 10, 4,
         Chunks({{0, 4, false}, {12, 4, false}, {24, 2, false}})},
        {"list of exactly 2 limits", Geometry::GT_TRIMESH, 8, 4,
         Chunks({{0, 4, false}, {12, 4, false}})},
        {"no limit", Geometry::GT_TRIMESH, 8, 0, Chunks({{0, 8, false}})},
        {"line list: two indices a line", Geometry::GT_POLYLINE_SEGMENTS, 5, 2,
         Chunks({{0, 2, false}, {4, 2, false}, {8, 1, false}})},
        {"line strip: one index a segment", Geometry::GT_POLYLINE_OPEN, 5, 2,
         Chunks({{0, 2, false}, {2, 2, false}, {4, 1, false}})},
        {"strip chunks start on even triangles", Geometry::GT_TRISTRIP, 7, 3,
         Chunks({{0, 2, false}, {2, 2, false}, {4, 2, false}, {6, 1, false}})},
        {"fan chunks repeat the first vertex", Geometry::GT_TRIFAN, 5, 2,
         Chunks({{0, 2, false}, {2, 2, true}, {4, 1, true}})},
        {"nothing to draw", Geometry::GT_TRIMESH, 0, 4, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dx9Renderer::PlanDraws(c.Type, c.Primitives, c.Limit), c.Expected) << c.Name;
}

// A window renderer whose current geometry the test sets.
class Probe : public Dx9Renderer {
public:
    using Dx9Renderer::Dx9Renderer;
    // The batch's vertex colours and index count as DrawElements sees them.
    std::vector<float> Colours;
    // Stays -1 until a geometry with vertices is drawn; later draws overwrite it.
    int IndexCount = -1;
    // Records the batch before passing the call on, and copies the colours so that the tests can
    // read them after the batch has ended.
    void DrawElements() override {
        if (m_currentGeometry && m_currentGeometry->GetVertices()) {
            VertexBuffer& vertices = *m_currentGeometry->GetVertices();
            IndexCount = m_currentGeometry->GetIndices()->GetIndexQuantity();
            Colours.clear();
            for (int i = 0; i < IndexCount; ++i) {
                // A null tuple adds nothing, so Colours can stay empty although IndexCount is set.
                if (const float* colour = vertices.ColorTuple(0, i))
                    Colours.insert(Colours.end(), colour, colour + 4);
            }
        }
        Dx9Renderer::DrawElements();
    }
    // Sets the current geometry just for one DrawElements call, without the renderer's usual
    // enabling of buffers. It is cleared afterwards so that no pointer remains to a mesh the test
    // may release. Null is allowed and must draw nothing.
    void Draw(Geometry* geometry) {
        m_currentGeometry = geometry;
        DrawElements();
        m_currentGeometry = nullptr;
    }
};

class Dx9DrawingTest : public Test::Dx9Fixture {
protected:
    // Small enough that meshes of a few triangles already need several draw calls.
    static constexpr int LIMIT = 4;
    void Configure(Dx9::Dx9TraceDevice& device) override {
        device.AdapterCaps.MaxPrimitiveCount = LIMIT;
    }
    // The base fixture goes first because the probe is built from its window handle and its owner.
    // The final Take drops the calls made during construction, so a test sees only its own.
    void SetUp() override {
        QOR::Test::Dx9Fixture::SetUp();
        RendererConfig config{2, 2, 0, 1, 0, WIDTH, HEIGHT, m_owner.get(), RA_D3D};
        m_probe = std::make_unique<Probe>(&m_windowHandle, config, nullptr);
        m_probe->MakeCurrent(false);
        Take();
    }
    // The probe was built with the owner of the base fixture, so it goes first. A test may already
    // have reset it; a second reset does nothing.
    void TearDown() override {
        m_probe.reset();
        QOR::Test::Dx9Fixture::TearDown();
    }
    // Positions only: three floats or 12 bytes a vertex, the stride and sizes the buffer tests
    // expect. The new object is handed to a geometry or to an ObjectPointer by the caller.
    static VertexBuffer* Vertices(int quantity) {
        Attributes attributes;
        attributes.SetPChannels(3);
        return new VertexBuffer(attributes, quantity);
    }
    static IndexBuffer* Indices(std::initializer_list<int> values) {
        auto* indices = new IndexBuffer(int(values.size()));
        int i = 0;
        for (int value : values) indices->GetIndices()[i++] = value;
        return indices;
    }
    static IndexBuffer* Sequence(int quantity) {
        auto* indices = new IndexBuffer(quantity);
        for (int i = 0; i < quantity; ++i) indices->GetIndices()[i] = i;
        return indices;
    }
    // The draw lines recorded, without the constants of each call.
    std::vector<std::string> Draws() {
        // Take empties the device's record, so each call of Draws sees the lines since the
        // previous one. The prefix test accepts indexed and plain draws alike.
        std::vector<std::string> draws;
        for (const std::string& line : Take())
            if (line.rfind("Draw", 0) == 0) draws.push_back(line);
        return draws;
    }
    // The two fixed zeros are the base vertex and the lowest index; after them come the vertex
    // count, the first index and the number of primitives.
    static std::string Indexed(int type, int vertices, int start, int count) {
        return "DrawIndexedPrimitive(" + std::to_string(type) + ",0,0," + std::to_string(vertices) +
               "," + std::to_string(start) + "," + std::to_string(count) + ")";
    }
    std::unique_ptr<Probe> m_probe;
};

TEST_F(Dx9DrawingTest, EveryKindDrawsItsPrimitiveCountInChunks) {
    // 12 indices make 4 triangles, exactly the limit, so one call is enough.
    ObjectPointer<TriMesh> mesh = new TriMesh(Vertices(8), Sequence(12));
    m_probe->Draw(mesh);
    EXPECT_EQ(Draws(), std::vector<std::string>{Indexed(R::D3DPT_TRIANGLELIST, 8, 0, 4)});

    // 30 indices make 10 triangles, split as 4, 4 and 2; each full chunk moves the start on by 12
    // indices.
    ObjectPointer<TriMesh> big = new TriMesh(Vertices(30), Sequence(30));
    m_probe->Draw(big);
    EXPECT_EQ(Draws(), (std::vector<std::string>{Indexed(R::D3DPT_TRIANGLELIST, 30, 0, 4),
                                                 Indexed(R::D3DPT_TRIANGLELIST, 30, 12, 4),
                                                 Indexed(R::D3DPT_TRIANGLELIST, 30, 24, 2)}));

    // 9 indices make 7 triangles in a strip. The limit of 4 is even and is used in full, and the
    // second chunk starts at index 4 with the remaining 3.
    ObjectPointer<TriStrip> strip = new TriStrip;
    strip->SetVertices(Vertices(9));
    strip->SetIndices(Sequence(9));
    m_probe->Draw(strip);
    EXPECT_EQ(Draws(), (std::vector<std::string>{Indexed(R::D3DPT_TRIANGLESTRIP, 9, 0, 4),
                                                 Indexed(R::D3DPT_TRIANGLESTRIP, 9, 4, 3)}));

    // Every point, without indices; a missing mesh draws nothing.
    ObjectPointer<Polypoint> points = new Polypoint(Vertices(10));
    m_probe->Draw(points);
    EXPECT_EQ(Draws(), std::vector<std::string>{"DrawPrimitive(1,0,10)"});
    ObjectPointer<TriMesh> empty = new TriMesh;
    m_probe->Draw(empty);
    m_probe->Draw(nullptr);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(Dx9DrawingTest, FanChunksRepeatTheFirstVertexFromAScratchIndexList) {
    ObjectPointer<TriFan> fan = new TriFan;
    fan->SetVertices(Vertices(9));
    fan->SetIndices(Indices({8, 7, 6, 5, 4, 3, 2, 1, 0}));  // 7 triangles
    m_probe->Draw(fan);
    // A copy of the record, which stays in place for further checks. The second chunk starts at 0
    // and not at 4 because it reads the scratch list, which has its own numbering.
    const std::vector<std::string> calls = m_device->Calls;
    EXPECT_EQ(CountCalls(calls, "DrawIndexedPrimitive"), 2);
    EXPECT_TRUE(QOR::Test::Contains(calls, Indexed(R::D3DPT_TRIANGLEFAN, 9, 0, 4)));
    EXPECT_TRUE(QOR::Test::Contains(calls, Indexed(R::D3DPT_TRIANGLEFAN, 9, 0, 3)));
    // The scratch list is the one buffer alive, and it must not stay bound after the draw.
    EXPECT_EQ(m_device->LiveBuffers(), 1);
    EXPECT_EQ(m_device->CurrentIndices, nullptr);
    // The scratch list holds the centre, then the last chunk's rim.
    const std::vector<std::uint8_t> bytes = m_device->BufferBytes(m_device->LastBuffer);
    // A fan of 3 triangles needs 3 + 2 indices, and 5 indices of 4 bytes make 20.
    ASSERT_EQ(bytes.size(), 20u);
    std::uint32_t scratch[5];
    std::memcpy(scratch, bytes.data(), sizeof(scratch));
    // The second chunk starts at position 4 of the fan's indices. The value there, 4, gives way to
    // the centre 8, and the values at positions 5 to 8 follow: 3, 2, 1, 0.
    EXPECT_EQ(std::vector<std::uint32_t>(scratch, scratch + 5),
              (std::vector<std::uint32_t>{8, 3, 2, 1, 0}));
    Take();
    // The scratch list outlives the draw and belongs to the renderer, so it must go when the
    // renderer goes.
    m_probe.reset();
    EXPECT_EQ(m_device->LiveBuffers(), 0);
}

TEST_F(Dx9DrawingTest, LinesKeepTheBlendingTheyFindUnlessSmooth) {
    // The factors are set to ONE and ONE beforehand, unlike the SRCALPHA a smooth line sets, so a
    // state that is not put back shows up below.
    Dx9StateCache& cache = *m_probe->GetStateCache();
    cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
    cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_ONE);
    cache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_ONE);
    struct Case {
        int Type;
        bool Closed, Contiguous;
        int Active, Primitives;
        bool Smooth;
    };
    // Separate segments take two vertices each, so 7 vertices give 3 and the last vertex is left
    // over. An open line of 5 vertices has 4 segments; a closed one has 5, with the segment back
    // to the start.
    const Case cases[] = {{Geometry::GT_POLYLINE_SEGMENTS, false, false, 7, 3, false},
                          {Geometry::GT_POLYLINE_OPEN, false, true, 5, 4, true},
                          {Geometry::GT_POLYLINE_CLOSED, true, true, 5, 5, false}};
    for (const Case& c : cases) {
        ObjectPointer<Polyline> line = new Polyline(Vertices(c.Active), c.Closed, c.Contiguous);
        ASSERT_EQ(line->GetGeometryType(), c.Type);
        line->SetActiveQuantity(c.Active);
        line->SetSmooth(c.Smooth);
        Take();
        m_probe->Draw(line);
        const std::vector<std::string> calls = Take();
        int primitives = 0;
        // The counts are added up because a line may need several calls: the closed one has 5
        // segments against a limit of 4. The count follows the last comma, and stoi stops at the
        // closing bracket.
        for (const std::string& call : calls) {
            if (call.rfind("DrawIndexedPrimitive", 0) == 0)
                primitives += std::stoi(call.substr(call.rfind(',') + 1));
        }
        EXPECT_EQ(primitives, c.Primitives) << c.Type;
        // The recorded calls show what was set during the draw, while the cache below shows what
        // is left after it. A smooth line must change the source factor and then restore it.
        EXPECT_EQ(QOR::Test::Contains(
                      calls, QOR::Test::RenderStateLine(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA)),
                  c.Smooth)
            << c.Type;
        EXPECT_EQ(cache.GetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE), 0u);
        EXPECT_EQ(cache.GetRenderState(R::D3DRS_ALPHABLENDENABLE), 1u) << c.Type;
        EXPECT_EQ(cache.GetRenderState(R::D3DRS_SRCBLEND), Dx9::DWORD(R::D3DBLEND_ONE));
    }
}

TEST_F(Dx9DrawingTest, TriangleBatchesTakeDefinedColoursAndIgnoreExtraVertices) {
    const float p[3] = {1.0f, 2.0f, 3.0f};
    const std::uint8_t red[4] = {255, 0, 0, 255};
    // A batch for one triangle has room for 3 vertices, so the fourth AddVertex must be dropped.
    m_probe->BeginTriangles(1);
    m_probe->AddVertex(p, nullptr, true);  // no colour before it: zero
    m_probe->AddVertex(p, red, true);
    m_probe->AddVertex(p, nullptr, true);  // the previous vertex's colour
    m_probe->AddVertex(p, red, true);      // beyond 3n: ignored
    m_probe->EndTriangles();
    EXPECT_EQ(m_probe->IndexCount, 3);
    // Three tuples of four floats: zero, red, and the red carried over from the vertex before. A
    // byte of 255 becomes 1.0.
    EXPECT_EQ(m_probe->Colours, (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1}));
    EXPECT_EQ(Draws(), std::vector<std::string>{Indexed(R::D3DPT_TRIANGLELIST, 3, 0, 1)});

    // A batch filled short draws only its whole triangles; an empty one draws nothing.
    m_probe->BeginTriangles(4);
    // Four vertices hold one whole triangle, so 3 indices are drawn. The vertex count in the draw
    // line is still 12, the full size of a batch begun for 4 triangles.
    for (int i = 0; i < 4; ++i) m_probe->AddVertex(p, red, true);
    m_probe->EndTriangles();
    EXPECT_EQ(m_probe->IndexCount, 3);
    EXPECT_EQ(Draws(), std::vector<std::string>{Indexed(R::D3DPT_TRIANGLELIST, 12, 0, 1)});
    m_probe->BeginTriangles(2);
    m_probe->EndTriangles();
    m_probe->AddVertex(p, red, true);  // outside a batch: nothing
    EXPECT_TRUE(Draws().empty());
}

TEST_F(Dx9DrawingTest, IndexBuffersTakeSixteenBitsWheneverEveryIndexFits) {
    // The two sides of the boundary: 65535 is the largest value 16 bits can hold, and 65536 needs
    // 32.
    for (const int largest : {65535, 65536}) {
        ObjectPointer<IndexBuffer> indices = Indices({0, largest, 7});
        Take();
        m_probe->EnableIndexBuffer(indices);
        const bool shorts = largest < 65536;
        // Three indices take 6 bytes in the short format and 12 in the long one.
        const std::string created = "CreateIndexBuffer(" + std::to_string(shorts ? 6 : 12) + "," +
                                    std::to_string(R::D3DUSAGE_WRITEONLY) + "," +
                                    std::to_string(shorts ? R::D3DFMT_INDEX16 : R::D3DFMT_INDEX32) +
                                    "," + std::to_string(R::D3DPOOL_MANAGED) + ")";
        const std::vector<std::string> calls = Take();
        // Must stop the test here, since front and back of an empty list are undefined.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), created);
        EXPECT_EQ(calls.back(), "SetIndices(buffer)");
        const std::vector<std::uint8_t> bytes = m_device->BufferBytes(m_device->CurrentIndices);
        if (shorts) {
            std::uint16_t values[3];
            // The size is checked before the copy, which would otherwise read past the end of a
            // shorter buffer; it also proves the width of the stored indices.
            ASSERT_EQ(bytes.size(), sizeof(values));
            std::memcpy(values, bytes.data(), sizeof(values));
            EXPECT_EQ(values[1], 65535);
        } else {
            std::uint32_t values[3];
            ASSERT_EQ(bytes.size(), sizeof(values));
            std::memcpy(values, bytes.data(), sizeof(values));
            EXPECT_EQ(values[1], 65536u);
        }
        // Released in each pass, so that the count of live buffers must return to zero before the
        // next size is tried.
        m_probe->ReleaseIndexBuffer(indices);
        EXPECT_EQ(m_device->LiveBuffers(), 0);
    }
    // A buffer the device cannot make leaves a record that binds nothing.
    m_device->FailingCalls = {"CreateIndexBuffer"};
    ObjectPointer<IndexBuffer> indices = Indices({0, 1, 2});
    m_probe->EnableIndexBuffer(indices);
    EXPECT_EQ(CountCalls(Take(), "SetIndices"), 0);
    m_device->FailingCalls.clear();
}

TEST(Dx9VertexElementsTest, LayoutsGiveFloatElementsInChannelOrder) {
    Attributes full;
    full.SetPChannels(3);
    full.SetNChannels(3);
    full.SetCChannels(0, 4);
    full.SetTChannels(0, 2);
    Dx9::UINT stride = 0;
    std::vector<R::D3DVERTEXELEMENT9> elements = Dx9Renderer::MakeVertexElements(full, stride);
    // 12 bytes of position, 12 of normal, 16 of colour and 8 of texture coordinate make 48. The
    // offsets below are the running sums 0, 12, 24 and 40.
    EXPECT_EQ(stride, 48u);
    // Four elements and the end marker, which is recognised by its stream number 0xFF.
    ASSERT_EQ(elements.size(), 5u);
    // The columns are offset, type, usage and usage index.
    const int expected[][4] = {{0, R::D3DDECLTYPE_FLOAT3, R::D3DDECLUSAGE_POSITION, 0},
                               {12, R::D3DDECLTYPE_FLOAT3, R::D3DDECLUSAGE_NORMAL, 0},
                               {24, R::D3DDECLTYPE_FLOAT4, R::D3DDECLUSAGE_COLOR, 0},
                               {40, R::D3DDECLTYPE_FLOAT2, R::D3DDECLUSAGE_TEXCOORD, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(elements[size_t(i)].Offset, expected[i][0]) << i;
        EXPECT_EQ(elements[size_t(i)].Type, expected[i][1]) << i;
        EXPECT_EQ(elements[size_t(i)].Usage, expected[i][2]) << i;
        EXPECT_EQ(elements[size_t(i)].UsageIndex, expected[i][3]) << i;
    }
    EXPECT_EQ(elements.back().Stream, 0xFF);

    // Texture unit 2 without units 0 and 1: the element must keep usage index 2 although it is the
    // first texture coordinate in the layout. The stride is written anew: 12 + 8 = 20.
    Attributes unitTwo;
    unitTwo.SetPChannels(3);
    unitTwo.SetTChannels(2, 2);
    elements = Dx9Renderer::MakeVertexElements(unitTwo, stride);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[1].Usage, R::D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(elements[1].UsageIndex, 2);
    EXPECT_EQ(stride, 20u);
}

TEST_F(Dx9DrawingTest, DynamicVertexBuffersLiveInTheDefaultPoolAndAreRefilledWhenChanged) {
    ObjectPointer<VertexBuffer> vertices = Vertices(4);
    // With this mode the test expects the dynamic usage flag and the default pool.
    vertices->SetUpdateMode(1);
    // The second float of vertex 2 is float 2 * 3 + 1 = 7 of the buffer, which is checked after
    // the upload.
    vertices->Position3(2)[1] = 5.0f;
    // A reference obtained from the vertex buffer, so it is used only while the pointer still
    // holds that buffer.
    const Attributes& layout = vertices->GetAttributes();
    // Without a device buffer at load, enabling makes one of the size the data needs.
    m_device->FailingCalls = {"CreateVertexBuffer"};
    // Creation fails, but a nonzero id still comes back: the record exists without a device
    // buffer, and a later enable can fill the gap.
    ResourceId id = m_probe->EnableVertexBuffer(layout, layout, vertices);
    ASSERT_NE(id, 0u);
    m_device->FailingCalls.clear();
    // Marks the data as changed. The enable below must upload it and leave it marked as current.
    vertices->Invalidate();
    Take();
    m_probe->OnEnableVertexBuffer(id);
    std::vector<std::string> calls = Take();
    ASSERT_FALSE(calls.empty());
    // 4 vertices of 12 bytes make 48.
    EXPECT_EQ(calls.front(), "CreateVertexBuffer(48," +
                                 std::to_string(R::D3DUSAGE_WRITEONLY | R::D3DUSAGE_DYNAMIC) +
                                 ",0," + std::to_string(R::D3DPOOL_DEFAULT) + ")");
    EXPECT_TRUE(QOR::Test::Contains(calls, "SetStreamSource(0,buffer,0,12)"));
    EXPECT_TRUE(vertices->IsDataCurrent());
    float floats[12];
    const std::vector<std::uint8_t> bytes = m_device->BufferBytes(m_device->LastBuffer);
    ASSERT_EQ(bytes.size(), sizeof(floats));
    std::memcpy(floats, bytes.data(), sizeof(floats));
    EXPECT_EQ(floats[7], 5.0f);
    // The count matters for a reset: Direct3D 9 refuses to reset a device while resources in the
    // default pool are still alive.
    EXPECT_EQ(m_probe->GetDefaultPoolResourceCount(), 1u);

    // Data unchanged: no refill.
    m_probe->OnEnableVertexBuffer(id);
    // An upload has to lock the buffer, so the absence of a lock shows that nothing was copied.
    EXPECT_EQ(CountCalls(Take(), "LockBuffer"), 0);

    // A reset releases the default-pool buffer; the next enable makes it again.
    EXPECT_EQ(m_probe->ResetDevice(), Dx9::D3D_OK);
    EXPECT_EQ(m_device->LiveBuffers(), 0);
    EXPECT_EQ(m_device->LiveDeclarations(), 0);
    EXPECT_EQ(m_probe->GetDefaultPoolResourceCount(), 0u);
    // The reset has dropped the old record, so the same vertex data is enabled from the start and
    // the id is replaced.
    id = m_probe->EnableVertexBuffer(layout, layout, vertices);
    EXPECT_EQ(m_device->LiveBuffers(), 1);
    // Letting go of the vertex data while the renderer lives on must also release its device
    // buffer and its declaration.
    vertices = nullptr;
    EXPECT_EQ(m_probe->GetDefaultPoolResourceCount(), 0u);
    EXPECT_EQ(m_device->LiveBuffers(), 0);
    EXPECT_EQ(m_device->LiveDeclarations(), 0);
}

}  // namespace
}  // namespace QOR
