// A window system in memory for the window framework's headless tests: windows are records,
// the mouse, keys and focus are what the test sets, native events are what it injects, and
// paint requests come when nothing else waits, as on the desktop. Installed for the life of
// the object.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/WindowSystem.h"

namespace QOR::Test {

// Keeps windows as records in a map and answers platform calls from them and from the fields a
// test sets. A window's handle is its record's address, and calls that read or change a record
// find it through Record, doing nothing for a handle it lacks. Show and Invalidate mark a window
// for painting; ValidateWindow takes the mark away. GetMessage hands out queued events first, then
// a paint for a marked window, and runs onIdle when neither is left. Destroying a window also
// clears its mark, the focus and the capture if it held them.
class RecordingWindowSystem : public Platform::WindowSystem {
public:
    // The fields below start from the options and then follow Move, Resize and SetResizable, while
    // options keeps the values given at creation, except for the title, which SetTitle rewrites.
    struct NativeRecord {
        Platform::NativeWindowOptions options;
        bool visible = false;
        bool resizable = false;
        int32_t x = 0, y = 0, width = 0, height = 0;
    };

    // One instance at a time: the destructor installs null, not the system that was there before.
    RecordingWindowSystem() { Platform::SetWindowSystem(this); }
    ~RecordingWindowSystem() override { Platform::SetWindowSystem(nullptr); }

    // ---- Test controls -----------------------------------------------------------------
    std::vector<std::string> log;
    std::deque<Platform::Message> events;
    Platform::WindowHandle focus = nullptr;
    // GetWindowAt answers this for every position. Unlike focus, it is not cleared when the window
    // is destroyed, so a test resets it itself.
    Platform::WindowHandle under = nullptr;
    int32_t cursorX = 0, cursorY = 0;
    uint32_t buttons = 0;
    int32_t modifiers = 0;
    bool refuseWindows = false;
    // Runs whenever GetMessage finds nothing (a loop under test ends itself here).
    std::function<void()> onIdle;

    // The handle is not looked up, so a message can name a null or destroyed window. A negative
    // first wraps to unsigned (-1 arrives as 18446744073709551615), while second keeps its sign.
    void Inject(Platform::WindowHandle window, uint32_t message, int64_t first = 0,
                int64_t second = 0) {
        events.push_back({window, message, static_cast<uint64_t>(first), second});
    }
    // The pointer holds until DestroyWindow; adding or removing other windows does not move a
    // record.
    NativeRecord* Record(Platform::WindowHandle window) {
        const auto entry = m_windows.find(window);
        return entry == m_windows.end() ? nullptr : entry->second.get();
    }
    size_t GetWindowQuantity() const { return m_windows.size(); }

    // ---- The window system ----------------------------------------------------------------
    Platform::WindowHandle CreateWindow(const Platform::NativeWindowOptions& options) override {
        if (refuseWindows) return nullptr;
        auto record = std::make_unique<NativeRecord>();
        record->options = options;
        record->resizable = options.resizable;
        record->x = options.x;
        record->y = options.y;
        record->width = options.width;
        record->height = options.height;
        // Taken before the move below, which leaves record null.
        Platform::WindowHandle handle = record.get();
        m_windows[handle] = std::move(record);
        log.push_back("create " + options.title);
        return handle;
    }
    void DestroyWindow(Platform::WindowHandle window) override {
        // The title lives in the record, so the line is logged before the erase.
        if (NativeRecord* record = Record(window))
            log.push_back("destroy " + record->options.title);
        // A mark left behind would make GetMessage report paints for a window that is gone. Events
        // already queued for it stay.
        m_invalid.erase(window);
        m_windows.erase(window);
        if (focus == window) focus = nullptr;
        if (m_capture == window) m_capture = nullptr;
    }
    void* GetNativeObject(Platform::WindowHandle) override { return nullptr; }
    void Show(Platform::WindowHandle window) override {
        if (NativeRecord* record = Record(window)) {
            record->visible = true;
            // Hide does not take this mark back, so a window hidden before its paint still gets
            // one.
            m_invalid.insert(window);
        }
    }
    void Hide(Platform::WindowHandle window) override {
        if (NativeRecord* record = Record(window)) record->visible = false;
    }
    bool IsVisible(Platform::WindowHandle window) override {
        NativeRecord* record = Record(window);
        return record && record->visible;
    }
    // No stacking order is kept and no focus message is queued; activation shows only in focus and
    // the log.
    void Raise(Platform::WindowHandle window, bool activate) override {
        if (!Record(window)) return;
        log.push_back(activate ? "activate" : "raise");
        if (activate) focus = window;
    }
    void Maximize(Platform::WindowHandle) override { log.push_back("maximize"); }
    void Restore(Platform::WindowHandle) override { log.push_back("restore"); }
    void SetTitle(Platform::WindowHandle window, const std::string& title) override {
        if (NativeRecord* record = Record(window)) record->options.title = title;
    }
    void SetResizable(Platform::WindowHandle window, bool resizable) override {
        if (NativeRecord* record = Record(window)) record->resizable = resizable;
    }
    void Move(Platform::WindowHandle window, int32_t x, int32_t y) override {
        if (NativeRecord* record = Record(window)) {
            record->x = x;
            record->y = y;
        }
    }
    // Changes the record alone. Code that waits for a size message gets one only if the test
    // injects it.
    void Resize(Platform::WindowHandle window, int32_t width, int32_t height) override {
        if (NativeRecord* record = Record(window)) {
            record->width = width;
            record->height = height;
        }
    }
    // On false the four outputs are left untouched.
    bool GetClientRect(Platform::WindowHandle window, int32_t& x, int32_t& y, int32_t& width,
                       int32_t& height) override {
        NativeRecord* record = Record(window);
        if (!record) return false;
        x = record->x;
        y = record->y;
        width = record->width;
        height = record->height;
        return true;
    }
    bool GetDisplaySize(int32_t& width, int32_t& height) override {
        width = 1920;
        height = 1080;
        return true;
    }
    void Invalidate(Platform::WindowHandle window) override {
        if (Record(window)) m_invalid.insert(window);
    }
    bool HasInvalidArea(Platform::WindowHandle window) override {
        return m_invalid.count(window) != 0;
    }
    // True only if the window was marked, so a second call in a row returns false.
    bool ValidateWindow(Platform::WindowHandle window) override {
        return m_invalid.erase(window) != 0;
    }
    Platform::WindowHandle GetFocusWindow() override { return focus; }
    bool GetCursorPosition(int32_t& x, int32_t& y) override {
        x = cursorX;
        y = cursorY;
        return true;
    }
    uint32_t GetMouseButtons() override { return buttons; }
    void WarpCursor(int32_t x, int32_t y) override {
        cursorX = x;
        cursorY = y;
    }
    void ShowCursor(bool shown) override {
        log.push_back(shown ? "cursor shown" : "cursor hidden");
    }
    void SetCursorShape(int32_t type) override { log.push_back("cursor " + std::to_string(type)); }
    Platform::WindowHandle GetWindowAt(int32_t, int32_t) override { return under; }
    int32_t GetKeyModifiers() override { return modifiers; }
    bool IsKeyHeld(int32_t) override { return false; }
    void Capture(Platform::WindowHandle window) override { m_capture = window; }
    void ReleaseCapture() override { m_capture = nullptr; }
    Platform::WindowHandle GetCapture() override { return m_capture; }
    void ClipCursor(int32_t, int32_t, int32_t, int32_t) override {}
    bool GetMessage(Platform::Message& message, int) override {
        if (!events.empty()) {
            message = events.front();
            events.pop_front();
            return true;
        }
        if (!m_invalid.empty()) {
            // The mark stays, so the same paint comes back on each call until ValidateWindow or
            // DestroyWindow removes it. With several windows marked, the set's handle order
            // decides, not the order of marking.
            message = {*m_invalid.begin(), Platform::NM_PAINT, 0, 0};
            return true;
        }
        // Events injected by onIdle are delivered by the next call; this one still returns false.
        if (onIdle) onIdle();
        return false;
    }
    void Wake() override {}

private:
    std::map<Platform::WindowHandle, std::unique_ptr<NativeRecord>> m_windows;
    std::set<Platform::WindowHandle> m_invalid;
    Platform::WindowHandle m_capture = nullptr;
};

}  // namespace QOR::Test
