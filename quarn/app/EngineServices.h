#pragma once
// The program-wide services the render engine runs on, installed once when the program starts and
// taken back when it ends: the primitives' shared geometry tables, the sky's and the lights'
// shading services, the base texture operations, the texture noise tables, the document's sky and
// light makers, the conversions' material copy and the render's application callbacks.

#include <cstdint>

// Installs every service in order: 0, or the shared geometry's error (nothing else is then
// installed).
[[nodiscard]] int32_t InstallEngineServices();
// Frees what InstallEngineServices made.
void RemoveEngineServices();
