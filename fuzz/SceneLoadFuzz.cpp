// Feeds arbitrary bytes to the native object reader with the scene classes registered
// (nodes, a concrete geometry, bounds, cameras, shading atoms). Input that starts with a
// valid label is read as a file of that version (label skipped); anything else as the
// records of a current-version stream. Every loaded scene object must survive both update
// passes from its root, a clone, and a dump; every loaded object of the scene classes must
// save, load and save again into the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "object/Main.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Node.h"
#include "shading/ShadingAtom.h"
#include "system/System.h"

namespace {

int Quiet(const char*, ...) { return 0; }

// The one concrete geometry the fuzzer can make (the mesh kinds live above this target).
class FuzzMesh : public QOR::Geometry {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
};

QOR_IMPLEMENT_RTTI(FuzzMesh, "QOR.FuzzMesh", Geometry)
QOR_IMPLEMENT_FACTORY(FuzzMesh)
QOR_REGISTER_FACTORY(FuzzMesh)

bool IsChecked(const QOR::Object& object) {
    using namespace QOR;
    return object.IsDerived(Spatial::TYPE) || object.IsDerived(BoundingVolume::TYPE) ||
           object.IsDerived(Camera::TYPE) || object.IsDerived(ShadingAtom::TYPE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::System::LogFunction = &Quiet;
    if (!QOR::Object::FindFactory("Node")) QOR::Main::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    QOR::Stream stream;
    if (!QOR::Fuzz::LoadInput(stream, data, size)) return 0;

    const auto held = QOR::Fuzz::HoldLoaded(stream);
    for (const auto& object : held) {
        if (!IsChecked(*object)) continue;
        if (auto* spatial = QOR::DynamicCast<QOR::Spatial>(object.Get())) {
            if (!spatial->GetParent()) {
                spatial->UpdateGS(1.0);
                spatial->UpdateRS();
                QOR::ObjectPointer<QOR::Object> clone;
                QOR::Object::Clone(spatial, clone);
            }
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
