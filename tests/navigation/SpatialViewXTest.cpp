// The 3D view in a window of this process under an X server (Xvfb in the test command),
// driven by XTest: drags with the left and middle buttons orbit and pan a lit box and the
// wheel zooms it; each time the navigator's camera is the one the navigator itself predicts
// for the same steps, and the window shows what that predicted camera shows. A frame in the
// middle of a camera transition shows the box between the two cameras' pictures, and an
// overlay stays where it is on screen while the camera moves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/GlobalState.h"
#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "navigation/NavigationTestSupport.h"
#include "navigation/Overlay.h"
#include "navigation/SpatialView.h"
#include "renderer/Renderer.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "shading/LightingAtom.h"
#include "support/WindowPixels.h"
#include "ui/Application.h"
#include "ui/RenderWindow.h"

// Last: the X11 headers define macros (Bool, Status) that clash with ordinary names.
#include "support/FocusedWindowFixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace QOR {
namespace {

constexpr int SIZE = 128;

class SceneWindow : public RenderWindow {
public:
    SceneWindow()
        : RenderWindow("Scene", Rectangle(700, 400, SIZE, SIZE), ColorRGBA(0, 0, 0, 1),
                       Window::TYPE_DOCUMENT, 0) {}
};

class SceneApplication : public Application {
public:
    SceneApplication() : Application("QORSceneTest", false, false) {}
};

// A lit red box of half-size 1 at the origin.
ObjectPointer<Node> LitBox() {
    return NavigationTest::ColouredBox(ColorRGB(1, 0, 0), 1.0f, Vector3f(0, 0, 0));
}

// Orbit on the left button, pan on the middle one, zoom on the wheel.
ObjectPointer<Navigator> Steered(int& orbit, int& pan, int& zoom) {
    ObjectPointer<Navigator> n = new Navigator(nullptr, true, false, 0);
    orbit = n->AddTool("orbit", Navigator::TT_ROTATE, nullptr, false, Navigator::NM_ICON, false,
                       Navigator::MOUSE_LEFT_BUTTON, 0, "");
    n->SetupTool(orbit, 0, Navigator::AM_Y, Navigator::TM_LOCAL, 1.0f, -1, -1, 1.0f);
    n->SetupTool(orbit, 1, Navigator::AM_X, Navigator::TM_LOCAL, 1.0f, -1, -1, 1.0f);
    pan = n->AddTool("pan", Navigator::TT_TRANSLATE, nullptr, false, Navigator::NM_ICON, false,
                     Navigator::MOUSE_MIDDLE_BUTTON, 0, "");
    n->SetupTool(pan, 0, Navigator::AM_X, Navigator::TM_LOCAL, 1.0f, -1, -1, 1.0f);
    n->SetupTool(pan, 1, Navigator::AM_Y, Navigator::TM_LOCAL, 1.0f, -1, -1, 1.0f);
    zoom =
        n->AddTool("zoom", Navigator::TT_ZOOM, nullptr, false, Navigator::NM_ICON, false, 0, 0, "");
    n->SetupTool(zoom, 0, Navigator::AM_Z, Navigator::TM_LOCAL, 1.0f, -1, -1, 1.0f);
    n->SetWheelTool(Navigator::NM_ICON, zoom);
    n->UpdateModeSupport();
    return n;
}

class SpatialViewXTest : public QOR::Test::FocusedWindowFixture<SceneApplication, SceneWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        view = new SpatialView(window.Get(), "space", Rectangle(0, 0, SIZE, SIZE),
                               ColorRGBA(0, 0, 1, 1));
        ASSERT_TRUE(window->AddChild(view));
        view->Fit(Rectangle(0, 0, SIZE, SIZE));
        view->SetShowGrids(false);
        view->SetShowAxes(false);
        driven = Steered(orbit, pan, zoom);
        predicted = Steered(orbit, pan, zoom);
        ASSERT_TRUE(view->AddNavigator(driven));
        view->SetScene(LitBox(), true);
        predicted->CopyView(*driven);
        Show();
    }
    void TearDown() override {
        view = nullptr;
        if (window) window->RemoveAllChildren(true);
        FocusedWindowFixture::TearDown();
    }

    void Show() {
        view->RequestRender(true);
        window->Invalidate(nullptr, true);
        window->OnDisplay();
        Pump(50);
    }
    std::vector<uint8_t> Read() {
        window->GetRenderer()->MakeCurrent(true);
        ObjectPointer<Image> image = new Image(Image::IT_RGBA8888, SIZE, SIZE,
                                               new unsigned char[SIZE * SIZE * 4](), "read", false);
        window->GetRenderer()->ReadPixels(0, 0, SIZE, SIZE, image);
        return std::vector<uint8_t>(image->GetData(), image->GetData() + SIZE * SIZE * 4);
    }

    void MoveTo(int32_t x, int32_t y) {
        window->WindowToScreen(x, y);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
        Pump(100);
    }
    void Press(unsigned button, bool down) {
        Focus();
        XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
        XSync(display, False);
        Pump(100);
    }

    // The window shows what the predicted camera shows, and not what it showed before.
    void ExpectShowsPrediction(const std::vector<uint8_t>& before, const char* what) {
        Show();
        const std::vector<uint8_t> shown = Read();
        EXPECT_GT(::QOR::Test::CountDifferingPixels(shown, before), 20)
            << what << ": the view moved";
        const Camera& a = *driven->GetCamera();
        const Camera& b = *predicted->GetCamera();
        EXPECT_LT((a.GetLocation() - b.GetLocation()).Length(), 1e-4f) << what;
        EXPECT_LT((a.GetDVector() - b.GetDVector()).Length(), 1e-4f) << what;
        EXPECT_FLOAT_EQ(FieldOfView(driven), FieldOfView(predicted)) << what;
        driven->CopyView(*predicted);
        Show();
        EXPECT_LT(::QOR::Test::CountDifferingPixels(Read(), shown), 4)
            << what << ": the predicted camera's picture";
    }

    static float FieldOfView(Navigator* navigator) {
        float fov = 0, aspect = 0, n = 0, f = 0;
        navigator->GetCamera()->GetFrustum(fov, aspect, n, f);
        return fov;
    }

    ObjectPointer<SpatialView> view;
    ObjectPointer<Navigator> driven, predicted;
    int orbit = -1, pan = -1, zoom = -1;
};

TEST_F(SpatialViewXTest, DragsOrbitAndPanAndTheWheelZoomsAsTheNavigatorPredicts) {
    struct Drag {
        const char* what;
        unsigned button;
        int tool;
    };
    for (const Drag& drag : {Drag{"orbit", 1, orbit}, Drag{"pan", 2, pan}}) {
        const std::vector<uint8_t> before = Read();
        MoveTo(64, 64);
        Press(drag.button, true);
        ASSERT_TRUE(WaitFor([&] { return view->IsDragging(); })) << drag.what;
        EXPECT_EQ(view->GetDragTool(), drag.tool);
        MoveTo(76, 58);
        ASSERT_TRUE(WaitFor([&] {
            return (driven->GetCamera()->GetLocation() - predicted->GetCamera()->GetLocation())
                           .Length() > 0 ||
                   (driven->GetCamera()->GetDVector() - predicted->GetCamera()->GetDVector())
                           .Length() > 0;
        })) << drag.what;
        Press(drag.button, false);
        EXPECT_TRUE(WaitFor([&] { return !view->IsDragging(); })) << drag.what;
        predicted->ComputeGlobalScale(-1.0f, -1.0f);  // as the view does for every frame
        predicted->UseTool(drag.tool, 12, 6, false, nullptr, 1.0f);
        ExpectShowsPrediction(before, drag.what);
    }

    const std::vector<uint8_t> before = Read();
    MoveTo(64, 64);
    Press(4, true);  // one notch of the wheel away from the user
    Press(4, false);
    ASSERT_TRUE(WaitFor([&] { return FieldOfView(driven) != FieldOfView(predicted); }));
    predicted->UseTool(zoom, 50, 0, false, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(FieldOfView(driven), FieldOfView(predicted));
    ExpectShowsPrediction(before, "zoom");
}

// Mean column of the red (box) pixels, -1 when none.
double BoxColumn(const std::vector<uint8_t>& all) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            const uint8_t* p = &all[(size_t(y) * SIZE + size_t(x)) * 4];
            if (p[0] > 60 && p[2] < 40) sum += x, ++count;
        }
    return count ? sum / count : -1.0;
}

TEST_F(SpatialViewXTest, AMidTransitionFrameLiesBetweenTheCamerasAndAnOverlayStaysPut) {
    ObjectPointer<Navigator> second = new Navigator(nullptr, true, false, 0);
    ASSERT_TRUE(view->AddNavigator(second));
    second->CopyView(*driven);
    driven->GetCamera()->SetLocation(Vector3f(1.5f, 0.0f, 6.0f));
    second->GetCamera()->SetLocation(Vector3f(-1.5f, 0.0f, 6.0f));
    view->SetSceneTime(0.0, false);
    Show();
    const double from = BoxColumn(Read());
    ASSERT_TRUE(view->SelectNavigatorAt(1));
    view->SetSceneTime(1.0, false);  // half of the two seconds: weight 0.5
    Show();
    const double middle = BoxColumn(Read());
    EXPECT_TRUE(view->IsTransitionActive());
    view->SetSceneTime(2.0, false);
    Show();
    const double to = BoxColumn(Read());
    ASSERT_GT(from, 0);
    ASSERT_GT(to, 0);
    EXPECT_LT(from, middle - 4);
    EXPECT_GT(to, middle + 4);
    EXPECT_NEAR(middle, (from + to) / 2, 2.0);

    // A green box of its own in front of the camera, drawn after the depth clear: it stays
    // at the centre of the window while the camera moves.
    ObjectPointer<Node> marker = LitBox();
    auto* paint =
        static_cast<MaterialState*>(marker->GetChild(0)->GetGlobalState(GlobalState::MATERIAL));
    paint->Diffuse = paint->Ambient = ColorRGB(0, 1, 0);
    marker->GetChild(0)->Local.SetUniformScale(0.1f);
    marker->GetChild(0)->Local.SetTranslate(Vector3f(0, 0, -3));
    marker->UpdateGS(0.0, true);
    ObjectPointer<Overlay> overlay = new Overlay("marker", marker, nullptr);
    ASSERT_TRUE(view->AddOverlay(overlay));
    const auto green = [&](const std::vector<uint8_t>& all) {
        const uint8_t* p = &all[(size_t(SIZE / 2) * SIZE + size_t(SIZE / 2)) * 4];
        return p[1] > 60 && p[0] < 40 && p[2] < 40;
    };
    Show();
    EXPECT_TRUE(green(Read()));
    second->GetCamera()->SetLocation(Vector3f(0.5f, 1.0f, 4.0f));
    Show();
    EXPECT_TRUE(green(Read()));
}

}  // namespace
}  // namespace QOR
