// SurfacePatch: a parametric surface patch over the domain [UMin, UMax] x [VMin, VMax]
// (Rectangular: whether the domain is a rectangle), evaluated for its position and first and
// second derivatives. Subdivided surface meshes place their vertices on patches. Abstract:
// its factory makes nothing.
//
// BSplineSurfacePatch: a patch over a B-spline rectangle. ConstructorKind says how the
// rectangle's two directions are built: 1 uniform in both, 2 uniform then non-uniform, 3
// non-uniform then uniform, 4 non-uniform in both (0: none, nothing to evaluate; the
// evaluations then answer the origin).
//
// Records: SurfacePatch after the Object record: UMin, UMax, VMin, VMax, Rectangular (1
// byte). BSplineSurfacePatch after that: the kind; the control-point counts N0, N1; the
// N0 x N1 points given to the rectangle (direction 0 outer); the degrees D0, D1; the loop
// flags; then per direction, as the kind says, its open flag (1 byte) or its interior
// knots: N - D - 1, and one more for a looped non-uniform direction (whose basis runs over
// one repeated row). No script classes.
#pragma once

#include <memory>
#include <vector>

#include "math/Vector3.h"
#include "numerics/BSplineRectangle.h"
#include "object/Object.h"

namespace QOR {

class SurfacePatch : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    ~SurfacePatch() override;

    virtual Vector3f Position(float u, float v) = 0;
    virtual Vector3f DerivativeU(float u, float v) = 0;
    virtual Vector3f DerivativeV(float u, float v) = 0;
    virtual Vector3f DerivativeUU(float u, float v) = 0;
    virtual Vector3f DerivativeUV(float u, float v) = 0;
    virtual Vector3f DerivativeVV(float u, float v) = 0;

    // The position and a right-handed frame: the unit u tangent, the second tangent
    // normal x tangent and the unit normal tangent x (unit v tangent).
    void ComputeFrame(float u, float v, Vector3f& position, Vector3f& tangent,
                      Vector3f& secondTangent, Vector3f& normal);

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    float UMin = 0.0f;
    float UMax = 1.0f;
    float VMin = 0.0f;
    float VMax = 1.0f;
    bool Rectangular = true;

protected:
    SurfacePatch(float umin, float umax, float vmin, float vmax, bool rectangular);
};

class BSplineSurfacePatch : public SurfacePatch {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    // Over (0, 1) x (0, 1), rectangular, no rectangle.
    BSplineSurfacePatch();
    // A patch over a rectangle of the given kind (1 to 4), built from rows of control
    // points; knots0/knots1 are the interior knots of a non-uniform direction, open0/open1
    // the open flags of a uniform one.
    BSplineSurfacePatch(int kind, const std::vector<std::vector<Vector3f>>& points, int degree0,
                        int degree1, bool loop0, bool loop1, bool open0, bool open1,
                        const std::vector<float>& knots0 = {},
                        const std::vector<float>& knots1 = {});
    ~BSplineSurfacePatch() override;

    Vector3f Position(float u, float v) override;
    Vector3f DerivativeU(float u, float v) override;
    Vector3f DerivativeV(float u, float v) override;
    Vector3f DerivativeUU(float u, float v) override;
    Vector3f DerivativeUV(float u, float v) override;
    Vector3f DerivativeVV(float u, float v) override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    int GetConstructorKind() const { return m_kind; }
    // Null for a patch without one.
    const BSplineRectangle* GetRectangle() const { return m_rectangle.get(); }
    // The number of interior knots direction dim stores (0 for a uniform direction).
    int GetStoredKnotQuantity(int dim) const;

private:
    // Whether direction dim is non-uniform under the kind.
    bool IsNonUniform(int dim) const;
    void Build(const std::vector<Vector3f>& grid, int n0, int n1, int degree0, int degree1,
               bool loop0, bool loop1, bool open0, bool open1, const std::vector<float>& knots0,
               const std::vector<float>& knots1);

    int32_t m_kind = 0;
    std::unique_ptr<BSplineRectangle> m_rectangle;
};

}  // namespace QOR
