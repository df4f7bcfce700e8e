#include "viewer/QORViewerWindow.h"

#include "viewer/ViewerCommands.h"

namespace QOR {

namespace {

const ColorRGBA BACKGROUND(0.2f, 0.2f, 0.25f, 1.0f);

}  // namespace

QORViewerWindow::QORViewerWindow(const std::string& title, const Rectangle& rect, bool mainWindow)
    : RenderWindow(title, rect, BACKGROUND, TYPE_DOCUMENT,
                   ATTR_RESIZABLE | ATTR_CLOSE_BOX | ATTR_MINIMIZE_BOX | ATTR_ZOOM_BOX),
      m_mainWindow(mainWindow) {}

bool QORViewerWindow::OnInitialize() {
    if (!RenderWindow::OnInitialize()) return false;
    return BuildMenus();
}

std::string QORViewerWindow::GetCommandName(int32_t commandId) {
    if (const char* name = GetViewerCommandName(commandId)) return name;
    return RenderWindow::GetCommandName(commandId);
}

}  // namespace QOR
