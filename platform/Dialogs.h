#pragma once
// Questions and notices to the user, and the debugger's output and break.

namespace platform {

enum class BoxAnswer { Yes, No, Cancel };

// Answers a Yes/No/Cancel question in place of a message box (a display layer or a test).
using BoxAnswerer = BoxAnswer (*)(const char* title, const char* text);

// Installs the answerer of questions; null restores the headless behaviour.
void SetBoxAnswerer(BoxAnswerer answerer);

// Asks the user a Yes/No/Cancel question. Without an answerer (headless) the text goes to
// the error output and the answer is Yes.
BoxAnswer AskYesNoCancel(const char* title, const char* text);

// Sends a text to the debugger's output (the error output here).
void DebugOutput(const char* text);

// Whether a debugger is attached to the process.
bool IsBeingDebugged();

// Stops in the debugger when one is attached; does nothing otherwise.
void BreakIntoDebugger();

} // namespace platform
