/*
 * Runs the common life of a viewer window: rendering context, script machine, shared styles, saved
 * geometry and delayed commands. OnInitialize sets up the context, the machine and the styles in
 * that order; OnTerminate writes the geometry script and takes machine and styles down, and the
 * destructor releases what a failed start or stop left. ReadWindowGeometry runs a script of the
 * form FormatGeometry writes. The root and user objects are kept both here and in the machine, so
 * their setters update the two together. Commands and messages that must wait share one delayed
 * place, which OnCommand empties when CMD_DELAYED_COMMAND arrives.
 */
#include "viewer/QORBaseWindow.h"

#include <cstdio>

#include "math/script/RectangleScript.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/UIStyle.h"
#include "viewer/DownloadRecord.h"
#include "viewer/ViewerCommands.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

QOR_IMPLEMENT_RTTI(QORBaseWindow, "QOR.QORBaseWindow", RenderWindow)
QOR_IMPLEMENT_ABSTRACT_FACTORY(QORBaseWindow)

namespace {

[[maybe_unused]] const bool g_factoryRegistered = QORBaseWindow::RegisterFactory();

// One bit per kind: with three kinds, (1 << 3) - 1 gives 7, all three bits set.
constexpr uint32_t ALL_STYLE_KINDS = (1u << UIStyle::KIND_QUANTITY) - 1;

// The script file of a window type: the type name without "QOR." and ".lua".
std::string ScriptFileName(const std::string& typeName) {
    // Four is the length of the prefix: QOR.QORBaseWindow gives QORBaseWindow.lua.
    return (typeName.size() > 4 ? typeName.substr(4) : std::string()) + ".lua";
}

}  // namespace

QORBaseWindow::QORBaseWindow(const std::string& title, const Rectangle& rect, int32_t type,
                             int32_t attributes, Object* root, Object* user)
    : RenderWindow(title, rect, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), type, attributes),
      m_root(root),
      m_user(user) {}

QORBaseWindow::~QORBaseWindow() {
    StopDownloads();
    m_user = nullptr;
    m_root = nullptr;
    DeleteScriptMachine();
    // OnTerminate clears the flag after its own release, so the manager is not given back twice.
    if (m_styleAcquired) UIStyle::Release();
}

std::unique_ptr<StringTree> QORBaseWindow::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(RenderWindow::SaveStrings(nullptr));
    return tree;
}

int32_t QORBaseWindow::GetSamples(int32_t level) {
    // Levels 1 to 4 give 2, 4, 6 and 8 samples; any other level gives 0.
    return level >= 1 && level <= 4 ? level * 2 : 0;
}

bool QORBaseWindow::OnInitialize() {
    Application* application = Application::Get();
    if (!application) return false;
    // The second back end starts its first window with the master's samples and switches to
    // the asked level through the delayed command.
    Renderer* master = application->GetMasterRenderer();
    if (master && master->GetType() == RT_D3D9 && application->GetWindowQuantity() == 0) {
        if (m_delayedCommand == 0) {
            // The command must be formed before the level is overwritten below, or the asked level
            // would be lost.
            m_delayedCommand = CMD_VIEW_ANTIALIAS_OFF + m_antialiasLevel;
            PostCommand(CMD_DELAYED_COMMAND);
        }
        m_antialiasLevel = master->GetMultisampling();
    }
    if (!GetRenderer()) {
        // An OpenGL window that defers antialiasing gets a context with 0 samples here; its level
        // is kept for ApplyDeferredAntialiasing.
        m_antialiasDeferred =
            m_defersAntialiasing && m_antialiasLevel > 0 && Renderer::GetCurrentAPI() == RA_OPENGL;
        const int32_t level = m_antialiasDeferred ? 0 : m_antialiasLevel;
        SetRenderer(application->CreateMasterContext(this, GetSamples(level), false));
    }

    if (m_hasScriptMachine && !StartScriptMachine()) {
        DeleteScriptMachine();
        return false;
    }
    UIStyle* style = UIStyle::Acquire();
    // Set before the checks below: when they fail, the destructor still knows there is a hold to
    // release.
    m_styleAcquired = true;
    if (!style || !style->CreateDefaults(UIStyle::GetStyleName(nullptr), false, ALL_STYLE_KINDS) ||
        !RenderWindow::OnInitialize()) {
        DeleteScriptMachine();
        return false;
    }
    return true;
}

void QORBaseWindow::ApplyDeferredAntialiasing() {
    if (!m_antialiasDeferred) return;
    m_antialiasDeferred = false;
    if (GetRenderer() && GetRenderer()->GetMultisampling() != m_antialiasLevel)
        SetAntialiasing(m_antialiasLevel);
}

// A failure may leave the machine in place; OnInitialize then deletes it. User and root are handed
// over before the startup script runs, and an empty script name counts as success.
bool QORBaseWindow::StartScriptMachine() {
    DeleteScriptMachine();
    m_machine = new VirtualMachine(&Application::RegisterScriptClasses, true);
    m_machine->SetUser(m_user.Get());
    m_machine->SetRoot(m_root.Get());
    if (!RegisterClass(m_machine)) {
        System::Log("VirtualMachine cannot instantiate QOR.%s class!\n", "QORBaseWindow");
        return false;
    }
    if (m_publishesWindow && PushToLua(m_machine, false))
        lua_setglobal(m_machine->GetState(), "window");
    return m_startupScript.empty() || m_machine->RunFile(m_startupScript.c_str());
}

void QORBaseWindow::DeleteScriptMachine() {
    // The delete happens only while VirtualMachine counts the pointer as valid, and clearing it
    // lets the method be called again without effect.
    if (VirtualMachine::IsValid(m_machine)) delete m_machine;
    m_machine = nullptr;
}

// A minimized, zoomed, full-screen or misplaced window answers its restore rectangle; x = -5 alone
// is enough for that.
Rectangle QORBaseWindow::GetGeometryRect() const {
    const Rectangle& rect = GetRect();
    const bool misplaced = rect.x < 0 || rect.y < 0 || rect.width < 1 || rect.height < 1;
    return IsMinimized() || IsZoomed() || Application::IsFullScreen() || misplaced
               ? GetRestoreRect()
               : rect;
}

std::string QORBaseWindow::FormatGeometry(const std::string& typeName, const Rectangle& rect,
                                          bool maximized, bool visible) {
    const std::string name = typeName.size() > 4 ? typeName.substr(4) : std::string();
    // Four integers of up to 11 characters and the longest flags make 82 characters, so the line
    // is never cut.
    char line[160];
    std::snprintf(line, sizeof line, "return QOR.Rectangle(%d,%d,%d,%d),%s,%s\n", rect.x, rect.y,
                  rect.width, rect.height, maximized ? "true" : "false",
                  visible ? "true" : "false");
    return "-- " + name + " geometry\n" + line;
}

bool QORBaseWindow::OnTerminate() {
    m_user = nullptr;
    m_root = nullptr;
    // The machine outlives this step, so the global is cleared first and a script run during the
    // rest of the shutdown finds no window there.
    if (VirtualMachine::IsValid(m_machine)) {
        lua_State* state = m_machine->GetState();
        lua_pushnil(state);
        lua_setglobal(state, "window");
    }
    StopDownloads();
    Application* application = Application::Get();
    const std::string folder = application ? application->GetDataPath(true) : std::string();
    if (m_savesGeometry && !folder.empty()) {
        const std::string typeName = GetType()->GetName();
        const std::string text =
            FormatGeometry(typeName, GetGeometryRect(), IsZoomed(), !IsHidden());
        if (FILE* file = std::fopen((folder + ScriptFileName(typeName)).c_str(), "w")) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
    }
    if (!RenderWindow::OnTerminate()) return false;
    if (m_styleAcquired) {
        UIStyle::Release();
        m_styleAcquired = false;
    }
    DeleteScriptMachine();
    return true;
}

bool QORBaseWindow::ReadWindowGeometry(VirtualMachine* machine, const RuntimeType& type,
                                       Rectangle& rect, bool* maximized, bool* visible) {
    if (!VirtualMachine::IsValid(machine)) return false;
    lua_State* state = machine->GetState();
    // Results are counted from this mark, and every exit past it restores the stack to it.
    const int top = lua_gettop(state);
    if (!machine->RunFile(ScriptFileName(type.GetName()).c_str())) {
        lua_settop(state, top);
        return false;
    }
    const int count = lua_gettop(state) - top;
    // Fewer results leave the later outputs as the caller set them: a script that returns just a
    // rectangle changes neither flag.
    if (count >= 1) {
        if (const void* value = ScriptValueFromLua(state, top + 1, ScriptClassOf<Rectangle>()))
            rect = *static_cast<const Rectangle*>(value);
    }
    if (maximized && count >= 2) *maximized = lua_toboolean(state, top + 2) != 0;
    if (visible && count >= 3) *visible = lua_toboolean(state, top + 3) != 0;
    lua_settop(state, top);
    return true;
}

std::string QORBaseWindow::EscapeBackslashes(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        if (c == '\\') escaped += '\\';
    }
    return escaped;
}

bool QORBaseWindow::OnCommand(int32_t commandId) {
    if (commandId == CMD_DELAYED_COMMAND && m_delayedCommand != 0) {
        const int32_t command = m_delayedCommand;
        // The place is freed before posting, so the next delayed command can be taken.
        m_delayedCommand = 0;
        const bool posted = PostCommand(command);
        // A message queued while another command held the delayed place follows that one.
        if (command != CMD_SHOW_QUEUED_MESSAGE && !m_queuedMessage.empty())
            PostCommand(CMD_SHOW_QUEUED_MESSAGE);
        return posted;
    }
    if (commandId == CMD_SHOW_QUEUED_MESSAGE) {
        if (!m_queuedMessage.empty()) {
            // Copied and cleared before it is shown, so that a message queued during the display
            // is neither refused nor wiped.
            const std::string text = m_queuedMessage;
            m_queuedMessage.clear();
            if (Application* application = Application::Get())
                application->DisplayMessage(text);
            else
                DisplayMessage(text);
        }
        return true;
    }
    return RenderWindow::OnCommand(commandId);
}

std::string QORBaseWindow::GetCommandName(int32_t commandId) {
    if (const char* name = GetBaseCommandName(commandId)) return name;
    return RenderWindow::GetCommandName(commandId);
}

void QORBaseWindow::SetRoot(Object* node) {
    m_root = node;
    if (VirtualMachine::IsValid(m_machine)) m_machine->SetRoot(node);
}

void QORBaseWindow::SetUser(Object* node) {
    m_user = node;
    if (VirtualMachine::IsValid(m_machine)) m_machine->SetUser(node);
}

bool QORBaseWindow::OpenFile(const std::string&, bool) { return false; }

bool QORBaseWindow::PostDelayedCommand(int32_t command) {
    // Zero marks the empty place, so it cannot be posted itself, and a waiting command is not
    // replaced.
    if (command == 0 || m_delayedCommand != 0) return false;
    m_delayedCommand = command;
    return PostCommand(CMD_DELAYED_COMMAND);
}

bool QORBaseWindow::QueueMessage(const std::string& text) {
    if (!m_queuedMessage.empty()) return false;
    m_queuedMessage = text;
    // False here does not mean the text is lost: it stays stored, and OnCommand posts it after the
    // waiting command.
    if (m_delayedCommand != 0) return false;
    m_delayedCommand = CMD_SHOW_QUEUED_MESSAGE;
    return PostCommand(CMD_DELAYED_COMMAND);
}

ColorRGBA QORBaseWindow::GetInterfaceBackground() {
    const ColorRGBA color = UIStyle::GetColor(nullptr, "background");
    // The marker colour is not passed on; a light grey takes its place.
    return color == UIStyle::MARKER_COLOR ? ColorRGBA(0.85f, 0.85f, 0.85f, 1.0f) : color;
}

Style* QORBaseWindow::GetStyle(uint32_t kind) {
    // Only while the window holds the manager: the style outlives this call.
    if (!m_styleAcquired) return nullptr;
    // This acquire and the release below cancel out; the hold from OnInitialize keeps the manager.
    UIStyle* style = UIStyle::Acquire();
    Style* result = style ? style->GetStyle(kind) : nullptr;
    UIStyle::Release();
    return result;
}

}  // namespace QOR
