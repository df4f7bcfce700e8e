// The viewer's configuration script: a Lua chunk in the per-user data folder that defines the
// Open Recent list, the preferences and the view's background colour and returns them after
// the main window's rectangle and maximised flag. A main viewer window writes the full form
// when it stops; any other viewer window writes the short form (rectangle and maximised flag),
// which never replaces a full form already on disk. Every text is written as a Lua string
// literal, so any path, thumbnail name or string preference reads back unchanged.
#pragma once

#include <string>
#include <vector>

#include "math/ColorRGBA.h"
#include "math/Rectangle.h"
#include "viewer/RecentEntry.h"

struct lua_State;

namespace QOR {

class VirtualMachine;

class ViewerConfigurationScript {
public:
    // The most script machine instructions a configuration or start-up script may run: far
    // above what a written configuration takes, a fraction of a second of an endless loop.
    static constexpr int WORK_BOUND = 20000000;

    // Locates the script file on the search folders and runs it protected, stopped once it
    // has run `bound` instructions; the results stay on the stack on success. A failure is
    // logged ("Error: ..."), its text goes to *error when given.
    static bool Run(VirtualMachine* machine, const char* name, std::string* error = nullptr,
                    int bound = WORK_BOUND);
    // The same for a script file whose path a search answered already.
    static bool RunFile(VirtualMachine* machine, const std::string& path,
                        std::string* error = nullptr, int bound = WORK_BOUND);

    // The file name of a window class's script: the type name without "QOR." and ".lua".
    static std::string GetFileName(const std::string& typeName);

    // "return QOR.Rectangle(x,y,width,height)".
    static std::string FormatRectangle(const Rectangle& rectangle);
    // Appends "    {"path", "thumbnail", visits, time},\n" for an entry with a path; the time
    // is the low 32 bits of the file time. Nothing for an empty path.
    static void WriteRecentEntry(const RecentEntry& entry, std::string& text);

    // The full form; entries in file order (the oldest first), preferences as the fields of a
    // table constructor.
    static std::string FormatFull(const std::string& name, const std::vector<RecentEntry>& entries,
                                  const std::string& preferences, const ColorRGBA& background,
                                  const Rectangle& rectangle, bool maximized);
    // The short form: the first line and the rectangle with the maximised flag.
    static std::string FormatShort(const std::string& name, const Rectangle& rectangle,
                                   bool maximized);
    // Whether a script text is the full form (it defines the Open Recent table).
    static bool IsFullForm(const std::string& text);

    // Writes the text to the path through a temporary file that replaces the old one only once
    // it is complete. A short-form text leaves a full form already at the path untouched.
    // False when nothing was written.
    static bool Write(const std::string& path, const std::string& text);

    // The entries of the Open Recent table at the stack index, in file order: a table element
    // gives path, thumbnail, visits and time; a text element a path. Elements without a path
    // and of other types are skipped.
    static std::vector<RecentEntry> ReadRecentEntries(lua_State* state, int index);

    // What the application takes from the script's results, which start at the stack index
    // (count values): the rectangle (value 1) and the maximised flag (value 2), each only when
    // present with its type; the preferences table (value 4) is loaded into the preferences.
    static void ReadStartup(lua_State* state, int first, int count, Rectangle& rectangle,
                            bool& maximized);
};

}  // namespace QOR
