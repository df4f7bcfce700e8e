// QOR.OpenGLRenderer: the script class of OpenGL renderers. Scripts cannot construct one; a
// renderer is pushed as a box by address (its own box, apart from the QOR.Renderer one) and
// prints as "QOR.OpenGLRenderer(<address>)". The methods create fonts, measure text, render
// strings into images and report on the driver; those that do not ask OpenGL are shared with
// the other back ends (RendererScriptMethods.h).
#include <GL/gl.h>

#include <string>

#include "math/script/ScriptBinding.h"
#include "renderer/CurrentRenderer.h"
#include "renderer/RendererScriptMethods.h"
#include "renderer/opengl/GLExtensions.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "renderer/text/Font.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* CLASS_NAME = "OpenGLRenderer";

int ToString(OpenGLRenderer& renderer, lua_State* L) {
    return RendererScript::PushInstanceText(L, CLASS_NAME, &renderer);
}

int Version(OpenGLRenderer& renderer, lua_State* L) {
    if (!renderer.IsCurrent()) renderer.MakeCurrent(false);
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!text) return 0;
    lua_pushstring(L, text);
    return 1;
}

int VRAM(OpenGLRenderer& renderer, lua_State* L) {
    uint64_t total = 0, available = 0;
    const bool found = renderer.GetVideoMemory(total, available);
    return RendererScript::PushVideoMemory(L, found, total, available);
}

int ExtensionSupported(OpenGLRenderer& renderer, lua_State* L) {
    if (lua_gettop(L) < 1)
        return ScriptError(L,
                           "Renderer.ExtensionSupported(ext) does not receive enough parameters!");
    std::string name;
    if (lua_type(L, 1) != LUA_TSTRING || !ScriptToText(L, 1, name) || name.empty()) {
        return ScriptErrorf(
            L,
            "Renderer.ExtensionSupported(ext) receives a %s instead of a valid non-empty string!",
            ScriptTypeName(L, 1));
    }
    CurrentRenderer current(&renderer);
    lua_pushboolean(L, GL::ExtensionSupported(name.c_str()));
    current.Restore();
    return 1;
}

// Scripts cannot make renderers.
int Construct(lua_State*) { return 0; }

constexpr const AddressScriptClass::Method* METHODS =
    RendererScript::METHOD_TABLE<OpenGLRenderer, &ToString, &Version, &VRAM, &ExtensionSupported>;

ScriptAddressBox& BoxOf(void* object) {
    return static_cast<OpenGLRenderer*>(object)->OpenGLScriptBox();
}
void Destroy(void* object) { delete static_cast<OpenGLRenderer*>(object); }

const AddressScriptClass SCRIPT_CLASS(CLASS_NAME, METHODS, &Construct, &BoxOf, &Destroy);

}  // namespace

bool OpenGLRenderer::RegisterClass(VirtualMachine* machine) {
    return RendererScript::RegisterClass(machine, SCRIPT_CLASS);
}

OpenGLRenderer* OpenGLRenderer::FromLua(lua_State* L, int index) {
    return static_cast<OpenGLRenderer*>(SCRIPT_CLASS.FromLua(L, index));
}

int OpenGLRenderer::PushToLua(VirtualMachine* machine, bool owned) {
    if (!RegisterClass(machine)) return 0;
    return SCRIPT_CLASS.Push(this, machine, owned);
}

void OpenGLRenderer::ReleaseOpenGLScript() { SCRIPT_CLASS.Release(this); }

}  // namespace QOR
