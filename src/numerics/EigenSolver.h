// EigenSolver: eigenvalues and eigenvectors of a real symmetric 3x3 matrix.
//
// The matrix is reduced to tridiagonal form by one Householder reflection, then
// diagonalised by the QL iteration with implicit shifts; the eigenvalues are sorted and
// the eigenvector matrix is made a proper rotation (determinant +1). Eigenvector i is
// column i of the matrix after solving. All arithmetic is in 32-bit floats.
//
// Usage: construct with the size 3, fill the matrix through operator(), call
// SolveIncreasing3 or SolveDecreasing3, read GetEigenvalue and GetEigenvector.
#pragma once

#include "math/Vector3.h"
#include "numerics/DenseMatrix.h"

#include <vector>

namespace QOR {

class EigenSolver {
public:
    // An n x n zero matrix. Only n = 3 can be solved.
    explicit EigenSolver(int n);

    float& operator()(int row, int column) { return m_matrix(row, column); }
    float operator()(int row, int column) const { return m_matrix(row, column); }

    // Solve a 3x3 matrix (only its upper triangle is read) with the eigenvalues in
    // increasing or decreasing order. Nothing happens for another size. Answer whether the
    // QL iteration converged within its bound; the results are sorted either way.
    bool SolveIncreasing3();
    bool SolveDecreasing3();

    // Eigenvalue i; 0 outside [0, n).
    float GetEigenvalue(int i) const;
    // Column i of the eigenvector matrix; the zero vector when the size is not 3 or i is
    // outside [0, 3).
    void GetEigenvector(int i, Vector3f& eigenvector) const;

    int GetSize() const { return m_size; }

private:
    void Tridiagonal3();
    bool QLAlgorithm();
    void Sort(bool increasing);
    void GuaranteeRotation();
    bool Solve3(bool increasing);

    int m_size;
    DenseMatrix m_matrix;
    std::vector<float> m_diagonal;
    std::vector<float> m_subdiagonal;
    bool m_isRotation = false;
};

}  // namespace QOR
