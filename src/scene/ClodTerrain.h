// Continuous level-of-detail terrain: a ClodTerrain node over a grid of ClodTerrainPages,
// each a square height field (size 2^n + 1, n from 1 to 7) whose mesh is made from a
// quadtree of blocks over a triangle bintree: a triangle splits at the middle of its long
// edge when the vertex there is enabled, and only blocks marked visible in the page's block
// queue are emitted. Pages prepare their blocks (vertex dependencies, vertical errors,
// bounding boxes) when loaded, the terrain joins the dependencies across page borders (the
// grid wraps around), and a page tessellates when it is first collected. Nothing in the
// system marks a block visible or enables a vertex, so a loaded page emits no triangles and
// is not handed to the culler. Tessellation writes only into the storage the page's
// buffers have.
//
// Records: ClodTerrainPage after the TriMesh record (saved with its full vertex count and
// its full index count): size, size x size heights, origin, the elevations, spacing.
// ClodTerrain after the Node record: rows, cols, size, the elevations, spacing, pixel
// tolerance, close assumption, camera row and column, uv bias, border colour, the page link
// IDs row by row. No script classes of their own.
#pragma once

#include <vector>

#include "math/ColorRGBA.h"
#include "math/Vector2.h"
#include "scene/Node.h"
#include "scene/PageGrid.h"
#include "scene/TriMesh.h"

namespace QOR {

class ClodTerrainPage : public TriMesh {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    struct PageVertex {
        PageVertex* Dependent[2] = {nullptr, nullptr};
        bool Enabled = false;
    };
    struct PageBlock {
        enum : uint8_t {
            EVEN = 0x01,
            VISIBLE = 0x04
        };
        uint8_t X = 0, Y = 0, Stride = 0, Flags = 0;
        float Delta[5] = {0, 0, 0, 0, 0};
        float DeltaMax = 0.0f, DeltaLow = 0.0f, DeltaHigh = 0.0f;
        Vector3f BoxMin, BoxMax;
    };

    ClodTerrainPage();
    ~ClodTerrainPage() override;

    // A page of size (0, or 2^n + 1 with n from 1 to 7; false otherwise) with the heights
    // given (size x size of them), prepared as a loaded page is.
    bool Create(int size, const std::vector<uint16_t>& heights);
    int GetSize() const { return m_size; }
    PageVertex& GetVertex(int column, int row) {
        return m_vertices[size_t(row) * size_t(m_size) + size_t(column)];
    }
    std::vector<PageBlock>& GetBlocks() { return m_blocks; }
    const std::vector<uint16_t>& GetQueue() const { return m_queue; }
    int GetQueueFront() const { return m_queueFront; }
    int GetQueueRear() const { return m_queueRear; }
    // The page's mesh from the visible blocks of its queue (see ClodTerrain.cpp).
    void Tessellate();

    // The tessellation when one is due, then the page when it has triangles.
    void CollectVisible(Culler& culler, bool noCull) override;
    void Load(Stream& stream, StreamLink* link) override;
    // Restores the full buffers (vertex count size x size, the full index count) and asks
    // for a new tessellation before the page is saved.
    bool Register(Stream& stream) const override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    Vector2f Origin{0.0f, 0.0f};
    float MinElevation = 0.0f;
    float MaxElevation = 0.0f;
    float Spacing = 0.0f;
    float UVBias = 0.0f;
    float PixelTolerance = 1.0f;
    float WorldTolerance = -1.0f;

private:
    static bool IsValidSize(int size);
    void PreparePage();
    void BuildBlocks(int index, int x, int y, int stride, bool even);
    void ComputeBlockMetrics(int index, int stride);
    void EmitBlock(const PageBlock& block);
    void EmitTriangle(int t, int l, int r);
    // The vertex of sample i (its lookup entry, made on first use); -1 when the vertex
    // buffer has no room.
    int UseVertex(int sample);
    float Z(int sample) const;

    int32_t m_size = 0;
    std::vector<uint16_t> m_heights;
    mutable bool m_needsTessellation = false;
    int32_t m_fullIndexQuantity = 0;
    std::vector<int32_t> m_lookup;
    std::vector<PageVertex> m_vertices;
    std::vector<PageBlock> m_blocks;
    std::vector<uint16_t> m_queue;
    uint16_t m_queueFront = 0;
    uint16_t m_queueRear = 0;
};

class ClodTerrain : public Node {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    ClodTerrain();
    ~ClodTerrain() override;

    void SetGrid(int rows, int cols) { m_grid.Resize(rows, cols); }
    int GetRows() const { return m_grid.Rows(); }
    int GetCols() const { return m_grid.Cols(); }
    ClodTerrainPage* GetPage(int row, int col) const { return m_grid.Get(row, col); }
    void SetPage(int row, int col, ClodTerrainPage* page) { m_grid.Set(row, col, page); }
    // Joins the vertex dependencies across the page borders, wrapping around the grid;
    // nothing (logged) unless every slot holds a page and all pages have one size.
    void LinkAllPages();

    QOR_DECLARE_STREAM_OVERRIDES
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;

    int32_t Size = 0;
    float MinElevation = 0.0f;
    float MaxElevation = 0.0f;
    float Spacing = 0.0f;
    float PixelTolerance = 0.0f;
    bool CloseAssumption = false;
    int32_t CameraRow = -1;
    int32_t CameraCol = -1;
    float UVBias = 0.0f;
    ColorRGBA BorderColor{0.0f, 0.0f, 0.0f, 1.0f};

private:
    PageGrid<ClodTerrainPage> m_grid;
};

}  // namespace QOR
