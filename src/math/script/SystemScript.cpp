// QOR.System: the system layer's services as plain script functions and integer constants.
//
// A text argument is a string or a number. A refused argument is reported by the error
// convention (log the message with the script position, answer nil and the message); the
// failures of the operations themselves are results (false, or no value), never errors.
#include "math/script/SystemScript.h"

#include "math/script/ScriptBinding.h"
#include "system/System.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

// Puts the type name of the argument at the given index into the message, so each message passed
// here needs exactly one %s. The return value is ScriptErrorf's result count, and callers must
// return it directly.
int Refuse(lua_State* L, const char* message, int argument) {
    return ScriptErrorf(L, message, ScriptTypeName(L, argument));
}

// Pushes by length, so a zero byte inside the text does not cut it short. The returned 1 is the
// result count, which lets a script function end with "return PushText(...)".
int PushText(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int PushBool(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// A table of texts at keys 1..n, or no value when the list is empty. The table keeps its
// entries for as long as the script holds it.
int PushTextList(lua_State* L, const System::TokenList& list) {
    if (list.empty()) return 0;
    lua_createtable(L, static_cast<int>(list.size()), 0);
    int key = 1;
    for (const std::string& text : list) {
        // PushText leaves the text above the table, and lua_rawseti pops it again, so the table is
        // back on top for the next round and is the only value left at the end.
        PushText(L, text);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

// An optional boolean argument: absent is false; present (even as nil) must be a boolean.
bool OptionalFlag(lua_State* L, int index, bool& flag) {
    // The flag is set before any return, so the caller's variable holds a defined value on each
    // path.
    flag = false;
    // lua_gettop tells a missing argument from a nil one. With index 2, a call f(p) has a top of 1
    // and passes, while f(p, nil) has a top of 2 and goes on to the boolean test, which refuses
    // it.
    if (lua_gettop(L) < index) return true;
    if (!lua_isboolean(L, index)) return false;
    flag = lua_toboolean(L, index) != 0;
    return true;
}

// The shared body of the functions that take one text and answer true or false. The operation is a
// plain function pointer, so only a function of exactly this signature or a lambda without
// captures fits; a false from it goes to the script as a result, not as an error.
int BoolOfText(lua_State* L, bool (*operation)(const std::string&), const char* message) {
    std::string text;
    if (!ScriptToText(L, 1, text)) return Refuse(L, message, 1);
    return PushBool(L, operation(text));
}

// The counterpart of BoolOfText for operations that turn one text into another. Whatever text
// comes back is pushed, an empty one included, so the script gets a string whenever the argument
// is accepted.
int TextOfText(lua_State* L, std::string (*operation)(const std::string&), const char* message) {
    std::string text;
    if (!ScriptToText(L, 1, text)) return Refuse(L, message, 1);
    return PushText(L, operation(text));
}

// Many functions here carry the name of the System function they wrap. The System:: qualifier is
// therefore needed in the call: the bare name would find the script function itself.
int GetTime(lua_State* L) {
    lua_pushnumber(L, System::GetTime());
    return 1;
}

int GetDirectoryQuantity(lua_State* L) {
    lua_pushinteger(L, System::GetDirectoryQuantity());
    return 1;
}

// Looks up in both directions: a number gives the directory at that position, a text gives the
// position of that directory. The number test has to come first, because ScriptToText accepts
// numbers too and would take 2 as a folder name.
int GetDirectory(lua_State* L) {
    if (IsScriptNumber(L, 1)) {
        // Scripts count from 1; the index is truncated toward zero.
        const int position = TruncateToInt(lua_tonumber(L, 1));
        // Positions outside the list give no value instead of an error. With three directories,
        // 3.9 truncates to 3 and is accepted, while 0.5 truncates to 0 and gives nothing.
        if (position < 1 || position > System::GetDirectoryQuantity()) return 0;
        // The list counts from 0, so script position 1 is entry 0.
        const char* entry = System::GetDirectory(position - 1);
        if (!entry) return 0;
        lua_pushstring(L, entry);
        return 1;
    }
    std::string folder;
    if (!ScriptToText(L, 1, folder))
        return Refuse(
            L, "System.GetDirectory does not receive a valid index nor a valid string (%s)\n", 1);
    // Adding 1 turns the zero-based index back into a script position, so the number can be passed
    // to GetDirectory again. Index 0 becomes 1, and an index of -1 would reach the script as 0.
    lua_pushinteger(L, System::GetDirectoryIndex(folder.c_str()) + 1);
    return 1;
}

// The system function takes a C string, so the lambda adapts it to the signature BoolOfText
// expects. It captures nothing, which is what allows its conversion to a function pointer.
int InsertDirectory(lua_State* L) {
    return BoolOfText(
        L, [](const std::string& f) { return System::InsertDirectory(f.c_str()); },
        "System.InsertDirectory does not receive a valid string (%s)\n");
}

int RemoveDirectory(lua_State* L) {
    return BoolOfText(
        L, [](const std::string& f) { return System::RemoveDirectory(f.c_str()); },
        "System.RemoveDirectory does not receive a valid string (%s)\n");
}

int RemoveAllDirectories(lua_State*) {
    System::TokenList removed;
    // The call needs a list to fill with the removed entries; it is dropped on return, and the
    // script gets no value.
    System::RemoveDirectoriesStartingWith("", removed);
    System::GetDirectoryQuantity();  // creates the list when it is missing
    return 0;
}

int GetPath(lua_State* L) {
    std::string name;
    if (!ScriptToText(L, 1, name))
        return Refuse(L, "System.GetPath does not receive a valid string (%s)\n", 1);
    // Used when the script gives only a name. A second argument that is present, even as nil, must
    // pass the number test below.
    int mode = System::SM_READ;
    if (lua_gettop(L) >= 2) {
        if (!IsScriptNumber(L, 2))
            return Refuse(
                L, "System.GetPath does not receive a valid integer as the second parameter (%s)\n",
                2);
        mode = ScriptToInt(L, 2);
    }
    const char* path = System::GetPath(name.c_str(), mode);
    // A null path must leave here: lua_pushstring would turn it into a nil, which is one result
    // instead of none.
    if (!path) return 0;
    lua_pushstring(L, path);
    return 1;
}

int NativePath(lua_State* L) {
    return TextOfText(
        L, [](const std::string& p) { return System::NativePath(p); },
        "System.NativePath does not receive a valid string (%s)\n");
}

int NormalizePath(lua_State* L) {
    std::string path;
    if (!ScriptToText(L, 1, path))
        return Refuse(L, "System.NormalizePath does not receive a valid string (%s)\n", 1);
    // The flag is checked before the path is processed, so a refused second argument means that no
    // work was done.
    bool trailing = false;
    if (!OptionalFlag(L, 2, trailing))
        return Refuse(
            L,
            "System.NormalizePath does not receive a valid boolean as the second parameter (%s)\n",
            2);
    return PushText(L, System::NormalizePath(path, trailing));
}

int AbsolutePath(lua_State* L) {
    return TextOfText(L, &System::AbsolutePath,
                      "System.AbsolutePath does not receive a valid string (%s)\n");
}

int ParsePath(lua_State* L) {
    std::string path, name, directory;
    if (!ScriptToText(L, 1, path))
        return Refuse(L, "System.ParsePath does not receive a valid string (%s)\n", 1);
    System::ParsePath(path, name, directory);
    // The push order is the order of the script's results: the name comes first, then the
    // directory, as in "name, directory = QOR.System.ParsePath(p)". Swapping the pushes would
    // break each caller without any error.
    PushText(L, name);
    PushText(L, directory);
    return 2;
}

int ParseExtension(lua_State* L) {
    std::string path, base, extension;
    if (!ScriptToText(L, 1, path))
        return Refuse(L, "System.ParseExtension does not receive a valid string (%s)\n", 1);
    bool lower = false;
    if (!OptionalFlag(L, 2, lower))
        return Refuse(
            L,
            "System.ParseExtension does not receive a valid boolean as the second parameter (%s)\n",
            2);
    // The operation fills both outputs in one call, and the flag, false when the script omits it,
    // is passed on unchanged. The base is then the first result and the extension the second.
    System::ParseExtension(path, base, extension, lower);
    PushText(L, base);
    PushText(L, extension);
    return 2;
}

int GetLastComponent(lua_State* L) {
    return TextOfText(L, &System::GetLastComponent,
                      "System.GetLastComponent does not receive a valid string (%s)\n");
}

int RemoveLastComponent(lua_State* L) {
    return TextOfText(L, &System::RemoveLastComponent,
                      "System.RemoveLastComponent does not receive a valid string (%s)\n");
}

int LocateComponent(lua_State* L) {
    std::string path, component;
    // The path is checked before the component, so when both are refused the message speaks of the
    // path.
    if (!ScriptToText(L, 1, path))
        return Refuse(L, "System.LocateComponent does not receive a valid path string (%s)\n", 1);
    if (!ScriptToText(L, 2, component))
        return Refuse(L, "System.LocateComponent does not receive a valid component string (%s)\n",
                      2);
    return PushText(L, System::LocateComponent(path, component));
}

int GetCurrDirectory(lua_State* L) { return PushText(L, System::GetCurrDirectory()); }

int SetCurrDirectory(lua_State* L) {
    return BoolOfText(L, &System::SetCurrDirectory,
                      "System.SetCurrDirectory does not receive a valid string (%s)\n");
}

// Has three outcomes: a text that is no directory is refused with nil and a message, a directory
// without listed entries gives no value, and otherwise the script gets a table with keys from 1. A
// script must therefore test the result before it loops over it.
int GetDirectoryContents(lua_State* L) {
    std::string folder;
    if (!ScriptToText(L, 1, folder))
        return Refuse(L, "System.GetDirectoryContents does not receive a valid string (%s)\n", 1);
    // The argument has the right type here but the wrong content, so the message shows the folder
    // itself. That is why ScriptErrorf is called directly instead of Refuse, which would show the
    // type name.
    if (!System::IsDirectory(folder))
        return ScriptErrorf(L,
                            "System.GetDirectoryContents does not receive a valid directory (%s)\n",
                            folder.c_str());
    System::TokenList entries;
    if (System::ListDirectory(folder, entries) == 0) return 0;
    return PushTextList(L, entries);
}

int IsFile(lua_State* L) {
    return BoolOfText(L, &System::IsFile, "System.IsFile does not receive a valid string (%s)\n");
}

int IsDirectory(lua_State* L) {
    return BoolOfText(L, &System::IsDirectory,
                      "System.IsDirectory does not receive a valid string (%s)\n");
}

int MakeDirectory(lua_State* L) {
    return BoolOfText(L, &System::MakeDirectory,
                      "System.MakeDirectory does not receive a valid string (%s)\n");
}

int MakePath(lua_State* L) {
    return BoolOfText(L, &System::MakePath,
                      "System.MakePath does not receive a valid string (%s)\n");
}

int FileCopy(lua_State* L) {
    std::string source, destination;
    if (!ScriptToText(L, 1, source))
        return Refuse(L, "System.FileCopy does not receive a valid source path string (%s)\n", 1);
    if (!ScriptToText(L, 2, destination))
        return Refuse(L, "System.FileCopy does not receive a valid destination path string (%s)\n",
                      2);
    // By this point both paths have been accepted, so false here means that the copy itself did
    // not succeed.
    return PushBool(L, System::FileCopy(source, destination));
}

int OpenFileRequest(lua_State* L) {
    std::string title;
    if (!ScriptToText(L, 1, title))
        return Refuse(L, "System.OpenFileRequest does not receive a valid string (%s)\n", 1);
    if (!lua_istable(L, 2))
        return Refuse(L, "System.OpenFileRequest does not receive a valid table (%s)", 2);
    // lua_objlen measures the array part of the table as the # operator does for a plain table. A
    // table with only named keys, such as {ext = "png"}, has length 0 and is refused like an empty
    // one.
    const int count = static_cast<int>(lua_objlen(L, 2));
    if (count == 0) return Refuse(L, "System.OpenFileRequest received an invalid table (%s)", 2);
    std::vector<std::string> extensions;
    for (int i = 1; i <= count; ++i) {
        // Each entry is pushed, read at index -1 and popped in the same round. Without the pop,
        // the stack would grow by one value per entry.
        lua_rawgeti(L, 2, i);
        std::string extension;
        // An entry that does not convert to text is skipped, not refused. The table {"png", true,
        // "jpg"} has a count of 3 but passes on two extensions, and a table of booleans passes on
        // none.
        if (ScriptToText(L, -1, extension)) extensions.push_back(extension);
        lua_pop(L, 1);
    }
    const std::string chosen = System::OpenFileRequest(title, extensions);
    // An empty path stands for no choice and gives no value, so a script can test the result as a
    // condition. An empty string would count as true in Lua.
    return chosen.empty() ? 0 : PushText(L, chosen);
}

// Only the title comes from the script; the second parameter of the request is fixed here. The
// result follows the rule of OpenFileRequest: a path, or no value when the path is empty.
int SaveFileRequest(lua_State* L) {
    std::string title;
    if (!ScriptToText(L, 1, title))
        return Refuse(L, "System.SaveFileRequest does not receive a valid string (%s)\n", 1);
    const std::string chosen = System::SaveFileRequest(title, "");
    return chosen.empty() ? 0 : PushText(L, chosen);
}

int FileLength(lua_State* L) {
    std::string path;
    if (!ScriptToText(L, 1, path))
        return Refuse(L, "System.FileLength does not receive a valid string (%s)\n", 1);
    // Tested before the length is asked for, so a path that names no file is an error with a
    // message and is kept apart from a length of 0.
    if (!System::IsFile(path))
        return ScriptErrorf(L, "System.FileLength does not receive a valid file (%s)\n",
                            path.c_str());
    const uint64_t length = System::FileLength(path);
    // A length of 0 gives no value, so a script sees nil and not 0 for an empty file.
    if (length == 0) return 0;
    // Pushed as a number, which with Lua's usual double is exact up to 2^53 bytes. lua_pushinteger
    // would first pass the length through a signed integer type that may be narrower.
    lua_pushnumber(L, static_cast<lua_Number>(length));
    return 1;
}

int IsLocal(lua_State* L) {
    return BoolOfText(L, &System::IsLocal, "System.IsLocal does not receive a valid string (%s)\n");
}

int IsFTP(lua_State* L) {
    return BoolOfText(L, &System::IsFTP, "System.IsFTP does not receive a valid string (%s)\n");
}

int IsHTTP(lua_State* L) {
    return BoolOfText(L, &System::IsHTTP, "System.IsHTTP does not receive a valid string (%s)\n");
}

int IsAbsolutePath(lua_State* L) {
    return BoolOfText(L, &System::IsAbsolutePath,
                      "System.IsAbsolutePath does not receive a valid string (%s)\n");
}

int IsArchivePath(lua_State* L) {
    return BoolOfText(L, &System::IsArchivePath,
                      "System.IsArchivePath does not receive a valid string (%s)\n");
}

int GetArchivePath(lua_State* L) {
    return TextOfText(L, &System::GetArchivePath,
                      "System.GetArchivePath does not receive a valid string (%s)\n");
}

int FileExists(lua_State* L) {
    return BoolOfText(L, &System::FileExists,
                      "System.FileExists does not receive a valid string (%s)\n");
}

// Scripts know this function as DisplayMessage. The C++ name differs so that the call below
// reaches the outer DisplayMessage; with the same name, the lookup would stop at this function.
// ShowFatalMessage is named differently for the same reason.
int ShowMessage(lua_State* L) {
    std::string text;
    if (!ScriptToText(L, 1, text))
        return Refuse(L, "System.DisplayMessage does not receive a valid string (%s)\n", 1);
    DisplayMessage(text);
    return 0;
}

int ShowFatalMessage(lua_State* L) {
    std::string text;
    if (!ScriptToText(L, 1, text))
        return Refuse(L, "System.DisplayFatalMessage does not receive a valid string (%s)\n", 1);
    DisplayFatalMessage(text);
    return 0;
}

int RequestTermination(lua_State*) {
    // Returns no value to the script, so a script learns nothing from the call about whether or
    // when the program ends.
    System::RequestTermination();
    return 0;
}

int OpenURL(lua_State* L) {
    return BoolOfText(L, &System::OpenURL, "System.OpenURL does not receive a valid string (%s)\n");
}

int ParseTokens(lua_State* L) {
    std::string text;
    if (!ScriptToText(L, 1, text))
        return Refuse(L, "System.ParseTokens does not receive a valid string (%s)\n", 1);
    // A text that yields no tokens gives no value, not an empty table, because PushTextList
    // returns 0 for an empty list.
    System::TokenList tokens;
    System::ParseTokens(text, tokens);
    return PushTextList(L, tokens);
}

// Treats 0 as "not known" by giving no value, so the script sees nil. Each other value is pushed,
// negative ones included.
int PushNonZero(lua_State* L, int value) {
    if (value == 0) return 0;
    lua_pushinteger(L, value);
    return 1;
}

int GetOSVendor(lua_State* L) { return PushNonZero(L, System::GetOSVendor()); }

int GetOSVersion(lua_State* L) { return PushNonZero(L, System::GetOSVersion()); }

int GetOSVersionName(lua_State* L) {
    lua_pushstring(L, System::GetOSVersionName());
    return 1;
}

int GetPlatform(lua_State* L) {
    // This is the value of PLATFORM_WINDOWS in CONSTANTS, so a script can compare the two. Both
    // are written as plain numbers and must be changed together.
    lua_pushinteger(L, 0);
    return 1;
}

int GetVersion(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(System::GetVersion()));
    return 1;
}

// The low 32 bits of a file time, as a signed 32-bit integer.
int PushLow32(lua_State* L, int64_t time) {
    // The unsigned casts drop the high half, and the last cast reads the top remaining bit as a
    // sign: 0x1FFFFFFFF keeps 0xFFFFFFFF and is pushed as -1. Times that lie a multiple of 2^32
    // apart therefore give the same number, and a later time can give a smaller one.
    lua_pushinteger(L, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(time))));
    return 1;
}

int FileTime(lua_State* L) {
    std::string path;
    if (!ScriptToText(L, 1, path))
        return Refuse(
            L, "System.FileTime(file[,changed]) does not receive a valid filename string (%s)\n",
            1);
    bool changed = false;
    if (!OptionalFlag(L, 2, changed))
        return Refuse(
            L, "System.FileTime(file,changed) does not receive a valid boolean change flag (%s)\n",
            2);
    // The flag selects the time that System::FileTime reports and is false when omitted. Only the
    // low half of that time reaches the script, as in LastFileTime.
    return PushLow32(L, System::FileTime(path, changed));
}

int LastFileTime(lua_State* L) {
    std::string path;
    if (!ScriptToText(L, 1, path))
        return Refuse(
            L, "System.LastFileTime(file) does not receive a valid filename string (%s)\n", 1);
    return PushLow32(L, System::LastFileTime(path));
}

// One script name with the C function it calls. The name is the key in the library table and may
// differ from the C++ name.
struct LibraryFunction {
    const char* name;
    lua_CFunction function;
};

// RegisterSystemLibrary stores each pair in the library table, so a function is out of reach for
// scripts until it is listed here. Names must be unique, as a later entry would replace an earlier
// one without notice.
const LibraryFunction FUNCTIONS[] = {
    {"GetTime", &GetTime},
    {"GetDirectoryQuantity", &GetDirectoryQuantity},
    {"GetDirectory", &GetDirectory},
    {"InsertDirectory", &InsertDirectory},
    {"RemoveDirectory", &RemoveDirectory},
    {"RemoveAllDirectories", &RemoveAllDirectories},
    {"GetPath", &GetPath},
    {"NativePath", &NativePath},
    {"NormalizePath", &NormalizePath},
    {"AbsolutePath", &AbsolutePath},
    {"ParsePath", &ParsePath},
    {"ParseExtension", &ParseExtension},
    {"GetLastComponent", &GetLastComponent},
    {"RemoveLastComponent", &RemoveLastComponent},
    {"LocateComponent", &LocateComponent},
    {"GetCurrDirectory", &GetCurrDirectory},
    {"SetCurrDirectory", &SetCurrDirectory},
    {"GetDirectoryContents", &GetDirectoryContents},
    {"IsFile", &IsFile},
    {"IsDirectory", &IsDirectory},
    {"MakeDirectory", &MakeDirectory},
    {"MakePath", &MakePath},
    {"FileCopy", &FileCopy},
    {"OpenFileRequest", &OpenFileRequest},
    {"SaveFileRequest", &SaveFileRequest},
    {"FileLength", &FileLength},
    {"IsLocal", &IsLocal},
    {"IsFTP", &IsFTP},
    {"IsHTTP", &IsHTTP},
    {"IsAbsolutePath", &IsAbsolutePath},
    {"IsArchivePath", &IsArchivePath},
    {"GetArchivePath", &GetArchivePath},
    {"FileExists", &FileExists},
    {"DisplayMessage", &ShowMessage},
    {"DisplayFatalMessage", &ShowFatalMessage},
    {"RequestTermination", &RequestTermination},
    {"OpenURL", &OpenURL},
    {"ParseTokens", &ParseTokens},
    {"GetOSVendor", &GetOSVendor},
    {"GetOSVersion", &GetOSVersion},
    {"GetOSVersionName", &GetOSVersionName},
    {"GetPlatform", &GetPlatform},
    {"GetVersion", &GetVersion},
    {"FileTime", &FileTime},
    {"LastFileTime", &LastFileTime},
};

struct LibraryConstant {
    const char* name;
    int value;
};

// These share one table with the functions and are stored after them, so a constant with a
// function's name would hide that function. The entries taken from System follow its values by
// themselves; the two platform numbers are written out here.
const LibraryConstant CONSTANTS[] = {
    {"PLATFORM_WINDOWS", 0},
    {"PLATFORM_MACINTOSH", 1},
    {"SM_READ", System::SM_READ},
    {"SM_WRITE", System::SM_WRITE},
    {"SM_READ_WRITE", System::SM_READ_WRITE},
    {"OSV_APPLE", System::OSV_APPLE},
    {"OSV_MICROSOFT", System::OSV_MICROSOFT},
    {"OSV_UNKNOWN", System::OSV_UNKNOWN},
    {"VER_OSX_PANTHER_OR_BELOW", System::VER_OSX_PANTHER_OR_BELOW},
    {"VER_OSX_TIGER", System::VER_OSX_TIGER},
    {"VER_OSX_LEOPARD", System::VER_OSX_LEOPARD},
    {"VER_WINDOWS_95", System::VER_WINDOWS_95},
    {"VER_WINDOWS_98", System::VER_WINDOWS_98},
    {"VER_WINDOWS_ME", System::VER_WINDOWS_ME},
    {"VER_WINDOWS_NT", System::VER_WINDOWS_NT},
    {"VER_WINDOWS_2000", System::VER_WINDOWS_2000},
    {"VER_WINDOWS_XP", System::VER_WINDOWS_XP},
    {"VER_WINDOWS_2003", System::VER_WINDOWS_2003},
    {"VER_WINDOWS_VISTA", System::VER_WINDOWS_VISTA},
    {"VER_UNKNOWN", System::VER_UNKNOWN},
};

// The text that tostring(QOR.System) gives. ClassConcat obtains it through the global tostring, so
// a change here changes concatenation too.
int ClassToString(lua_State* L) {
    lua_pushliteral(L, "class QOR.System");
    return 1;
}

// text .. QOR.System or QOR.System .. text; the class's text comes from the global
// tostring.
int ClassConcat(lua_State* L) {
    std::string left, right;
    const bool leftIsText = ScriptToText(L, 1, left);
    // The right operand is read only when the left one is no text, so exactly one of the two
    // strings is filled when the test below passes.
    const bool rightIsText = !leftIsText && ScriptToText(L, 2, right);
    // Raised as a Lua error, unlike the refusals of the library's functions: an operator that
    // returned nil and a message would just make nil the value of the script's expression.
    if (!leftIsText && !rightIsText)
        return luaL_error(L, "class QOR.%s can only be concatened with strings!\n", "System");
    const int classIndex = leftIsText ? 2 : 1;
    // Going through the global lets a script's own replacement of tostring take effect. With the
    // standard one, the call ends in ClassToString through the __tostring entry.
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, classIndex);
    lua_call(L, 1, 1);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // The text is copied before the pop, since Lua guarantees the pointer only while the value is
    // on the stack. A replaced tostring may return something that is no text; the null pointer
    // then becomes an empty string.
    const std::string classText = text ? std::string(text, length) : std::string();
    lua_pop(L, 1);
    // Keeps the operands in the order of the script: "a" .. QOR.System gives "aclass QOR.System",
    // and the reverse gives "class QOR.Systema".
    const std::string result = leftIsText ? left + classText : classText + right;
    return PushText(L, result);
}

}  // namespace

bool RegisterSystemLibrary(lua_State* L) {
    const int top = lua_gettop(L);
    const int ns = GetNamespaceTable(L);
    lua_getfield(L, ns, "System");
    // An existing table is left as it is, so a second call neither replaces the library nor
    // discards what a script has added to it.
    if (lua_istable(L, -1)) {
        lua_settop(L, top);
        return true;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    // An absolute index, because the pushes below would shift a relative one.
    const int library = lua_gettop(L);
    // lua_setfield pops the value it stores, so a copy is stored and the original stays on the
    // stack to be filled.
    lua_pushvalue(L, library);
    lua_setfield(L, ns, "System");
    // This metatable has no __index, so an unknown name such as QOR.System.Foo is simply nil.
    lua_newtable(L);
    lua_pushcfunction(L, &ClassToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushcfunction(L, &ClassConcat);
    lua_setfield(L, -2, "__concat");
    lua_setmetatable(L, library);
    for (const LibraryFunction& f : FUNCTIONS) {
        lua_pushstring(L, f.name);
        lua_pushcfunction(L, f.function);
        lua_rawset(L, library);
    }
    for (const LibraryConstant& c : CONSTANTS) {
        lua_pushstring(L, c.name);
        lua_pushinteger(L, c.value);
        lua_rawset(L, library);
    }
    // Drops the library table and whatever else was pushed here; the namespace table keeps the
    // library alive.
    lua_settop(L, top);
    return true;
}

}  // namespace QOR
