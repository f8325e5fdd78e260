#pragma once
// Starting other programs by their path and arguments (never through a shell), reading what a
// short-lived one writes, and telling whether a started one still runs.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Runs the program with the arguments, its standard output and error into a pipe, and waits
// for it to end within the time: true with at most maxBytes of what it wrote; false when it
// cannot be started, writes nothing or outlives the time (it is then ended).
bool RunAndCapture(const std::vector<std::string>& argv, uint32_t milliseconds, uint32_t maxBytes, std::string& out);

// Starts the program; its process id (0 when it cannot be started, with errno's value in error).
int32_t StartProgram(const std::vector<std::string>& argv, int32_t& error);
// Whether the started process still runs (its exit is collected when it ended).
bool ProgramRunning(int32_t pid);
// Ends the started process.
void EndProgram(int32_t pid);

// A read-only value of the program's registry stand-in: the file named by QUARN_REGISTRY_FILE,
// else $XDG_CONFIG_HOME/quarn/registry (~/.config/quarn/registry), of lines
// "ROOT\Key\Path\Value=text". False when the file or the value is absent.
bool ReadRegistryString(const char* root, const char* key, const char* value, std::string& out);

} // namespace platform
