// Program entry of QOR 3D: the viewer application opens the main viewer window "QORViewer",
// keeps one instance running (a second start brings that window forward and ends with exit
// code 1) and ends when the window closes.
#include "platform/DriverPreload.h"
#include "viewer/ViewerApplication.h"

int main(int argc, char** argv) {
    // The graphics driver loads while the start goes on up to the first window.
    QOR::Platform::StartDriverPreload();
    static QOR::ViewerApplication application;
    return QOR::Application::Run(argc, argv);
}
