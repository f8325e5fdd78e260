#pragma once
// A ready-made application class of the widget layer. An application built on it calls
// XTInit first, constructs itself, calls CreateApp, runs, is deleted and calls XTTerminate.

#include "fulcrum/appl/Platform.h"

#include <cstdint>

class CXTBaseApp : public CPlatform {
public:
    CXTBaseApp() = default;
    ~CXTBaseApp() override = default;

    // Sets the framework up: floating point masked, random generator seeded from the clock,
    // framework marked ready, memory pool limited to half the physical memory and the default
    // progress thread made. 0, or 1 when the pool cannot be made.
    static int32_t XTInit();
    // Ends the progress thread and the pool and clears the ready mark; 0.
    static int32_t XTTerminate();

    // Creates the platform with Parms_; 0 when it succeeded, else 1.
    virtual int32_t CreateApp(HINSTANCE instance);
    virtual const char* AppName_() const = 0;

protected:
    // The application's name, the pool's limit for every pool, the instance, no owner window,
    // no icon and no menu.
    virtual CPlatformParms Parms_(HINSTANCE instance) const;
};
