#pragma once
// The VRML 1.0 import: the file and header checks, the reading phase (scanner and parser into a
// node tree), the conversion phase, progress, cancelling and the message of a failed parse.

#include <cstddef>
#include <cstdint>

#include "quarn/files/PluginAbi.h"

struct SPlugInString;
extern const SPlugInString kVrmlStrings[];
extern const size_t kVrmlStringCount;

// 1 when the path names a VRML file by its extension (".wrl" in either case after at least one
// character); the file is not opened.
bool VrmlProbePath(const char* path);

// Imports the file at path into the host's document: 0 (also after a cancel while reading, or a
// failed parse, whose message is shown), or a plug-in result code.
int32_t ImportVrmlFile(const PluginHostTable* host, const char* path);
