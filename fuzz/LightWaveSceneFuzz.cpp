// Feeds arbitrary text to the LightWave scene import: the keyword loop, the item sections,
// motion blocks and the assembly. Object files are stubbed: the scene is read as if it lay
// in the "scenes" folder of a content folder whose "Objects" folder holds two small fixture
// objects (Objects/box.lwo with two layers, and its copy Objects/copy.lwo). The first byte
// chooses LW_BAKE_ANIMATION and LW_SWAP_Z_COORDINATE. The scene that comes back must survive
// both update passes and an update at a later time; every object the input made is
// released afterwards.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "MediaFuzzSupport.h"
#include "import/lightwave/LightWaveSceneImporter.h"
#include "media/SceneIO.h"
#include "scene/Node.h"

namespace {

std::string U2(uint32_t v) { return {char(v >> 8), char(v)}; }

std::string U4(uint32_t v) { return U2(v >> 16) + U2(v & 0xFFFF); }

std::string F4(float f) {
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof f);
    std::memcpy(&bits, &f, sizeof f);
    return U4(bits);
}

std::string Chunk(const char* id, const std::string& data) {
    std::string body = data;
    if (body.size() % 2) body += '\0';
    return std::string(id, 4) + U4(uint32_t(data.size())) + body;
}

// Two layers, each a triangle of surface "s".
std::string FixtureObject() {
    std::string body = Chunk("TAGS", std::string("s\0", 2));
    for (uint32_t layer = 0; layer < 2; ++layer) {
        std::string points;
        for (float c : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, float(layer)})
            points += F4(c);
        body += Chunk("LAYR", U2(layer) + U2(0) + F4(0) + F4(0) + F4(0) + std::string("l\0", 2));
        body += Chunk("PNTS", points);
        body += Chunk("POLS", "FACE" + U2(3) + U2(0) + U2(1) + U2(2));
        body += Chunk("PTAG", "SURF" + U2(0) + U2(0));
    }
    body += Chunk("SURF", std::string("s\0\0\0", 4));
    const std::string form = "LWO2" + body;
    return "FORM" + U4(uint32_t(form.size())) + form;
}

std::string g_sceneName;
std::filesystem::path g_content;

void RemoveContent() {
    std::error_code error;
    std::filesystem::remove_all(g_content, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartMediaServices();
    const std::filesystem::path content =
        std::filesystem::temp_directory_path() / ("qor_lws_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(content / "Objects");
    std::filesystem::create_directories(content / "scenes");
    g_content = content;
    std::atexit(&RemoveContent);
    const std::string object = FixtureObject();
    for (const char* name : {"box.lwo", "copy.lwo"})
        std::ofstream(content / "Objects" / name, std::ios::binary) << object;
    g_sceneName = (content / "scenes" / "fuzz.lws").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    QOR::MediaManager::SetBoolPref("LW_BAKE_ANIMATION", (data[0] & 1) != 0);
    QOR::MediaManager::SetBoolPref("LW_SWAP_Z_COORDINATE", (data[0] & 2) != 0);
    const uint32_t firstID = QOR::Object::PeekNextID();
    {
        QOR::LightWaveSceneImporter importer(g_sceneName, reinterpret_cast<const char*>(data + 1),
                                             int32_t(size - 1), false);
        QOR::ObjectPointer<QOR::Node> scene = importer.Load();
        if (scene) {
            scene->UpdateGS(0.5);
            scene->UpdateRS();
        }
    }
    QOR::SceneIO::CurrentFolder.clear();
    QOR::Fuzz::ReleaseObjectsSince(firstID);
    return 0;
}
