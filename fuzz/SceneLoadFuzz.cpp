// Feeds arbitrary bytes to the native object reader with the scene classes registered
// (nodes and their kinds, meshes, fans and strips, lines, points, particles, billboards,
// bounds, cameras, shading atoms, skies, BSP nodes, convex regions, portals and their
// managers, surface patches, subdivided surface meshes, collapse records and continuous
// level-of-detail meshes, curve meshes, tessellated surfaces and both terrains). Input that
// starts with a valid label is read as a file of that version (label skipped); anything
// else as the records of a current-version
// stream. Every loaded scene root must survive both update passes, culling into buckets
// with helpers, bounds and bones, a pick in every mode, a traversal, the transparency
// order, normals, tangents, parts under a small vertex limit, both atlases, welding and
// unsharing of its meshes, a clone and a dump; every loaded object of the scene classes
// must save, load and save again into the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "FuzzSupport.h"
#include "object/Main.h"
#include "scene/BoundingVolume.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/ClodMesh.h"
#include "scene/Culler.h"
#include "scene/CurveMesh.h"
#include "scene/Geometry.h"
#include "scene/Node.h"
#include "scene/Picker.h"
#include "scene/Portal.h"
#include "scene/RectanglePacker.h"
#include "scene/SceneTraversal.h"
#include "scene/SurfaceMesh.h"
#include "scene/TransparencySorter.h"
#include "scene/Triangles.h"
#include "shading/ShadingAtom.h"
#include "system/System.h"

namespace {

// Places the rectangles side by side, so that the atlases run to their end.
bool RowPacker(std::deque<QOR::PackingRectangle>& rectangles, int32_t&, int32_t&,
               int32_t strategy) {
    if (strategy < 0 || strategy > 2) return false;
    float x = 0.0f;
    for (QOR::PackingRectangle& r : rectangles) {
        r.x = x;
        r.y = 0.0f;
        x += r.width;
    }
    return true;
}

// The one concrete geometry the fuzzer can make (the mesh kinds live above this target).
class FuzzMesh : public QOR::Geometry {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
};

QOR_IMPLEMENT_RTTI(FuzzMesh, "QOR.FuzzMesh", Geometry)
QOR_IMPLEMENT_FACTORY(FuzzMesh)
QOR_REGISTER_FACTORY(FuzzMesh)

// The queries over a loaded scene root: whatever the file holds, none may read outside
// what it loaded.
void Query(QOR::Spatial& root) {
    using namespace QOR;
    const ObjectPointer<Camera> camera = new Camera;
    camera->SetFrame(Vector3f(0, 0, 50), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0),
                     false);
    camera->SetFrustum(60.0f, 1.0f, 0.1f, 1000.0f, false);
    TransparencySorter sorter;
    sorter.SetScene(&root, true, true);
    Culler culler(0, 0, camera, true);
    culler.Buckets->Reset(&sorter);
    culler.TestModes = Culler::TM_PLANES | Culler::TM_EXACT;
    culler.ComputeVisibleSet(&root, false, true, true, false, true, true, false, true);
    for (int b = 0; b < BucketManager::BUCKET_QUANTITY; ++b) {
        if (!culler.Buckets->BeginIteration(b, b == BucketManager::TRANSPARENT)) continue;
        const int n = culler.Buckets->GetQuantity(BucketManager::BUCKET_SELECTED);
        for (int i = 0; i < n; ++i) culler.Buckets->Next();
    }
    Picker picker;
    picker.SetCamera(camera);
    for (uint32_t options : {0x412u, 0x3fffu, 0x1u | 0x40u | 0x200u}) {
        picker.Execute(&root, Vector3f(0, 0, 50), Vector3f(0, 0, -1), 0.0f, 1000.0f, options);
    }
    SceneTraversal traversal(&root, SceneTraversal::TO_ALL);
    for (Triangles* mesh : traversal.GetTriangles()) {
        mesh->UpdateModelNormals();
        mesh->EnsureTangents(0);
        mesh->BuildParts(4);
        for (int i = 0; i < mesh->GetPartQuantity(); ++i) mesh->SelectPart(i);
        mesh->SelectPart(-1);
        mesh->ProjectTCoords(0, 1, true, false);
        mesh->UnwrapTCoords(0, 0);
        mesh->WeldVertices(1e-3f);
        mesh->UnshareVertices();
        mesh->WeldPositions(1e-3f);
        if (auto* surface = DynamicCast<SurfaceMesh>(mesh)) {
            surface->SetLevel(surface->GetLevel() + 1);
            surface->RefreshDynamicPositions();
            surface->SetLevel(0);
            surface->Lock();
        }
    }
}

bool IsChecked(const QOR::Object& object) {
    using namespace QOR;
    return object.IsDerived(Spatial::TYPE) || object.IsDerived(BoundingVolume::TYPE) ||
           object.IsDerived(Camera::TYPE) || object.IsDerived(ShadingAtom::TYPE) ||
           object.IsDerived(Portal::TYPE) || object.IsDerived(SurfacePatch::TYPE) ||
           object.IsDerived(CollapseRecordArray::TYPE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::System::LogFunction = &QOR::Fuzz::QuietLog;
    QOR::RectanglePacker = &RowPacker;
    if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto held = QOR::Fuzz::LoadAndHold(data, size);
    for (const auto& object : held) {
        if (!IsChecked(*object)) continue;
        if (auto* spatial = QOR::DynamicCast<QOR::Spatial>(object.Get())) {
            if (!spatial->GetParent()) {
                spatial->UpdateGS(1.0);
                spatial->UpdateRS();
                Query(*spatial);
                QOR::ObjectPointer<QOR::Object> clone;
                QOR::Object::Clone(spatial, clone);
            }
        }
        if (auto* curve = QOR::DynamicCast<QOR::CurveMesh>(object.Get())) {
            curve->SetSubdivisionLevel(curve->GetLevel() + 1);
            curve->UpdatePositions();
            curve->LockLevel();
        }
        if (auto* camera = QOR::DynamicCast<QOR::Camera>(object.Get())) {
            QOR::Vector3f origin, direction;
            float tMax = 0.0f;
            camera->GetPickRay(3, 4, 64, 48, origin, direction, true, &tMax);
        }
        QOR::Fuzz::CheckPrintAndRoundTrip(object);
    }
    return 0;
}
