// Drives a walking navigator with arbitrary numbers: a scene of a few triangles (any values,
// degenerate ones too), a camera frame, a pivot, gravity settings, tool steps, key ticks,
// collide-and-slide moves, single sweeps, the grid footprint and the axis-map samples. After
// every operation the camera must stay finite; nothing may crash, hang or allocate without
// bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "navigation/Navigator.h"
#include "object/Main.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "system/System.h"

namespace {

// Mostly moderate values, now and then any bit pattern (infinities, NaN, huge numbers).
float Number(FuzzedDataProvider& input) {
    // One draw in sixteen takes the raw-bits path. When the input has run out, both draws return
    // their lower bound of 0, so the result is 0.0f.
    if (input.ConsumeIntegralInRange<int>(0, 15) == 0) {
        const uint32_t bits = input.ConsumeIntegral<uint32_t>();
        float value;
        static_assert(sizeof value == sizeof bits);
        // Copying the bytes reads the integer's pattern as a float without breaking the aliasing
        // rules, as a pointer cast would.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The steps of 1/256 are exact in a float: 256 gives 1.0 and the limits are -15.625 and
    // 15.625. So coarse a grid makes equal coordinates and touching triangles likely.
    return float(input.ConsumeIntegralInRange<int>(-4000, 4000)) / 256.0f;
}

QOR::Vector3f Point(FuzzedDataProvider& input) {
    // Declarators are evaluated left to right while function arguments have no fixed order, so x,
    // y and z take their bytes in the same order with every compiler.
    const float x = Number(input), y = Number(input), z = Number(input);
    return QOR::Vector3f(x, y, z);
}

bool Finite(const QOR::Vector3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The abort turns a bad camera into a crash that the fuzzer reports. One NaN or infinite component
// in the location or in one of the three direction vectors is enough.
void CheckCamera(const QOR::Navigator& navigator) {
    const QOR::Camera& camera = *navigator.GetCamera();
    if (!Finite(camera.GetLocation()) || !Finite(camera.GetDVector()) ||
        !Finite(camera.GetUVector()) || !Finite(camera.GetRVector())) {
        std::abort();
    }
}

}  // namespace

// libFuzzer calls this once before the first input, so what it starts is shared by all inputs of
// the process.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartQuietly("Node");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // This also bounds the work: every pass of the loop below consumes at least one byte, so an
    // input runs at most 4096 operations.
    if (size > 4096) return 0;
    FuzzedDataProvider input(data, size);
    using QOR::Navigator;

    // The scene: up to 16 triangles in one mesh, placed by a uniform scale.
    const int triangles = input.ConsumeIntegralInRange<int>(0, 16);
    QOR::Attributes layout;
    layout.SetPChannels(3);
    QOR::ObjectPointer<QOR::Node> scene = new QOR::Node;
    // With no triangles the scene stays an empty node and no buffers of size zero are made.
    if (triangles > 0) {
        QOR::ObjectPointer<QOR::VertexBuffer> vertices =
            new QOR::VertexBuffer(layout, 3 * triangles);
        QOR::ObjectPointer<QOR::IndexBuffer> indices = new QOR::IndexBuffer(3 * triangles);
        for (int i = 0; i < 3 * triangles; ++i) {
            const QOR::Vector3f p = Point(input);
            float* position = vertices->Position3(i);
            position[0] = p.x, position[1] = p.y, position[2] = p.z;
            // No vertex is shared: triangle t uses vertices 3t to 3t + 2, so two triangles take
            // vertices 0 to 5.
            indices->GetIndices()[i] = i;
        }
        QOR::ObjectPointer<QOR::TriMesh> mesh = new QOR::TriMesh(vertices, indices);
        const float scale = Number(input);
        // NaN, infinite, zero and negative scales are drawn but not applied, and the mesh then
        // keeps its default scale.
        if (std::isfinite(scale) && scale > 0.0f) mesh->Local.SetUniformScale(scale);
        scene->AttachChild(mesh);
    }
    // The mesh was attached and scaled above, so the scene is updated before an operation gets to
    // use it.
    scene->UpdateGS();

    QOR::ObjectPointer<Navigator> navigator = new Navigator(nullptr, input.ConsumeBool(), false, 0);
    const int look = navigator->AddTool("look", Navigator::TT_ROTATE, nullptr, input.ConsumeBool(),
                                        Navigator::NM_FPS, true, -1, 0, "");
    const int walk = navigator->AddTool("walk", Navigator::TT_TRANSLATE, nullptr,
                                        input.ConsumeBool(), Navigator::NM_FPS, false, 1, 0, "");
    // Unlike the two tools before it, this one draws its type and mode, so unusual combinations
    // are met too.
    const int other = navigator->AddTool("other", input.ConsumeIntegralInRange<int>(0, 5), nullptr,
                                         input.ConsumeBool(),
                                         input.ConsumeIntegralInRange<int>(0, 3), false, 1, 0, "");
    for (int tool : {look, walk, other}) {
        for (int action = 0; action < 2; ++action) {
            navigator->SetupTool(tool, action, input.ConsumeIntegralInRange<int>(0, 4),
                                 input.ConsumeIntegralInRange<int>(0, 7), Number(input),
                                 input.ConsumeIntegralInRange<int>(-1, 3),
                                 input.ConsumeIntegralInRange<int>(-1, 3), Number(input));
        }
    }
    navigator->SetKeyNavigation(Navigator::NM_FPS, true);
    navigator->SetKeyGravity(Navigator::NM_FPS, input.ConsumeBool());
    navigator->SetCollisionEnabled(true);

    // The navigator lives for the whole input, so what one operation sets, later ones meet. An
    // operation that runs out of bytes finishes with lower bounds for its remaining draws.
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 11)) {
            case 0: {
                // The camera itself takes any point: only finite ones are given.
                const QOR::Vector3f location = Point(input);
                // A point that is not finite would fail CheckCamera through no doing of the
                // navigator, so it is dropped.
                if (Finite(location)) navigator->GetCamera()->SetLocation(location);
                break;
            }
            case 1: {
                QOR::Transformation frame;
                const QOR::Vector3f axis = Point(input);
                const float length = axis.Length();
                // The length test keeps the division below meaningful: (0, 3, 4) has length 5 and
                // becomes (0, 0.6, 0.8). A rejected axis leaves the default rotation, and the
                // angle is then not drawn. Angle and translation go in unfiltered.
                if (std::isfinite(length) && length > 1e-3f) {
                    frame.SetRotate(QOR::Matrix3f(axis * (1.0f / length), Number(input)));
                }
                frame.SetTranslate(Point(input));
                navigator->SetCameraTransformation(frame);
                break;
            }
            case 2:
                navigator->SetPivot(Point(input), input.ConsumeBool());
                break;
            case 3: {
                const QOR::Vector3f normal = Point(input);
                navigator->SetGravity(input.ConsumeBool(), QOR::Plane3f(normal, Number(input)),
                                      Number(input), Number(input));
                break;
            }
            case 4:
                // Five tool values are drawn but only three tools were added, so some name none of
                // them. The scene is null about half the time.
                navigator->UseTool(input.ConsumeIntegralInRange<int>(-1, 3),
                                   input.ConsumeIntegral<int16_t>(),
                                   input.ConsumeIntegral<int16_t>(), input.ConsumeBool(),
                                   input.ConsumeBool() ? scene.Get() : nullptr, Number(input));
                break;
            case 5:
                navigator->SetToolKeyState(input.ConsumeIntegralInRange<int>(0, 2),
                                           input.ConsumeIntegralInRange<int>(0, 1),
                                           input.ConsumeBool(), input.ConsumeBool());
                break;
            case 6:
                navigator->UseActiveKeyTools(input.ConsumeIntegralInRange<int>(0, 4),
                                             input.ConsumeBool(), input.ConsumeBool(), scene,
                                             Number(input));
                break;
            case 7:
                navigator->Jump();
                break;
            case 8: {
                const QOR::Vector3f from = Point(input), to = Point(input);
                // The result is not used. The end points may coincide or hold values that are not
                // finite.
                navigator->MoveWithCollision(
                    from, to, scene, input.ConsumeIntegralInRange<int>(0, 6), Number(input));
                break;
            }
            case 9: {
                const QOR::Vector3f a = Point(input), b = Point(input), c = Point(input);
                const QOR::CollisionTriangle triangle(a, b, c);
                QOR::Vector3f direction = Point(input);
                direction.Normalize();
                QOR::SweptVolume volume(Point(input), direction, Number(input));
                if (input.ConsumeBool()) {
                    // The capsule's axis begins at the volume's own start and points along +Y,
                    // whatever the sweep direction is.
                    volume.Axis =
                        QOR::Segment3f(volume.Start, QOR::Vector3f(0, 1, 0), Number(input));
                    volume.Capsule = true;
                }
                const float radius = Number(input);
                // The square is computed from the same draw so that the two arguments agree: 1.5
                // goes with 2.25, and so does -1.5.
                Navigator::TimeOfImpact(volume, triangle, radius, radius * radius);
                break;
            }
            case 10: {
                QOR::Matrix3f frame;
                // The columns are neither normalized nor made orthogonal, so skewed and singular
                // frames reach the grid.
                frame.SetColumn(0, Point(input));
                frame.SetColumn(1, Point(input));
                frame.SetColumn(2, Point(input));
                int32_t firstRow = 0, rowCount = 0, capacity = 0;
                bool edgeOn = false;
                float cellSize = Number(input);
                float blend[4] = {Number(input), Number(input), Number(input), Number(input)};
                // The call gets a null buffer with capacity 0, and the array it returns is owned
                // here and freed when the case ends.
                std::unique_ptr<int32_t[]> rows(navigator->ComputeGrid(
                    frame, firstRow, rowCount, nullptr, capacity, edgeOn, cellSize, nullptr,
                    input.ConsumeBool() ? blend : nullptr));
                break;
            }
            // Only the value 11 arrives here.
            default:
                navigator->SampleAxisMap(QOR::Rectangle(
                    input.ConsumeIntegral<int16_t>(), input.ConsumeIntegral<int16_t>(),
                    input.ConsumeIntegral<int16_t>(), input.ConsumeIntegral<int16_t>()));
                break;
        }
        CheckCamera(*navigator);
    }
    return 0;
}
