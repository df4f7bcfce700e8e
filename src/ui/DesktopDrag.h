// DesktopDrag: joins the windows' drags with the desktop's drag and drop. Every shown
// window gets a DropTarget fed from the desktop's drop events, and the application's drag
// to other programs runs the desktop's drag loop with a DropSource over its DataObject.
#pragma once

namespace QOR {

class Application;
class DropTarget;
class Window;

class DesktopDrag {
public:
    // A window that is shown takes drops from now on (nothing without a display, or for a
    // window registered already); the window goes, its target with it.
    static void RegisterWindow(Window* window);
    static void UnregisterWindow(Window* window);
    static DropTarget* GetDropTarget(const Window* window);
    // Hands the waiting desktop drop events to the targets of their windows and answers
    // them (the NM_DESKTOP_DROP message).
    static void ProcessEvents();
    // The drag loop of Application::BeginDrag: until the drop ended.
    static void RunSourceLoop(Application& application);
};

}  // namespace QOR
