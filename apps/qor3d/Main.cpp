// Program entry of QOR 3D. The viewer's own windows come with the viewer shell; until then
// the program opens one empty render window, keeps one instance running (a second start
// brings that window forward and ends with exit code 1) and ends when the window closes.
#include "renderer/Renderer.h"
#include "ui/Application.h"
#include "ui/RenderWindow.h"

namespace {

class ProgramApplication : public QOR::Application {
public:
    ProgramApplication() : Application("QORViewer", false, true) {}

    bool Initialize(bool filesGiven) override {
        if (!Application::Initialize(filesGiven)) return false;
        QOR::ObjectPointer<QOR::RenderWindow> window = new QOR::RenderWindow(
            "QORViewer", QOR::Rectangle(100, 100, 640, 480), QOR::ColorRGBA(0.2f, 0.2f, 0.25f, 1),
            QOR::Window::TYPE_DOCUMENT, QOR::Window::ATTR_RESIZABLE);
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
