#pragma once
// SEditKeys: the keys a manipulation step reads (modifiers, Space and Caps Lock), taken from the
// application at the moment of the step. A manipulation asks its key source each time it needs
// them, so that a key pressed or let go during a drag counts from the next step on; tests give
// a manipulation a source of their own.

struct SEditKeys {
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
    bool space = false;
    bool capsLock = false;

    // The application's keys now; all up without an application.
    static SEditKeys FromApplication();
};

// Where a manipulation reads its keys from.
using CEditKeySource = SEditKeys (*)();
