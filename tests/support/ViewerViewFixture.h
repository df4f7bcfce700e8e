// What the tests of the viewer's 3D view share: a main viewer window (640 x 480, empty root
// and user camera node) started in an application that finds the generated viewer data, Lua
// run in the window's own machine, scenes handed over from Lua, XTest input and read-back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "renderer/Renderer.h"
#include "scene/CameraNode.h"
#include "scene/Node.h"
#include "scene/Spatial.h"
#include "scripting/VirtualMachine.h"
#include "support/BuildDataApplication.h"
#include "support/FocusedWindowFixture.h"
// Xlib defines Status, a field name of the navigator tools.
#undef Status
#include "support/MainViewerWindow.h"
#include "system/System.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR::Test {

class ViewerApplicationDouble : public BuildDataApplication {
public:
    ViewerApplicationDouble() : BuildDataApplication("QORViewerViewTest") {}
    // The per-user folder, searched first as the viewer's own, holds the native copies of the
    // interface images that their names point to once written.
    bool InitializeDataFolders() override {
        BuildDataApplication::InitializeDataFolders();
        System::InsertDirectory(GetDataPath(true).c_str());
        return true;
    }
};

class ViewerViewFixture : public FocusedWindowFixture<ViewerApplicationDouble, MainViewerWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        viewer = static_cast<QORViewerWindow*>(window.Get());
        view = viewer->GetView();
        ASSERT_NE(view, nullptr);
        machine = viewer->GetScriptMachine();
        ASSERT_NE(machine, nullptr);
        L = machine->GetState();
        // The pointer starts outside the window (placed at 50, 50): a test's first move is then
        // always a motion, even to the pixel where the previous test left the pointer.
        XTestFakeMotionEvent(display, -1, 0, 0, CurrentTime);
        XSync(display, False);
        Pump(200);
    }

    // Runs the chunk in the window's machine; the error text, or "" when it ran.
    std::string Run(const std::string& chunk) {
        if (luaL_dostring(L, chunk.c_str()) == 0) return "";
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return error;
    }
    // The Spatial held by a global of the window's machine.
    Spatial* Global(const char* name) {
        lua_getglobal(L, name);
        Spatial* spatial = Spatial::FromLua(L, -1);
        lua_pop(L, 1);
        return spatial;
    }
    // The global table "events" as a list of texts.
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        lua_getglobal(L, "events");
        if (lua_istable(L, -1)) {
            for (int i = 1;; ++i) {
                lua_rawgeti(L, -1, i);
                if (lua_isnil(L, -1)) {
                    lua_pop(L, 1);
                    break;
                }
                events.emplace_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        return events;
    }
    void ClearEvents() { Run("events = {}"); }

    // Shows the scene in the view as the window does, then processes it with the reset.
    // Shows the scene; the window's user node (with what a test gave it) comes with it as its
    // camera node, as a package brings its own (without one the window makes a new user node).
    void Show(Spatial* scene) {
        Object* user = viewer->GetUser();
        Spatial* camera =
            user && user->IsDerived(CameraNode::TYPE) ? static_cast<Spatial*>(user) : nullptr;
        ASSERT_TRUE(viewer->SetScene(scene, camera));
        ASSERT_TRUE(WaitFor([&] { return view->IsFrameTimerRunning(); }));
        Pump(200);
    }

    // The centre of the view's content rectangle, in window pixels.
    void Centre(int32_t& x, int32_t& y) const {
        const Rectangle content = view->GetContentRect();
        x = content.x + content.width / 2;
        y = content.y + content.height / 2;
    }

    // Presses and releases an X button (4 and 5 are the wheel) where the pointer is.
    void Click(unsigned button) {
        Focus();
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
        Pump(150);
    }
    void PressButton(bool down) {
        Focus();
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
        Pump(150);
    }
    void TypeKey(KeySym key) {
        Focus();
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        Pump(60);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        Pump(150);
    }

    // Paints the window now and reads its pixels back, top row first (RGBA).
    std::vector<uint8_t> Paint() {
        window->Invalidate(nullptr, true);
        window->PerformDisplay();
        Renderer* renderer = window->GetRenderer();
        renderer->MakeCurrent(true);
        width = renderer->GetWidth();
        height = renderer->GetHeight();
        ObjectPointer<Image> image =
            new Image(Image::IT_RGBA8888, width, height,
                      new unsigned char[size_t(width) * size_t(height) * 4](), "read", false);
        renderer->ReadPixels(0, 0, width, height, image);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        const uint8_t* data = image->GetData();
        for (int32_t row = 0; row < height; ++row)
            std::copy(data + size_t(height - 1 - row) * size_t(width) * 4,
                      data + size_t(height - row) * size_t(width) * 4,
                      pixels.begin() + std::ptrdiff_t(size_t(row) * size_t(width) * 4));
        return pixels;
    }
    // The brightness (sum of R, G and B) of a pixel of the last read-back.
    static int Brightness(const std::vector<uint8_t>& pixels, int32_t width, int32_t x, int32_t y) {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return int(pixels[i]) + int(pixels[i + 1]) + int(pixels[i + 2]);
    }

    QORViewerWindow* viewer = nullptr;
    QORSpatialView* view = nullptr;
    VirtualMachine* machine = nullptr;
    lua_State* L = nullptr;
    int32_t width = 0, height = 0;
};

// The Lua helpers the handlers of the tests use: record(...) appends its arguments, as texts
// joined by blanks, to the global list "events"; p2 and p3 write a Vector2f and a Vector3f.
inline constexpr const char* RECORDER = R"lua(
    events = {}
    function p2(v) return string.format("(%d,%d)", v:X(), v:Y()) end
    function p3(v) return string.format("(%.2f,%.2f,%.2f)", v:X(), v:Y(), v:Z()) end
    function record(...)
        local parts = {}
        for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
        events[#events + 1] = table.concat(parts, " ")
    end
)lua";

}  // namespace QOR::Test
