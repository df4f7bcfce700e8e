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

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "object/ObjectPointer.h"
#include "scripting/ObjectScript.h"
#include "ui/RenderWindow.h"

namespace QOR {

class Button;
class DownloadRecord;
class Label;
class SplitView;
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
    // A download timer's tick runs the download's pump; any other timer is the window's.
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;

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
    // A window that defers anti-aliasing starts its OpenGL renderer single-sampled, whatever
    // its level: a multisampled frame buffer costs its memory and a start-up zero fill, and
    // changes nothing in a frame without a scene. ApplyDeferredAntialiasing gives the
    // renderer the level (the viewer window: before the first frame that shows a scene).
    void SetDefersAntialiasing(bool on) { m_defersAntialiasing = on; }
    bool IsAntialiasingDeferred() const { return m_antialiasDeferred; }
    void ApplyDeferredAntialiasing();
    // A level chosen while deferred is the renderer's already: nothing is left to apply.
    void CancelDeferredAntialiasing() { m_antialiasDeferred = false; }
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

    // ---- Script-driven downloads ----------------------------------------------------------
    // The 10 ms period of a download's pump.
    static constexpr float DOWNLOAD_INTERVAL = 10.0f;
    // Starts the timer of a new download and enters its record; the timer id, or 0 when no
    // timer could be made (nothing entered then).
    uint32_t AddDownload(const std::string& target);
    DownloadRecord* FindDownload(uint32_t timerId) const;
    // Kills the download's timer; false when the window has no timer of that id.
    bool KillDownloadTimer(uint32_t timerId);
    // Forgets the record (and its buffer); false when there is none.
    bool RemoveDownload(uint32_t timerId);
    // Kills every download's timer, in ascending timer order, and forgets the records.
    void StopDownloads();
    size_t GetDownloadQuantity() const { return m_downloads.size(); }

    // The first package link (".qorz") of a web page: for an address without extension the
    // whole resource is read (local path, archive path, HTTP or FTP address) and searched;
    // empty for an address with an extension, a failed read or a page without a link.
    static std::string FindPackageLink(const std::string& address);
    // The link in a page's text: the text ends at its first NUL byte; the link is the run
    // around the first ".qorz" between white space, NUL, '"' and '\'' delimiters.
    static std::string ExtractPackageLink(const char* text, size_t length);

    // The interface colour "background" of the first live script machine that defines it,
    // else an opaque light grey: the background of the shell's dialogs.
    static ColorRGBA GetInterfaceBackground();

protected:
    // A new script machine with "user", "root", the class, "window" and the start-up script;
    // false when the class or the script fails.
    bool StartScriptMachine();
    void DeleteScriptMachine();

    // The parts of the dialogs' layouts (QORBaseWindowLayout.cpp), transparent, in the
    // window's style of their kind. A split view of the window that fills what its parent
    // gives it, its parts a pixel apart (ratio: the first part's share).
    ObjectPointer<SplitView> MakeDialogSplit(const std::string& title, bool vertical, float ratio,
                                             uint32_t styleKind);
    // A 50 x 20 button that posts the command, placed by the anchor mode.
    ObjectPointer<Button> MakeDialogButton(const std::string& title, int32_t command,
                                           int32_t anchorMode);
    // A 75 x 20 label showing the title, placed by the anchor mode.
    ObjectPointer<Label> MakeDialogLabel(const std::string& title, int32_t anchorMode);

private:
    std::string m_startupScript;
    std::string m_queuedMessage;
    ObjectPointer<Object> m_root;
    ObjectPointer<Object> m_user;
    int32_t m_antialiasLevel = 0;
    bool m_defersAntialiasing = false;
    bool m_antialiasDeferred = false;
    int32_t m_delayedCommand = 0;
    bool m_hasScriptMachine = true;
    bool m_savesGeometry = true;
    bool m_publishesWindow = true;
    bool m_styleAcquired = false;
    VirtualMachine* m_machine = nullptr;                              // owned
    std::map<uint32_t, std::unique_ptr<DownloadRecord>> m_downloads;  // by timer id
};

}  // namespace QOR
