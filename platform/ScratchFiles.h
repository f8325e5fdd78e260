#pragma once
// Scratch files that several instances of the program share a folder for: a file an instance
// uses is locked by it for as long as it runs, so that another instance's search for free names
// passes it by, and a file no process holds is left over from an instance that ended.

#include <string>

namespace platform {

// Holds the folder's own lock (waiting for it): while held, no other instance searches the
// folder or takes a name in it. A handle for UnlockFolder; -1 when the folder cannot be opened.
int LockFolder(const std::string& folder);
void UnlockFolder(int handle);
// Whether another process holds the file. A file nobody holds is deleted (and so is free); a
// missing file is free. A path that is no plain file (a link among them) counts as held.
bool ScratchFileHeld(const std::string& path);
// Takes the file for this process until ReleaseScratchFile: -1 when it cannot be opened or
// another process holds it.
int HoldScratchFile(const std::string& path);
void ReleaseScratchFile(int handle);

} // namespace platform
