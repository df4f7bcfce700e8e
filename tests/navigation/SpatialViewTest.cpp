// The 3D view drawn by the OpenGL back end on a surfaceless context: a lit box seen through
// the current navigator's camera, the frames a view must draw as background only, a camera
// transition between two navigators, the navigators' serial command ids, the scene time,
// and the input handlers that drive the navigator's tools.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "navigation/NavigationTestSupport.h"
#include "navigation/Overlay.h"
#include "navigation/SpatialView.h"
#include "scene/BoundingVolume.h"
#include "scene/BucketManager.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "shading/LightingAtom.h"
#include "support/OpenGLTestSupport.h"
#include "support/RecordingWindowSystem.h"
#include "ui/Control.h"
#include "ui/IconBar.h"
#include "ui/Menu.h"
#include "ui/PopupMenu.h"
#include "ui/RenderWindow.h"
#include "ui/TimerService.h"

namespace QOR {
namespace {

// The window, the view and the read-back buffer are all SIZE pixels square, so a pixel position in
// the view is the same position in the image that is read back.
constexpr int SIZE = 64;
// Pure blue, because the pixel checks tell box from background by the red and blue channels alone:
// a lit red box has next to no blue, and the background has no red.
const ColorRGBA BACKGROUND(0.0f, 0.0f, 1.0f, 1.0f);

using Rgba = std::array<int, 4>;

using NavigationTest::ColouredBox;

// A red box of half-size 1 at the origin.
ObjectPointer<Node> LitBox() { return ColouredBox(ColorRGB(1, 0, 0), 1.0f, Vector3f(0, 0, 0)); }

// Builds a window with one SpatialView on a context that needs no display, and gives the tests
// what they share: drawing a frame, reading it back and classifying its pixels. The tests never
// wait for real events or clocks; they call the view's handlers and set its scene time themselves,
// so each result is repeatable.
class SpatialViewFixture : public testing::Test {
protected:
    // The order matters. The master renderer makes the context, the window's renderer is built
    // from the master, the window gets that renderer before OnInitialize, and the view is added
    // once the window is initialised.
    void SetUp() override {
        QOR::Test::EnsureEngineStarted();
        master = std::make_unique<OpenGLRenderer>(RendererConfig{2, 2, 0, 0, 0, 32, 32},
                                                  OpenGLRenderer::CK_SURFACELESS);
        // A skip or a failed ASSERT here leaves SetUp early and the test body does not run, but
        // googletest still calls TearDown, which therefore has to cope with a null window.
        if (!master->IsContextCreated()) GTEST_SKIP() << "no surfaceless EGL context";
        master->EnsureResources();
        window = new RenderWindow("space", Rectangle(0, 0, SIZE, SIZE), ColorRGBA(0, 0, 0, 1),
                                  Window::TYPE_DOCUMENT, 0);
        renderer = new QOR::Test::GLWindowRenderer(master.get(), SIZE, SIZE);
        ASSERT_TRUE(renderer->IsContextCreated());
        window->SetRenderer(renderer);
        // The context is made current and the renderer activated before its resources are ensured,
        // since OpenGL objects can be created only in a current context.
        renderer->MakeCurrent(true);
        renderer->Activate();
        renderer->EnsureResources();
        ASSERT_TRUE(window->OnInitialize());
        view = new SpatialView(window.Get(), "view", Rectangle(0, 0, SIZE, SIZE), BACKGROUND);
        ASSERT_TRUE(window->AddChild(view));
        view->Fit(Rectangle(0, 0, SIZE, SIZE));
    }

    // Takes things down in the reverse order of SetUp: the view reference goes first, then the
    // window is terminated and released, and the master renderer goes last because the window's
    // renderer was created from it. Also runs after a skipped SetUp, hence the test of window.
    void TearDown() override {
        view = nullptr;
        if (window) window->OnTerminate();
        window = nullptr;
        master.reset();
    }

    // A perspective navigator of its own camera, named.
    ObjectPointer<Navigator> MakeNavigator(const std::string& name) {
        // The null camera makes the navigator bring its own. The second argument selects a
        // perspective camera (the transition test passes false for an orthographic one), and the
        // third, true elsewhere for a fixed camera, leaves this one movable.
        ObjectPointer<Navigator> navigator = new Navigator(nullptr, true, false, 0);
        navigator->SetName(name);
        return navigator;
    }

    // Draws one whole frame at once. The view is asked to render, the whole window is marked as
    // needing a redraw, and OnDisplay is called directly instead of waiting for the window system.
    // Changes to cameras, scene time or the help panel reach the pixels only after such a call.
    void Frame() {
        view->RequestRender(true);
        window->Invalidate(nullptr, true);
        window->OnDisplay();
    }

    // Returns the window's pixels as four bytes each, bottom row first as OpenGL delivers them.
    // Read through At, which turns the rows round.
    std::vector<uint8_t> ReadAll() {
        ObjectPointer<Image> image = new Image(Image::IT_RGBA8888, SIZE, SIZE,
                                               new unsigned char[SIZE * SIZE * 4](), "read", false);
        renderer->ReadPixels(0, 0, SIZE, SIZE, image);
        // Copied into a vector because the image, and with it the pixel data, may go when this
        // function returns.
        return std::vector<uint8_t>(image->GetData(), image->GetData() + SIZE * SIZE * 4);
    }

    // (x, y) with y counted from the top, as the views count.
    static Rgba At(const std::vector<uint8_t>& all, int x, int y) {
        // Turns a row counted from the top into one counted from the bottom. For (1, 1) with SIZE
        // 64 the stored row is 62, so the pixel starts at byte (62 * 64 + 1) * 4 = 15876.
        const size_t at = (size_t(SIZE - 1 - y) * SIZE + size_t(x)) * 4;
        return {all[at], all[at + 1], all[at + 2], all[at + 3]};
    }

    // Leaves a few steps of tolerance around pure blue for rounding, yet is strict enough that a
    // pixel even slightly covered by a grid line, an axis or the box does not pass.
    static bool IsBackground(const Rgba& p) { return p[0] < 8 && p[1] < 8 && p[2] > 247; }

    // Pixels showing the box (red, not background) and their mean column.
    static int BoxPixels(const std::vector<uint8_t>& all, double* meanX = nullptr) {
        // Pixels are counted by colour, not by position, so the count works wherever the camera
        // puts the box. Red above 60 admits dimly lit faces, and blue below 40 shuts out the
        // background and edge pixels mixed with it.
        int count = 0;
        double sum = 0;
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                const Rgba p = At(all, x, y);
                // The comma keeps both the count and the column sum under the one condition;
                // splitting it into two statements without braces would add up the columns of
                // every pixel.
                if (p[0] > 60 && p[2] < 40) ++count, sum += x;
            }
        // With no box pixel the mean would be a division by zero, so it is reported as -1, which
        // can't be mistaken for a column.
        if (meanX) *meanX = count ? sum / count : -1.0;
        return count;
    }

    // Saves the current frame for a person to look at. No check depends on it: without a PNG
    // exporter nothing is written, and the result of the export is not looked at.
    void SavePng(const std::string& name) {
        const std::vector<uint8_t> all = ReadAll();
        std::vector<uint8_t> topDown(all.size());
        const size_t row = SIZE * 4;
        // The rows are read bottom first while the exporter is handed them top first, so row 0 of
        // the output is row 63 of what was read.
        for (int y = 0; y < SIZE; ++y)
            std::copy_n(&all[size_t(SIZE - 1 - y) * row], row, &topDown[size_t(y) * row]);
        if (auto exporter = Platform::OpenImageExporter(Platform::ImageFileType::PNG))
            exporter->Export(topDown.data(), SIZE, SIZE, Platform::PixelLayout::RGBA8,
                             name + ".png");
    }

    // Declared first, so it is constructed before the renderers, the window and the view and
    // destroyed after them.
    QOR::Test::RecordingWindowSystem windowSystem;
    std::unique_ptr<OpenGLRenderer> master;
    ObjectPointer<RenderWindow> window;
    // A plain pointer kept for reading pixels and querying state. The fixture never deletes it,
    // and it must not be used once the window has been released in TearDown.
    QOR::Test::GLWindowRenderer* renderer = nullptr;
    ObjectPointer<SpatialView> view;
};

TEST_F(SpatialViewFixture, ALitBoxShowsThroughTheNavigatorCameraInsideTheBorders) {
    ObjectPointer<Navigator> navigator = MakeNavigator("front");
    ASSERT_TRUE(view->AddNavigator(navigator));
    ObjectPointer<Node> scene = LitBox();
    // The second argument being true makes the view frame the scene, which moves the navigator's
    // camera. That is why this and other tests place the camera after SetScene: a location set
    // earlier would be overwritten.
    view->SetScene(scene, true);
    // Framed: the camera backs off along its view direction to r (1/tan(fov/2) + 1).
    const Camera* camera = navigator->GetCamera();
    float fov = 0, aspect = 0, n = 0, f = 0;
    camera->GetFrustum(fov, aspect, n, f);
    const float r = scene->WorldBound->GetRadius();
    // The frustum gives the full vertical angle in degrees, so it is halved and turned into
    // radians. With 90 degrees t would be 1 and the camera would stand 2r from the centre; a
    // narrower angle makes t smaller and the distance larger.
    const float t = std::tan(fov * 0.5f * std::numbers::pi_v<float> / 180.0f);
    const Vector3f expected =
        scene->WorldBound->GetCenter() - camera->GetVVector() * (r * (1.0f / t + 1.0f));
    EXPECT_NEAR((camera->GetLocation() - expected).Length(), 0.0f, 1e-4f);
    // The far plane has to lie at least one diameter of the bounding sphere away, or the back of
    // the framed scene would be cut off. The small allowance is for float rounding.
    EXPECT_GE(f, 2.0f * r - 1e-4f);

    // Replaces the framed position by a fixed one, so the pixel positions below don't depend on
    // the framing rule. The front face of the box, at z = 1, is then 5 away.
    navigator->GetCamera()->SetLocation(Vector3f(0.0f, 0.0f, 6.0f));
    Frame();
    SavePng("SpatialViewBox");
    const std::vector<uint8_t> all = ReadAll();
    // A pixel of the face off the navigator tool's axes, which cross the box's centre.
    const Rgba face = At(all, SIZE / 2 - 6, SIZE / 2 + 4);
    EXPECT_GT(face[0], 150) << "lit face";
    EXPECT_LT(face[2], 40);
    EXPECT_TRUE(IsBackground(At(all, 1, 1))) << "border";
    EXPECT_TRUE(IsBackground(At(all, 6, 6))) << "beside the box";
    EXPECT_GT(BoxPixels(all), 40);
}

// A view without a scene, without a navigator, or whose borders leave no content draws its
// background and nothing else.
TEST_F(SpatialViewFixture, ViewsWithNothingToShowDrawOnlyTheirBackground) {
    enum Case {
        NO_SCENE,
        NO_NAVIGATOR,
        NO_CONTENT,
        SCENE_REMOVED
    };
    for (Case c : {NO_SCENE, NO_NAVIGATOR, NO_CONTENT, SCENE_REMOVED}) {
        SCOPED_TRACE(int(c));
        const std::string title = "case" + std::to_string(int(c));
        // The views of all cases share one window, so the view of the case before, or the
        // fixture's own in the first round, is removed before its successor is added.
        window->RemoveChild(view->GetName(), true);
        // Built two borders wide, the view has its left and right borders meeting, with no column
        // left between them for the scene.
        const int side = c == NO_CONTENT ? 2 * SpatialView::BORDER : SIZE;
        view = new SpatialView(window.Get(), title, Rectangle(0, 0, side, side), BACKGROUND);
        ASSERT_TRUE(window->AddChild(view));
        view->Fit(Rectangle(0, 0, SIZE, SIZE));
        ObjectPointer<Navigator> navigator = MakeNavigator("n");
        if (c != NO_NAVIGATOR) view->AddNavigator(navigator);
        if (c != NO_SCENE) view->SetScene(LitBox(), true);
        // Draws the scene first and insists that the box is seen. Without this the zero count at
        // the end could not tell a removed scene from one that never appeared.
        if (c == SCENE_REMOVED) {
            Frame();
            ASSERT_GT(BoxPixels(ReadAll()), 0);
            view->SetScene(nullptr, true);
        }
        Frame();
        const std::vector<uint8_t> all = ReadAll();
        EXPECT_EQ(BoxPixels(all), 0);
        // The case without content samples at column 4, near the left edge, because its view is
        // built too narrow for the middle of the window to be a fair sample.
        EXPECT_TRUE(IsBackground(At(all, c == NO_CONTENT ? 4 : SIZE / 2, 4)));
    }
}

TEST_F(SpatialViewFixture, AFrameInTheMiddleOfATransitionLiesBetweenTheTwoCameras) {
    ObjectPointer<Node> scene = LitBox();
    ObjectPointer<Navigator> left = MakeNavigator("left");
    ObjectPointer<Navigator> right = MakeNavigator("right");
    view->AddNavigator(left);
    view->AddNavigator(right);
    view->SetScene(scene, true);
    // A camera to the right of the box sees it left of centre, and the other way round, so the box
    // wanders from left to right during the transition and its mean column shows how far the
    // transition has got.
    left->GetCamera()->SetLocation(Vector3f(1.2f, 0.0f, 5.0f));
    right->GetCamera()->SetLocation(Vector3f(-1.2f, 0.0f, 5.0f));
    // The times below are chosen for a transition of 2 seconds: 0.5 is a quarter of the way, 1.0
    // the middle and 2.0 the end. Another default would make the expected weights wrong.
    ASSERT_FLOAT_EQ(view->GetTransitionTime(), 2.0f);

    // The starting time is set and a frame drawn before the second navigator is selected, so that
    // the transition has a time and a camera to start from.
    view->SetSceneTime(0.0, false);
    Frame();
    double leftX = 0, rightX = 0, midX = 0;
    ASSERT_GT(BoxPixels(ReadAll(), &leftX), 0);
    EXPECT_FALSE(view->IsTransitionActive());
    ASSERT_TRUE(view->SelectNavigatorAt(1));
    // The target becomes the current navigator at once, before any frame of the transition has
    // been drawn. What lies in between shows only in the camera of the last frame.
    EXPECT_EQ(view->GetNavigator(), right.Get());

    struct Step {
        double time;
        float weight;
    };
    // The weight eases in and out as 0.5 - 0.5 cos(pi * time / 2). At 0.5 s it is about 0.146
    // rather than 0.25, which puts the camera at x = 1.2 * 0.854 - 1.2 * 0.146 = 0.85; at 1.0 s it
    // is 0.5 and x is 0.
    for (const Step& step :
         {Step{0.5, 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> / 4)}, Step{1.0, 0.5f}}) {
        view->SetSceneTime(step.time, false);
        Frame();
        EXPECT_TRUE(view->IsTransitionActive());
        EXPECT_NEAR(view->GetTransitionWeight(), step.weight, 1e-5f);
        // The camera of the last frame is asked, not a navigator's: the blend belongs to the
        // frame, and the two navigators keep their own cameras at the ends of the path.
        const Vector3f location = view->GetLastFrameCamera()->GetLocation();
        EXPECT_NEAR(location.x, 1.2f * (1 - step.weight) - 1.2f * step.weight, 1e-4f);
        EXPECT_NEAR(location.z, 5.0f, 1e-4f);
    }
    SavePng("SpatialViewTransition");
    ASSERT_GT(BoxPixels(ReadAll(), &midX), 0);
    // A time exactly at the full duration already counts as finished, so this frame is drawn
    // through the second navigator's own camera.
    view->SetSceneTime(2.0, false);
    Frame();
    EXPECT_FALSE(view->IsTransitionActive());
    ASSERT_GT(BoxPixels(ReadAll(), &rightX), 0);
    EXPECT_LT(leftX, midX - 2);
    EXPECT_GT(rightX, midX + 2);
    // The two cameras stand symmetrically about the box, so the middle frame should put it halfway
    // between the end positions, give or take a pixel and a half of rasterisation.
    EXPECT_NEAR(midX, (leftX + rightX) / 2, 1.5);
}

TEST_F(SpatialViewFixture, TransitionsNeedTimeAndTwoCamerasOfOneKind) {
    struct Case {
        float transitionTime;
        bool orthographicSecond;
    };
    // The first case has cameras of one kind but no duration; the second has a duration but pairs
    // a perspective camera with an orthographic one. Either reason alone must be enough to switch
    // without a transition.
    for (const Case& c : {Case{0.0f, false}, Case{2.0f, true}}) {
        SCOPED_TRACE(c.transitionTime);
        view->SetTransitionTime(c.transitionTime);
        ObjectPointer<Navigator> a = MakeNavigator("a");
        ObjectPointer<Navigator> b = new Navigator(nullptr, !c.orthographicSecond, false, 0);
        view->AddNavigator(a);
        view->AddNavigator(b);
        view->SetScene(LitBox(), true);
        view->SetSceneTime(0.0, false);
        view->SetNavigator("a");
        Frame();
        // The second navigator was given no name, so it is selected by position, as the last one
        // added.
        ASSERT_TRUE(view->SelectNavigatorAt(view->GetNavigatorQuantity() - 1));
        // One second is the middle of a two-second transition. In the second case a transition
        // would still be running here, so finding none means that it never began, not that it is
        // over.
        view->SetSceneTime(1.0, false);
        Frame();
        EXPECT_FALSE(view->IsTransitionActive());
        // Both are taken out again so that the next round starts from an empty list, where the
        // first navigator added becomes the current one.
        view->RemoveNavigator(a);
        view->RemoveNavigator(b);
    }
}

TEST_F(SpatialViewFixture, NavigatorsTakeGrowingSerialsAndTheFirstBecomesCurrent) {
    ObjectPointer<Navigator> a = MakeNavigator("a"), b = MakeNavigator("b"), c = MakeNavigator("c");
    EXPECT_EQ(view->GetNavigator(), nullptr);
    EXPECT_TRUE(view->AddNavigator(a));
    EXPECT_FALSE(view->AddNavigator(a));
    EXPECT_TRUE(view->AddNavigator(b));
    EXPECT_EQ(view->GetNavigator(), a.Get());
    // A command is the base 0xA200 plus a serial counted from 1, not from the position in the
    // list. Position and command agree here only because nothing has been removed yet.
    EXPECT_EQ(view->GetNavigatorCommand(0), 0xA201);
    EXPECT_EQ(view->GetNavigatorCommand(1), 0xA202);
    // Becoming current by being added first does not make a navigator the default. The default
    // stays -1 until one is chosen by name, as SetNavigator("c") does below.
    EXPECT_EQ(view->GetDefaultNavigator(), -1);

    EXPECT_TRUE(view->RemoveNavigator(a));
    EXPECT_FALSE(view->RemoveNavigator(a));
    EXPECT_EQ(view->GetNavigator(), b.Get()) << "the first remaining one";
    EXPECT_TRUE(view->AddNavigator(c));
    // The navigator b has moved from position 1 to position 0 but keeps 0xA202, so a menu item or
    // stored command goes on meaning the same navigator after a removal.
    EXPECT_EQ(view->GetNavigatorCommand(0), 0xA202);
    EXPECT_EQ(view->GetNavigatorCommand(1), 0xA203) << "serials are never reused";

    // Two navigators are left, at positions 0 and 1, so 2 is just past the end. A refused
    // selection, like the unknown name on the next line, returns false.
    EXPECT_FALSE(view->SelectNavigatorAt(2));
    EXPECT_FALSE(view->SetNavigator("a"));
    EXPECT_TRUE(view->SetNavigator("c"));
    EXPECT_EQ(view->GetDefaultNavigator(), 1);
    EXPECT_TRUE(view->RenameNavigator(c, "cc"));
    EXPECT_TRUE(view->SetNavigator("cc"));

    // A typed character of a special key's code ('¡' is Page Up's 161) is no page key.
    window->SetKeyKind(Window::KK_TYPED);
    // The return value and the recorded outcome differ on purpose: the view accepts the key and
    // returns true, while WasLastEventHandled says that nothing was done with it.
    EXPECT_TRUE(view->OnKeyDown(161, 0, 0));
    EXPECT_FALSE(view->WasLastEventHandled());
    EXPECT_EQ(view->GetNavigator(), c.Get());
    // Codes 161 and 162 mean the page keys only while the window reports a special key, so the
    // kind is put back before the paging below.
    window->SetKeyKind(Window::KK_SPECIAL);
    // Page Down after the last comes back to the first; Page Up before the first, the last.
    view->OnKeyDown(162, 0, 0);
    EXPECT_EQ(view->GetNavigator(), b.Get());
    view->OnKeyDown(161, 0, 0);
    EXPECT_EQ(view->GetNavigator(), c.Get());

    EXPECT_TRUE(view->RemoveNavigator(b));
    EXPECT_TRUE(view->RemoveNavigator(c));
    EXPECT_EQ(view->GetNavigator(), nullptr);
}

TEST_F(SpatialViewFixture, SceneTimeReturnsThePreviousTimeAndUpdatesOnlyWhenAsked) {
    ObjectPointer<Node> scene = LitBox();
    view->AddNavigator(MakeNavigator("n"));
    view->SetScene(scene, true);
    // Changes only the local transform. The world transform follows when the scene is next
    // updated, which makes its x, 0 or 1, a sign of whether SetSceneTime ran an update.
    scene->Local.SetTranslate(Vector3f(1, 0, 0));
    // The first call returns the time the view held before any was set, a value far below any real
    // time, so the first time that is set always counts as a change.
    EXPECT_LT(view->SetSceneTime(1.0, false), -1e300);
    EXPECT_EQ(scene->World.GetTranslate().x, 0.0f) << "update false stores the time only";
    // The second argument asks for an update and the third forces one. Asking alone does nothing
    // here, since the time is already 1.0 from the call before, even though that call updated
    // nothing.
    EXPECT_EQ(view->SetSceneTime(1.0, true, false), 1.0);
    EXPECT_EQ(scene->World.GetTranslate().x, 0.0f) << "the same time is no update";
    EXPECT_EQ(view->SetSceneTime(1.0, true, true), 1.0);
    EXPECT_EQ(scene->World.GetTranslate().x, 1.0f) << "forced";
    EXPECT_EQ(view->GetSceneTime(), 1.0);
}

}  // namespace
}  // namespace QOR

namespace QOR {
namespace {

// Two navigators built alike: the view drives one, the test applies the same tool to the
// other directly; their cameras must agree.
struct TwinNavigators {
    ObjectPointer<Navigator> driven = new Navigator(nullptr, true, false, 0);
    ObjectPointer<Navigator> expected = new Navigator(nullptr, true, false, 0);
    // Tool indices, valid for both navigators because the constructor gives each the same tools in
    // the same order. They are -1 until then.
    int rotate = -1, zoom = -1, walk = -1;

    TwinNavigators() {
        // Any tool or setting added for one navigator has to be added for both, or the comparison
        // in ExpectSameCamera loses its meaning.
        for (Navigator* n : {driven.Get(), expected.Get()}) {
            rotate = n->AddTool("rotate", Navigator::TT_ROTATE, nullptr, false, Navigator::NM_ICON,
                                false, Navigator::MOUSE_LEFT_BUTTON, 0, "");
            // The two -1 arguments stand where the walk tool below has 'w' and 's': this tool is
            // bound to no keys and answers to the mouse alone.
            n->SetupTool(rotate, 0, Navigator::AM_Y, Navigator::TM_LOCAL, 1.0f, -1, -1, 1.0f);
            n->SetupTool(rotate, 1, Navigator::AM_X, Navigator::TM_LOCAL, 1.0f, -1, -1, 1.0f);
            zoom = n->AddTool("zoom", Navigator::TT_ZOOM, nullptr, false, Navigator::NM_ICON, false,
                              Navigator::MOUSE_MIDDLE_BUTTON, 0, "");
            n->SetupTool(zoom, 0, Navigator::AM_Z, Navigator::TM_LOCAL, 1.0f, -1, -1, 1.0f);
            n->SetWheelTool(Navigator::NM_ICON, zoom);
            walk = n->AddTool("walk", Navigator::TT_TRANSLATE, nullptr, false, Navigator::NM_USER,
                              false, Navigator::MOUSE_RIGHT_BUTTON, 0, "");
            n->SetupTool(walk, 0, Navigator::AM_Z, Navigator::TM_LOCAL, 1.0f, 'w', 's', 1.0f);
            // Called after the last tool is in place, because the modes a navigator supports
            // follow from the tools it has. Here walk is the one tool for NM_USER, the mode that
            // the key and timer tests switch to.
            n->UpdateModeSupport();
            n->GetCamera()->SetLocation(Vector3f(0.0f, 0.0f, 5.0f));
        }
    }

    // Compares place, orientation and field of view within small tolerances. The label says which
    // step of a test the cameras first disagreed at, which matters because differences carry over
    // from one step to the next.
    void ExpectSameCamera(const char* what) const {
        const Camera& a = *driven->GetCamera();
        const Camera& b = *expected->GetCamera();
        EXPECT_LT((a.GetLocation() - b.GetLocation()).Length(), 1e-5f) << what;
        EXPECT_LT((a.GetDVector() - b.GetDVector()).Length(), 1e-5f) << what;
        EXPECT_LT((a.GetUVector() - b.GetUVector()).Length(), 1e-5f) << what;
        float fa = 0, aa = 0, na = 0, xa = 0, fb = 0, ab = 0, nb = 0, xb = 0;
        // All four frustum values are read because GetFrustum hands them out together; the
        // comparison uses the first, the angle, to catch a tool that changes the lens instead of
        // the position.
        a.GetFrustum(fa, aa, na, xa);
        b.GetFrustum(fb, ab, nb, xb);
        EXPECT_NEAR(fa, fb, 1e-4f) << what;
    }
};

TEST_F(SpatialViewFixture, ADragAppliesTheButtonsToolAndEndsOnItsRelease) {
    TwinNavigators twins;
    view->AddNavigator(twins.driven);
    Frame();  // the view knows where it is once drawn
    const Vector3f start = twins.driven->GetCamera()->GetDVector();

    EXPECT_TRUE(view->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 30, 30, 0));
    EXPECT_TRUE(view->WasLastEventHandled());
    EXPECT_TRUE(view->IsDragging());
    EXPECT_EQ(view->GetDragTool(), twins.rotate);
    EXPECT_TRUE(view->OnMouseMotion(View::MOUSE_LEFT_BUTTON, 40, 25, 0));
    // The drag went from (30, 30) to (40, 25). That is 10 to the right and, since the view counts
    // y from the top while the tool counts it upwards, 30 - 25 = 5 up.
    twins.expected->UseTool(twins.rotate, 10, 5, false, nullptr, 1.0f);
    twins.ExpectSameCamera("after one motion");
    // Shows that the camera really turned. Without it the twins would also agree if neither of
    // them had moved.
    EXPECT_GT((twins.driven->GetCamera()->GetDVector() - start).Length(), 0.01f);

    // A button the dragged tool does not use is swallowed, whatever it would start.
    EXPECT_TRUE(view->OnMouseClick(View::MOUSE_MIDDLE_BUTTON, View::MOUSE_DOWN, 30, 30, 0));
    EXPECT_EQ(view->GetDragTool(), twins.rotate);
    // Motion is measured from where the drag started: the cursor went back there.
    EXPECT_TRUE(view->OnMouseMotion(View::MOUSE_LEFT_BUTTON, 28, 30, 0));
    // From the starting point (30, 30) to (28, 30) is -2 and 0. Measured from the last position
    // (40, 25) it would be -12 and -5, and the cameras would part. The step is applied on top of
    // the first one, not instead of it.
    twins.expected->UseTool(twins.rotate, -2, 0, false, nullptr, 1.0f);
    twins.ExpectSameCamera("after the second motion");

    EXPECT_TRUE(view->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 28, 30, 0));
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(view->GetDragTool(), -1);
    // The view captures the mouse for the length of a drag and has to let go of it at the end, or
    // other views would go on missing their mouse events.
    EXPECT_NE(window->GetTrackView(), view.Get());
    view->OnMouseMotion(0, 50, 50, 0);
    twins.ExpectSameCamera("motion after the drag moves nothing");
}

TEST_F(SpatialViewFixture, TheWheelAppliesItsToolFiftyStepsANotch) {
    TwinNavigators twins;
    view->AddNavigator(twins.driven);
    Frame();  // the view knows where it is once drawn
    // A wheel delta of 240 is two notches: one application of 100 steps.
    EXPECT_TRUE(view->OnMouseWheel(-1, 2, 30, 30, 0));
    EXPECT_TRUE(view->WasLastEventHandled());
    twins.expected->UseTool(twins.zoom, -100, 0, false, nullptr, 1.0f);
    twins.ExpectSameCamera("wheel");

    // Setting the wheel tool to -1 takes it away. The wheel event is then refused with false,
    // unlike an unbound key, which the view still accepts with true.
    twins.driven->SetWheelTool(Navigator::NM_ICON, -1);
    EXPECT_FALSE(view->OnMouseWheel(1, 1, 30, 30, 0));
    EXPECT_FALSE(view->WasLastEventHandled());
}

TEST_F(SpatialViewFixture, KeysReportUnboundKeysAsHandledAndRecordTheOutcome) {
    TwinNavigators twins;
    view->AddNavigator(twins.driven);
    Frame();  // the view knows where it is once drawn
    struct Case {
        int32_t key;
        bool recorded;
    };
    // Escape in NM_ICON goes through the bindings like any key; 'q' has none; 'H' toggles
    // the help panel.
    for (const Case& c : {Case{155, false}, Case{'q', false}, Case{'H', true}}) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(view->OnKeyDown(c.key, 0, 0));
        EXPECT_EQ(view->WasLastEventHandled(), c.recorded);
    }
    // Each '1' raises the exposure by 0.05 and each '2' lowers it by as much, starting from 1: 1 +
    // 0.05 + 0.05 - 0.05 = 1.05.
    view->OnKeyDown('1', 0, 0);
    view->OnKeyDown('1', 0, 0);
    view->OnKeyDown('2', 0, 0);
    EXPECT_NEAR(view->GetHdrExposure(), 1.05f, 1e-6f);
    // NM_FPS and NM_BLACKBOARD need a tracking tool: 'n' goes from NM_ICON to NM_USER.
    view->OnKeyDown('n', 0, 0);
    EXPECT_EQ(view->GetNavigationMode(), Navigator::NM_USER);
    view->OnKeyDown('n', 0, 0);
    EXPECT_EQ(view->GetNavigationMode(), Navigator::NM_ICON);
}

TEST_F(SpatialViewFixture, TheTrackingTimerWalksHeldKeysInTheUserMode) {
    // The timer service has to run before the mode is switched, because entering NM_USER starts
    // the tracking timer, and it may end only after the mode has been left.
    TimerService::Initialize();
    TwinNavigators twins;
    view->AddNavigator(twins.driven);
    Frame();  // the view knows where it is once drawn
    // A timer id of 0 means that no timer is running, as in NM_ICON.
    EXPECT_EQ(view->GetTrackingTimer(), 0u);
    ASSERT_TRUE(view->SetNavigationMode(Navigator::NM_USER));
    const uint32_t timer = view->GetTrackingTimer();
    ASSERT_NE(timer, 0u);
    EXPECT_TRUE(view->OnKeyDown('w', 0, 0));
    EXPECT_TRUE(view->WasLastEventHandled());
    // Taken after the key press, so the distance measured below comes from the timer event and not
    // from anything the press itself did.
    const Vector3f before = twins.driven->GetCamera()->GetLocation();
    // The event is delivered by hand with the timer's id, which keeps the test free of real
    // waiting. The press merely marks 'w' as held; the walking happens here, on each tick.
    view->OnTimerEvent(25.0, timer);
    EXPECT_GT((twins.driven->GetCamera()->GetLocation() - before).Length(), 0.0f);
    EXPECT_TRUE(view->OnKeyUp('w', 0, 0));
    const Vector3f held = twins.driven->GetCamera()->GetLocation();
    view->OnTimerEvent(25.0, timer);
    // Compared with exactly zero, because a tick with no key held must leave the camera untouched
    // rather than nearly so.
    EXPECT_EQ((twins.driven->GetCamera()->GetLocation() - held).Length(), 0.0f);

    // Escape leaves the mode and its timer.
    EXPECT_TRUE(view->OnKeyDown(155, 0, 0));
    EXPECT_EQ(view->GetNavigationMode(), Navigator::NM_ICON);
    EXPECT_EQ(view->GetTrackingTimer(), 0u);
    TimerService::Terminate();
}

}  // namespace
}  // namespace QOR

namespace QOR {
namespace {

// A green pixel needs both red and blue to be low, so neither the red box nor the blue background
// can pass for the overlay.
bool IsGreen(const Rgba& p) { return p[1] > 60 && p[0] < 40 && p[2] < 40; }

TEST_F(SpatialViewFixture, AnOverlayDrawsOverTheSceneAndStaysFixedOnScreen) {
    ObjectPointer<Navigator> navigator = MakeNavigator("n");
    view->AddNavigator(navigator);
    view->SetScene(LitBox(), true);
    navigator->GetCamera()->SetLocation(Vector3f(0.0f, 0.0f, 5.0f));
    // Behind the box's front face (4 away) but inside the far plane: only the depth clear
    // lets it show.
    ObjectPointer<Overlay> overlay =
        new Overlay("hints", ColouredBox(ColorRGB(0, 1, 0), 0.2f, Vector3f(0, 0, -4.5f)), nullptr);
    EXPECT_TRUE(view->AddOverlay(overlay));
    EXPECT_FALSE(view->AddOverlay(overlay));
    Frame();
    SavePng("SpatialViewOverlay");
    std::vector<uint8_t> all = ReadAll();
    EXPECT_TRUE(IsGreen(At(all, SIZE / 2, SIZE / 2)));
    EXPECT_GT(BoxPixels(all), 0) << "the scene around it";

    double before = 0, after = 0;
    BoxPixels(all, &before);
    // Moving the camera right by 0.8 shifts the scene's box to the left on screen. The overlay
    // must stay at the centre, because its root follows the view's camera.
    navigator->GetCamera()->SetLocation(Vector3f(0.8f, 0.0f, 5.0f));
    Frame();
    all = ReadAll();
    BoxPixels(all, &after);
    EXPECT_LT(after, before - 2) << "the scene moved";
    EXPECT_TRUE(IsGreen(At(all, SIZE / 2, SIZE / 2))) << "the overlay did not";
    ASSERT_NE(overlay->GetFollowerNode(), nullptr);
    EXPECT_EQ(renderer->GetCamera(), nullptr) << "the renderer's camera is left as it was";

    // Disabling hides an overlay but leaves it in the view's list, which is why removing it below
    // still succeeds the first time.
    overlay->SetEnabled(false);
    Frame();
    EXPECT_FALSE(IsGreen(At(ReadAll(), SIZE / 2, SIZE / 2)));
    EXPECT_TRUE(view->RemoveOverlay(overlay));
    EXPECT_FALSE(view->RemoveOverlay(overlay));
}

// A view that lists its overlays in the navigator menu, as a view outside presentation mode.
class EditingSpatialView : public SpatialView {
public:
    using SpatialView::SpatialView;
    bool IsPresentationMode() const override { return false; }
};

// The navigator menu's items as "text@command" in menu order.
std::vector<std::string> MenuItems(const SpatialView& view) {
    std::vector<std::string> items;
    int32_t command = 0;
    std::string text;
    // GetItemAt fills in the command and text and returns false past the last item, which ends the
    // loop, so no item count is needed.
    for (int32_t i = 0; view.GetNavigatorMenu()->GetItemAt(i, command, text); ++i)
        items.push_back(text + "@" + std::to_string(command));
    return items;
}

TEST_F(SpatialViewFixture, OverlayItemsOfTheNavigatorMenuAreRebuiltOutsidePresentationMode) {
    // Both views expect the first serial for their navigator, since each view counts its serials
    // for itself.
    const std::string front = "front@" + std::to_string(SpatialView::NAVIGATOR_COMMAND + 1);
    // Builds an expected overlay item. The position is counted from 1 in the order of the
    // overlays, unlike a navigator's serial, and so changes when an earlier overlay is removed.
    const auto item = [](const std::string& text, int32_t position) {
        return text + "@" + std::to_string(SpatialView::OVERLAY_COMMAND + position);
    };
    ObjectPointer<SpatialView> editing =
        new EditingSpatialView(window.Get(), "editing", Rectangle(0, 0, SIZE, SIZE), BACKGROUND);
    ASSERT_TRUE(window->AddChild(editing));
    for (SpatialView* v : {view.Get(), editing.Get()}) {
        SCOPED_TRACE(v->GetName());
        const bool listed = !v->IsPresentationMode();
        ObjectPointer<Navigator> navigator = MakeNavigator("front");
        ASSERT_TRUE(v->AddNavigator(navigator));
        ObjectPointer<Overlay> hints = new Overlay("hints", nullptr, nullptr);
        ObjectPointer<Overlay> unnamed = new Overlay("", nullptr, nullptr);
        // An overlay without a name is listed by its id, so that two unnamed ones can still be
        // told apart.
        const std::string unnamedText = "Overlay (" + std::to_string(unnamed->GetID()) + ")";
        ASSERT_TRUE(v->AddOverlay(hints));
        ASSERT_TRUE(v->AddOverlay(unnamed));
        // Besides being refused, the second addition must leave no trace in the menu, which the
        // comparison of the whole list below would show as an extra item.
        EXPECT_FALSE(v->AddOverlay(hints));
        using Items = std::vector<std::string>;
        const Items both{front, item("hints", 1), item(unnamedText, 2)};
        EXPECT_EQ(MenuItems(*v), listed ? both : Items{front});
        // Removing the first moves the second into its place, command and all.
        ASSERT_TRUE(v->RemoveOverlay(hints));
        // The unnamed overlay goes from the second overlay command to the first. Code that keeps
        // an overlay's command across a removal would therefore reach a different overlay.
        const Items moved{front, item(unnamedText, 1)};
        EXPECT_EQ(MenuItems(*v), listed ? moved : Items{front});
        v->ClearOverlays();
        EXPECT_EQ(MenuItems(*v), Items{front});
        EXPECT_EQ(v->GetOverlayQuantity(), 0);
    }
}

TEST(Overlay, TheRootIsTheCameraNodeGivenOrANewOneNamedAfterTheScene) {
    QOR::Test::EnsureEngineStarted();
    // Two separate cameras, so that comparing pointers shows which of them the root ended up with.
    ObjectPointer<Camera> own = new Camera(true), given = new Camera(true);
    ObjectPointer<CameraNode> withCamera = new CameraNode(own);
    ObjectPointer<CameraNode> bare = new CameraNode(nullptr);
    ObjectPointer<Node> plain = new Node;
    plain->SetName("logo");
    // A camera node that has a camera keeps it and the given one is ignored; a bare camera node
    // takes the given one; a plain node is put under a new camera node; and with no scene at all
    // there is still a root, without a camera.
    struct Case {
        Spatial* scene;
        Camera* camera;
        bool rootIsScene;
        Camera* rootCamera;
    } cases[] = {{withCamera, given, true, own},
                 {bare, given, true, given},
                 {plain, given, false, given},
                 {nullptr, nullptr, false, nullptr}};
    for (const Case& c : cases) {
        ObjectPointer<Overlay> overlay = new Overlay("o", c.scene, c.camera);
        ASSERT_NE(overlay->GetRoot(), nullptr);
        EXPECT_EQ(overlay->GetRoot() == c.scene, c.rootIsScene);
        EXPECT_EQ(overlay->GetRoot()->GetCamera(), c.rootCamera);
        EXPECT_TRUE(overlay->IsEnabled());
        EXPECT_EQ(overlay->GetName(), "o");
        // The culler's buckets and the overlay must use the same sorter object, or a change made
        // to the overlay's sorter would not affect the order in which it is drawn.
        EXPECT_EQ(overlay->GetCuller().Buckets->GetSorter(), overlay->GetSorter());
    }
    ObjectPointer<Overlay> wrapped = new Overlay("o", plain, nullptr);
    EXPECT_EQ(wrapped->GetRoot()->GetName(), "logo");
    EXPECT_EQ(wrapped->GetRoot()->GetChild(0), plain.Get());
}

}  // namespace
}  // namespace QOR

namespace QOR {
namespace {

// The scene drawn through the float target looks as without it; the exposure scales it;
// switching off releases the target and switching on builds it again at the next frame.
TEST_F(SpatialViewFixture, HdrDrawsTheSceneThroughAFloatTargetScaledByTheExposure) {
    ObjectPointer<Navigator> navigator = MakeNavigator("n");
    view->AddNavigator(navigator);
    view->SetScene(LitBox(), true);
    view->SetShowGrids(false);
    navigator->GetCamera()->SetLocation(Vector3f(0.0f, 0.0f, 6.0f));
    Frame();
    const std::vector<uint8_t> plain = ReadAll();
    const Rgba lit = At(plain, SIZE / 2, SIZE / 2);
    // The centre must be bright for the halving below to mean anything: at more than 150, half the
    // value is at least 75 away, far outside the tolerance of 4.
    ASSERT_GT(lit[0], 150);

    ASSERT_TRUE(view->SetHDR(true));
    EXPECT_TRUE(view->IsHDR());
    Frame();
    SavePng("SpatialViewHdr");
    ASSERT_NE(view->GetHdrTexture(), nullptr);
    char name[32];
    // The texture is named after the low 32 bits of the view's address as eight upper-case hex
    // digits, which keeps the names of several views apart. With the prefix and the terminator
    // this takes 16 of the 32 characters.
    std::snprintf(name, sizeof name, "HDRB_0x%08X",
                  unsigned(reinterpret_cast<uintptr_t>(view.Get()) & 0xFFFFFFFFu));
    EXPECT_EQ(view->GetHdrTexture()->GetName(), name);
    EXPECT_EQ(view->GetHdrTexture()->GetImage()->GetFormat(), Image::IT_RGBA16);
    std::vector<uint8_t> all = ReadAll();
    EXPECT_NEAR(At(all, SIZE / 2, SIZE / 2)[0], lit[0], 3);
    EXPECT_TRUE(IsBackground(At(all, 1, 1))) << "border";
    EXPECT_TRUE(IsBackground(At(all, 6, 6))) << "beside the box";
    // The size of the box is compared as well as its brightness, so a target that is scaled or
    // shifted when copied back would be noticed even if its centre looked right.
    EXPECT_NEAR(BoxPixels(all), BoxPixels(plain), 2);

    // Ten steps of 0.05 down from 1 give 0.5, so the red of the centre should be half of what it
    // was.
    for (int i = 0; i < 10; ++i) view->OnKeyDown('2', 0, 0);  // exposure 0.5
    Frame();
    EXPECT_NEAR(At(ReadAll(), SIZE / 2, SIZE / 2)[0], lit[0] / 2, 4);

    // Switching off releases the texture and the frame buffer at once, while switching on waits
    // for the next frame. The frame buffer is therefore checked below only after another Frame.
    view->SetHDR(false);
    EXPECT_EQ(view->GetHdrTexture(), nullptr);
    EXPECT_EQ(view->GetHdrFrameBuffer(), nullptr);
    Frame();
    EXPECT_NEAR(At(ReadAll(), SIZE / 2, SIZE / 2)[0], lit[0], 3) << "no exposure without HDR";
    view->SetHDR(true);
    Frame();
    EXPECT_NE(view->GetHdrFrameBuffer(), nullptr);
    view->SetHDR(false);
}

}  // namespace
}  // namespace QOR

namespace QOR {
namespace {

// A navigator whose two tools carry icons, in the icon and user modes.
ObjectPointer<Navigator> ToolNavigator(const std::string& name) {
    ObjectPointer<Navigator> navigator = new Navigator(nullptr, true, false, 0);
    navigator->SetName(name);
    // The two tools get the indices 0 and 1, on which the tool bar's keys 0xA000 and 0xA001 are
    // based. The last argument, such as "pans", becomes the hint of the item.
    for (const char* tool : {"orbit", "pan"}) {
        const int t = navigator->AddTool(tool, Navigator::TT_ROTATE, new Icon(tool, true, false),
                                         false, Navigator::NM_ICON, false,
                                         Navigator::MOUSE_LEFT_BUTTON, 0, std::string(tool) + "s");
        navigator->SetupTool(t, 0, Navigator::AM_Y, Navigator::TM_LOCAL, 1.0f, -1, -1, 1.0f);
    }
    // Has no icon and belongs to NM_USER, so it adds nothing to the tool bar, but it makes the
    // navigator support a second mode and so gives the mode bar something to switch.
    const int walk =
        navigator->AddTool("walk", Navigator::TT_TRANSLATE, nullptr, false, Navigator::NM_USER,
                           false, Navigator::MOUSE_RIGHT_BUTTON, 0, "");
    navigator->SetupTool(walk, 0, Navigator::AM_Z, Navigator::TM_LOCAL, 1.0f, 'w', 's', 1.0f);
    navigator->UpdateModeSupport();
    return navigator;
}

std::vector<int32_t> Keys(const IconBar* bar) {
    std::vector<int32_t> keys;
    // A null bar gives an empty list instead of a crash, so a missing bar shows up as a failed
    // comparison.
    for (int32_t i = 0; bar && i < bar->GetItemCount(); ++i) keys.push_back(bar->GetItem(i).key);
    return keys;
}

TEST_F(SpatialViewFixture, TheNavigationAreaListsNavigatorsAndShowsTheBarsOfTheCurrentOne) {
    ObjectPointer<Navigator> tools = ToolNavigator("tools");
    ObjectPointer<Navigator> bare = MakeNavigator("bare");
    ObjectPointer<Camera> still = new Camera(true);
    // Here the third argument is true and a camera is passed in: the navigator looks through that
    // camera but may not move it.
    ObjectPointer<Navigator> fixed = new Navigator(still, true, true, 0);
    fixed->SetName("fixed");
    for (Navigator* n : {tools.Get(), bare.Get(), fixed.Get()}) ASSERT_TRUE(view->AddNavigator(n));
    EXPECT_FALSE(view->AddNavigator(tools));

    Menu* menu = view->GetNavigatorMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemQuantity(), 3) << "no item for the refused second addition";
    const char* names[] = {"tools", "bare", "fixed"};
    for (int32_t i = 0; i < 3; ++i) {
        int32_t command = 0;
        std::string text;
        ASSERT_TRUE(menu->GetItemAt(i, command, text));
        EXPECT_EQ(command, 0xA201 + i);
        EXPECT_EQ(text, names[i]);
    }
    EXPECT_EQ(view->GetNavigatorMenuView()->GetCaption(), "tools");

    // The current navigator's bars: its icon tools, and one item per supported mode.
    IconBar* toolBar = view->GetCurrentToolBar();
    IconBar* modeBar = view->GetCurrentModeBar();
    ASSERT_NE(toolBar, nullptr);
    ASSERT_NE(modeBar, nullptr);
    // A tool item's key is 0xA000 plus the index of the tool, and a mode item's is 0xA400 plus the
    // mode. The gap between 0xA400 and 0xA403 is the modes this navigator has no tools for.
    EXPECT_EQ(Keys(toolBar), (std::vector<int32_t>{0xA000, 0xA001}));
    EXPECT_EQ(Keys(modeBar), (std::vector<int32_t>{0xA400, 0xA403}));
    EXPECT_EQ(toolBar->GetItem(1).hint, "pans");
    EXPECT_FALSE(toolBar->IsHidden());
    EXPECT_FALSE(modeBar->IsHidden());
    EXPECT_EQ(modeBar->GetSelectedItem(true), 0xA400);
    // The bar is as wide as its items: two of 17 pixels, 34 in all.
    EXPECT_EQ(toolBar->GetRect().width, 2 * (16 + 1));

    // A click on the mode bar's user-mode item switches the mode.
    modeBar->SelectByKey(0xA403);
    view->OnControlCommand(modeBar, Control::PART_ICONBAR, 0xA403);
    EXPECT_EQ(view->GetNavigationMode(), Navigator::NM_USER);
    view->SetNavigationMode(Navigator::NM_ICON);

    // A navigator without tools has no tool bar, and its single-item mode bar stays hidden.
    ASSERT_TRUE(view->SelectNavigatorAt(1));
    EXPECT_EQ(view->GetCurrentToolBar(), nullptr);
    ASSERT_NE(view->GetCurrentModeBar(), nullptr);
    EXPECT_EQ(view->GetCurrentModeBar()->GetItemCount(), 1);
    EXPECT_TRUE(view->GetCurrentModeBar()->IsHidden());
    // Bars belong to their navigator and are hidden, not destroyed, when another one becomes
    // current. This is what lets the test keep these pointers and find the same tool bar again
    // further down.
    EXPECT_TRUE(toolBar->IsHidden()) << "the previous navigator's bars are put away";
    EXPECT_TRUE(modeBar->IsHidden());
    EXPECT_EQ(view->GetNavigatorMenuView()->GetCaption(), "bare");

    // A navigator with a fixed camera shows none of its bars.
    ASSERT_TRUE(view->SelectNavigatorAt(2));
    ASSERT_NE(view->GetCurrentModeBar(), nullptr);
    EXPECT_TRUE(view->GetCurrentModeBar()->IsHidden());

    // Back to the first: its bars again, and the user mode it was left in is not kept after
    // the switch to NM_ICON above.
    ASSERT_TRUE(view->SelectNavigatorAt(0));
    EXPECT_EQ(view->GetCurrentToolBar(), toolBar);
    EXPECT_FALSE(toolBar->IsHidden());

    // Renaming retitles the item and the caption; removing drops the item and the bars.
    EXPECT_TRUE(view->RenameNavigator(tools, "renamed"));
    std::string text;
    // The item is looked up by its old command: renaming changes the text alone and keeps the
    // serial.
    EXPECT_TRUE(menu->HasItem(0xA201, &text));
    EXPECT_EQ(text, "renamed");
    EXPECT_EQ(view->GetNavigatorMenuView()->GetCaption(), "renamed");
    // Removing a navigator takes its bars with it, so toolBar and modeBar must not be used after
    // this line. The first navigator that remains becomes current and its lack of a tool bar shows
    // at once.
    EXPECT_TRUE(view->RemoveNavigator(tools));
    EXPECT_FALSE(menu->HasItem(0xA201));
    EXPECT_EQ(view->GetNavigator(), bare.Get());
    EXPECT_EQ(view->GetCurrentToolBar(), nullptr);
    Frame();  // the removed bars are gone from the area
}

// A press on a tool bar's item starts dragging that tool from the point of the press.
TEST_F(SpatialViewFixture, AToolBarItemStartsADragOfItsTool) {
    ObjectPointer<Navigator> tools = ToolNavigator("tools");
    view->AddNavigator(tools);
    Frame();
    IconBar* bar = view->GetCurrentToolBar();
    ASSERT_NE(bar, nullptr);
    // The key 0xA001 stands for tool 1, the second one added, which is the index GetDragTool
    // reports below.
    bar->SelectByKey(0xA001);
    view->OnControlCommand(bar, Control::PART_ICONBAR, 0xA001);
    EXPECT_TRUE(view->IsDragging());
    EXPECT_EQ(view->GetDragTool(), 1);
    // While the drag lasts the view, not the bar, receives the mouse events, so the release
    // reaches the view wherever the cursor is by then.
    EXPECT_EQ(window->GetTrackView(), view.Get());
    EXPECT_TRUE(view->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 10, 10, 0));
    EXPECT_FALSE(view->IsDragging());
}

TEST(SpatialViewScale, TheLabelNamesTheSpacingInItsUnit) {
    // The spacing is in metres. Centimetres are used for 0.25 and 0.5, but 0.05 is already written
    // as 50 mm. Level 0 adds no factor, level 1 puts "0.1 x" in front and level 2 "1 x". Below
    // nanometres the number is still given but the unit is unknown, and a spacing of zero yields a
    // bare question mark.
    const struct {
        float spacing;
        int level;
        const char* text;
    } cases[] = {{1.0f, 0, "1 m"},       {0.5f, 0, "50 cm"},      {0.05f, 0, "50 mm"},
                 {0.0015f, 0, "1.5 mm"}, {2000.0f, 0, "2 km"},    {5e-7f, 0, "500 nm"},
                 {4.0f, 1, "0.1 x 4 m"}, {0.25f, 2, "1 x 25 cm"}, {1e-10f, 0, "100 ???"},
                 {0.0f, 0, "?"}};
    for (const auto& c : cases)
        EXPECT_EQ(SpatialView::FormatScaleLabel(c.spacing, c.level), c.text) << c.spacing;
}

TEST_F(SpatialViewFixture, GridsFollowTheCameraAndTheScaleLabelSitsAtTheBottomRight) {
    ObjectPointer<Navigator> navigator = MakeNavigator("n");
    view->AddNavigator(navigator);
    view->SetScene(LitBox(), true);
    Camera* camera = navigator->GetCamera();
    // Straight down from above, inside the reach of the pivot camera (twice the scene's
    // radius).
    camera->SetFrame(Vector3f(0, 2, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1), Vector3f(1, 0, 0));
    Frame();
    SavePng("SpatialViewGrids");
    EXPECT_GE(view->GetGroundGridLines(), 0);
    EXPECT_GT(view->GetGridSpacing(), 0.0f);
    const Rectangle label = view->GetScaleRect();
    EXPECT_GT(label.width, 1);
    // The label is anchored by its right and bottom edges, so a longer text grows to the left and
    // never runs into the border.
    EXPECT_EQ(label.x + label.width, SIZE - SpatialView::BORDER);
    EXPECT_EQ(label.y + label.height, SIZE - SpatialView::BORDER);

    // Level and ahead: a vertical work plane in front of the camera.
    camera->SetFrame(Vector3f(0, 0.5f, 2), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    Frame();
    EXPECT_GE(view->GetWorkPlaneGridLines(), 0);
}

TEST_F(SpatialViewFixture, TheHelpPanelSlidesInOverAThirdOfASecondOfSceneTime) {
    ObjectPointer<Navigator> navigator = ToolNavigator("n");
    view->AddNavigator(navigator);
    // A definite start time is needed because the panel's movement is measured in scene time from
    // the moment the key is pressed.
    view->SetSceneTime(0.0, false);
    Frame();
    view->OnKeyDown('H', 0, 0);
    ASSERT_TRUE(view->IsHelpShown());
    Frame();
    EXPECT_EQ(view->GetHelpPanelHeight(), 0) << "no scene time has passed";
    view->SetSceneTime(0.33, false);
    Frame();
    const int full = view->GetHelpPanelHeight();
    ASSERT_GT(full, 8);
    EXPECT_FLOAT_EQ(view->GetHelpPanelAlpha(), 1.0f);
    SavePng("SpatialViewHelp");
    // The panel darkens the bottom of the view to half.
    const Rgba shaded = At(ReadAll(), SIZE / 2, SIZE - 2);
    // Half of the background's 255 is about 128. The sampled row is the last but one, which even a
    // low panel covers.
    EXPECT_NEAR(shaded[2], 128, 4);

    // Halfway out, sin(3 pi / 4) of the height is left; scene time standing still keeps it.
    view->SetSceneTime(1.0, false);
    view->OnKeyDown('H', 0, 0);
    view->SetSceneTime(1.165, false);
    Frame();
    const int half = view->GetHelpPanelHeight();
    EXPECT_NEAR(half, full * std::sin(0.75 * std::numbers::pi), 1.0);
    Frame();
    EXPECT_EQ(view->GetHelpPanelHeight(), half);
    // Shown again at once: it opens from the height it had.
    view->OnKeyDown('H', 0, 0);
    // The time is again 0.165 after the key, so the missing part is covered by sin(pi / 4), about
    // 0.707. With 40 pixels in full and 28 at the turn, that gives 28 + 12 * 0.707, about 36.
    // Starting again from zero would make the panel jump.
    view->SetSceneTime(1.33, false);
    Frame();
    EXPECT_NEAR(view->GetHelpPanelHeight(),
                half + (full - half) * std::sin(0.5 * std::numbers::pi * 0.165 / 0.33), 1.0);
    // The clock is moved on first so that the reopening has finished, and one second is then more
    // than enough for the closing.
    view->SetSceneTime(3.0, false);
    view->OnKeyDown('H', 0, 0);
    view->SetSceneTime(4.0, false);
    Frame();
    EXPECT_TRUE(IsBackground(At(ReadAll(), SIZE / 2, SIZE - 2))) << "closed";
}

// The keys a drag hovering the view sends reach the navigator's bindings.
TEST_F(SpatialViewFixture, TheDragTimersKeysReachTheNavigatorsBindings) {
    // A view of the base class serves as the contrast: it declines the keys by default, and the 3D
    // view opts in.
    View plain(window.Get(), "plain", Rectangle(0, 0, 8, 8), BACKGROUND);
    EXPECT_FALSE(plain.TakesDragTimerKeys());
    EXPECT_TRUE(view->TakesDragTimerKeys());
    TwinNavigators twins;
    // Setting the same slot of the zoom tool up again gives it the keys '+' and '-', which it was
    // built without. Both twins need it, or the direct calls below would not match.
    for (Navigator* n : {twins.driven.Get(), twins.expected.Get()})
        n->SetupTool(twins.zoom, 0, Navigator::AM_Z, Navigator::TM_LOCAL, 1.0f, '+', '-', 1.0f);
    view->AddNavigator(twins.driven);
    Frame();
    EXPECT_TRUE(view->OnKeyDown('+', 0, 0));
    EXPECT_TRUE(view->WasLastEventHandled());
    // One key press is a single step, positive for the first key of the binding and negative for
    // the second. The fourth argument is true for keys and false for the mouse and wheel.
    twins.expected->UseTool(twins.zoom, 1, 0, true, nullptr, 1.0f);
    twins.ExpectSameCamera("+");
    EXPECT_TRUE(view->OnKeyDown('-', 0, 0));
    twins.expected->UseTool(twins.zoom, -1, 0, true, nullptr, 1.0f);
    twins.ExpectSameCamera("-");
    // Unbound drag keys are handled as any other key.
    for (int32_t key : {'g', 'h', 'k'}) {
        EXPECT_TRUE(view->OnKeyDown(key, 0, 0));
        EXPECT_FALSE(view->WasLastEventHandled());
    }
}

}  // namespace
}  // namespace QOR

namespace QOR {
namespace {

// A redraw of part of the view through the float target: the target still holds the whole
// content rectangle, and only the redrawn part is copied back, at its place.
TEST_F(SpatialViewFixture, HdrRedrawsAPartOfTheViewInPlace) {
    ObjectPointer<Navigator> navigator = MakeNavigator("n");
    view->AddNavigator(navigator);
    view->SetScene(LitBox(), true);
    // Grids and axes are switched off so that the box is the one thing in the picture that can
    // differ between the two frames.
    view->SetShowGrids(false);
    view->SetShowAxes(false);
    navigator->GetCamera()->SetLocation(Vector3f(0.0f, 0.0f, 6.0f));
    view->SetHDR(true);
    Frame();
    const std::vector<uint8_t> whole = ReadAll();
    ASSERT_GT(BoxPixels(whole), 40);

    // The box moves right; only the left half is redrawn.
    navigator->GetCamera()->SetLocation(Vector3f(-0.5f, 0.0f, 6.0f));
    const Rectangle left(0, 0, SIZE / 2, SIZE);
    // Frame can't be used here, as it redraws the whole window. Only the given rectangle is
    // marked, and OnDisplay then repaints just that part.
    view->Invalidate(true, &left, false, false);
    window->OnDisplay();
    SavePng("SpatialViewHdrPart");
    const std::vector<uint8_t> part = ReadAll();
    int changedLeft = 0, changedRight = 0;
    // Sorts each differing pixel into the half it lies in. Comparing whole pixels, alpha included,
    // means that even a slight change on the right would be counted.
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x)
            if (At(part, x, y) != At(whole, x, y)) ++(x < SIZE / 2 ? changedLeft : changedRight);
    EXPECT_GT(changedLeft, 20) << "the redrawn half shows the moved box";
    EXPECT_EQ(changedRight, 0) << "the rest is left alone";
    view->SetHDR(false);
}

}  // namespace
}  // namespace QOR

namespace QOR {
namespace {

// While the view is hidden a mode is only recorded; showing the view applies it.
TEST_F(SpatialViewFixture, AModeSetWhileHiddenIsAppliedWhenTheViewShows) {
    // Needed although the mode is set while the view is hidden, because showing the view later
    // starts the tracking timer.
    TimerService::Initialize();
    TwinNavigators twins;
    view->AddNavigator(twins.driven);
    Frame();
    view->Hide();
    // The second argument passes the mode on to the view's navigators as well, which the check of
    // GetViewMode below looks at.
    ASSERT_TRUE(view->SetNavigationMode(Navigator::NM_USER, true));
    EXPECT_EQ(view->GetNavigationMode(), Navigator::NM_USER);
    EXPECT_EQ(twins.driven->GetViewMode(), Navigator::NM_USER) << "applied to all";
    EXPECT_EQ(view->GetTrackingTimer(), 0u) << "no effect while hidden";
    view->Show();
    EXPECT_EQ(view->GetNavigationMode(), Navigator::NM_USER);
    EXPECT_NE(view->GetTrackingTimer(), 0u) << "the user mode's timer runs once shown";
    view->Hide();
    EXPECT_EQ(view->GetTrackingTimer(), 0u) << "hiding removes the mode's effects";
    EXPECT_EQ(view->GetNavigationMode(), Navigator::NM_USER) << "and remembers the mode";
    view->Show();
    // Leaving the user mode removes its timer while the timer service still exists, so nothing is
    // left running when the service ends.
    view->SetNavigationMode(Navigator::NM_ICON);
    TimerService::Terminate();
}

}  // namespace
}  // namespace QOR
