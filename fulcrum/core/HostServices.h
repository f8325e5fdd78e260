#pragma once
// What the framework's lower areas (core, imaging, ui) and the code built on them take from the
// application that runs them: its scratch and discard spool environments, its resource
// environment, its memory-recovery chain, its error reports, the busy pointer, the keys and
// button held and the events waiting, and the paths in its folders. The application installs the answers when it is made and takes them back when it
// goes (fulcrum/appl/Appl.cpp); with none installed, each answers as its comment says.

#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>

class CFileSp;
class CMemBlock;
class CMemRecover;
class CResourceEnv;

// The folders a path can be relative to.
enum class EHostFolder : uint8_t {
    kProgram,   // the program's own folder
    kFramework, // the framework's folder beside the program
    kData,      // the application's data folder
};

// The keys whose state can be asked.
enum class EHostKey : uint8_t {
    kShift,
    kControl,
    kOption,
    kCommand,
    kSpace,
    kCapsLock,
    kUserCancel, // the key combination that cancels a long operation
};

// The events that can be waiting in the event queue.
enum class EHostEvents : uint8_t {
    kInterruption, // a button press or a key press
    kButtonPresses,
    kKeyPresses,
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
    // The pointer is hidden until it is shown again, and shown again (none: nothing).
    void (*hidePointer)() = nullptr;
    void (*showPointer)() = nullptr;
    // The pointer's place on the desktop (none: the origin); while the button is held, its place
    // on each call, false once the button is let go (none: false).
    C2iVector (*pointerLoc)() = nullptr;
    bool (*trackMouseDown)(C2iVector& out) = nullptr;
    // The pointer is put at a place on the desktop (none: nothing).
    void (*setPointerLoc)(const C2iVector& point) = nullptr;
    // Whether a key, or a key by its virtual-key code, is held now (none: false).
    bool (*keyHeld)(EHostKey key) = nullptr;
    bool (*virtualKeyHeld)(uint32_t virtualKey) = nullptr;
    // Whether the pointer's button is still held, and whether events of a kind wait in the event
    // queue (none: false); the queue's waiting events are dropped (none: nothing).
    bool (*buttonStillDown)() = nullptr;
    bool (*eventsWaiting)(EHostEvents kind) = nullptr;
    void (*flushEvents)() = nullptr;
    // Whether the application shows the open and save dialogs (none: false); the dialogs, which
    // answer 0, the platform's code or kStatusCancelled, and on success leave the chosen file's
    // folder in folder (none: kErrUnexpectedStatus).
    bool (*fileDialogs)() = nullptr;
    // The application's own window, the owner of its dialogs (none: 0, no window).
    intptr_t (*appWindow)() = nullptr;
    int32_t (*getFile)(CFileSp& out, CFileSp& folder, const char* filter, const char* title, const char* defaultName,
                       int32_t* filterIndex) = nullptr;
    int32_t (*putFile)(CFileSp& out, bool& replaces, CFileSp& folder, const char* filter, const char* title,
                       const char* defaultName) = nullptr;
    // A named item of the application's persistence file, read into a new block that the caller
    // deletes, or stored in place of the item of that name (none: kErrUnexpectedStatus).
    int32_t (*readPersisted)(const char* type, const char* name, CMemBlock*& out) = nullptr;
    int32_t (*writePersisted)(const char* type, const char* name, const CMemBlock& block) = nullptr;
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
void HostHidePointer();
void HostShowPointer();
void HostSetPointerLoc(const C2iVector& point);
C2iVector HostPointerLoc();
bool HostTrackMouseDown(C2iVector& out);
bool HostKeyHeld(EHostKey key);
bool HostVirtualKeyHeld(uint32_t virtualKey);
bool HostButtonStillDown();
bool HostEventsWaiting(EHostEvents kind = EHostEvents::kInterruption);
void HostFlushEvents();
bool HostFileDialogs();
intptr_t HostAppWindow();
int32_t HostGetFile(CFileSp& out, CFileSp& folder, const char* filter, const char* title, const char* defaultName,
                    int32_t* filterIndex = nullptr);
int32_t HostPutFile(CFileSp& out, bool& replaces, CFileSp& folder, const char* filter, const char* title,
                    const char* defaultName);
int32_t HostReadPersisted(const char* type, const char* name, CMemBlock*& out);
int32_t HostWritePersisted(const char* type, const char* name, const CMemBlock& block);
int32_t HostResolve(EHostFolder folder, const char* path, CFileSp& out);
