#include "ui/MediaHooks.h"

namespace QOR {

constinit bool (*MediaHooks::Initialize)() = nullptr;
constinit void (*MediaHooks::Terminate)() = nullptr;
constinit int (*MediaHooks::RegisterScriptClasses)(lua_State*) = nullptr;
constinit int (*MediaHooks::ListSceneFileTypes)(std::deque<std::string>&) = nullptr;
constinit bool MediaHooks::RegisteringApplicationMachine = false;

}  // namespace QOR
