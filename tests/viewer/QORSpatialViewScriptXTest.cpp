// QOR.QORSpatialView from the scripts of a viewer window (the global "view"): the byte
// buffer, the key navigation switches and the scene operations, with their messages.
#include <gtest/gtest.h>

#include <string>

#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "scripting/VirtualMachine.h"
#include "support/BuildDataApplication.h"
#include "support/FocusedWindowFixture.h"
// Xlib defines Status, a field name of the navigator tools.
#undef Status
#include "support/LogCapture.h"
#include "system/System.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

class ScriptApplication : public Test::BuildDataApplication {
public:
    ScriptApplication() : BuildDataApplication("QORViewScriptTest") {}
};

class ScriptWindow : public QORViewerWindow {
public:
    ScriptWindow()
        : QORViewerWindow("QORViewer", Rectangle(50, 50, 320, 240), new Node, new CameraNode) {}
};

class QORSpatialViewScriptXTest
    : public Test::FocusedWindowFixture<ScriptApplication, ScriptWindow> {
protected:
    // Runs the chunk in the window's machine; "" or the error.
    std::string Run(const char* chunk) {
        lua_State* L = static_cast<QORViewerWindow*>(window.Get())->GetScriptMachine()->GetState();
        if (luaL_dostring(L, chunk) == 0) return "";
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }
};

// The buffer starts with a 1 MiB block, grows by doubling and gives back exactly its bytes;
// a length beyond the string appends the string alone.
TEST_F(QORSpatialViewScriptXTest, ByteBufferFillsGrowsAndReadsBack) {
    EXPECT_EQ(Run(R"lua(
        assert(view:GetFromBuffer() == "", "no block yet")
        local length, capacity = view:AddToBuffer("abc", 3)
        assert(length == 3 and capacity == 1048576, length .. " " .. capacity)
        assert(view:GetFromBuffer() == "abc")
        length, capacity = view:AddToBuffer("d\0e", 3)
        assert(length == 6 and view:GetFromBuffer() == "abcd\0e", "zero bytes kept")
        length = view:AddToBuffer("xyz", -1)
        assert(length == 6, "a negative length appends nothing")
        length = view:AddToBuffer("fg", 1000)
        assert(length == 8 and view:GetFromBuffer() == "abcd\0efg", "only the string: " .. length)
        length, capacity = view:AddToBuffer(string.rep("h", 1048576), 1048576)
        assert(length == 1048584 and capacity == 2097152, length .. " " .. capacity)
        assert(view:GetFromBuffer():sub(-3) == "hhh")
        view:InitBuffer()
        assert(view:GetFromBuffer() == "", "freed")
        length, capacity = view:AddToBuffer(string.rep("i", 3000000), 3000000)
        assert(length == 3000000 and capacity == 4194304, length .. " " .. capacity)
        view:InitBuffer()
    )lua"),
              "");
    QORSpatialView* view = static_cast<QORViewerWindow*>(window.Get())->GetView();
    EXPECT_EQ(view->GetBufferCapacity(), 0);
}

// The four switches read and write in the order escape, mode, perspective, gravity; anything
// but four booleans is refused with the message and changes nothing. The scene operations
// take a Spatial; UpdateScene takes an optional boolean.
TEST_F(QORSpatialViewScriptXTest, SwitchesAndSceneOperationsCheckTheirArguments) {
    QOR::Test::LogCapture log;
    EXPECT_EQ(Run(R"lua(
        local a, b, c, d = view:GetKeyNavigationSwitches()
        assert(a == true and b == true and c == true and d == true, "all on")
        view:SetKeyNavigationSwitches(true, false, true, false)
        a, b, c, d = view:GetKeyNavigationSwitches()
        assert(a == true and b == false and c == true and d == false, "set")
        local ok, message = view:SetKeyNavigationSwitches(false, false, false)
        assert(ok == nil and message:find("Invalid call to QORSpatialView:" ..
            "SetKeyNavigationSwitches(escape,mode,perspective,gravity): not all parameters " ..
            "are boolean (boolean,boolean,boolean,no value)", 1, true), message)
        ok, message = view:SetKeyNavigationSwitches(false, false, false, 1)
        assert(message:find("(boolean,boolean,boolean,number)", 1, true), message)
        a, b, c, d = view:GetKeyNavigationSwitches()
        assert(a == true and b == false and c == true and d == false, "kept")

        ok, message = view:ProcessScene("scene")
        assert(ok == nil and message:find("Invalid call to QORSpatialView.ProcessScene(scene): " ..
            "scene is not a valid Spatial (string)", 1, true), message)
        ok, message = view:ProcessScene()
        assert(message:find("not a valid Spatial (no value)", 1, true), message)
        view:ProcessScene(QOR.Node())
        view:UpdateScene()
        view:UpdateScene(true)
        view:UpdateScene(1)

        assert(tostring(QOR.QORSpatialView) == "class QOR.QORSpatialView")
        assert(view.SetScene ~= nil and view.AddNavigator ~= nil, "the spatial view's methods")
    )lua"),
              "");
    EXPECT_EQ(log.Count("not all parameters are boolean"), 2);
    QORSpatialView* view = static_cast<QORViewerWindow*>(window.Get())->GetView();
    EXPECT_TRUE(view->GetKeySwitch(QORSpatialView::KS_ESCAPE));
    EXPECT_FALSE(view->GetKeySwitch(QORSpatialView::KS_MODE));
}

}  // namespace
}  // namespace QOR
