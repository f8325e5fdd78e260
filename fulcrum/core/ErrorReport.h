#pragma once
// Result-code helpers, the map from system errors, the texts of the codes, the debugging
// reports and the unrecoverable-error exit.

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/XPException.h"

#include <cstddef>
#include <cstdint>

// The last result code a framework operation stored.
extern int32_t err_;

// The code, or 1 (generic failure) when the code is 0.
int32_t FulcrumError_(int32_t code);

// Maps a Win32 error number to a framework code (0 stays 0, unknown numbers give 1).
int32_t FulcrumWinError_(int32_t win32Error);
// Maps the calling thread's last system error (errno).
int32_t FulcrumWinError_();
// The same maps, but never 0: the result is always a failure code.
int32_t FulcrumWinE_(int32_t win32Error);
int32_t FulcrumWinE_();
int32_t FWE_(int32_t win32Error);
int32_t FWE_();

// Maps an errno value to the framework codes of the same failures.
int32_t FulcrumErrnoError_(int errnoValue);

// False for success and for the statuses 24 to 27: whether a code deserves a report.
bool FulcrumReportError_(int32_t code);

// Writes the text of a code into buffer (at most size bytes, terminated) and returns it.
// Ends the program when the application object is not valid.
char* FulcrumErrorDesc_(int32_t code, char* buffer, size_t size);

// The built-in English text of a code; null for codes without one (including 24 to 27).
const char* FulcrumBuiltInErrorText_(int32_t code);
// The number of a code's text in the "errors_" text list; 0 for codes without one.
int32_t FulcrumErrorEntry_(int32_t code);

// Looks up entry `entry` of the "errors_" text list; writes it and answers true when found.
using FulcrumErrorTextProc_ = bool (*)(int32_t entry, char* buffer, size_t size);
// Installs the lookup of translated error texts (null: built-in texts only).
void FulcrumSetErrorTextProc_(FulcrumErrorTextProc_ proc);

// Debugging reports. Notifications print a line and ask whether to go on, stop in the
// debugger or silence the report site; assertions and verifications print a line and stop
// in the debugger when one is attached.

// Non-zero: the notification calls do nothing.
extern uint8_t gFulcrumDontNotify_;
// The line end of every report line.
extern const char* const newline_;

void Notify_(const char* file, uint32_t line);
void NotifyN_(const char* file, uint32_t line, int32_t value);
void NotifyU_(const char* file, uint32_t line, uint32_t value);
void NotifyH_(const char* file, uint32_t line, uint32_t value);
void NotifyF_(const char* file, uint32_t line, double value);
void NotifyR_(const char* file, uint32_t line, const char* text);
// Reports err_ (silent for the statuses 24 to 27).
void NotifyOS_(const char* file, uint32_t line);
void Assert_(const char* file, uint32_t line);
void AssertR_(const char* file, uint32_t line, const char* text);
void AssertOS_(const char* file, uint32_t line);
void Verify_(const char* file, uint32_t line);
void VerifyR_(const char* file, uint32_t line, const char* text);
void VerifyOS_(const char* file, uint32_t line);

// The key under which a report site is silenced: line + 4 x a hash of the file name.
uint32_t FulcrumNotifySiteKey_(const char* file, uint32_t line);

// Ends the program after telling the user; never returns.
[[noreturn]] void Fatality_(const char* file, uint32_t line, const char* text);
