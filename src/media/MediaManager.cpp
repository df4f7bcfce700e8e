/*
 * Starts and stops the media services from one table and keeps the engine's preferences as a Lua
 * table inside the application's virtual machine. RegisterScriptClasses adopts that machine and
 * registers the services' defaults, LoadPrefs then copies a script's table over them, and
 * FormatPrefs turns the result back into script text. Getters and setters reach the table through
 * PrefsScope, which relies on PushPrefs and restores the Lua stack on leaving. Until a valid
 * application machine exists, getters answer false, zero or empty text and setters answer false.
 * Initialize, Terminate and RegisterScriptClasses are called through MediaHooks, which a static
 * initialiser fills.
 */
#include "media/MediaManager.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <utility>
#include <vector>

#include "math/script/ScriptBinding.h"
#include "media/ImageIO.h"
#include "media/MediaScript.h"
#include "media/MovieIO.h"
#include "media/SceneIO.h"
#include "media/Sound.h"
#include "renderer/Renderer.h"
#include "renderer/RendererFactory.h"
#include "scripting/VirtualMachine.h"
#include "system/FormatText.h"
#include "system/System.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

// Initialize walks the rows from the top and Terminate from the bottom, so Sound starts last and
// stops first. Moving a row changes both orders.
MediaManager::Service MediaManager::Services[SERVICE_COUNT] = {
    {"Scene", 1, &SceneIO::Initialize, &SceneIO::Terminate},
    {"Movie", 4, &MovieIO::Initialize, &MovieIO::Terminate},
    {"Image", 2, &ImageIO::Initialize, &ImageIO::Terminate},
    {"Sound", 5, &Sound::Initialize, &Sound::Terminate},
};

// Set by RegisterScriptClasses while RegisteringApplicationMachine holds. Read it through
// GetApplicationMachine, since the pointer alone does not tell whether the machine is still valid.
VirtualMachine* MediaManager::ms_applicationMachine = nullptr;

namespace {

// Longest text of a failure record.
constexpr size_t MAX_ERROR_TEXT = 2047;

// The application's hooks, filled before the program entry runs.
[[maybe_unused]] const bool g_hooksInstalled = [] {
    MediaHooks::Initialize = &MediaManager::Initialize;
    MediaHooks::Terminate = &MediaManager::Terminate;
    MediaHooks::RegisterScriptClasses = &MediaManager::RegisterScriptClasses;
    MediaHooks::ListSceneFileTypes = &SceneIO::ListSupportedFileTypes;
    return true;
}();

// The preference table pushed on the application machine's stack for the lifetime of the
// scope; the stack returns to its height at the end.
class PrefsScope {
public:
    // PushPrefs notes the stack height before it pushes, so m_top is right even when no table
    // results and m_index stays 0. With a null state nothing was pushed and the destructor has
    // nothing to restore.
    PrefsScope() {
        if (VirtualMachine* machine = MediaManager::GetApplicationMachine()) {
            m_state = machine->GetState();
            m_index = MediaManager::PushPrefs(&m_top);
        }
    }
    ~PrefsScope() {
        // This also drops whatever a getter left above the table, which is why the getters may
        // return without popping.
        if (m_state) lua_settop(m_state, m_top);
    }
    // A copy would reset the same stack a second time, at a moment when newer values may lie on
    // it.
    PrefsScope(const PrefsScope&) = delete;
    PrefsScope& operator=(const PrefsScope&) = delete;

    explicit operator bool() const { return m_index != 0; }
    lua_State* State() const { return m_state; }
    int Index() const { return m_index; }

    // Pushes the entry of the name (raw: a metatable a script gave the table is ignored).
    void PushEntry(const char* name) const {
        // lua_rawget replaces the name by its value, or by nil when there is no entry, so the
        // stack grows by exactly one.
        lua_pushstring(m_state, name);
        lua_rawget(m_state, m_index);
    }
    // Stores the value on top of the stack under the name, popping it.
    void StoreTop(const char* name) const {
        lua_pushstring(m_state, name);
        // lua_rawset wants the key below the value. The stack holds value, name; the insert turns
        // it into name, value, and the store pops both.
        lua_insert(m_state, -2);
        lua_rawset(m_state, m_index);
    }

private:
    lua_State* m_state = nullptr;
    int m_top = 0;
    int m_index = 0;
};

// ---- Writing the preferences as script text -------------------------------------------

constexpr const char* RESERVED_WORDS[] = {
    "and",   "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",   "in",
    "local", "nil",   "not", "or",   "repeat", "return", "then",  "true", "until",    "while"};

// A name that may stand unquoted before "=" in a table constructor.
bool IsIdentifier(const std::string& text) {
    // Plain ASCII ranges keep the answer independent of the C locale, which could let isalpha
    // accept other letters.
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || !letter(text[0])) return false;
    for (const char c : text)
        if (!letter(c) && !digit(c)) return false;
    // A reserved word is spelled like a name but would be a syntax error before "=", so
    // FormatPrefs has to write ["end"] = true rather than end = true.
    return std::none_of(std::begin(RESERVED_WORDS), std::end(RESERVED_WORDS),
                        [&](const char* word) { return text == word; });
}

// A Lua string literal that reads back as exactly these bytes.
std::string QuoteText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, the byte 0xE9 is -23 and would pass the test below 0x20. As 233 it
        // is copied unchanged, and so are the bytes of UTF-8 text.
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                // The fixed width keeps a digit that follows out of the escape: byte 1 before the
                // character 2 gives \0012, whereas \12 would read back as a line feed.
                if (byte < 0x20 || byte == 0x7F)
                    quoted += FormatText("\\%03u", unsigned(byte));  // always three digits
                else
                    quoted += c;
        }
    }
    return quoted + "\"";
}

// Six decimals, as the configuration script has always held them; the values that no
// decimal text names are written as expressions that give them back.
std::string NumberText(double value) {
    // "%f" would print a word such as nan, which Lua reads as the name of a global variable. The
    // quotient 0/0 yields the value itself when the script runs.
    if (std::isnan(value)) return "0/0";
    if (std::isinf(value)) return value > 0 ? "math.huge" : "-math.huge";
    return FormatText("%f", value);
}

// Script class QOR.MediaManager ---------------------------------------------------------

int RefusePreference(lua_State* L, const char* function) {
    return ScriptErrorf(L, "MediaManager.%s does not receive a valid preference (%s)", function,
                        ScriptTypeName(L, 1));
}

// Asking for an unknown name is no error: the script gets false, and GetBoolPref enters that
// default in the table.
int ScriptGetPref(lua_State* L) {
    if (!IsNonEmptyString(L, 1)) return RefusePreference(L, "GetPref");
    lua_pushboolean(L, MediaManager::GetBoolPref(lua_tostring(L, 1)));
    return 1;
}

int ScriptGetPrefNumber(lua_State* L) {
    if (!IsNonEmptyString(L, 1)) return RefusePreference(L, "GetPrefNumber");
    lua_pushnumber(L, MediaManager::GetNumberPref(lua_tostring(L, 1)));
    return 1;
}

int ScriptGetPrefString(lua_State* L) {
    if (!IsNonEmptyString(L, 1)) return RefusePreference(L, "GetPrefString");
    const std::string text = MediaManager::GetStringPref(lua_tostring(L, 1));
    // The explicit length carries zero bytes inside the text through to the script.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

constexpr ClassFunction FUNCTIONS[] = {
    {"GetPref", &ScriptGetPref},
    {"GetPrefNumber", &ScriptGetPrefNumber},
    {"GetPrefString", &ScriptGetPrefString},
    {nullptr, nullptr},
};

// The classes every machine gets, in registration order, with the text its failure raises.
struct MediaClass {
    const char* name;
    int (*registerClass)(lua_State* state);
    // A format with a single %s, which RegisterScriptClasses fills with the class name.
    const char* failure;
};
constexpr MediaClass MEDIA_CLASSES[] = {
    {"Sound", &Sound::RegisterClass, "VirtualMachine cannot instantiate QOR.%s class!"},
    {"ImageIO", &ImageIO::RegisterClass, "Cannot instantiate QOR.%s class!"},
    {"MovieIO", &MovieIO::RegisterClass, "Cannot instantiate QOR.%s class!"},
    {"SceneIO", &SceneIO::RegisterClass, "Cannot instantiate QOR.%s class!"},
    {"MediaManager", &MediaManager::RegisterClass, "Cannot instantiate QOR.%s class!"},
};

}  // namespace

// ---- Start and stop --------------------------------------------------------------------

bool MediaManager::Initialize() {
    if (ms_initialized) return true;
    for (const Service& service : Services) {
        ServiceError error;
        // The first failure ends the start. Services started before it keep running and
        // ms_initialized stays false, so a further call goes through the table from the top again.
        if (service.initialize(&error)) continue;
        // A service with a code of its own has shown its message already.
        if (error.code == 0) {
            DisplayFatalMessage(
                FormatText("MediaManager cannot initialize %s I/O!\n", service.name) + error.text);
        }
        return false;
    }
    ms_initialized = true;
    GetInstance();
    // The results are dropped; the calls are made for their effect. Once the ImageIO singleton is
    // made, for instance, it serves as the engine's loader of image names.
    GetImageIO();
    GetMovieIO();
    GetSceneIO();
    return ms_initialized;
}

void MediaManager::Terminate() {
    // The services are stopped even when there is no MediaManager instance, which covers those
    // left running by an Initialize that failed halfway.
    for (int i = SERVICE_COUNT - 1; i >= 0; --i) Services[i].terminate();
    if (HasInstance()) {
        ms_initialized = false;
        SceneIO::CurrentFolder.clear();
        DestroyInstance();
    }
}

SceneIO* MediaManager::GetSceneIO() { return SceneIO::GetInstance(); }
MovieIO* MediaManager::GetMovieIO() { return MovieIO::GetInstance(); }
ImageIO* MediaManager::GetImageIO() { return ImageIO::GetInstance(); }

ServiceError MediaManager::ReportError(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A null format gives an empty text instead of reaching the formatter.
    std::string text = format ? FormatTextV(format, args) : std::string();
    va_end(args);
    if (text.size() > MAX_ERROR_TEXT) text.resize(MAX_ERROR_TEXT);
    // The finished text goes in as an argument, not as the format, because a percent sign in it,
    // say from a file name, would otherwise be taken for a conversion.
    System::LogFunction("%s", text.c_str());
    return ServiceError{code, std::move(text)};
}

// ---- Script classes -----------------------------------------------------------------------

int MediaManager::RegisterScriptClasses(lua_State* state) {
    // Other machines get the classes only. The machine is stored before the defaults are
    // registered, because the preference functions find their table through it.
    if (RegisteringApplicationMachine) {
        ms_applicationMachine = VirtualMachine::FromState(state);
        if (VirtualMachine::IsValid(ms_applicationMachine)) {
            SceneIO::RegisterPrefs();
            MovieIO::RegisterPrefs();
            ImageIO::RegisterPrefs();
        }
    }
    for (const MediaClass& mediaClass : MEDIA_CLASSES) {
        // luaL_error does not return. Classes registered before the failing one stay in the
        // machine, and those after it are not reached.
        if (!mediaClass.registerClass(state))
            return luaL_error(state, mediaClass.failure, mediaClass.name);
    }
    return 1;
}

int MediaManager::RegisterClass(lua_State* state) {
    return RegisterStaticClass(state, "MediaManager", FUNCTIONS) ? 1 : 0;
}

// ---- Preferences -------------------------------------------------------------------------

VirtualMachine* MediaManager::GetApplicationMachine() {
    // Validity is tested on each call, as the stored pointer is not cleared when the machine goes
    // away.
    return VirtualMachine::IsValid(ms_applicationMachine) ? ms_applicationMachine : nullptr;
}

// Leaves the preference table on the application machine's stack and returns its index, or 0
// without one. The caller restores the stack to the height given in top, which is written before
// anything is pushed.
int MediaManager::PushPrefs(int* top) {
    VirtualMachine* machine = GetApplicationMachine();
    if (!machine || !machine->GetState()) return 0;
    lua_State* L = machine->GetState();
    if (top) *top = lua_gettop(L);
    const int ns = machine->GetNamespaceTable();
    if (ns == 0) return 0;
    lua_pushstring(L, PREFS_KEY);
    lua_rawget(L, ns);
    // A missing entry, or one that is not a table, is replaced by a new table. The copy made by
    // lua_pushvalue is used up by the store, so the new table itself remains on top.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, PREFS_KEY);
        lua_pushvalue(L, -2);
        lua_rawset(L, ns);
    }
    // The table takes the slot of the namespace table, leaving one value instead of two. With a
    // height of 3 before the call and the namespace at 4, the table moves from 5 to 4, and 4 is
    // returned.
    lua_replace(L, ns);
    return ns;
}

bool MediaManager::GetBoolPref(const char* name) {
    PrefsScope prefs;
    if (!prefs || !name) return false;
    lua_State* L = prefs.State();
    prefs.PushEntry(name);
    if (lua_isboolean(L, -1)) return lua_toboolean(L, -1) != 0;
    // An absent entry or one of another type becomes false in the table, so the name shows up in
    // FormatPrefs from then on. A number 1 under this name also reads as false and is overwritten.
    lua_pushboolean(L, 0);
    prefs.StoreTop(name);
    return false;
}

// Reads several flags within one scope and stores nothing: 1 for true, 0 for false, -1 for an
// entry that is absent or no boolean. Without a table all values are -1.
void MediaManager::PeekBoolPrefs(const char* const* names, int8_t* values, size_t count) {
    PrefsScope prefs;
    for (size_t i = 0; i < count; ++i) {
        values[i] = -1;
        if (!prefs || !names[i]) continue;
        prefs.PushEntry(names[i]);
        if (lua_isboolean(prefs.State(), -1)) values[i] = lua_toboolean(prefs.State(), -1) ? 1 : 0;
        // The scope clears the stack only at its end, so without this pop it would grow by one
        // value per name.
        lua_pop(prefs.State(), 1);
    }
}

double MediaManager::GetNumberPref(const char* name) {
    PrefsScope prefs;
    if (!prefs || !name) return 0.0;
    lua_State* L = prefs.State();
    prefs.PushEntry(name);
    // lua_isnumber also accepts text that spells a number: an entry "0.5" is answered as 0.5 and
    // stays text in the table. Anything else is replaced by zero.
    if (lua_isnumber(L, -1)) return lua_tonumber(L, -1);
    lua_pushnumber(L, 0.0);
    prefs.StoreTop(name);
    return 0.0;
}

std::string MediaManager::GetStringPref(const char* name) {
    PrefsScope prefs;
    if (!prefs || !name) return std::string();
    lua_State* L = prefs.State();
    prefs.PushEntry(name);
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);  // converts the copy, not the entry
        // The string is built before the scope's destructor resets the stack; after that, Lua
        // could free the characters text points to.
        return std::string(text, length);
    }
    lua_pushliteral(L, "");
    prefs.StoreTop(name);
    return std::string();
}

// The entry is replaced whatever its type was. False means that there is no table or no name, not
// that the value was unsuitable.
bool MediaManager::SetBoolPref(const char* name, bool value) {
    PrefsScope prefs;
    if (!prefs || !name) return false;
    lua_pushboolean(prefs.State(), value);
    prefs.StoreTop(name);
    return true;
}

bool MediaManager::SetNumberPref(const char* name, double value) {
    PrefsScope prefs;
    if (!prefs || !name) return false;
    lua_pushnumber(prefs.State(), value);
    prefs.StoreTop(name);
    return true;
}

bool MediaManager::SetStringPref(const char* name, const std::string& value) {
    PrefsScope prefs;
    if (!prefs || !name) return false;
    lua_pushlstring(prefs.State(), value.data(), value.size());
    prefs.StoreTop(name);
    return true;
}

void MediaManager::LoadPrefs(lua_State* state, int index) {
    if (!GetApplicationMachine() || !state) return;
    const int top = lua_gettop(state);
    // A relative index would drift as the walk pushes values, so it is made absolute: with five
    // values on the stack, -1 becomes 5. Pseudo-indices such as LUA_REGISTRYINDEX do not depend on
    // the height and stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index = top + index + 1;
    if (lua_istable(state, index)) {
        lua_pushnil(state);
        while (lua_next(state, index) != 0) {
            const int keyType = lua_type(state, -2);
            if (keyType == LUA_TSTRING || keyType == LUA_TNUMBER) {
                // A copy of the key: converting the key itself would upset the walk.
                lua_pushvalue(state, -2);
                // A number key is stored under its text, so the value at [1] becomes the
                // preference "1". Keys of other types are passed over.
                const std::string name = lua_tostring(state, -1);
                lua_pop(state, 1);
                // The order of the tests matters: lua_isnumber accepts numeric text, so "12" is
                // stored as the number 12 and only other text reaches the last branch. Tables,
                // functions and the like are skipped. Each setter restores the stack it uses, so
                // key and value stay on top even if state is the application machine's own.
                if (lua_isboolean(state, -1)) {
                    SetBoolPref(name.c_str(), lua_toboolean(state, -1) != 0);
                } else if (lua_isnumber(state, -1)) {
                    SetNumberPref(name.c_str(), lua_tonumber(state, -1));
                } else if (lua_type(state, -1) == LUA_TSTRING) {
                    size_t length = 0;
                    const char* text = lua_tolstring(state, -1, &length);
                    SetStringPref(name.c_str(), std::string(text, length));
                }
            }
            // Only the value is popped; lua_next needs the key to find the following entry.
            lua_pop(state, 1);
        }
    }
    lua_settop(state, top);
    // Runs even when index held no table, so the renderer's flag then follows the preferences
    // already present. If there is no such entry, GetBoolPref enters false.
    Renderer::LegacyMipmaps = GetBoolPref("LEGACY_MIPMAPS");
    // RENDERER_API ("auto", "opengl", "d3d9") is read without entering a default.
    int prefsTop = 0;
    if (const int prefs = PushPrefs(&prefsTop)) {
        lua_State* L = GetApplicationMachine()->GetState();
        lua_getfield(L, prefs, "RENDERER_API");
        // The name has to be looked up before lua_settop drops the value that keeps its characters
        // alive. An entry that is no text is passed as null.
        RendererFactory::PreferredMasterApi = RendererFactory::ApiFromName(
            lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
        lua_settop(L, prefsTop);
    }
}

std::string MediaManager::QuoteLiteral(const std::string& text) { return QuoteText(text); }

// Gives one line per preference, without the enclosing braces, which the caller has to supply to
// get a table constructor.
std::string MediaManager::FormatPrefs() {
    PrefsScope prefs;
    if (!prefs) return std::string();
    lua_State* L = prefs.State();
    std::vector<std::pair<std::string, std::string>> entries;
    lua_pushnil(L);
    while (lua_next(L, prefs.Index()) != 0) {
        // Skipping other keys also protects the walk, since lua_tolstring would turn a number key
        // into text in place and lua_next would then fail to find it.
        if (lua_type(L, -2) == LUA_TSTRING) {
            size_t length = 0;
            const char* key = lua_tolstring(L, -2, &length);
            std::string value;
            switch (lua_type(L, -1)) {
                case LUA_TBOOLEAN:
                    value = lua_toboolean(L, -1) ? "true" : "false";
                    break;
                case LUA_TNUMBER:
                    value = NumberText(lua_tonumber(L, -1));
                    break;
                case LUA_TSTRING: {
                    size_t textLength = 0;
                    const char* text = lua_tolstring(L, -1, &textLength);
                    value = QuoteText(std::string(text, textLength));
                    break;
                }
                // An empty value marks a type that cannot be written, and the entry is left out.
                // An empty text preference is not lost, because QuoteText gives it two quote
                // characters.
                default:
                    break;
            }
            if (!value.empty()) entries.emplace_back(std::string(key, length), value);
        }
        lua_pop(L, 1);
    }
    // Lua walks a table in no fixed order; sorting by name makes equal preferences give equal
    // text.
    std::sort(entries.begin(), entries.end());
    std::string text;
    for (const auto& [key, value] : entries) {
        text += '\t';
        if (IsIdentifier(key)) {
            text += key;
        } else {
            text += '[';
            text += QuoteText(key);
            text += ']';
        }
        text += " = ";
        text += value;
        text += ",\n";
    }
    // Removes the last line feed but keeps the comma, which Lua allows at the end of a
    // constructor. A true and B 1 give a tab, "A = true,", a line feed, a tab and "B = 1.000000,".
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace QOR
