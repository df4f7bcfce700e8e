// DropTarget: a window's side of drags from the desktop (one per shown window). A drag that
// brings files (the file-drop format) becomes a drag of a files item (kind 0) inside the
// window: the window's views take it like any other item, and the paths are the
// application's dropped files. The program's own drag passing over its windows is
// recognised by its private mark and left to the windows.
#pragma once

#include <cstdint>

#include "ui/DropObject.h"

namespace QOR {

class DataObject;
class Window;

class DropTarget : public DropObject {
public:
    explicit DropTarget(Window* window);

    // Points are in screen coordinates; effect receives the effect chosen (DropEffect).
    int32_t DragEnter(DataObject* data, int32_t keyState, int32_t x, int32_t y, int32_t allowed,
                      int32_t& effect);
    int32_t DragOver(int32_t keyState, int32_t x, int32_t y, int32_t allowed, int32_t& effect);
    int32_t DragLeave();
    int32_t Drop(DataObject* data, int32_t keyState, int32_t x, int32_t y, int32_t allowed,
                 int32_t& effect);

    bool IsFileDrop() const { return m_fileDrop; }
    Window* GetWindow() const { return m_window; }
    // The window goes: later events only get their answer.
    void ForgetWindow() { m_window = nullptr; }

private:
    ~DropTarget() override;
    Window* LiveWindow() const;
    void ForgetData();

    Window* m_window;
    bool m_fileDrop = false;
    int32_t m_lastX = -1, m_lastY = -1;
    // Whether the files dragged in have reached a view: the first position always moves the
    // window's drag, even at the point where the drag entered.
    bool m_positioned = false;
    DataObject* m_data = nullptr;
    int32_t m_allowed = 0;
};

}  // namespace QOR
