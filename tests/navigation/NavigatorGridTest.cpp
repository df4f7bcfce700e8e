// The grid footprint: for a table of cameras and cell sizes, every point of the plane that the
// frustum sees lies in a listed cell (checked on a fine lattice of the plane), and the rows
// are no wider than the seen cells plus the one-cell margins of the index rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "navigation/NavigationTestSupport.h"
#include "navigation/Navigator.h"

namespace QOR {
namespace {

using NavigationTest::Vec;

struct GridCase {
    const char* name;
    bool perspective;
    Vec eye, target, up;
    float fovOrHalfSize, nearDistance, farDistance;
    float cellSize;
};

const GridCase CASES[] = {
    {"straight down", true, {0, 5, 0}, {0, 0, 0}, {0, 0, -1}, 60, 1, 10, 1},
    {"straight down, odd cells", true, {0.3, 5, 0.7}, {0.3, 0, 0.7}, {0, 0, -1}, 60, 1, 10, 0.7f},
    {"oblique", true, {1, 4, 6}, {0, 0, 0}, {0, 1, 0}, 60, 0.5f, 20, 1},
    {"towards the horizon", true, {0, 2, 0}, {3, 1.5, -10}, {0, 1, 0}, 50, 0.5f, 12, 2},
    {"from below", true, {2, -3, 1}, {0, 0, 0}, {0, 1, 0}, 70, 1, 15, 1.5f},
    {"orthographic down", false, {0, 5, 0}, {0, 0, 0}, {0, 0, -1}, 3, -10, 10, 1},
    {"orthographic oblique", false, {2, 3, 4}, {0, 0, 0}, {0, 1, 0}, 4, -10, 10, 0.5f},
};

ObjectPointer<Camera> MakeView(const GridCase& c) {
    ObjectPointer<Camera> camera =
        QOR::Test::MakeCamera(c.eye.F(), c.target.F(), c.perspective, c.nearDistance, c.farDistance,
                              c.up.F(), c.fovOrHalfSize);
    if (c.perspective) {
        camera->SetFrustum(c.fovOrHalfSize, 1.0f, c.nearDistance, c.farDistance, false);
    }
    return camera;
}

// The plane y = 0 with columns along x, from the origin.
Matrix3f LevelFrame() {
    Matrix3f frame;
    frame.SetColumn(0, Vector3f(0, 1, 0));
    frame.SetColumn(1, Vector3f(1, 0, 0));
    frame.SetColumn(2, Vector3f(0, 0, 0));
    return frame;
}

bool Sees(const Camera& camera, const Vec& p) {
    const Vec q = p - Vec(camera.GetLocation());
    const double depth = q.Dot(Vec(camera.GetVVector()));
    const double right = q.Dot(Vec(camera.GetRVector()));
    const double up = q.Dot(Vec(camera.GetUVector()));
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera.GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    if (depth < dMin || depth > dMax) return false;
    const double spread = camera.Perspective ? depth / dMin : 1.0;
    return right >= rMin * spread && right <= rMax * spread && up >= uMin * spread &&
           up <= uMax * spread;
}

TEST(NavigatorGridTest, FootprintHoldsEverySeenPointOfThePlane) {
    QOR::Test::EnsureFactories();
    // The plane y = 0.25, columns along x; w = n x u = -z.
    Matrix3f frame;
    frame.SetColumn(0, Vector3f(0, 1, 0));
    frame.SetColumn(1, Vector3f(1, 0, 0));
    frame.SetColumn(2, Vector3f(0.1f, 0.25f, -0.2f));
    const Vec origin(0.1, 0.25, -0.2);
    for (const GridCase& c : CASES) {
        SCOPED_TRACE(c.name);
        ObjectPointer<Camera> view = MakeView(c);
        ObjectPointer<Navigator> navigator = new Navigator(view, c.perspective, false, 0);
        int32_t firstRow = 0, rowCount = 0, capacity = 0;
        bool edgeOn = true;
        float cellSize = c.cellSize;
        std::unique_ptr<int32_t[]> rows(
            navigator->ComputeGrid(frame, firstRow, rowCount, nullptr, capacity, edgeOn, cellSize));
        ASSERT_NE(rows, nullptr);
        EXPECT_FALSE(edgeOn);
        EXPECT_EQ(cellSize, c.cellSize);
        EXPECT_GE(capacity, 2 * rowCount);
        // Seen cells per row, from a lattice of the plane ten samples per cell wide.
        const double step = c.cellSize / 10.0;
        std::vector<int> seenLow(size_t(rowCount), INT32_MAX),
            seenHigh(size_t(rowCount), INT32_MIN);
        int seen = 0;
        for (double x = -40; x <= 40; x += step) {
            for (double z = -40; z <= 40; z += step) {
                const Vec p = origin + Vec(x, 0, -z);
                if (!Sees(*navigator->GetPivotCamera(), p)) continue;
                ++seen;
                const int row = int(std::floor(z / c.cellSize));
                const int column = int(std::floor(x / c.cellSize));
                ASSERT_GE(row, firstRow) << x << "," << z;
                ASSERT_LT(row, firstRow + rowCount) << x << "," << z;
                const int slot = row - firstRow;
                EXPECT_GE(column, rows[2 * slot]) << "row " << row;
                EXPECT_LT(column, rows[2 * slot + 1]) << "row " << row;
                seenLow[size_t(slot)] = std::min(seenLow[size_t(slot)], column);
                seenHigh[size_t(slot)] = std::max(seenHigh[size_t(slot)], column);
            }
        }
        EXPECT_GT(seen, 100);
        for (int slot = 0; slot < rowCount; ++slot) {
            if (seenLow[size_t(slot)] > seenHigh[size_t(slot)]) continue;
            EXPECT_GE(rows[2 * slot], seenLow[size_t(slot)] - 2) << "row " << firstRow + slot;
            EXPECT_LE(rows[2 * slot + 1], seenHigh[size_t(slot)] + 3) << "row " << firstRow + slot;
        }
    }
}

TEST(NavigatorGridTest, StraightDownGivesARectangle) {
    QOR::Test::EnsureFactories();
    ObjectPointer<Camera> view = MakeView(CASES[0]);
    ObjectPointer<Navigator> navigator = new Navigator(view, true, false, 0);
    const Matrix3f frame = LevelFrame();
    int32_t firstRow = 0, rowCount = 0, capacity = 2;
    bool edgeOn = false;
    float cellSize = 1;
    int32_t* given = new int32_t[2];
    int32_t* rows =
        navigator->ComputeGrid(frame, firstRow, rowCount, given, capacity, edgeOn, cellSize);
    ASSERT_NE(rows, nullptr);
    std::unique_ptr<int32_t[]> owned(rows);
    // Half-size 5 tan 30 = 2.887: rows and columns -3 .. 3.
    EXPECT_EQ(firstRow, -3);
    EXPECT_EQ(rowCount, 6);
    EXPECT_EQ(capacity, 16);
    for (int r = 0; r < rowCount; ++r) {
        EXPECT_EQ(rows[2 * r], -3);
        EXPECT_EQ(rows[2 * r + 1], 3);
    }
}

TEST(NavigatorGridTest, NoFootprintAndChosenCellSizes) {
    QOR::Test::EnsureFactories();
    const Matrix3f frame = LevelFrame();
    int32_t firstRow = 0, rowCount = 0, capacity = 0;
    bool edgeOn = false;

    // An orthographic view along the plane is edge-on.
    ObjectPointer<Camera> side = QOR::Test::MakeCamera(Vector3f(0, 0, 5), Vector3f(0, 0, 0), false,
                                                       -10, 10, Vector3f(0, 1, 0), 3);
    ObjectPointer<Navigator> flat = new Navigator(side, false, false, 0);
    float cellSize = 1;
    std::unique_ptr<int32_t[]> none(
        flat->ComputeGrid(frame, firstRow, rowCount, nullptr, capacity, edgeOn, cellSize));
    EXPECT_TRUE(edgeOn);

    // A frame whose column direction is not perpendicular to the normal.
    capacity = 0;
    ObjectPointer<Navigator> navigator = new Navigator(MakeView(CASES[0]), true, false, 0);
    Matrix3f skew = frame;
    skew.SetColumn(1, Vector3f(1, 0.5f, 0));
    EXPECT_EQ(navigator->ComputeGrid(skew, firstRow, rowCount, nullptr, capacity, edgeOn, cellSize),
              nullptr);
    EXPECT_EQ(capacity, 0);

    // The chosen cell size: a power of two that follows the scale at the far distance
    // (2 far tan(45) / 10: 3 gives 2, 0.3 gives 0.5).
    for (const auto& [farDistance, expected] : {std::pair{15.0f, 2.0f}, std::pair{1.5f, 0.5f}}) {
        ObjectPointer<Camera> down = QOR::Test::MakeCamera(
            Vector3f(0, 0.5f, 0), Vector3f(0, 0, 0), true, 0.1f, farDistance, Vector3f(0, 0, -1));
        ObjectPointer<Navigator> scaled = new Navigator(down, true, false, 0);
        float chosen = 0;
        std::unique_ptr<int32_t[]> rows(
            scaled->ComputeGrid(frame, firstRow, rowCount, nullptr, capacity, edgeOn, chosen));
        EXPECT_EQ(chosen, expected) << farDistance;
        capacity = 0;
    }

    // A view far too wide for its cells draws nothing rather than allocating without bound.
    ObjectPointer<Camera> wide = QOR::Test::MakeCamera(Vector3f(0, 1e6f, 0), Vector3f(0, 0, 0),
                                                       true, 1, 1e7f, Vector3f(0, 0, -1));
    ObjectPointer<Navigator> huge = new Navigator(wide, true, false, 0);
    cellSize = 1e-3f;
    EXPECT_EQ(huge->ComputeGrid(frame, firstRow, rowCount, nullptr, capacity, edgeOn, cellSize),
              nullptr);
}

}  // namespace
}  // namespace QOR
