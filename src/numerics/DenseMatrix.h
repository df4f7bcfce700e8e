// DenseMatrix: a rectangular matrix of floats in row-major order, the working storage of
// the eigen solver. A matrix with no rows or no columns is empty and holds nothing.
#pragma once

#include <vector>

namespace QOR {

class DenseMatrix {
public:
    DenseMatrix() = default;
    DenseMatrix(int rows, int columns) { SetSize(rows, columns); }

    // Discards the contents; either count at most 0 gives the empty matrix, otherwise every
    // element is 0.
    void SetSize(int rows, int columns);

    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }
    int GetQuantity() const { return m_quantity; }

    // The element at (row, column); the caller keeps both in range.
    float& operator()(int row, int column) { return m_entry[Index(row, column)]; }
    float operator()(int row, int column) const { return m_entry[Index(row, column)]; }

private:
    std::size_t Index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
               static_cast<std::size_t>(column);
    }

    int m_rows = 0;
    int m_columns = 0;
    int m_quantity = 0;
    std::vector<float> m_entry;
};

}  // namespace QOR
