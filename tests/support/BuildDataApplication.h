// An application for the viewer's window tests: it opens no files of its own and finds the
// generated data (boot.lua, the logo, the interface look) in the build tree. Tests derive one
// with a name of their own, which names their per-user folder.
#pragma once

#include <string>

#include "system/System.h"
#include "ui/Application.h"

namespace QOR::Test {

class BuildDataApplication : public Application {
public:
    explicit BuildDataApplication(const char* name) : Application(name, false, true) {}
    bool OpenFile(const std::string&) override { return false; }
    bool InitializeDataFolders() override {
        System::InsertDirectory(QOR_DATA_DIR);
        return true;
    }
};

}  // namespace QOR::Test
