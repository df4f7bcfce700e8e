// QOR.Overlay: QOR.Overlay() makes an overlay named "overlay" over an empty camera node; it
// has the methods and properties of QOR.Object only.
#include "math/script/ScriptBinding.h"
#include "navigation/Overlay.h"
#include "scripting/VirtualMachine.h"
#include "ui/Application.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Construct(lua_State* L) {
    return PushObject(L, new Overlay("overlay", nullptr, nullptr), true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Overlay),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

int LoadOverlayClass(lua_State* L) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    return machine && Overlay::RegisterClass(machine) ? 1 : 0;
}

[[maybe_unused]] const bool g_slot = Application::SetScriptClass("Overlay", &LoadOverlayClass);

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Overlay, ObjectScript::OBJECT, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
