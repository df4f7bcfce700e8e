/*
 * Maps a face quantity to a fixed wall layout and works out how many rows a longer list adds.
 */
#include "viewer/TopScenesLayout.h"

namespace QOR {

bool TopScenesLayout::ForQuantity(int quantity, TopScenesLayout& layout) {
    switch (quantity) {
        case 8:
            layout = {"small", 4, 2, 1.049974};
            return true;
        case 12:
            layout = {"medium", 4, 3, 0.851288};
            return true;
        case 18:
            layout = {"large", 6, 3, 0.694676};
            return true;
        default:
            layout = TopScenesLayout();
            return false;
    }
}

int TopScenesLayout::QuantityOf(double preference) {
    // The negated test also catches NaN, which would otherwise reach the int conversion.
    if (!(preference >= 1.0)) return 8;
    if (preference > 1.0e6) return 1000000;
    return int(preference);
}

int TopScenesLayout::AddedRows(int count, int quantity) const {
    if (!Exists() || count <= quantity) return 0;
    // With 25 entries, 18 faces and 6 per row, (7 + 5) / 6 gives 2 rows.
    return (count - quantity + facesPerRow - 1) / facesPerRow;
}

}  // namespace QOR
