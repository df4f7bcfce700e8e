// Test support for the animation controllers: a controller with nothing of its own (for the
// base's rules), the Controller part of a hand-built record of any version, and the
// positions of a mesh.
#pragma once

#include <algorithm>
#include <vector>

#include "animation/Controller.h"
#include "graphics/VertexBuffer.h"
#include "math/Vector3.h"
#include "object/SharedArray.h"
#include "object/StreamVersion.h"
#include "scene/Geometry.h"
#include "support/RecordBytes.h"

namespace QOR::Test {

class PlainController : public Controller {
public:
    PlainController() = default;
};

// The fields a hand-built Controller record carries.
struct ControllerFields {
    int32_t repeat = Controller::RT_CLAMP;
    double minTime = 0.0, maxTime = 0.0, phase = 0.0, frequency = 1.0;
    bool active = true;
    double offset = 0.0;
    int32_t objectLink = 0;
};

// Appends the Controller part of a record as a file of `version` holds it.
inline RecordBytes& AppendController(RecordBytes& bytes, const StreamVersion& version,
                                     const ControllerFields& f = ControllerFields()) {
    bytes.I32(f.repeat).F64(f.minTime).F64(f.maxTime).F64(f.phase).F64(f.frequency).Bool(f.active);
    if (version.IsAtLeast(StreamVersion(4, 10))) bytes.F64(f.offset);
    return bytes.I32(f.objectLink);
}

// A shared array holding the values.
template <class T> ObjectPointer<SharedArray<T>> MakeArray(std::vector<T> values) {
    auto* data = new T[values.size()];
    std::copy(values.begin(), values.end(), data);
    return new SharedArray<T>(int(values.size()), data);
}

inline void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline Vector3f PositionOf(Geometry& mesh, int i) {
    const float* p = mesh.GetVertices()->Position3(i);
    return Vector3f(p[0], p[1], p[2]);
}

inline std::vector<Vector3f> PositionsOf(Geometry& mesh) {
    std::vector<Vector3f> out;
    for (int i = 0; i < mesh.GetVertices()->GetVertexQuantity(); ++i)
        out.push_back(PositionOf(mesh, i));
    return out;
}

}  // namespace QOR::Test
