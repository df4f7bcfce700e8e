// Loading the graphics driver ahead of the first window. The first OpenGL window of a process
// has the GL library load the display's driver, and a software rasteriser's driver brings a
// compiler library of some 100 MB to map and relocate: a fifth of a second or more of the
// start, spent before anything can be drawn. StartDriverPreload has a thread of its own open
// a connection to the display and ask the GL library about that display's screen, which loads
// the same driver, while the program goes on with the part of its start that needs none; the
// first window then finds the driver loaded. Nothing starts without an X display or when
// another window system is asked for.
#pragma once

namespace QOR::Platform {

void StartDriverPreload();

// Waits for the thread and closes its connection. Called once a window of the program has
// the driver loaded for itself, so that the connection's hold on the driver is not the last;
// the end of the process calls it too.
void EndDriverPreload();

}  // namespace QOR::Platform
