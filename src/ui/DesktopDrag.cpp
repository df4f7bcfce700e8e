/*
 * Connects the program's windows to X11 desktop drags in both directions. RegisterWindow ties a
 * window's X id to a DropTarget; ProcessEvents takes the waiting desktop events, finds the target
 * by that id, calls it and answers with the resulting effect. Outgoing drags run in RunSourceLoop,
 * which a static initializer hands to Application and which polls the desktop until the DropSource
 * drops or cancels, or polling fails. The map of registrations is shared by these calls without a
 * lock, so they belong on one thread.
 */
#include "ui/DesktopDrag.h"

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/DesktopDrop.h"
#include "platform/DropFormats.h"
#include "platform/WindowSystem.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/DataObject.h"
#include "ui/DropSource.h"
#include "ui/DropTarget.h"
#include "ui/Window.h"

// Last: the X headers define macros that clash with names of ours.
#include <SDL2/SDL_syswm.h>

namespace QOR {

namespace {

// The target pointer holds the reference that came with new; UnregisterWindow gives it back. The X
// id is kept so that unregistering needs no live window handle.
struct Registration {
    unsigned long xWindow = 0;
    DropTarget* target = nullptr;
};

std::map<const Window*, Registration>& Registrations() {
    static std::map<const Window*, Registration> registrations;
    return registrations;
}

// Returns 0 for anything without an X window, such as a window with no handle or one on another
// video system like Wayland; RegisterWindow then leaves it out.
unsigned long XWindowOf(Window* window) {
    Platform::WindowHandle handle = window ? window->GetWindowHandle() : nullptr;
    if (!handle) return 0;
    auto* sdl = static_cast<SDL_Window*>(Platform::GetWindowSystem().GetNativeObject(handle));
    if (!sdl) return 0;
    SDL_SysWMinfo info;
    // SDL reads the version from the structure before filling it, so it must be set first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

DropTarget* TargetOf(unsigned long xWindow) {
    // The map is keyed by Window while events name the X window, so the entries are searched.
    for (auto& [window, registration] : Registrations()) {
        if (registration.xWindow == xWindow) return registration.target;
    }
    return nullptr;
}

// The data of a drag from another program: its private marks, and its file list as a
// file-drop block when it names local files; a list that cannot be read leaves an entry
// that cannot be read either, so the drop ends cleanly.
DataObject* DataOf(const Platform::DesktopDropEvent& event) {
    auto* data = new DataObject();
    for (const std::string& type : event.types) {
        if (type == DataObject::PROGRAM_FORMAT || type == DataObject::NOT_RECYCLABLE_FORMAT) {
            // The mark gets no bytes; its presence is enough, since Find looks at format and
            // storage only.
            data->AddEntry(DataObject::RegisterFormat(type), {});
        } else if (type == "text/uri-list") {
            Platform::UriListResult result;
            if (!event.listRead ||
                !Platform::ParseUriList(event.uriList, Platform::GetHostName(), result)) {
                System::LogFunction(
                    "The file list dragged in from another program is not "
                    "readable.\n");
                data->AddEntry(DataObject::FORMAT_FILE_DROP, {});
            } else if (!result.paths.empty()) {
                // Reached only with local paths: a readable list that names none adds no entry.
                data->AddEntry(DataObject::FORMAT_FILE_DROP,
                               Platform::BuildFileDropBlock(result.paths));
            }
        }
    }
    return data;
}

// Runs during static initialization, so the loop is in place without a call from elsewhere.
[[maybe_unused]] const bool g_loopInstalled = [] {
    Application::SetSystemDragLoop(&DesktopDrag::RunSourceLoop);
    return true;
}();

}  // namespace

void DesktopDrag::RegisterWindow(Window* window) {
    if (!window || Registrations().count(window)) return;
    const unsigned long xWindow = XWindowOf(window);
    if (!xWindow || !Platform::StartDesktopDrop()) return;
    if (!Platform::RegisterDropWindow(xWindow)) return;
    // Recorded only after the platform steps have succeeded, so the map holds just windows that
    // need unregistering, and a failed call can be repeated.
    Registrations()[window] = {xWindow, new DropTarget(window)};
}

void DesktopDrag::UnregisterWindow(Window* window) {
    auto found = Registrations().find(window);
    if (found == Registrations().end()) return;
    Platform::UnregisterDropWindow(found->second.xWindow);
    // Someone may still hold a reference to the target, as ProcessEvents does during a call, so it
    // is cut off from the window before the release.
    found->second.target->ForgetWindow();
    found->second.target->Release();
    Registrations().erase(found);
}

DropTarget* DesktopDrag::GetDropTarget(const Window* window) {
    const auto found = Registrations().find(window);
    return found == Registrations().end() ? nullptr : found->second.target;
}

void DesktopDrag::ProcessEvents() {
    Platform::DesktopDropEvent event;
    while (Platform::TakeDesktopDropEvent(event)) {
        DropTarget* target = TargetOf(event.target);
        // This stays the answer when no target matches or the drag leaves.
        int32_t effect = DE_NONE;
        if (target) {
            // A handler may unregister the window; this reference keeps the target alive until the
            // call is over.
            target->AddRef();
            switch (event.kind) {
                case Platform::DesktopDropEvent::ENTER: {
                    DataObject* data = DataOf(event);
                    target->DragEnter(data, event.keyState, event.rootX, event.rootY, event.allowed,
                                      effect);
                    // The reference from DataOf ends here; a target that needs the data later must
                    // hold its own.
                    data->Release();
                    break;
                }
                case Platform::DesktopDropEvent::POSITION:
                    target->DragOver(event.keyState, event.rootX, event.rootY, event.allowed,
                                     effect);
                    break;
                case Platform::DesktopDropEvent::LEAVE:
                    target->DragLeave();
                    break;
                case Platform::DesktopDropEvent::DROP:
                    // Only ENTER builds a data object, so the drop passes none.
                    target->Drop(nullptr, event.keyState, event.rootX, event.rootY, event.allowed,
                                 effect);
                    break;
            }
            target->Release();
        }
        Platform::AnswerDesktopDrop(event, effect);
    }
}

void DesktopDrag::RunSourceLoop(Application& application) {
    DropSource* source = DropSource::GetCurrent();
    DataObject* data = DropSource::GetCurrentData();
    if (!source || !data || !Platform::StartDesktopDrop()) return;
    std::vector<std::string> paths;
    data->ReadFileList(paths);
    if (!Platform::BeginSourceDrag(
            Platform::BuildUriList(paths),
            {DataObject::PROGRAM_FORMAT, DataObject::NOT_RECYCLABLE_FORMAT})) {
        System::LogFunction("The drag cannot leave the program: the drag selection is not ours.\n");
        return;
    }
    for (;;) {
        Platform::SourceDragState state;
        if (!Platform::PollSourceDrag(state)) break;
        // An answer other than cancel or drop keeps the loop going.
        const int32_t answer = source->QueryContinueDrag(state.escape, state.keyState);
        if (answer == DR_CANCEL) {
            Platform::EndSourceDrag(false);
            break;
        }
        if (answer == DR_DROP) {
            Platform::EndSourceDrag(true);
            break;
        }
        // Ticks, painting and the desktop's drop events go on meanwhile.
        while (application.ProcessPendingMessage()) {}
        // The pause keeps the loop from occupying a whole core: at 10 ms it polls at most about
        // 100 times a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace QOR
