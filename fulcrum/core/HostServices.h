#pragma once
// What the framework's lower areas (core, imaging, ui) and the code built on them take from the
// application that runs them: its scratch and discard spool environments, its resource
// environment, its memory-recovery chain, its error reports, the busy pointer and the paths in
// its folders. The application installs the answers when it is made and takes them back when it
// goes (fulcrum/appl/Appl.cpp); with none installed, each answers as its comment says.

#include "fulcrum/core/SpoolSys.h"

#include <cstdint>

class CFileSp;
class CMemRecover;
class CResourceEnv;

// The folders a path can be relative to.
enum class EHostFolder : uint8_t {
    kProgram,   // the program's own folder
    kFramework, // the framework's folder beside the program
    kData,      // the application's data folder
};

struct SHostServices {
    // The scratch and discard spool environments and the resource environment (none: null).
    CSpoolEnv* (*scratchSpool)() = nullptr;
    CSpoolEnv* (*discardSpool)() = nullptr;
    CResourceEnv* (*resources)() = nullptr;
    // The memory-recovery chain, null while the application is not valid (none: null).
    CMemRecover* (*memRecover)() = nullptr;
    // Whether there is an application object, and whether it is made and valid (none: false).
    bool (*present)() = nullptr;
    bool (*ready)() = nullptr;
    // The "errors_" notification of a code (none: nothing).
    void (*tell)(int32_t code) = nullptr;
    // The last-resort message to the user (none: nothing).
    void (*notifyError)(const char* text) = nullptr;
    // The message of a fatal error, with the menu bar shown for it (none: standard error).
    void (*notifyFatal)(const char* text) = nullptr;
    // The pointer shows that the program is busy, or ready again (none: nothing); whether it
    // shows busy (none: false); a hidden pointer is shown (none: nothing).
    void (*setPointerBusy)(bool busy) = nullptr;
    bool (*pointerBusy)() = nullptr;
    void (*revealPointer)() = nullptr;
    // A path relative to one of the application's folders (none: kErrUnexpectedStatus).
    int32_t (*resolve)(EHostFolder folder, const char* path, CFileSp& out) = nullptr;
};

// The installed services. Installing is for start-up and shutdown: they are read without a lock.
const SHostServices& HostServices();
void SetHostServices(const SHostServices& services);

CSpoolEnv* HostScratchSpool();
CSpoolEnv* HostDiscardSpool();
CResourceEnv* HostResources();
CMemRecover* HostMemRecover();
bool HostPresent();
bool HostReady();
void HostTell(int32_t code);
void HostNotifyError(const char* text);
void HostNotifyFatal(const char* text);
void HostSetPointerBusy(bool busy);
bool HostPointerBusy();
void HostRevealPointer();
int32_t HostResolve(EHostFolder folder, const char* path, CFileSp& out);
