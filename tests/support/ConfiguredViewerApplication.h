// An application for the viewer's window tests that open scenes: its per-user folder holds a
// configuration without Open Recent entries, then the generated data is searched; its own
// script machine holds the preferences.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "media/MediaManager.h"
#include "scripting/VirtualMachine.h"
#include "support/BuildDataApplication.h"
#include "viewer/ViewerConfigurationScript.h"

namespace QOR::Test {

class ConfiguredViewerApplication : public BuildDataApplication {
public:
    explicit ConfiguredViewerApplication(const char* name) : BuildDataApplication(name) {}
    ~ConfiguredViewerApplication() override { machine.reset(); }
    bool Initialize(bool filesGiven) override {
        if (!Application::Initialize(filesGiven)) return false;
        MediaManager::RegisteringApplicationMachine = true;
        machine = std::make_unique<VirtualMachine>(&Application::RegisterScriptClasses, false);
        MediaManager::RegisteringApplicationMachine = false;
        return true;
    }
    bool InitializeDataFolders() override {
        const std::string user = GetDataPath(true);
        std::filesystem::create_directories(user);
        std::ofstream(user + "QORViewerWindow.lua") << ViewerConfigurationScript::FormatFull(
            "QORViewerWindow", {}, "", ColorRGBA(-1, -1, -1, -1), Rectangle(50, 50, 640, 480),
            false);
        System::InsertDirectory(QOR_DATA_DIR);
        System::InsertDirectory(user.c_str());
        return true;
    }

    std::unique_ptr<VirtualMachine> machine;
};

}  // namespace QOR::Test
