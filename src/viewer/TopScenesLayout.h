// TopScenesLayout: the wall layouts of the Top Scenes gallery package. A quantity of 8, 12 or
// 18 faces names the layout node "tWall_small", "tWall_medium" or "tWall_large" with its
// faces per row, its rows and the vertical step between rows; any other quantity has no
// layout and fills no face.
#pragma once

#include <string>

namespace QOR {

struct TopScenesLayout {
    const char* sizeWord = "";
    int facesPerRow = 0;
    int rows = 0;
    double rowStep = 0.0;

    // The layout of the quantity; false, with no faces, for a quantity without one.
    static bool ForQuantity(int quantity, TopScenesLayout& layout);
    // The quantity of the preference value: truncated, and 8 below 1.
    static int QuantityOf(double preference);

    bool Exists() const { return facesPerRow > 0; }
    // "tWall_" followed by the size word.
    std::string GetNodeName() const { return std::string("tWall_") + sizeWord; }
    // The rows added below the layout's own for count entries: none without a layout or when
    // the count fits, else the extra entries divided by the faces per row, rounded up.
    int AddedRows(int count, int quantity) const;
};

}  // namespace QOR
