/*
 * Solves a symmetric 3x3 matrix in place, in a fixed order of steps that share the matrix, the two
 * diagonals and the rotation flag. Tridiagonal3 moves the input into the diagonals and replaces
 * the matrix with the change of basis, whose columns QLAlgorithm then turns into eigenvectors.
 * Sort and GuaranteeRotation finish the columns. Because solving overwrites the input, the matrix
 * must be filled again before another solve.
 */
#include "numerics/EigenSolver.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace QOR {

namespace {

// Bounds the steps spent on each eigenvalue, not on the whole solve.
constexpr int kMaxIterations = 32;

}  // namespace

EigenSolver::EigenSolver(int n) : m_size(n > 0 ? n : 0), m_matrix(n, n) {
    m_diagonal.assign(static_cast<std::size_t>(m_size), 0.0f);
    m_subdiagonal.assign(static_cast<std::size_t>(m_size), 0.0f);
}

bool EigenSolver::SolveIncreasing3() { return Solve3(true); }

bool EigenSolver::SolveDecreasing3() { return Solve3(false); }

bool EigenSolver::Solve3(bool increasing) {
    if (m_size != 3) return false;
    // Entries whose squares would overflow are solved scaled down by a power of two: the
    // eigenvectors are the same, the eigenvalues scale back.
    float largest = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = r; c < 3; ++c) largest = std::max(largest, std::fabs(m_matrix(r, c)));
    const float scale = SquareSafeScale(largest);
    if (scale != 1.0f)
        for (int r = 0; r < 3; ++r)
            for (int c = r; c < 3; ++c) m_matrix(r, c) *= scale;
    Tridiagonal3();
    const bool converged = QLAlgorithm();
    for (float& value : m_diagonal) value /= scale;
    Sort(increasing);
    // Comes after Sort, whose column swaps can change the flag it reads.
    GuaranteeRotation();
    return converged;
}

float EigenSolver::GetEigenvalue(int i) const {
    return i >= 0 && i < m_size ? m_diagonal[static_cast<std::size_t>(i)] : 0.0f;
}

void EigenSolver::GetEigenvector(int i, Vector3f& eigenvector) const {
    if (m_size != 3 || i < 0 || i >= 3) {
        eigenvector = Vector3f::ZERO;
        return;
    }
    eigenvector = Vector3f(m_matrix(0, i), m_matrix(1, i), m_matrix(2, i));
}

void EigenSolver::Tridiagonal3() {
    DenseMatrix& M = m_matrix;
    const float m00 = M(0, 0);
    const float m01 = M(0, 1);
    const float m02 = M(0, 2);
    const float m11 = M(1, 1);
    const float m12 = M(1, 2);
    const float m22 = M(2, 2);

    m_diagonal[0] = m00;
    // Spare slot: QLAlgorithm writes e[i3 + 1], which reaches index 2, though only entries 0 and 1
    // couple neighbours.
    m_subdiagonal[2] = 0.0f;
    // A smaller M02 is taken as 0. In this branch length is therefore positive and can divide.
    if (std::fabs(m02) > 1e-6f) {
        // One reflection in the (1, 2) plane clears M02.
        const float length = std::sqrt(m01 * m01 + m02 * m02);
        const float a = m01 / length;
        const float b = m02 / length;
        // With m01 = 3, m02 = 4, m11 = 1, m12 = 0, m22 = 2: length 5, a = 0.6, b = 0.8, q = 0.8.
        // The diagonal becomes 1.64 and 1.36, which keeps the sum 3, and the second subdiagonal
        // entry -0.48.
        const float q = 2.0f * a * m12 + b * (m22 - m11);
        m_diagonal[1] = m11 + b * q;
        m_diagonal[2] = m22 - b * q;
        m_subdiagonal[0] = length;
        m_subdiagonal[1] = m12 - a * q;
        M(0, 0) = 1.0f;
        M(0, 1) = 0.0f;
        M(0, 2) = 0.0f;
        M(1, 0) = 0.0f;
        M(1, 1) = a;
        M(1, 2) = b;
        M(2, 0) = 0.0f;
        M(2, 1) = b;
        M(2, 2) = -a;
        m_isRotation = false;  // the reflection has determinant -1
    } else {
        m_diagonal[1] = m11;
        m_diagonal[2] = m22;
        m_subdiagonal[0] = m01;
        m_subdiagonal[1] = m12;
        M(0, 0) = 1.0f;
        M(0, 1) = 0.0f;
        M(0, 2) = 0.0f;
        M(1, 0) = 0.0f;
        M(1, 1) = 1.0f;
        M(1, 2) = 0.0f;
        M(2, 0) = 0.0f;
        M(2, 1) = 0.0f;
        M(2, 2) = 1.0f;
        m_isRotation = true;
    }
}

bool EigenSolver::QLAlgorithm() {
    const int n = m_size;
    float* d = m_diagonal.data();
    float* e = m_subdiagonal.data();
    bool converged = true;

    for (int i0 = 0; i0 < n; ++i0) {
        int iteration;
        for (iteration = 0; iteration < kMaxIterations; ++iteration) {
            // The first subdiagonal entry below i0 that is negligible in float.
            int i2;
            for (i2 = i0; i2 <= n - 2; ++i2) {
                const float s = std::fabs(d[i2]) + std::fabs(d[i2 + 1]);
                // The entry is lost in rounding, as 1e-8 is beside 2. Without a break i2 ends at n
                // - 1, the end of the block still coupled to i0.
                if (std::fabs(e[i2]) + s == s) break;
            }
            // d[i0] no longer couples to the next entry and is final. The last index always leaves
            // here, so e[i0] is not 0 when it divides below.
            if (i2 == i0) break;

            float g = (d[i0 + 1] - d[i0]) / (2.0f * e[i0]);
            float r = std::sqrt(g * g + 1.0f);
            // The shift comes from the 2x2 block at i0. Giving r the sign of g makes the two add
            // up, so the divisor is at least 1 in magnitude.
            g = d[i2] - d[i0] + e[i0] / (g < 0.0f ? g - r : g + r);
            float sine = 1.0f;
            float cosine = 1.0f;
            float p = 0.0f;
            for (int i3 = i2 - 1; i3 >= i0; --i3) {
                const float f = sine * e[i3];
                const float b = cosine * e[i3];
                // Dividing by the larger of the two keeps the squared ratio from overflowing.
                if (std::fabs(f) >= std::fabs(g)) {
                    cosine = g / f;
                    r = std::sqrt(cosine * cosine + 1.0f);
                    e[i3 + 1] = f * r;
                    sine = 1.0f / r;
                    cosine *= sine;
                } else {
                    sine = f / g;
                    r = std::sqrt(sine * sine + 1.0f);
                    e[i3 + 1] = g * r;
                    cosine = 1.0f / r;
                    sine *= cosine;
                }
                g = d[i3 + 1] - p;
                r = (d[i3] - g) * sine + 2.0f * b * cosine;
                p = sine * r;
                d[i3 + 1] = g + p;
                g = cosine * r - b;

                for (int k = 0; k < n; ++k) {
                    // Applies the same rotation to the two columns, so they stay matched to the
                    // diagonal. x holds the old value that both lines need. A rotation has
                    // determinant +1, so m_isRotation stays as it is.
                    const float x = m_matrix(k, i3 + 1);
                    m_matrix(k, i3 + 1) = sine * m_matrix(k, i3) + cosine * x;
                    m_matrix(k, i3) = cosine * m_matrix(k, i3) - sine * x;
                }
            }
            // Diagonal 2, 2 with coupling 1 takes one step: p = 1 and g = 0 leave the eigenvalues
            // 1 and 3. The first pass of the loop wrote into e[i2], so it is cleared here.
            d[i0] -= p;
            e[i0] = g;
            e[i2] = 0.0f;
        }
        // Running out of steps only sets the flag; the remaining eigenvalues are still worked on.
        if (iteration == kMaxIterations) converged = false;
    }
    return converged;
}

void EigenSolver::Sort(bool increasing) {
    const int n = m_size;
    for (int i0 = 0; i0 <= n - 2; ++i0) {
        // Selection sort; the first of equal candidates wins, so ties never swap.
        int i1 = i0;
        float best = m_diagonal[static_cast<std::size_t>(i0)];
        for (int i2 = i0 + 1; i2 < n; ++i2) {
            const float value = m_diagonal[static_cast<std::size_t>(i2)];
            if (increasing ? value < best : value > best) {
                i1 = i2;
                best = value;
            }
        }
        if (i1 != i0) {
            // Value and column move together to keep eigenvector i with eigenvalue i. Increasing,
            // 3, 1, 2 becomes 1, 3, 2 and then 1, 2, 3; two swaps leave the flag as it was.
            std::swap(m_diagonal[static_cast<std::size_t>(i0)],
                      m_diagonal[static_cast<std::size_t>(i1)]);
            for (int k = 0; k < n; ++k) std::swap(m_matrix(k, i0), m_matrix(k, i1));
            // Exchanging two columns flips the sign of the determinant.
            m_isRotation = !m_isRotation;
        }
    }
}

void EigenSolver::GuaranteeRotation() {
    if (!m_isRotation) {
        // A negated eigenvector is still one for the same eigenvalue, and negating a single column
        // flips the determinant to +1.
        for (int k = 0; k < m_size; ++k) m_matrix(k, 0) = -m_matrix(k, 0);
        m_isRotation = true;
    }
}

}  // namespace QOR
