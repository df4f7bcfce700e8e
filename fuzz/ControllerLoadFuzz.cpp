// Feeds arbitrary bytes to the native object reader with the controller classes registered
// (the controller base, keyframe, morph, skin, IK goals, joints and chains, particle and
// point controllers) and the scene classes they drive. Input that starts with a valid label
// is read as a file of that version (label skipped); anything else as the records of a
// current-version stream. Every loaded controller must run at several times (the -DBL_MAX
// time included), through switching off and on, bake its keys at a rate taken from the
// input, answer its queries, clone, print, and save, load and save again into the same
// bytes; every loaded scene root must survive a geometric update that runs its controllers.
#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "animation/IKController.h"
#include "animation/KeyframeController.h"
#include "animation/MorphController.h"
#include "animation/PointMotionController.h"
#include "animation/SkinController.h"
#include "object/Main.h"
#include "scene/Geometry.h"
#include "scene/Node.h"
#include "system/System.h"

namespace {

// A concrete geometry for skins and morphs to deform.
class FuzzMesh : public QOR::Geometry {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
};

QOR_IMPLEMENT_RTTI(FuzzMesh, "QOR.FuzzMesh", Geometry)
QOR_IMPLEMENT_FACTORY(FuzzMesh)
QOR_REGISTER_FACTORY(FuzzMesh)

void Exercise(QOR::Controller& controller, int rate) {
    using namespace QOR;
    for (const double time : {0.0, 0.5, 1.0, -3.0, 1e30, -DBL_MAX, 2.0, 2.0})
        controller.Update(time);
    controller.Active = false;
    controller.Rewind();
    controller.Update(-DBL_MAX);
    controller.Active = true;
    if (auto* keyframe = DynamicCast<KeyframeController>(&controller)) {
        keyframe->GetTransformation(0.75);
        keyframe->GetPathBound();
        keyframe->InsertKey(0.5f, true, false, true, Quaternionf(1, 0, 0, 0), Vector3f(1, 1, 1),
                            Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(0, 0, 0),
                            Vector3f(0, 0, 0));
        // Baking is bounded (about a million samples at most), but printing that many
        // samples as text is too slow for a fuzzing run: long spans are not baked here.
        const auto& keys = keyframe->GetKeys();
        const double span = keys.empty() ? 0.0 : double(keys.rbegin()->first) - keys.begin()->first;
        if (span * std::max(rate, 1) <= 65536.0) keyframe->UpdateKeyArrays(rate);
        keyframe->Update(0.25);
        keyframe->DeleteKey(0.5f, true, true, true);
    }
    if (auto* skin = DynamicCast<SkinController>(&controller)) {
        skin->GetVertexQuantity();
        skin->GetBoneQuantity();
        skin->RestoreBindPose();
    }
    ObjectPointer<Object> clone;
    Object::Clone(&controller, clone);
    if (auto* copy = DynamicCast<Controller>(clone.Get())) {
        copy->SetObject(controller.GetObject());
        copy->Update(3.0);
        copy->SetObject(nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartQuietly("Node");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace QOR;
    if (size > (1u << 16)) return 0;
    Stream stream;
    if (!Fuzz::LoadInput(stream, data, size)) return 0;
    const int rate = size > 0 ? int(data[size - 1]) - 64 : 30;

    // Controllers stay attached while they run; detaching every list at the end breaks the
    // counted cycles a hostile input can link.
    std::vector<ObjectPointer<Object>> held;
    for (int i = 0; i < stream.GetOrderedQuantity(); ++i)
        held.emplace_back(stream.GetOrderedObject(i));
    for (const auto& object : held) {
        if (auto* spatial = DynamicCast<Spatial>(object.Get()); spatial && !spatial->GetParent()) {
            spatial->UpdateGS(1.0);
            spatial->ActivateControllers("none", true);
            spatial->UpdateGS(2.0);
            spatial->ActivateControllers("all", true);
        }
    }
    for (const auto& object : held) {
        if (auto* controller = DynamicCast<Controller>(object.Get())) {
            Exercise(*controller, rate);
            Fuzz::CheckPrintAndRoundTrip(controller);
        } else if (object->IsDerived(IKGoal::TYPE) || object->IsDerived(IKJoint::TYPE)) {
            Fuzz::CheckPrintAndRoundTrip(object);
        }
    }
    for (const auto& object : held) object->DetachAllControllers();
    return 0;
}
