// Scene assignment and processing of the viewer's view under Xvfb: a scene that a script
// imported and gave to the view has its camera nodes turned into navigators and its scripts
// started; replacing it says "Quit"; the frame timer and the clock survive what they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "media/SceneIO.h"
#include "navigation/Navigator.h"
#include "scene/Camera.h"
#include "scene/LightNode.h"
#include "scene/TriMesh.h"
#include "scripting/Script.h"
#include "support/LogCapture.h"
#include "support/ViewerViewFixture.h"

namespace QOR {
namespace {

constexpr const char* GREETER = R"lua(
    function Obj:Init() record("init", self:GetName()) end
    function Obj:Reset() record("reset", self:GetName()) end
    function Obj:Quit() record("quit", self:GetName()) end
)lua";

void Attach(Spatial* owner, const std::string& text) {
    new Script(owner, text.data(), int(text.size()));
}

class QORSpatialViewSceneXTest : public Test::ViewerViewFixture {
protected:
    void SetUp() override {
        ViewerViewFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(Run(::QOR::Test::RECORDER), "");
        baseNavigators = view->GetNavigatorQuantity();
    }

    // A native scene file: two camera nodes (one without a name), a light, an object whose
    // script greets and one whose script does not compile.
    std::string WriteScene() {
        ObjectPointer<Node> root = new Node;
        root->SetName("root");
        ObjectPointer<CameraNode> named = new CameraNode(new Camera(true));
        named->SetName("Overview");
        root->AttachChild(named.Get());
        root->AttachChild(new CameraNode(new Camera(true)));
        root->AttachChild(new LightNode);
        ObjectPointer<Node> greeter = new Node;
        greeter->SetName("greeter");
        Attach(greeter.Get(), GREETER);
        root->AttachChild(greeter.Get());
        ObjectPointer<Node> broken = new Node;
        broken->SetName("broken");
        Attach(broken.Get(), "this is not a script");
        root->AttachChild(broken.Get());
        const std::string path = folder / "scripted.qors";
        EXPECT_TRUE(SceneIO::ExportToFile(root.Get(), path));
        return path;
    }

    std::vector<std::string> NavigatorNames() const {
        std::vector<std::string> names;
        for (int i = baseNavigators; i < view->GetNavigatorQuantity(); ++i)
            names.push_back(view->GetNavigatorAt(i)->GetName());
        return names;
    }

    int baseNavigators = 0;
};

// A scene that a script imported and handed over: its camera nodes become fixed navigators
// named after them (an empty name gives "CameraNode (<ID>)"), its light is listed and the
// scripts that compile start; the one that does not is skipped with the machine's report.
TEST_F(QORSpatialViewSceneXTest, ImportedSceneGetsNavigatorsAndStartedScripts) {
    const std::string path = WriteScene();
    ASSERT_EQ(Run("scene = QOR.SceneIO.Import('" + path + "')"), "");
    Spatial* scene = Global("scene");
    ASSERT_NE(scene, nullptr);
    const size_t started = view->GetStartedScriptQuantity();
    {
        ::QOR::Test::LogCapture log;
        Show(scene);
        EXPECT_EQ(log.Count("Error compiling"), 1) << log.All();
    }
    ASSERT_EQ(view->GetCameraNodes().size(), 2u);
    const std::string unnamed =
        "CameraNode (" + std::to_string(view->GetCameraNodes()[1]->GetID()) + ")";
    EXPECT_EQ(NavigatorNames(), (std::vector<std::string>{"Overview", unnamed}));
    for (const ObjectPointer<Navigator>& navigator : view->GetSceneNavigators())
        EXPECT_NE(navigator->GetFixedCamera(), nullptr);
    EXPECT_EQ(view->GetLightNodes().size(), 1u);
    EXPECT_EQ(Events(), (std::vector<std::string>{"init greeter"}));
    EXPECT_GE(view->GetStartedScriptQuantity(), 1u);
    EXPECT_LE(view->GetStartedScriptQuantity(), started + 1);
    // The window published the scene as "root".
    EXPECT_EQ(Run("assert(root == scene, 'root')"), "");

    // A reset of the clock says "Reset" to the started scripts.
    ClearEvents();
    view->ResetClock();
    EXPECT_EQ(Events(), (std::vector<std::string>{"reset greeter"}));

    // Another scene without camera move: "Quit" to the started scripts first; processing it
    // with the reset takes the old navigators away.
    ClearEvents();
    ObjectPointer<Node> other = new Node;
    other->AttachChild(new Node);
    EXPECT_TRUE(view->SetScene(other.Get(), false));
    EXPECT_EQ(Events(), (std::vector<std::string>{"quit greeter"}));
    EXPECT_EQ(view->GetStartedScriptQuantity(), 0u);
    view->ProcessScene(other.Get(), true);
    EXPECT_TRUE(NavigatorNames().empty());
    EXPECT_TRUE(view->GetSceneNavigators().empty());
    EXPECT_EQ(view->GetNavigatorQuantity(), baseNavigators);
}

// The same scene again without camera move keeps the clock, the navigators and the started
// scripts.
TEST_F(QORSpatialViewSceneXTest, SameSceneAgainKeepsClockNavigatorsAndScripts) {
    const std::string path = WriteScene();
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(path, camera, nullptr, false);
    ASSERT_NE(scene.Get(), nullptr);
    Show(scene.Get());
    view->SetFrameInterval(100000.0f);
    view->OnTimer(500.0);
    const double clock = view->GetSceneClock();
    const int navigators = view->GetNavigatorQuantity();
    const size_t started = view->GetStartedScriptQuantity();
    ClearEvents();
    EXPECT_TRUE(view->SetScene(scene.Get(), false));
    EXPECT_EQ(view->GetSceneClock(), clock);
    EXPECT_EQ(view->GetNavigatorQuantity(), navigators);
    EXPECT_EQ(view->GetStartedScriptQuantity(), started);
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(view->IsFrameTimerRunning());

    // UpdateScene for the user node alone keeps the clock too; for the whole scene it sets the
    // scene again without moving the camera.
    const Vector3f location = view->GetNavigator()->GetCamera()->GetLocation();
    view->UpdateScene(true, true);
    EXPECT_EQ(view->GetSceneClock(), clock);
    view->UpdateScene(false, false);
    EXPECT_EQ(view->GetSceneClock(), clock);
    EXPECT_EQ(view->GetNavigator()->GetCamera()->GetLocation(), location);
    EXPECT_EQ(view->GetStartedScriptQuantity(), started);
    view->StopFrameTimer();
}

// A scene root that is not a Node is refused after it was set, and the frame timer is left as
// it was found, running or stopped; so is a null scene without a current one.
TEST_F(QORSpatialViewSceneXTest, RefusedSceneLeavesTheFrameTimerAsFound) {
    ObjectPointer<Node> scene = new Node;
    scene->AttachChild(new Node);
    Show(scene.Get());
    ASSERT_TRUE(view->IsFrameTimerRunning());
    ObjectPointer<TriMesh> mesh = new TriMesh;
    EXPECT_FALSE(view->SetScene(mesh.Get(), true));
    EXPECT_TRUE(view->IsFrameTimerRunning());
    Pump(100);
    const double clock = view->GetSceneClock();
    EXPECT_TRUE(WaitFor([&] { return view->GetSceneClock() > clock; })) << "ticks go on";

    ASSERT_TRUE(view->StopFrameTimer());
    EXPECT_FALSE(view->SetScene(mesh.Get(), true));
    EXPECT_FALSE(view->IsFrameTimerRunning());

    ASSERT_TRUE(view->StartFrameTimer(false));
    EXPECT_FALSE(view->SetScene(nullptr, true));
    EXPECT_TRUE(view->IsFrameTimerRunning());
    view->StopFrameTimer();
}

// The script switches: with the scene's scripts off no scene object has handlers; the user
// node's scripts follow their own switch.
TEST_F(QORSpatialViewSceneXTest, ScriptSwitchesSetTheBytesOfTheirSide) {
    ObjectPointer<Node> scene = new Node;
    ObjectPointer<Node> child = new Node;
    scene->AttachChild(child.Get());
    Show(scene.Get());
    view->SetSceneScriptsEnabled(false, false);
    EXPECT_FALSE(scene->ScriptsEnabled);
    EXPECT_FALSE(child->ScriptsEnabled);
    EXPECT_TRUE(Global("user")->ScriptsEnabled);
    view->SetSceneScriptsEnabled(true, true);
    EXPECT_TRUE(child->ScriptsEnabled);
    view->SetUserScriptsEnabled(false);
    EXPECT_FALSE(Global("user")->ScriptsEnabled);
    EXPECT_FALSE(view->GetUserScriptsEnabled());
    view->SetUserScriptsEnabled(true);
    // A new scene takes the switch of its side.
    view->SetSceneScriptsEnabled(false, false);
    ObjectPointer<Node> next = new Node;
    next->AttachChild(new Node);
    EXPECT_TRUE(view->SetScene(next.Get(), true));
    EXPECT_FALSE(next->ScriptsEnabled);
    view->SetSceneScriptsEnabled(true, false);
    view->StopFrameTimer();
}

// A scene opened without a camera of its own is framed facing its faces: a flat model that the
// camera sees edge-on turns its face to it, a model whose faces all turn away is seen from
// their side, and a model that shows its front keeps the view it was given.
TEST_F(QORSpatialViewSceneXTest, SceneWithoutCameraIsFramedFacingItsFaces) {
    struct Case {
        const char* name;
        const char* obj;
        Vector3f back;  // the camera's D afterwards, from the scene back to the camera
    };
    const Case cases[] = {
        {"ground", "v -1 0 -1\nv -1 0 1\nv 1 0 1\nv 1 0 -1\nf 1 2 3 4\n", {0, 1, 0}},
        {"away", "v -1 -1 0\nv 0 1 0\nv 1 -1 0\nf 1 2 3\n", {0, 0, -1}},
        {"facing", "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n", {0, 0, 1}},
    };
    view->SetGridsShown(false);
    view->SetShowScale(false);
    view->SetShowAxes(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each starts from the camera looking along -z.
        Camera* camera = view->GetNavigatorAt(0)->GetCamera();
        camera->SetFrame(camera->GetLocation(), Vector3f(0, 0, 1), Vector3f(0, 1, 0),
                         Vector3f(1, 0, 0));
        const std::string path = folder / (std::string(c.name) + ".obj");
        std::ofstream(path) << c.obj;
        ASSERT_TRUE(viewer->OpenFile(path, true));
        Pump(100);
        ASSERT_EQ(view->GetNavigator(), view->GetNavigatorAt(0));
        const Vector3f back = camera->GetDVector();
        EXPECT_NEAR(back.x, c.back.x, 1e-5f);
        EXPECT_NEAR(back.y, c.back.y, 1e-5f);
        EXPECT_NEAR(back.z, c.back.z, 1e-5f);
        EXPECT_NEAR(camera->GetUVector().Dot(back), 0.0f, 1e-5f);
        // The whole bound stays in view around the pivot at its centre.
        EXPECT_LT((view->GetNavigator()->GetPivot() - camera->GetLocation()).Cross(back).Length(),
                  1e-4f);
        // The model covers the middle of the view; below it the background shows.
        const std::vector<uint8_t> pixels = Paint();
        const int middle = Brightness(pixels, width, width / 2, height / 2);
        const int below = Brightness(pixels, width, width / 2, height * 9 / 10);
        EXPECT_GT(std::abs(middle - below), 24) << middle << " against " << below;
    }
}

}  // namespace
}  // namespace QOR
