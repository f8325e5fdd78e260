#pragma once
// The headless application the build's resource tools write their files in: its scratch spool
// environment lives in a temporary folder that is removed afterwards, and it never needs a
// display.

#include <functional>

class CSpoolSys;

// Runs work with the application's scratch spool system; work's answer, or 1 (with a message
// naming the tool) when the folder or the environments cannot be made.
int RunInScratchAppl(const char* tool, const std::function<int(CSpoolSys* scratch)>& work);
