#pragma once
// The floating-point unit's status and exception masks.

namespace platform {

// Clears the status flags and masks every floating-point exception (invalid, denormal,
// divide by zero, overflow, underflow, inexact) on both the SSE and the x87 unit.
void ClearAndMaskFloatingPoint();

// Whether every exception is masked on the SSE unit, the denormal one included.
bool FloatingPointMasked();

} // namespace platform
