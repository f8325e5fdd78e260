#pragma once
// CSensorHook: a receiver of mouse events in the preview. Registered sensors sit in the
// kernel-wide sensor list, in the order they were made. Nothing in the system installs a mouse
// hook that would feed them, so they receive no events; the list is kept for those that
// register.

#include <cstdint>

#include "platform/WinShim.h"

class CSLink;

class CSensorHook {
public:
    // Mouse events: move 7, left button down 1 and up 2, right button down 5 and up 6.
    enum : int32_t {
        kLeftDown = 1,
        kLeftUp = 2,
        kRightDown = 5,
        kRightUp = 6,
        kMove = 7,
    };

    explicit CSensorHook(unsigned char registered = 1);
    // A copy takes the flag but is not registered.
    CSensorHook(const CSensorHook& other) : registered_(other.registered_) {}
    CSensorHook& operator=(const CSensorHook& other)
    {
        registered_ = other.registered_;
        return *this;
    }
    virtual ~CSensorHook();

    virtual void OnMouse(int32_t event, const int32_t point[2], HWND window) = 0;
    unsigned char Registered() const { return registered_; }

    // The kernel-wide list of registered sensors.
    static CSLink& Sensors();

private:
    unsigned char registered_ = 1;
};
