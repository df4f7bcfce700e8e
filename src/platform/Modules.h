// Parts of the platform layer that live in modules of their own, loaded at their first use:
// the libraries behind them are many and large, and a start that never uses them should not
// load them.
#pragma once

namespace QOR::Platform {

// The function named entry of the module fileName, loaded once and kept to the end of the
// process; null when the module cannot be found or loaded, or lacks that function. The
// module is looked for beside the executable, in the library folder of an installed program
// ("<executable folder>/../lib/qor3d") and where the build made it.
void* FindModuleEntry(const char* fileName, const char* entry);

}  // namespace QOR::Platform
