#include "platform/Modules.h"

#include <dlfcn.h>

#include <string>
#include <vector>

#include "platform/Process.h"

namespace QOR::Platform {

void* FindModuleEntry(const char* fileName, const char* entry) {
    const std::string program = ExecutableFolder();
    std::vector<std::string> places;
    if (!program.empty()) {
        places.push_back(program + "/" + fileName);
        places.push_back(program + "/../lib/qor3d/" + fileName);
    }
#ifdef QOR_MODULE_FOLDER
    places.push_back(std::string(QOR_MODULE_FOLDER) + "/" + fileName);
#endif
    for (const std::string& place : places) {
        // Never closed: unloading would take the libraries under the module along, with
        // whatever they still hold.
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) continue;
        if (void* function = dlsym(module, entry)) return function;
    }
    return nullptr;
}

}  // namespace QOR::Platform
