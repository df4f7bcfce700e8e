// The shapes of a toolkit mesh as a morph controller of each submesh: target 0 the base
// positions, then one offset target per shape, taken at the control point of every vertex.
// The weights are the shapes' weight channels in percent, keyed at every key of their curves
// on the current take (once, at time 0, when none is animated).
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "animation/MorphController.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "import/fbx/FbxAdapter.h"
#include "scene/TriMesh.h"

namespace QOR {

using namespace Fbx;

// Works in three passes. The first gathers the key times of the shapes' curves into one sorted
// set, the second builds the target arrays, and the third samples each shape at each kept time.
// Every target holds one entry per packed vertex in the same order, so entry i of a target belongs
// to vertex i. Without submesh, mesh, shapes or vertices it returns false before anything is made
// or attached.
bool FbxAdapter::AttachMorph(TriMesh* triangles, const PackedVertexKeys& packed, KFbxMesh* mesh) {
    const int shapeCount = mesh ? mesh->GetShapeCount() : 0;
    const int count = int(packed.Size());
    if (!triangles || shapeCount == 0 || count == 0) return false;
    const int pointCount = mesh->GetControlPointsCount();
    const KFbxVector4* points = mesh->GetControlPoints();

    // The set sorts the times and merges equal ones: curves keyed at 0, 1 and at 1, 2 give the
    // three times 0, 1, 2.
    std::set<KTime> times;
    std::vector<KFbxAnimCurve*> curves(size_t(shapeCount), nullptr);
    for (int s = 0; s < shapeCount; ++s) {
        KFbxAnimCurve* curve =
            m_currentLayer ? mesh->GetShapeChannel(s, m_currentLayer, false) : nullptr;
        // A shape skipped here keeps a null curve, so its channel's fixed value is used at every
        // key.
        if (!curve || curve->KeyGetCount() == 0) continue;
        curves[size_t(s)] = curve;
        for (int k = 0; k < curve->KeyGetCount(); ++k) times.insert(curve->KeyGetTime(k));
    }
    if (times.empty()) times.insert(KTime(0));
    // The set ascends, so a cap on the count drops the latest times.
    const int keyCount = int(std::min<size_t>(times.size(), size_t(MAX_MORPH_KEYS)));

    ObjectPointer<MorphController> controller =
        new MorphController(count, 1 + shapeCount, keyCount);
    controller->SetName(m_activeTake);
    controller->Repeat = Controller::RT_CLAMP;
    controller->Frequency = 1.0;
    controller->Phase = 0.0;
    controller->Active = false;

    Vector3f* base = new Vector3f[size_t(count)];
    std::vector<int32_t> vertexPoints(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const VertexKey key = packed.Get(size_t(i));
        base[i] = Vector3f(key.Position[0], key.Position[1], key.Position[2]);
        vertexPoints[size_t(i)] = key.ControlPoint;
    }
    controller->SetTarget(0, new Vector3fArray(count, base));
    for (int s = 0; s < shapeCount; ++s) {
        const KFbxShape* shape = mesh->GetShape(s);
        const KFbxVector4* moved = shape ? shape->GetControlPoints() : nullptr;
        const int movedCount = shape ? shape->GetControlPointsCount() : 0;
        Vector3f* offsets = new Vector3f[size_t(count)];
        for (int i = 0; i < count; ++i) {
            const int point = vertexPoints[size_t(i)];
            offsets[i] = Vector3f(0.0f, 0.0f, 0.0f);
            // The point indexes both arrays, so it must lie inside both; otherwise the vertex
            // keeps a zero offset and the shape leaves it in place.
            if (!moved || point < 0 || point >= movedCount || point >= pointCount) continue;
            // Subtracted before narrowing to float, so small offsets on large coordinates keep
            // their precision.
            for (int c = 0; c < 3; ++c) offsets[i][c] = float(moved[point][c] - points[point][c]);
        }
        controller->SetTarget(1 + s, new Vector3fArray(count, offsets));
    }

    float* keyTimes = new float[size_t(keyCount)];
    int k = 0;
    for (const KTime& time : times) {
        if (k >= keyCount) break;
        keyTimes[k] = float(time.GetSecondDouble());
        float* weights = new float[size_t(shapeCount)];
        for (int s = 0; s < shapeCount; ++s) {
            KFbxAnimCurve* curve = curves[size_t(s)];
            const double percent =
                curve ? double(curve->Evaluate(time)) : mesh->GetShapeChannelValue(s);
            // A channel value of 50 becomes a weight of 0.5.
            weights[s] = float(percent / 100.0);
        }
        controller->SetWeights(k, new FloatArray(shapeCount, weights));
        ++k;
    }
    controller->MinTime = double(keyTimes[0]);
    // A single key would give a range of zero length; at time 0 it becomes 0 to 0.000001.
    controller->MaxTime = std::max(double(keyTimes[keyCount - 1]), controller->MinTime + 1e-6);
    controller->SetTimes(new FloatArray(keyCount, keyTimes));
    triangles->AttachController(controller);
    return true;
}

}  // namespace QOR
