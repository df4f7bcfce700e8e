// PolynomialCurve: a polynomial in one variable with float coefficients, coefficient i
// multiplying x^i. The position spline integrates squared distances exactly with it.
//
// Degree -1 is the empty polynomial: it has no coefficients and evaluates to 0.
#pragma once

#include <vector>

namespace QOR {

class PolynomialCurve {
public:
    // degree + 1 coefficients, all 0; a negative degree gives the empty polynomial.
    explicit PolynomialCurve(int degree = -1) { SetDegree(degree); }

    // Discards the coefficients and makes degree + 1 new ones, all 0.
    void SetDegree(int degree);
    int GetDegree() const { return m_degree; }

    // Coefficient i; the caller keeps i in [0, degree].
    float& operator[](int i) { return m_coefficient[static_cast<std::size_t>(i)]; }
    float operator[](int i) const { return m_coefficient[static_cast<std::size_t>(i)]; }

    // The value at x by Horner's rule.
    float operator()(float x) const;

    // Degree max of the two; the shorter one's missing coefficients count as 0.
    PolynomialCurve operator+(const PolynomialCurve& q) const;
    PolynomialCurve operator-(const PolynomialCurve& q) const;
    // Degree the sum of the two; empty when either is empty.
    PolynomialCurve operator*(const PolynomialCurve& q) const;

private:
    int m_degree = -1;
    std::vector<float> m_coefficient;
};

}  // namespace QOR
