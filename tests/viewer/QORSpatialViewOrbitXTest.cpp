// Orbiting an opened model with Alt and the left button in the viewer's 3D view, driven by XTest
// under Xvfb: each drag turns the camera about the navigator's pivot by the angle the rotate
// tool gives for the drag's length (its speed times a hundredth of a radian per pixel),
// horizontally about the world's up axis and vertically about the camera's right axis, and the
// window shows the model from the new side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "math/Matrix3.h"
#include "navigation/Navigator.h"
#include "scene/Camera.h"
#include "support/ViewerViewFixture.h"
#include "support/WindowPixels.h"

#include <X11/keysym.h>
#include "platform/KeyCodes.h"

namespace QOR {

using namespace Platform;

namespace {

// A closed tetrahedron, outward faces, with its corners at unlike distances from the origin
// along each axis, so that a turn shows it from a side unlike the first.
constexpr const char* TETRAHEDRON =
    "o wedge\n"
    "v -1 -1 -1\nv 2 -1 -1\nv -1 1.5 -1\nv -1 -1 1\n"
    "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

class QORSpatialViewOrbitXTest : public Test::ViewerViewFixture {
protected:
    void SetUp() override {
        ViewerViewFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string path = folder / "wedge/wedge.obj";
        std::filesystem::create_directories(folder / "wedge");
        std::ofstream(path, std::ios::binary) << TETRAHEDRON;
        ASSERT_TRUE(viewer->OpenFile(path, true));
        ASSERT_TRUE(WaitFor([&] { return view->IsFrameTimerRunning(); }));
        // Only the model shows: no grids, scale or axes.
        view->SetGridsShown(false);
        view->SetShowScale(false);
        view->SetShowAxes(false);
        Pump(300);  // the posted zoom that frames the model
    }

    // The frame of the camera and the navigator's pivot.
    struct Frame {
        Vector3f location, d, u, r, pivot;
    };
    Frame Current() const {
        const Navigator* navigator = view->GetNavigator();
        const Camera* camera = navigator->GetCamera();
        return {camera->GetLocation(), camera->GetDVector(), camera->GetUVector(),
                camera->GetRVector(), navigator->GetPivot()};
    }
    static bool Same(const Frame& a, const Frame& b) {
        return (a.location - b.location).Length() < 1e-6f && (a.d - b.d).Length() < 1e-6f;
    }

    // Holds Alt, presses the left button at the view's centre, moves the pointer by (dx, dy)
    // window pixels, lets go of both; true when the view dragged with the tool.
    bool AltDrag(int tool, int32_t dx, int32_t dy) {
        int32_t x = 0, y = 0;
        Centre(x, y);
        MoveTo(x, y);
        Focus();
        const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
        XTestFakeKeyEvent(display, alt, True, CurrentTime);
        XSync(display, False);
        Pump(100);
        const Frame before = Current();
        Button(true);
        const bool dragging = WaitFor([&] { return view->IsDragging(); });
        const int dragTool = view->GetDragTool();
        MoveTo(x + dx, y + dy);
        WaitFor([&] { return !Same(Current(), before); });
        Button(false);
        XTestFakeKeyEvent(display, alt, False, CurrentTime);
        XSync(display, False);
        Pump(100);
        EXPECT_TRUE(WaitFor([&] { return !view->IsDragging(); }));
        EXPECT_EQ(dragTool, tool);
        return dragging;
    }

    // The frame the rotate tool gives for the steps: the horizontal step turns about its first
    // action's axis, the vertical one about its second's, each by step x speed / 100 radians,
    // the camera keeping its distance to the pivot.
    static Frame Predict(const Frame& from, const NavigatorTool& tool, int32_t stepA,
                         int32_t stepB) {
        auto axisOf = [&](int action) {
            const int32_t axis = tool.Axis[action];
            if (tool.Transform[action] == Navigator::TM_LOCAL)
                return axis == Navigator::AM_X ? from.r : axis == Navigator::AM_Y ? from.u : from.d;
            Vector3f world(0.0f, 0.0f, 0.0f);
            world[axis] = 1.0f;
            return world;
        };
        const Matrix3f turn = Matrix3f(axisOf(0), float(stepA) * 0.01f * tool.Speed[0]) *
                              Matrix3f(axisOf(1), float(stepB) * 0.01f * tool.Speed[1]);
        Frame to = from;
        to.d = turn * from.d;
        to.u = turn * from.u;
        to.r = turn * from.r;
        to.location = from.pivot - turn * (from.pivot - from.location);
        return to;
    }
    static void ExpectNear(const Frame& shown, const Frame& predicted, const char* what) {
        const float distance = (predicted.pivot - predicted.location).Length();
        EXPECT_LT((shown.d - predicted.d).Length(), 2e-3f) << what;
        EXPECT_LT((shown.u - predicted.u).Length(), 2e-3f) << what;
        EXPECT_LT((shown.location - predicted.location).Length(), 2e-3f * distance) << what;
        EXPECT_LT((shown.pivot - predicted.pivot).Length(), 1e-4f * distance) << what;
    }
    static float Angle(const Vector3f& a, const Vector3f& b) {
        return std::acos(std::clamp(a.Dot(b) / (a.Length() * b.Length()), -1.0f, 1.0f));
    }
};

// Alt with the left button takes the rotate tool of the navigation mode (the icon mode an
// opened model starts in, and the user mode); a sideways drag turns the camera about the
// world's up axis through the pivot, an upward one about its right axis, each by the tool's
// angle for the distance (the user mode turns the other way round sideways), and the picture
// changes.
TEST_F(QORSpatialViewOrbitXTest, AltDragOrbitsTheModelByTheRotateToolsAngle) {
    Navigator* navigator = view->GetNavigator();
    ASSERT_NE(navigator, nullptr);
    ASSERT_EQ(navigator->GetName(), "Perspective");
    EXPECT_EQ(view->GetNavigationMode(), Navigator::NM_ICON);
    struct Mode {
        int mode;
        const char* tool;
        float sidewaysSpeed;
    };
    struct Drag {
        const char* what;
        int32_t dx, dy;
    };
    for (const Mode& each : {Mode{Navigator::NM_ICON, "rotate", 1.0f},
                             Mode{Navigator::NM_USER, "user_rotate", -1.0f}}) {
        SCOPED_TRACE(each.tool);
        view->SetNavigationMode(each.mode);
        Pump(100);
        int tool = -1;
        for (int i = 0; i < navigator->GetToolQuantity() && tool < 0; ++i) {
            const NavigatorTool* candidate = navigator->GetTool(i);
            if (candidate->NavigationMode == each.mode &&
                candidate->MouseButton == Navigator::MOUSE_LEFT_BUTTON &&
                candidate->Modifiers == MB_ALT)
                tool = i;
        }
        ASSERT_GE(tool, 0) << "no Alt+left tool";
        const NavigatorTool rotate = *navigator->GetTool(tool);
        EXPECT_EQ(rotate.Name, each.tool);
        EXPECT_EQ(rotate.Type, Navigator::TT_ROTATE);
        EXPECT_EQ(rotate.Speed[0], each.sidewaysSpeed);
        ASSERT_TRUE(rotate.Pivot);
        for (const Drag& drag : {Drag{"sideways", 30, 0}, Drag{"upwards", 0, -24}}) {
            SCOPED_TRACE(drag.what);
            const std::vector<uint8_t> before = Paint();
            const Frame start = Current();
            const float distance = (start.pivot - start.location).Length();
            ASSERT_GT(distance, 0.1f) << "the pivot lies in the model";
            ASSERT_TRUE(AltDrag(tool, drag.dx, drag.dy));
            const Frame shown = Current();
            // The window's rows grow downwards; the tool's vertical step grows upwards.
            ExpectNear(shown, Predict(start, rotate, drag.dx, -drag.dy), drag.what);
            const float angle = float(std::abs(drag.dx ? drag.dx : drag.dy)) * 0.01f *
                                std::fabs(rotate.Speed[drag.dx ? 0 : 1]);
            // A turn about the up axis shows whole in the plane across it; one about the right
            // axis turns the view direction and the pivot's offset, both across that axis.
            const auto across = [&](Vector3f v) {
                if (drag.dx) v.y = 0.0f;
                return v;
            };
            EXPECT_NEAR(Angle(across(shown.d), across(start.d)), angle, 2e-3f);
            EXPECT_NEAR(
                Angle(across(shown.location - shown.pivot), across(start.location - start.pivot)),
                angle, 2e-3f);
            EXPECT_NEAR((shown.pivot - shown.location).Length(), distance, 1e-4f * distance);
            EXPECT_GT(::QOR::Test::CountDifferingPixels(Paint(), before), 200)
                << "the model shows from the new side";
        }
    }
}

}  // namespace
}  // namespace QOR
