#pragma once
// A line on the error output when the program ends by a fatal signal (a crash or an abort), so
// that a user who started it from a terminal learns why it went.

namespace platform {

// Installs the report for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: "<program>: ended by
// signal <number> (<name>)." is written, then the handler that was there before takes the signal
// as it would have (the default action ends the process, a sanitizer's report follows). Only
// the program calls it; the name is kept, not copied.
void ReportFatalSignals(const char* program);

} // namespace platform
