/*
 * Writes the viewer's configuration as a Lua script and reads it back by running that script. The
 * Format functions build the text and Write puts it on disk; later Run finds the file and RunFile
 * executes it, leaving its returned values on the Lua stack. ReadStartup and ReadRecentEntries
 * then pick values from that stack by position and type. The order of the values after "return" is
 * thus a contract between the writing and the reading half, and both must change together.
 */
#include "viewer/ViewerConfigurationScript.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "math/script/RectangleScript.h"
#include "media/MediaManager.h"
#include "scripting/VirtualMachine.h"
#include "system/FormatText.h"
#include "system/System.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* TYPE_PREFIX = "QOR.";
// Must match the text FormatFull produces, byte for byte. The leading newline is the end of the
// comment line that FormatFull writes first.
constexpr const char* FULL_FORM_MARK = "\nlocal OpenRecent = {\n";

// A file that cannot be opened reads as empty text, which is not a full form, so Write treats it
// like a missing file.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::string();
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string StringAt(lua_State* state, int index) {
    size_t length = 0;
    const char* text =
        lua_type(state, index) == LUA_TSTRING ? lua_tolstring(state, index, &length) : nullptr;
    return text ? std::string(text, length) : std::string();
}

int IntegerAt(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TNUMBER) return 0;
    const double value = lua_tonumber(state, index);
    // Converting a double outside the range of int is undefined in C++, so the range is checked
    // before the cast. The negated form matters: NaN fails both comparisons and ends here as 0.
    // Fractions are cut, 3.9 becoming 3.
    if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;  // also NaN
    return static_cast<int>(value);
}

// The low 32 bits of a file time as written, or 0 for anything else.
uint32_t TimeAt(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TNUMBER) return 0;
    const double value = lua_tonumber(state, index);
    if (!(value >= 0.0 && value < 4294967296.0)) return 0;
    return static_cast<uint32_t>(value);
}

}  // namespace

// "QOR.Rectangle" gives "Rectangle.lua"; a name without the prefix only gains the extension.
std::string ViewerConfigurationScript::GetFileName(const std::string& typeName) {
    const std::string prefix = TYPE_PREFIX;
    const bool prefixed = typeName.compare(0, prefix.size(), prefix) == 0;
    return (prefixed ? typeName.substr(prefix.size()) : typeName) + ".lua";
}

// The text ends without a newline because both forms append further return values to the same
// statement.
std::string ViewerConfigurationScript::FormatRectangle(const Rectangle& rectangle) {
    return FormatText("return QOR.Rectangle(%d,%d,%d,%d)", int(rectangle.x), int(rectangle.y),
                      int(rectangle.width), int(rectangle.height));
}

void ViewerConfigurationScript::WriteRecentEntry(const RecentEntry& entry, std::string& text) {
    if (entry.path.empty()) return;
    text += "    {";
    text += MediaManager::QuoteLiteral(entry.path);
    text += ", ";
    text += MediaManager::QuoteLiteral(entry.thumbnail);
    // The mask keeps the number within 32 bits, the range TimeAt accepts, and within unsigned long
    // where that type has only 32 bits. A file time of 0x100000005 is written as 5.
    text +=
        FormatText(", %d, %lu},\n", entry.visits,
                   static_cast<unsigned long>(static_cast<uint64_t>(entry.fileTime) & 0xFFFFFFFFu));
}

std::string ViewerConfigurationScript::FormatFull(const std::string& name,
                                                  const std::vector<RecentEntry>& entries,
                                                  const std::string& preferences,
                                                  const ColorRGBA& background,
                                                  const Rectangle& rectangle, bool maximized) {
    std::string text = FormatText("-- %s configuration\n", name.c_str());
    text += "local OpenRecent = {\n";
    for (const RecentEntry& entry : entries) WriteRecentEntry(entry, text);
    text += "}\n";
    text += "local Preferences = {\n" + preferences + "\n}\n";
    text += FormatText("local spatialcolor = QOR.ColorRGBA(%f,%f,%f,%f)\n", double(background.r),
                       double(background.g), double(background.b), double(background.a));
    // Lua requires return to be the last statement of a chunk, so the locals come first.
    // ReadStartup expects the rectangle, the flag and the preferences as values 1, 2 and 4.
    text += FormatRectangle(rectangle) + "," + (maximized ? "true" : "false") +
            ",OpenRecent,Preferences,spatialcolor\n";
    return text;
}

std::string ViewerConfigurationScript::FormatShort(const std::string& name,
                                                   const Rectangle& rectangle, bool maximized) {
    return FormatText("-- %s configuration\n", name.c_str()) + FormatRectangle(rectangle) + "," +
           (maximized ? "true" : "false") + "\n";
}

bool ViewerConfigurationScript::IsFullForm(const std::string& text) {
    return text.find(FULL_FORM_MARK) != std::string::npos;
}

bool ViewerConfigurationScript::Write(const std::string& path, const std::string& text) {
    if (path.empty()) return false;
    // A full form may replace anything, so the old file is read only when the new text is short.
    if (!IsFullForm(text) && IsFullForm(ReadWholeFile(path))) {
        System::Log("Configuration %s keeps its full form\n", path.c_str());
        return false;
    }
    const std::string temporary = path + ".tmp";
    FILE* file = System::Fopen(temporary.c_str(), "w");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Output is buffered, so a full disk may only show when the file is closed; the close
    // therefore counts as part of writing.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        System::Log("Cannot write configuration %s\n", path.c_str());
        // On failure the half-made file is removed, and the configuration at the path has not been
        // touched.
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::vector<RecentEntry> ViewerConfigurationScript::ReadRecentEntries(lua_State* state, int index) {
    std::vector<RecentEntry> entries;
    if (!state || lua_type(state, index) != LUA_TTABLE) return entries;
    // The pushes below would shift what a relative index refers to, so it is made absolute: with
    // five values on the stack, -1 becomes 5.
    if (index < 0) index = lua_gettop(state) + index + 1;
    const int count = static_cast<int>(lua_objlen(state, index));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(state, index, i);
        RecentEntry entry;
        if (lua_type(state, -1) == LUA_TTABLE) {
            const int element = lua_gettop(state);
            // The four fields land at element + 1 to element + 4. A missing field is pushed as
            // nil, which the helpers turn into an empty text or 0.
            for (int field = 1; field <= 4; ++field) lua_rawgeti(state, element, field);
            entry.path = StringAt(state, element + 1);
            entry.thumbnail = StringAt(state, element + 2);
            entry.visits = IntegerAt(state, element + 3);
            entry.fileTime = TimeAt(state, element + 4);
            // Drops the four fields but keeps the element, which the common lua_pop below removes
            // for every type. This leaves the stack level for the next round.
            lua_settop(state, element);
        } else if (lua_type(state, -1) == LUA_TSTRING) {
            entry.path = StringAt(state, -1);
        }
        lua_pop(state, 1);
        if (!entry.path.empty()) entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

// Called once the bound's count of instructions has run.
void StopAtBound(lua_State* state, lua_Debug*) {
    // luaL_error does not return; it unwinds to the lua_pcall in RunFile, which reports it like
    // any other script error.
    luaL_error(state, "the script ran past its bound of work and was stopped");
}

}  // namespace

bool ViewerConfigurationScript::Run(VirtualMachine* machine, const char* name, std::string* error,
                                    int bound) {
    lua_State* state = machine ? machine->GetState() : nullptr;
    if (!state || !name) return false;
    const char* found = System::GetPath(name, System::SM_READ);
    if (!found) {
        System::Log("> VM: Error: cannot locate file %s!\n", name);
        if (error) *error = std::string("cannot locate file ") + name;
        return false;
    }
    // The path is copied into a string of its own before the script runs.
    return RunFile(machine, std::string(found), error, bound);
}

bool ViewerConfigurationScript::RunFile(VirtualMachine* machine, const std::string& path,
                                        std::string* error, int bound) {
    lua_State* state = machine ? machine->GetState() : nullptr;
    if (!state) return false;
    // The machine may already have a hook, and Lua keeps one per state, so the old one is saved
    // here and put back after the run, whether it succeeded or failed.
    const lua_Hook hook = lua_gethook(state);
    const int mask = lua_gethookmask(state);
    const int count = lua_gethookcount(state);
    // A count hook needs a positive count, so a bound of 0 or less becomes 1 and still stops the
    // script.
    lua_sethook(state, &StopAtBound, LUA_MASKCOUNT, std::max(bound, 1));
    // Loading and running each return nonzero on failure and leave one error value on the stack.
    // On success LUA_MULTRET keeps all results for the caller to read and remove.
    const bool ran =
        luaL_loadfile(state, path.c_str()) == 0 && lua_pcall(state, 0, LUA_MULTRET, 0) == 0;
    lua_sethook(state, hook, mask, count);
    if (ran) return true;
    // Gives null when the error value is neither a string nor a number. The text belongs to Lua,
    // so it is logged and copied before the pop.
    const char* text = lua_tostring(state, -1);
    System::Log("> VM: Error: %s\n", text ? text : "unknown error");
    if (error) *error = text ? text : "unknown error";
    lua_pop(state, 1);
    return false;
}

// Arguments that are absent or of another type leave rectangle and maximized as the caller set
// them, so defaults can be passed in. A short form returns two values and so never reaches the
// preferences.
void ViewerConfigurationScript::ReadStartup(lua_State* state, int first, int count,
                                            Rectangle& rectangle, bool& maximized) {
    if (!state || count < 1) return;
    if (const void* value = ScriptValueFromLua(state, first, ScriptClassOf<Rectangle>()))
        rectangle = *static_cast<const Rectangle*>(value);
    if (count >= 2 && lua_type(state, first + 1) == LUA_TBOOLEAN)
        maximized = lua_toboolean(state, first + 1) != 0;
    if (count >= 4 && lua_type(state, first + 3) == LUA_TTABLE)
        MediaManager::LoadPrefs(state, first + 3);
}

}  // namespace QOR
