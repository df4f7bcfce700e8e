/*
 * Turns desktop drag events into a drag inside the window. DragEnter classifies the data and, for
 * files, starts the window's drag and records the paths; DragOver forwards movement, and DragLeave
 * or Drop ends it. The m_fileDrop flag links these calls: it is set only on entry and cleared on
 * leave or drop, so the later events touch the window's drag only when files are being dragged in.
 * The data object is held by a counted reference from entry until leave, drop or the next entry.
 */
#include "ui/DropTarget.h"

#include <string>
#include <vector>

#include "platform/WindowSystem.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/DataObject.h"
#include "ui/DragItem.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace QOR {

namespace {

bool ApplicationDragRuns() {
    Application* application = Application::Get();
    return application && application->GetDragState() == Application::DRAG_SYSTEM;
}

int32_t Modifiers(int32_t keyState) {
    int32_t modifiers = 0;
    if (keyState & DKS_SHIFT) modifiers |= Platform::MB_SHIFT;
    if (keyState & DKS_CONTROL) modifiers |= Platform::MB_CONTROL;
    return modifiers;
}

}  // namespace

DropTarget::DropTarget(Window* window) : m_window(window) {}

DropTarget::~DropTarget() { ForgetData(); }

Window* DropTarget::LiveWindow() const {
    // The window is not kept alive by this object, so it is looked up again at each event.
    return m_window && Window::IsLive(m_window) ? m_window : nullptr;
}

void DropTarget::ForgetData() {
    if (m_data) m_data->Release();
    m_data = nullptr;
}

int32_t DropTarget::DragEnter(DataObject* data, int32_t keyState, int32_t x, int32_t y,
                              int32_t allowed, int32_t& effect) {
    Window* window = LiveWindow();
    // Runs for any kind of data; DragLeave and Drop stop it again.
    if (window) window->StartDragTimer(Window::DRAG_TIMER_INTERVAL);
    ForgetData();
    if (data) data->AddRef();
    m_data = data;
    m_allowed = allowed;
    m_fileDrop = false;
    // The program's own drag gets an effect but starts no files item, since its windows already
    // move that drag. With m_fileDrop false, DragOver sends them no second motion.
    if (ApplicationDragRuns() ||
        (data && data->Offers(DataObject::RegisterFormat(DataObject::PROGRAM_FORMAT)))) {
        effect = ChooseDropEffect(keyState, allowed, true);
        return DR_OK;
    }
    m_fileDrop = data && data->Offers(DataObject::FORMAT_FILE_DROP);
    if (m_fileDrop && window) {
        ObjectPointer<Window> hold(window);
        auto* item = new DragItem(DragItem::KIND_FILES, 0, 0);
        // On refusal the item is still owned here and must be deleted; on success the window's
        // drag owns it.
        if (!window->StartDragging(nullptr, item, false)) {
            delete item;
            m_fileDrop = false;
            effect = DE_NONE;
            return DR_OK;
        }
        m_lastX = x;
        m_lastY = y;
        m_positioned = false;
        std::vector<std::string> paths;
        if (!data->ReadFileList(paths)) {
            System::LogFunction("The list of the files dragged in cannot be read.\n");
            m_fileDrop = false;
            // The window's drag of the files item ends with the list.
            window->EndDragging(false, false);
            effect = ChooseDropEffect(keyState, allowed, true);
            return DR_OK;
        }
        if (Application* application = Application::Get()) {
            // The paths of an earlier drop are discarded, so the list holds this drag's files
            // alone.
            application->ClearDroppedFiles();
            for (const std::string& path : paths) {
                if (!path.empty()) application->AddDroppedFile(path);
            }
        }
    }
    // Data that is neither the program's own nor files fails the condition and gets DE_NONE.
    effect = ChooseDropEffect(keyState, allowed, m_fileDrop);
    return DR_OK;
}

int32_t DropTarget::DragOver(int32_t keyState, int32_t x, int32_t y, int32_t allowed,
                             int32_t& effect) {
    Window* window = LiveWindow();
    if (m_fileDrop && window && (!m_positioned || x != m_lastX || y != m_lastY)) {
        m_positioned = true;
        m_lastX = x;
        m_lastY = y;
        // Converted in copies, because m_lastX and m_lastY must stay in screen coordinates to
        // compare with the next event.
        int32_t clientX = x, clientY = y;
        window->ScreenToWindow(clientX, clientY);
        ObjectPointer<Window> hold(window);
        window->OnMouseMotion(View::MOUSE_LEFT_BUTTON, clientX, clientY, Modifiers(keyState));
    }
    effect = ChooseDropEffect(keyState, allowed, m_fileDrop || ApplicationDragRuns());
    return DR_OK;
}

int32_t DropTarget::DragLeave() {
    Window* window = LiveWindow();
    if (window) window->StopDragTimer();
    ForgetData();
    // The flag is still needed here, so it is reset only after the window's drag has ended.
    if (m_fileDrop && window) {
        ObjectPointer<Window> hold(window);
        window->EndDragging(false, false);
    }
    m_fileDrop = false;
    return DR_OK;
}

int32_t DropTarget::Drop(DataObject*, int32_t keyState, int32_t, int32_t, int32_t allowed,
                         int32_t& effect) {
    Window* window = LiveWindow();
    if (window) window->StopDragTimer();
    // The paths were copied on entry, so the drop no longer needs the data object.
    ForgetData();
    effect = DE_NONE;
    if (m_fileDrop) {
        // Control with Shift asks for a link, for example, which yields DE_NONE, and EndDragging
        // then receives false as its second argument.
        effect = ChooseDropEffect(keyState, allowed, true);
        if (window) {
            ObjectPointer<Window> hold(window);
            // No acceptable effect: the drop is abandoned, and the window's drag ends.
            window->EndDragging(false, effect != DE_NONE);
        }
    }
    m_fileDrop = false;
    return DR_OK;
}

}  // namespace QOR
