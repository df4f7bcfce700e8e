// QOR.QORViewerWindow: the viewer window. GetFilename answers the path of the scene shown;
// AssignScene(scene [, user]) hands a scene (and a camera node for "user") to the window and
// posts CMD_ASSIGN_SCENE, which assigns them when it arrives. The class table holds the
// viewer's command ids.
#include "math/script/ScriptBinding.h"
#include "scene/CameraNode.h"
#include "scene/Spatial.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerCommands.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int GetFilename(QORViewerWindow& window, lua_State* L) {
    lua_pushstring(L, window.GetFileName().c_str());
    return 1;
}

int AssignScene(QORViewerWindow& window, lua_State* L) {
    constexpr const char* HEAD = "Invalid call to QORViewerWindow.AssignScene(scene[,user])";
    if (lua_gettop(L) < 1) return ScriptErrorf(L, "%s: not enough parameters", HEAD);
    Spatial* scene = Spatial::FromLua(L, 1);
    if (!scene)
        return ScriptErrorf(L, "%s: scene is not a valid Spatial (%s,%s)", HEAD,
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    CameraNode* user = nullptr;
    if (lua_gettop(L) >= 2 && !lua_isnil(L, 2)) {
        user = CameraNode::FromLua(L, 2);
        if (!user)
            return ScriptErrorf(L, "%s: user is not a valid CameraNode (%s,%s)", HEAD,
                                ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    window.SetPendingScene(scene, user);
    lua_pushboolean(L, window.PostCommand(CMD_ASSIGN_SCENE));
    return 1;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(QORViewerWindow),
    ObjectMethodOf<&GetFilename>("GetFilename"),
    ObjectMethodOf<&AssignScene>("AssignScene"),
    ObjectMethod{nullptr, nullptr},
};

// CMD_RATE_LOW to the viewer's CMD_LAST, by their names; filled before the class is built.
ObjectConstant g_constants[CMD_VIEWER_LAST - CMD_RATE_LOW + 2];

const ObjectConstant* Constants() {
    int n = 0;
    for (int32_t id = CMD_RATE_LOW; id <= CMD_VIEWER_LAST; ++id)
        g_constants[n++] = ObjectConstant{GetViewerCommandName(id), id};
    g_constants[n] = ObjectConstant{"", -2};
    return g_constants;
}

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(QORViewerWindow, QORBaseWindow::SCRIPT_CLASS, METHODS, Constants(),
                           nullptr)

}  // namespace QOR
