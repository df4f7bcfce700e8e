// One running instance of a program per folder. The first process to take the lock file of
// the folder listens on a local socket beside it; a later one, refused the lock, asks the first
// through that socket to come forward and learns that it is not the first.
#pragma once

#include <string>

namespace QOR::Platform {

// An instance holds two descriptors, its lock file and its listening socket (-1 for none),
// which the caller keeps. Takes the instance of an existing folder into lock and socket: false when another process holds it
// (it was asked to come forward); true for the first instance, and also when no lock file can
// be made there (nothing to coordinate with).
bool AcquireInstance(const std::string& folder, int& lock, int& socket);
// Gives the instance of the folder up: the socket goes, the lock is released.
void ReleaseInstance(const std::string& folder, int& lock, int& socket);
// The number of requests to come forward that later instances made since the last call,
// without waiting for any.
int TakeInstanceRequests(int socket);

}  // namespace QOR::Platform
