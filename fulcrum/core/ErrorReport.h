#pragma once
// Result-code helpers, the map from system errors, and the unrecoverable-error exit.

#include "fulcrum/core/ResultCodes.h"

#include <cstdint>

// The last result code a framework operation stored.
extern int32_t err_;

// The code, or 1 (generic failure) when the code is 0.
int32_t FulcrumError_(int32_t code);

// Ends the program after telling the user; never returns.
[[noreturn]] void Fatality_(const char* file, uint32_t line, const char* text);
