// SystemScript: the script library QOR.System, through which scripts reach the system
// layer (time, search directories, paths and addresses, files and folders, dialogs, message
// boxes, the operating-system version and termination). A table of plain functions and
// integer constants, called with a dot: QOR.System.GetTime().
#pragma once

struct lua_State;

namespace QOR {

// Creates QOR.System in the state unless it exists already. Leaves the stack as it was;
// always true.
bool RegisterSystemLibrary(lua_State* L);

}  // namespace QOR
