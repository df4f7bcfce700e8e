// DisplayLoss: the end of the program when its connection to the X server goes (the server
// stopped, the session ended). Xlib cannot go on without the connection and would end the
// process at once, so the program saves what it must (the handler given here, run on the
// user-interface thread) and ends with exit code 0, as a quit does. A connection of another
// thread that notices the loss first leaves the end to the user-interface thread, whose own
// connection notices it at its next look.
#pragma once

namespace QOR::Platform {

// Call on the user-interface thread once the window system has started; a later call
// replaces the handler.
void InstallDisplayLossHandler(void (*save)());

}  // namespace QOR::Platform
