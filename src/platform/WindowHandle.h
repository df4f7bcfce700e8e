// WindowHandle: the identity of a native window, to which messages are addressed. The
// windowing code hands out one per native window; everything else only compares it.
#pragma once

namespace QOR::Platform {

using WindowHandle = void*;

}  // namespace QOR::Platform
