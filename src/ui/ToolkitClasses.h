// ToolkitClasses: the script classes of the toolkit, registered into a script machine base
// classes first. The toolkit's classes are outside the engine's fixed registration order;
// the application's class registration runs this for every new machine (as its external
// loader), after the engine's classes.
#pragma once

namespace QOR {

class VirtualMachine;

// True when every class is registered (or already was).
bool RegisterToolkitClasses(VirtualMachine* machine);

}  // namespace QOR
