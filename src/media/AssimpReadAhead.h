// AssimpReadAhead: a model named when the program starts is read by the Assimp library on a
// thread of its own while the program opens its windows and their renderers, so that the
// module's load and the library's read (whose reader buffers are large and fresh) are done
// when the open asks for the scene.
//
// The thread loads the library's module for any file. It reads the file when the file goes
// to the library with the default preferences (AssimpAdapter::ReadsByDefault), is named by an
// absolute path and is small enough that its read shows no progress worth seeing; it reads
// with the default preferences' settings, and through local files only: a read that needed
// the search directories is thrown away. The adapter's import of the same name then takes
// the scene (or the library's error) when its settings are the same; any other open reads
// as before. All functions are the main thread's.
#pragma once

#include <string>

#include "media/AssimpAdapter.h"

struct aiScene;

namespace QOR {

namespace AssimpReadAhead {

// Starts the thread for the file named at start (after any earlier one is dropped). The
// library's logging is started first, so that the read logs what an import would.
void Start(const std::string& path);
// Whether the file of that name was read with those settings: then `scene` is the library's
// scene, which the caller owns and frees through the library, or null with the library's
// `error`. Waits for the thread. False, with nothing taken, for any other name; the read is
// dropped when it cannot be used.
bool Take(const std::string& path, const AssimpAdapter::ReadSettings& settings, aiScene*& scene,
          std::string& error);
// Waits for the thread and frees a scene nobody took. Called when the first open is done and
// before the library's logging stops.
void Drop();

}  // namespace AssimpReadAhead

}  // namespace QOR
