#include "viewer/ViewerApplication.h"

#include <unistd.h>

#include "media/MediaManager.h"
#include "object/ObjectPointer.h"
#include "renderer/Renderer.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"
#include "viewer/QORViewerWindow.h"
#include "viewer/ViewerConfigurationScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* APPLICATION_NAME = "QORViewer";
constexpr const char* WINDOW_TYPE_NAME = "QOR.QORViewerWindow";
const Rectangle DEFAULT_RECTANGLE(100, 100, 640, 480);

std::string ProgramFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::string();
    const std::string text(path, size_t(length));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

void InsertFolder(const std::string& folder) {
    if (!folder.empty() && System::IsDirectory(folder)) System::InsertDirectory(folder.c_str());
}

}  // namespace

ViewerApplication::ViewerApplication() : Application(APPLICATION_NAME, false, true) {}

std::string ViewerApplication::GetLookFolder() {
    const std::string program = ProgramFolder();
    if (program.empty()) return std::string();
    for (const char* relative : {"/../share/qor3d", "/../../share/qor3d"}) {
        const std::string folder = program + relative;
        if (System::IsFile(folder + "/UIColors.lua")) return folder;
    }
    return std::string();
}

bool ViewerApplication::InitializeDataFolders() {
    const std::string user = GetDataPath(true);
    const std::string common = GetDataPath(false);
    if (user.empty()) return false;
    // Inserted in reverse: each insertion goes to the front of the search.
    InsertFolder(GetLookFolder());
    InsertFolder(common);
    InsertFolder(common + "interface");
    InsertFolder(common + "scripts");
    InsertFolder(user);
    return true;
}

bool ViewerApplication::Initialize(bool filesGiven) {
    if (!Application::Initialize(filesGiven)) return false;
    Rectangle rectangle = DEFAULT_RECTANGLE;
    bool maximized = false;
    if (VirtualMachine* machine = MediaManager::GetApplicationMachine()) {
        lua_State* state = machine->GetState();
        const int top = lua_gettop(state);
        // The interface colours of the look folder (QOR.UIColors).
        if (System::GetPath("UIColors.lua")) machine->RunFile("UIColors.lua");
        lua_settop(state, top);
        const std::string file = ViewerConfigurationScript::GetFileName(WINDOW_TYPE_NAME);
        if (System::GetPath(file.c_str()) && machine->RunFile(file.c_str()))
            ViewerConfigurationScript::ReadStartup(state, top + 1, lua_gettop(state) - top,
                                                   rectangle, maximized);
        lua_settop(state, top);
    }
    if (rectangle.width < 1 || rectangle.height < 1) rectangle = DEFAULT_RECTANGLE;
    ObjectPointer<QORViewerWindow> window = new QORViewerWindow(APPLICATION_NAME, rectangle, true);
    window->SetRenderer(CreateMasterContext(window.Get(), 0, false));
    if (!AddWindow(window.Get(), true)) return false;
    if (maximized) window->Zoom(true);
    return true;
}

bool ViewerApplication::OpenFile(const std::string&) { return false; }

}  // namespace QOR
