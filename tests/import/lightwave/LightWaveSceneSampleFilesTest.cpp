// Every LightWave scene file of the Assimp library's test models (Debian's
// assimp-testmodels) imports through SceneIO from a working folder that is not the scenes'
// own, with the object layers, lights and cameras that a plain reading of the text predicts,
// and with motion controllers that follow the scene's own channels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LightWaveSceneTestSupport.h"
#include "animation/KeyframeController.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"

namespace QOR {
namespace {

using namespace Test;

// Predicts what each installed scene file should contain by scanning its words, then imports the
// same file and compares the resulting node tree with that prediction. The folder becomes a sorted
// list of files; each one is split into words, scanned for items, imported, and the root's direct
// children are sorted into lights, cameras and objects. Names are compared in file order, and a
// camera's zoom is matched to its field of view by index, so both sides have to keep their order.
const char* const MODEL_FOLDER = "/usr/share/assimp/models/LWS";

// What the text says, read line by line without the importer's code: object layers,
// lights that have a channel block and a type, cameras that have a channel block and a
// frame size, and the x position keys of the first object.
struct Expected {
    int objects = 0;
    std::vector<std::string> lights;
    std::vector<std::string> cameras;
    // Runs parallel to cameras: a zoom is added only together with a camera name, so index i
    // belongs to camera i.
    std::vector<float> cameraZooms;
    std::vector<std::pair<float, float>> objectXKeys;  // (time, value)
};

// Splits on whitespace, so indentation disappears and a blank line gives an empty list.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

Expected ReadExpected(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(Words(line));
    Expected expected;
    // Blank lines have no word 0, so they read as an empty string, which matches no keyword.
    const auto first = [&](size_t i) { return lines[i].empty() ? std::string() : lines[i][0]; };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string word = first(i);
        if (word == "LoadObjectLayer") {
            ++expected.objects;
            if (expected.objects == 1) {
                // The first channel block after it: its keys.
                size_t k = i;
                while (k < lines.size() && first(k) != "Channel") ++k;
                // Stopping at Behaviors keeps the keys of later channels out. A key line gives the
                // value before the time, so "Key 2.5 1.0" is stored as the pair (1.0, 2.5).
                for (; k < lines.size() && first(k) != "Behaviors"; ++k)
                    if (first(k) == "Key")
                        expected.objectXKeys.emplace_back(std::stof(lines[k][2]),
                                                          std::stof(lines[k][1]));
            }
        } else if (word == "AddLight" || word == "AddCamera") {
            const bool light = word == "AddLight";
            std::string name;
            bool channels = false, shape = false;
            // A camera section without a ZoomFactor line is expected to import with zoom 2, a
            // field of view of about 53.13 degrees.
            float zoom = 2.0f;
            size_t k = i + 1;
            for (; k < lines.size(); ++k) {
                const std::string w = first(k);
                if (w == "LightName" || w == "CameraName") name = lines[k][1];
                if ((w == "LightMotion" || w == "CameraMotion") && k + 1 < lines.size() &&
                    first(k + 1) == "NumChannels")
                    channels = true;
                if (w == (light ? "LightType" : "FrameSize")) shape = true;
                if (w == "ZoomFactor") zoom = std::stof(lines[k][1]);
                if (w == (light ? "ShadowType" : "PixelAspect")) break;
            }
            if (channels && shape) {
                (light ? expected.lights : expected.cameras).push_back(name);
                if (!light) expected.cameraZooms.push_back(zoom);
            }
            // Resumes at the line that ended the section, and the loop's increment steps past it.
            // If the text ran out first, k equals the line count and the outer loop ends too.
            i = k;
        }
    }
    return expected;
}

std::vector<std::string> SceneFiles() {
    std::vector<std::string> files;
    std::error_code error;
    // With the error code overload, a folder that can't be opened gives an empty range instead of
    // an exception, and the test then skips.
    for (const auto& entry : std::filesystem::directory_iterator(MODEL_FOLDER, error))
        if (entry.path().extension() == ".lws") files.push_back(entry.path().string());
    // Directory order is unspecified, so sorting makes the files run in the same order each time.
    std::sort(files.begin(), files.end());
    return files;
}

using LightWaveSceneSamples = LightWaveSceneTest;

TEST_F(LightWaveSceneSamples, EveryTestModelSceneImportsAsItsTextPredicts) {
    const std::vector<std::string> files = SceneFiles();
    if (files.empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
    MediaManager::SetBoolPref("ASSIMP_HANDLE_NEWTEK", false);
    const std::string saved = System::GetCurrDirectory();
    ASSERT_TRUE(System::SetCurrDirectory(folder.Path()));
    int scenes = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Expected expected = ReadExpected(file);
        ObjectPointer<Spatial> camera;
        ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(file, camera, nullptr, false);
        // A text that predicts no items must give a null scene, not an empty root.
        if (expected.objects + expected.lights.size() + expected.cameras.size() == 0) {
            EXPECT_FALSE(scene);
            continue;
        }
        ASSERT_TRUE(scene);
        ++scenes;
        Node* root = DynamicCast<Node>(scene.Get());
        ASSERT_TRUE(root);
        int objects = 0;
        std::vector<std::string> lights, cameras;
        std::vector<float> fields;
        Node* object = nullptr;
        for (int i = 0; i < root->GetQuantity(); ++i) {
            Spatial* child = root->GetChild(i);
            if (!child) continue;
            // Lights and cameras are tried before the plain Node cast, so the last branch counts
            // only children that are neither.
            if (auto* light = DynamicCast<LightNode>(child)) {
                lights.push_back(light->GetName());
                EXPECT_EQ(light->GetLight()->Type, Light::LT_DIRECTIONAL);
            } else if (auto* cam = DynamicCast<CameraNode>(child)) {
                cameras.push_back(cam->GetName());
                float fov = 0, aspect = 0, dMin = 0, dMax = 0;
                cam->GetCamera()->GetFrustum(fov, aspect, dMin, dMax);
                fields.push_back(fov);
            } else if (auto* node = DynamicCast<Node>(child)) {
                ++objects;
                if (!object) object = node;
                EXPECT_FALSE(GeometriesOf(node).empty());
            }
        }
        EXPECT_EQ(objects, expected.objects);
        EXPECT_EQ(lights, expected.lights);
        EXPECT_EQ(cameras, expected.cameras);
        // The loop below indexes both lists, so a difference in length has to stop the test here.
        // The angle is 2 * atan(1 / zoom) in degrees: zoom 3.2 gives about 34.7.
        ASSERT_EQ(fields.size(), expected.cameraZooms.size());
        for (size_t i = 0; i < fields.size(); ++i)
            EXPECT_NEAR(fields[i], 2.0 * std::atan(1.0 / expected.cameraZooms[i]) * 180.0 / M_PI,
                        1e-3);
        // The object's controller passes through its position keys.
        ASSERT_TRUE(object);
        // A single key describes no movement, so a controller is required only from two keys on.
        if (expected.objectXKeys.size() > 1) {
            ASSERT_GE(object->GetControllerQuantity(), 1);
            auto* controller = DynamicCast<KeyframeController>(object->GetController(0));
            ASSERT_TRUE(controller);
            EXPECT_TRUE(controller->Active);
            for (const auto& [time, value] : expected.objectXKeys)
                EXPECT_NEAR(controller->GetTransformation(time).GetTranslate().x, value, 1e-3)
                    << "at " << time;
        }
    }
    System::SetCurrDirectory(saved);
    // Scenes expected to be empty aren't counted, so this fails if too few files really went
    // through the node checks.
    EXPECT_GT(scenes, 10);
}

}  // namespace
}  // namespace QOR
