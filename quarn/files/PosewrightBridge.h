#pragma once
// PosewrightBridge: the program's link to the figure-posing program, made when start-up ends and
// deleted with the application's environments. The link itself (the shared maps with the other
// program, their timer and the transfers) is not part of this program yet: opening it answers
// 28 and leaves it closed, so that the command that asked can tell the user.

#include <cstdint>

class PosewrightBridge {
public:
    // The argument that opens the link as the program starts.
    static constexpr const char* kOpenSwitch = "-tvl";

    PosewrightBridge() = default;
    ~PosewrightBridge() { Close(); }
    PosewrightBridge(const PosewrightBridge&) = delete;
    PosewrightBridge& operator=(const PosewrightBridge&) = delete;

    // Opens the link: 28 (not built), the link stays closed.
    int32_t Open();
    // Closes the link when it is open.
    void Close();
    bool LinkOpen() const { return linkOpen_; }

private:
    bool linkOpen_ = false;
};
