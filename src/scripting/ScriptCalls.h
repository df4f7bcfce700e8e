// ScriptCalls: a count of the calls from scripts into engine objects (methods, properties and
// metamethods of the script classes), in every machine. Whoever draws only when something
// changed reads it to learn that a script may have changed what it shows since it last looked.
#pragma once

#include <cstdint>

namespace QOR {

uint64_t GetScriptCallSerial();

}  // namespace QOR
