// What the media tests stand on: the start-up list run once per process, an application
// script machine that holds the preferences (made with the media script classes while
// MediaManager::RegisteringApplicationMachine is raised, so the defaults are registered), the
// media services started, and a triangle mesh for scenes with render settings. A test that
// destroys the machine or stops the services gets them back from EnsureMediaStarted.
#pragma once

#include <initializer_list>
#include <string>

#include "object/ObjectPointer.h"
#include "scene/TriMesh.h"

struct lua_State;

namespace QOR {
class Object;
class VirtualMachine;
}  // namespace QOR

namespace QOR::Test {

// Runs the start-up list (once), makes the application machine when there is none and
// starts the media services when they are stopped.
void EnsureMediaStarted();
// The application machine, made when there is none.
VirtualMachine* ApplicationMachine();
void DestroyApplicationMachine();
// Runs a chunk in the application machine; false (with a test failure) when it fails.
bool RunInApplication(const std::string& chunk);
// The bytes of a native object file holding the objects at top level, in order.
std::string NativeFileBytes(std::initializer_list<Object*> objects);
// The type and text of a preference entry as a script sees them ("number 12", "nil").
std::string PrefEntry(const std::string& name);

// A triangle mesh with one triangle.
ObjectPointer<TriMesh> MakeOneTriangleMesh();
// Whether the process has the file (a module or library, by its file name) mapped.
bool IsMapped(const std::string& fileName);

}  // namespace QOR::Test
