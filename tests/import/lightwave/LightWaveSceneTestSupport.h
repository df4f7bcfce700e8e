// What the LightWave scene tests share: scene text pieces (motion blocks, item sections),
// small object files written into a temporary folder, and a scene import run over a file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LightWaveImportFixtures.h"
#include "import/lightwave/LightWaveSceneImporter.h"
#include "media/SceneIO.h"
#include "support/TempDir.h"

namespace QOR::Test {

// One channel key: value, time in seconds, shape code.
struct SceneKey {
    float value;
    float time;
    int shape = 3;
};

// A channel block "Channel i { Envelope ... }".
inline std::string ChannelBlock(int index, const std::vector<SceneKey>& keys, int pre = 1,
                                int post = 1, bool channelLine = true) {
    std::string text;
    if (channelLine) text += "Channel " + std::to_string(index) + "\n";
    text += "{ Envelope\n  " + std::to_string(keys.size()) + "\n";
    for (const SceneKey& key : keys)
        text += "  Key " + std::to_string(key.value) + " " + std::to_string(key.time) + " " +
                std::to_string(key.shape) + " 0 0 0 0 0 0\n";
    text += "  Behaviors " + std::to_string(pre) + " " + std::to_string(post) + "\n}\n";
    return text;
}

// "NumChannels n" and n channels; channels not given hold one key (0 for position and
// rotation, 1 for scale) at time 0.
inline std::string MotionBlock(const std::vector<std::vector<SceneKey>>& given = {},
                               int count = 9) {
    std::string text = "NumChannels " + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) {
        std::vector<SceneKey> keys = size_t(i) < given.size() && !given[size_t(i)].empty()
                                         ? given[size_t(i)]
                                         : std::vector<SceneKey>{{i >= 6 ? 1.0f : 0.0f, 0.0f}};
        text += ChannelBlock(i, keys);
    }
    return text;
}

// A one-layer object: a triangle named by its surface, at an offset on x.
inline std::string TriangleObject(const std::string& surface = "skin", float x = 0.0f,
                                  int layers = 1) {
    std::string body = Tags({surface.c_str()});
    for (int i = 0; i < layers; ++i)
        body += Layer(uint32_t(i), "layer" + std::to_string(i + 1)) +
                Points({x, 0, 0, x + 1, 0, 0, x, 1, 0}) + Polygons("FACE", {{0, 1, 2}}) +
                PolygonTags("SURF", {{0, 0}});
    return Form("LWO2", body + Surface(surface));
}

inline std::string LightSection(const std::string& name, int type, const std::string& extra = "",
                                const std::string& id = "") {
    return "AddLight" + (id.empty() ? "" : " " + id) + "\nLightName " + name + "\nLightMotion\n" +
           MotionBlock() + "LightColor 1 0.5 0.25\nLightIntensity 0.8\n" + "LightType " +
           std::to_string(type) + "\n" + extra + "ShadowType 0\n";
}

inline std::string CameraSection(const std::string& name, const std::string& extra = "",
                                 const std::string& id = "") {
    return "AddCamera" + (id.empty() ? "" : " " + id) + "\nCameraName " + name +
           "\nCameraMotion\n" + MotionBlock({}, 6) + "ZoomFactor 3.2\n" + extra +
           "FrameSize 640 480\nPixelAspect 1\n";
}

// Media started, LightWave preferences at their defaults before and after each test.
class LightWaveSceneTest : public LightWaveImportTest {
protected:
    void SetUp() override {
        LightWaveImportTest::SetUp();
        LightWaveSceneImporter::RegisterPrefs();
    }
    void TearDown() override {
        LightWaveSceneImporter::RegisterPrefs();
        SceneIO::CurrentFolder.clear();
        LightWaveImportTest::TearDown();
    }

    // Writes a file below the folder, making its folders.
    std::string Put(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(folder / name).parent_path());
        return folder.Write(name, bytes);
    }
    ObjectPointer<Node> ImportScene(const std::string& text,
                                    const std::string& name = "scenes/scene.lws") {
        return LightWaveSceneImporter(Put(name, text), false).Load();
    }

    TempDir folder;
};

}  // namespace QOR::Test
