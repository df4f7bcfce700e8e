// Program entry of QOR 3D: opens the main viewer window "QORViewer" with its menus, keeps one
// instance running (a second start brings that window forward and ends with exit code 1) and
// ends when the window closes.
#include "renderer/Renderer.h"
#include "ui/Application.h"
#include "viewer/QORViewerWindow.h"

namespace {

class ProgramApplication : public QOR::Application {
public:
    ProgramApplication() : Application("QORViewer", false, true) {}

    bool Initialize(bool filesGiven) override {
        if (!Application::Initialize(filesGiven)) return false;
        QOR::ObjectPointer<QOR::QORViewerWindow> window =
            new QOR::QORViewerWindow("QORViewer", QOR::Rectangle(100, 100, 640, 480), true);
        window->SetRenderer(CreateMasterContext(window.Get(), 0, false));
        return AddWindow(window.Get(), true);
    }

    bool OpenFile(const std::string&) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
    static ProgramApplication application;
    return QOR::Application::Run(argc, argv);
}
