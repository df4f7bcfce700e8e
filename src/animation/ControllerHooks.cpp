// Installs the controller operations that the object and scene layers reach through hooks:
// Object's SetObject and Update of attached controllers, and Spatial::ActivateControllers's
// switch and rewind (keyframe controllers take back their rest placement, morph controllers
// their base positions, skin controllers their bind pose).
#include "animation/Controller.h"
#include "scene/Spatial.h"

namespace QOR {

namespace {

void SetObject(Object& controller, Object* object) {
    if (auto* c = DynamicCast<Controller>(&controller)) c->SetObject(object);
}

// Objects take only controllers into their lists (Object::AttachController and Link check
// the type), so the update of every frame needs no type check.
bool Update(Object& controller, double applicationTime) {
    return static_cast<Controller&>(controller).Update(applicationTime);
}

void SetActive(Object& controller, bool active) {
    if (auto* c = DynamicCast<Controller>(&controller)) c->Active = active;
}

void Rewind(Object& controller) {
    if (auto* c = DynamicCast<Controller>(&controller)) c->Rewind();
}

[[maybe_unused]] const bool g_hooksInstalled = [] {
    Object::SetControllerHooks(Object::ControllerHooks{&SetObject, &Update});
    Spatial::SetControllerActivation(Spatial::ControllerActivation{&SetActive, &Rewind});
    return true;
}();

}  // namespace

}  // namespace QOR
