// Paged terrain: a Terrain node holds a rows x cols grid of TerrainPages, each a square
// height field of size x size 16-bit samples stored with its triangle mesh (sample h stands
// for MinElevation + h (MaxElevation - MinElevation) / 65535; sample (row, column) lies at
// Origin + (column, row) x Spacing). The pages draw as the meshes of their records; the
// terrain does not build pages from heights nor page them by the camera.
//
// Records: TerrainPage after the TriMesh record: size, size x size heights, origin, the
// elevations, spacing. Terrain after the Node record: rows, cols, size, the elevations,
// spacing, camera row and column, uv bias, border colour, the camera's link ID, then the
// page link IDs row by row. No script classes of their own.
#pragma once

#include <vector>

#include "math/ColorRGBA.h"
#include "math/Vector2.h"
#include "scene/Node.h"
#include "scene/PageGrid.h"
#include "scene/TriMesh.h"

namespace QOR {

class TerrainPage : public TriMesh {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    TerrainPage();
    ~TerrainPage() override;

    // size x size zero heights (size at least 0).
    void SetSize(int size);
    int GetSize() const { return m_size; }
    std::vector<uint16_t>& GetHeights() { return m_heights; }
    // The elevation sample h stands for.
    float GetElevation(uint16_t h) const;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // A copy through a memory stream that then takes this page's spatial data.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    Vector2f Origin{0.0f, 0.0f};
    float MinElevation = 0.0f;
    float MaxElevation = 0.0f;
    float Spacing = 0.0f;
    float UVBias = 0.0f;

private:
    int32_t m_size = 0;
    std::vector<uint16_t> m_heights;
};

class Terrain : public Node {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    Terrain();
    ~Terrain() override;

    // An empty rows x cols grid (each at least 0).
    void SetGrid(int rows, int cols) { m_grid.Resize(rows, cols); }
    int GetRows() const { return m_grid.Rows(); }
    int GetCols() const { return m_grid.Cols(); }
    // The page at (row, col), or null.
    TerrainPage* GetPage(int row, int col) const { return m_grid.Get(row, col); }
    void SetPage(int row, int col, TerrainPage* page) { m_grid.Set(row, col, page); }

    void Load(Stream& stream, StreamLink* link) override;
    void Link(Stream& stream, StreamLink* link) override;
    // The Node part and, when that was new, the camera and every page.
    bool Register(Stream& stream) const override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // A copy through a memory stream that then takes this terrain's node data.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;

    int32_t Size = 0;
    float MinElevation = 0.0f;
    float MaxElevation = 0.0f;
    float Spacing = 0.0f;
    int32_t CameraRow = -1;
    int32_t CameraCol = -1;
    float UVBias = 0.0f;
    ColorRGBA BorderColor{0.0f, 0.0f, 0.0f, 1.0f};
    ObjectPointer<Object> CameraObject;

private:
    PageGrid<TerrainPage> m_grid;
};

}  // namespace QOR
