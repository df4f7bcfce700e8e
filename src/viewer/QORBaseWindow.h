// QORBaseWindow: the base of every window of the viewer. A render window that adds a renderer
// with the chosen anti-aliasing level, a script machine of its own in which the shared "root"
// and "user" objects and the window itself ("window") are published and a start-up script
// runs, the interface style, the geometry script written when the window closes, the base
// command ids with their names, one delayed command and one queued message.
//
// The geometry script is a Lua chunk in the per-user data folder named after the class (the
// type name without "QOR.", then ".lua") that returns the rectangle, the maximised flag and
// the visible flag. Script class QOR.QORBaseWindow: QORBaseWindowScript.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "object/ObjectPointer.h"
#include "scripting/ObjectScript.h"
#include "ui/RenderWindow.h"

namespace QOR {

class Style;
class VirtualMachine;

class QORBaseWindow : public RenderWindow {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(QORBaseWindow)

public:
    QORBaseWindow(const std::string& title, const Rectangle& rect, int32_t type, int32_t attributes,
                  Object* root, Object* user);
    ~QORBaseWindow() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Renderer, script machine with the start-up script, interface style, then the render
    // window's start; false when any of them fails.
    bool OnInitialize() override;
    // Releases root and user, withdraws "window", writes the geometry script (when the window
    // saves it), stops the render window, then drops the style and the script machine.
    bool OnTerminate() override;
    // CMD_DELAYED_COMMAND posts the pending command; CMD_SHOW_QUEUED_MESSAGE shows the
    // queued message.
    bool OnCommand(int32_t commandId) override;
    std::string GetCommandName(int32_t commandId) override;

    // ---- The base window's own virtual operations, in their order -------------------------
    virtual void SetRoot(Object* node);
    virtual void SetUser(Object* node);
    // False here; the viewer window opens files.
    virtual bool OpenFile(const std::string& path, bool immediate);
    // Keeps the text to show with CMD_SHOW_QUEUED_MESSAGE; false when one is queued already.
    virtual bool QueueMessage(const std::string& text);
    // The interface style manager's style of that kind, or null.
    virtual Style* GetStyle(uint32_t kind);

    Object* GetRoot() const { return m_root.Get(); }
    Object* GetUser() const { return m_user.Get(); }
    VirtualMachine* GetScriptMachine() const { return m_machine; }
    // Keeps the command and posts CMD_DELAYED_COMMAND; false for 0 or while one is pending.
    bool PostDelayedCommand(int32_t command);
    int32_t GetDelayedCommand() const { return m_delayedCommand; }
    const std::string& GetQueuedMessage() const { return m_queuedMessage; }

    int32_t GetAntialiasLevel() const { return m_antialiasLevel; }
    void SetAntialiasLevel(int32_t level) { m_antialiasLevel = level; }
    // Samples of a level: 1 to 4 give 2, 4, 6, 8; anything else 0.
    static int32_t GetSamples(int32_t level);

    const std::string& GetStartupScript() const { return m_startupScript; }
    void SetStartupScript(const std::string& name) { m_startupScript = name; }
    void SetHasScriptMachine(bool on) { m_hasScriptMachine = on; }
    void SetSavesGeometry(bool on) { m_savesGeometry = on; }
    void SetPublishesWindow(bool on) { m_publishesWindow = on; }

    // The rectangle the window's scripts keep: the current one, or the restore rectangle while
    // the window is minimised, maximised, in full screen or placed off the top or left.
    Rectangle GetGeometryRect() const;
    // The geometry script of a window type name: "-- <class> geometry" and the return line.
    static std::string FormatGeometry(const std::string& typeName, const Rectangle& rect,
                                      bool maximized, bool visible);
    // Runs the geometry script of the type in the machine; the outputs that are given take
    // the returned values. False when the script does not run.
    static bool ReadWindowGeometry(VirtualMachine* machine, const RuntimeType& type,
                                   Rectangle& rect, bool* maximized = nullptr,
                                   bool* visible = nullptr);
    // A copy of the text with every backslash doubled.
    static std::string EscapeBackslashes(const std::string& text);

protected:
    // A new script machine with "user", "root", the class, "window" and the start-up script;
    // false when the class or the script fails.
    bool StartScriptMachine();
    void DeleteScriptMachine();

private:
    std::string m_startupScript;
    std::string m_queuedMessage;
    ObjectPointer<Object> m_root;
    ObjectPointer<Object> m_user;
    int32_t m_antialiasLevel = 0;
    int32_t m_delayedCommand = 0;
    bool m_hasScriptMachine = true;
    bool m_savesGeometry = true;
    bool m_publishesWindow = true;
    bool m_styleAcquired = false;
    VirtualMachine* m_machine = nullptr;  // owned
};

}  // namespace QOR
