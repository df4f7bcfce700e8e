/*
 * Arithmetic on polynomials held as one float per power of x. Each operator sizes a fresh result
 * through the constructor, which leaves every coefficient 0, fills it and returns it by value, so
 * neither operand changes. A leading term that cancels is kept as 0: the degree depends on the
 * operands' degrees, not on their values.
 */
#include "numerics/PolynomialCurve.h"

#include <algorithm>

namespace QOR {

void PolynomialCurve::SetDegree(int degree) {
    m_degree = degree < 0 ? -1 : degree;
    m_coefficient.assign(static_cast<std::size_t>(m_degree + 1), 0.0f);
}

float PolynomialCurve::operator()(float x) const {
    if (m_degree < 0) return 0.0f;
    float result = (*this)[m_degree];
    // For 1 + 2x + 3x^2 at x = 2 the result goes 3, 2 * 3 + 2 = 8, 2 * 8 + 1 = 17.
    for (int i = m_degree - 1; i >= 0; --i) result = x * result + (*this)[i];
    return result;
}

PolynomialCurve PolynomialCurve::operator+(const PolynomialCurve& q) const {
    const PolynomialCurve& p = *this;
    PolynomialCurve result(std::max(p.m_degree, q.m_degree));
    // An empty operand makes this -1, so one copying loop below takes the whole other polynomial
    // from index 0.
    const int common = std::min(p.m_degree, q.m_degree);
    for (int i = 0; i <= common; ++i) result[i] = p[i] + q[i];
    for (int i = common + 1; i <= p.m_degree; ++i) result[i] = p[i];
    for (int i = common + 1; i <= q.m_degree; ++i) result[i] = q[i];
    return result;
}

PolynomialCurve PolynomialCurve::operator-(const PolynomialCurve& q) const {
    const PolynomialCurve& p = *this;
    PolynomialCurve result(std::max(p.m_degree, q.m_degree));
    const int common = std::min(p.m_degree, q.m_degree);
    for (int i = 0; i <= common; ++i) result[i] = p[i] - q[i];
    for (int i = common + 1; i <= p.m_degree; ++i) result[i] = p[i];
    for (int i = common + 1; i <= q.m_degree; ++i) result[i] = -q[i];
    return result;
}

PolynomialCurve PolynomialCurve::operator*(const PolynomialCurve& q) const {
    const PolynomialCurve& p = *this;
    if (p.m_degree < 0 || q.m_degree < 0) return PolynomialCurve();
    PolynomialCurve result(p.m_degree + q.m_degree);
    for (int i = 0; i <= p.m_degree; ++i) {
        for (int j = 0; j <= q.m_degree; ++j) result[i + j] = q[j] * p[i] + result[i + j];
    }
    return result;
}

}  // namespace QOR
