/*
 * Sizes the storage so that the counts and the zeroed elements stay in step.
 */
#include "numerics/DenseMatrix.h"

namespace QOR {

void DenseMatrix::SetSize(int rows, int columns) {
    m_entry.clear();
    if (rows <= 0 || columns <= 0) {
        m_rows = m_columns = m_quantity = 0;
        // Clearing keeps the capacity; this asks for its release.
        m_entry.shrink_to_fit();
        return;
    }
    m_rows = rows;
    m_columns = columns;
    m_quantity = rows * columns;
    m_entry.assign(static_cast<std::size_t>(m_quantity), 0.0f);
}

}  // namespace QOR
