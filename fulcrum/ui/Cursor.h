#pragma once
// The system pointer's shape: the standard shapes by number, or cursor resources of the
// application's resource modules by number or by name. Setting a shape ends the application's
// busy pointer. The last shape set is shared by the whole process.

#include <cstdint>

class CCursor {
public:
    // Any other number names a cursor resource.
    enum ESysCursor : int32_t { kArrow = 0, kWait = 1, kIBeam = 2 };

    CCursor() = default;
    CCursor(const CCursor&) = default;
    CCursor& operator=(const CCursor&) { return *this; }

    // Each answers 0; a shape that no module holds leaves the pointer as it is but is still
    // remembered. show makes a hidden application pointer visible.
    static int32_t SetCursor(int32_t number, bool show = true);
    static int32_t SetCursor(ESysCursor number, bool show = true) { return SetCursor(int32_t(number), show); }
    static int32_t SetCursor(const char* name, bool show = true);
    // Moves the pointer to the desktop position.
    static void SetPosition(int32_t x, int32_t y, int32_t unused = 0);

    static int32_t LastCursorId() { return lastcursorid; }
    static const char* LastCursorName() { return lastcursorname; }

private:
    static void Forget_();
    // Back to the arrow when a shape was set or the pointer is busy; nothing remembered.
    static int32_t Reset_(bool shapeSet);
    static void EndBusy_();

    static int32_t lastcursorid;
    // At most 255 characters; a longer name is cut.
    static char lastcursorname[256];
};

// Puts the pointer back at the remembered desktop position when it goes.
class CCursorPosSaver {
public:
    CCursorPosSaver(int32_t x, int32_t y) : x_(x), y_(y) {}
    CCursorPosSaver(const CCursorPosSaver&) = default;
    CCursorPosSaver& operator=(const CCursorPosSaver&) = default;
    ~CCursorPosSaver() { CCursor::SetPosition(x_, y_); }

private:
    int32_t x_;
    int32_t y_;
};
