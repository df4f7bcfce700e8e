// QOR.RenderWindow: a window drawn by a renderer of its own; GetRenderer answers the
// renderer's script object (not owned), or nothing for a window without one.
#include "renderer/Renderer.h"
#include "scripting/VirtualMachine.h"
#include "ui/RenderWindow.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int GetRenderer(RenderWindow& window, lua_State* L) {
    Renderer* renderer = window.GetRenderer();
    VirtualMachine* machine = VirtualMachine::FromState(L);
    if (!renderer || !machine) return 0;
    return renderer->PushToLua(machine, false) ? 1 : 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(RenderWindow),
    ObjectMethodOf<&GetRenderer>("GetRenderer"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(RenderWindow, Window::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
