// FlipRows: rows of any length trade places, an odd middle row stays, and two threads may
// flip their own buffers at once.
#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "media/FlipRows.h"

namespace QOR {
namespace {

// rows x rowBytes bytes whose every row is filled with its row number.
std::vector<unsigned char> Numbered(int rows, size_t rowBytes) {
    std::vector<unsigned char> buffer(size_t(rows) * rowBytes);
    for (int r = 0; r < rows; ++r)
        std::fill_n(buffer.begin() + std::ptrdiff_t(size_t(r) * rowBytes), rowBytes,
                    static_cast<unsigned char>(r));
    return buffer;
}

bool RowsReversed(const std::vector<unsigned char>& buffer, int rows, size_t rowBytes) {
    for (int r = 0; r < rows; ++r)
        for (size_t i = 0; i < rowBytes; ++i)
            if (buffer[size_t(r) * rowBytes + i] != rows - 1 - r) return false;
    return true;
}

TEST(FlipRows, ReversesRowsOfAnyLength) {
    for (const auto& [rows, rowBytes] :
         {std::pair{5, size_t(3)}, std::pair{4, size_t(70000)}, std::pair{2, size_t(1)}}) {
        std::vector<unsigned char> buffer = Numbered(rows, rowBytes);
        FlipRows(buffer.data(), rows, rowBytes);
        EXPECT_TRUE(RowsReversed(buffer, rows, rowBytes)) << rows << " x " << rowBytes;
    }
    std::vector<unsigned char> one = {1, 2, 3};
    FlipRows(one.data(), 1, 3);
    FlipRows(nullptr, 4, 3);
    EXPECT_EQ(one, (std::vector<unsigned char>{1, 2, 3}));
}

TEST(FlipRows, TwoThreadsFlipTheirOwnBuffersAtOnce) {
    constexpr int ROWS = 64;
    constexpr size_t ROW_BYTES = 100000;
    std::vector<unsigned char> a = Numbered(ROWS, ROW_BYTES), b = Numbered(ROWS, ROW_BYTES);
    // An odd number of flips on each leaves both reversed, whatever the interleaving.
    std::thread other([&b] {
        for (int i = 0; i < 9; ++i) FlipRows(b.data(), ROWS, ROW_BYTES);
    });
    for (int i = 0; i < 9; ++i) FlipRows(a.data(), ROWS, ROW_BYTES);
    other.join();
    EXPECT_TRUE(RowsReversed(a, ROWS, ROW_BYTES));
    EXPECT_TRUE(RowsReversed(b, ROWS, ROW_BYTES));
}

}  // namespace
}  // namespace QOR
