#pragma once
// The event records that receivers get: CReceiverData for the framework's own events and
// CPlatformData for a window message turned into an event.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Vector.h"
#include "platform/WinShim.h"

#include <cstdint>

class CReceiverData : public CBaseObject {
public:
    // Time, pulse and pointer location as they are now; the message words 0.
    CReceiverData();
    CReceiverData(const CReceiverData& other) = default;
    CReceiverData& operator=(const CReceiverData& other) = default;
    ~CReceiverData() override = default;

    virtual uint32_t Time() const { return time_; }
    virtual uint32_t Pulse() const { return pulse_; }
    virtual C2iVector PointerLoc() const { return pointerLoc_; }
    virtual bool ShiftWasDown() const { return false; }
    virtual bool OptionWasDown() const { return false; }
    virtual bool ControlWasDown() const { return false; }
    virtual bool CommandWasDown() const { return false; }
    virtual uintptr_t Message0() const { return message0_; }
    virtual uintptr_t Message1() const { return message1_; }
    virtual intptr_t Message2() const { return message2_; }
    virtual intptr_t Message3() const { return message3_; }
    virtual char* Message4() const { return message4_; }
    virtual char* Message5() const { return message5_; }
    virtual void SetTime(uint32_t v) { time_ = v; }
    virtual void SetPulse(uint32_t v) { pulse_ = v; }
    virtual void SetPointerLoc(const C2iVector& v) { pointerLoc_ = v; }
    virtual void SetMessage0(uintptr_t v) { message0_ = v; }
    virtual void SetMessage1(uintptr_t v) { message1_ = v; }
    virtual void SetMessage2(intptr_t v) { message2_ = v; }
    virtual void SetMessage3(intptr_t v) { message3_ = v; }
    virtual void SetMessage4(char* v) { message4_ = v; }
    virtual void SetMessage5(char* v) { message5_ = v; }
    virtual uint32_t CharCode() const { return 0; }
    virtual uint32_t KeyCode() const { return 0; }

private:
    uint32_t time_ = 0;  // tick at which the record was made
    uint32_t pulse_ = 0; // the application's pulse then
    C2iVector pointerLoc_;
    uintptr_t message0_ = 0; // word 0 may carry an address (the global repaint's rectangle)
    uintptr_t message1_ = 0;
    intptr_t message2_ = 0; // words 2 and 3 may carry addresses
    intptr_t message3_ = 0;
    char* message4_ = nullptr;
    char* message5_ = nullptr;
};

class CPlatformData : public CReceiverData {
public:
    // The invalid window and no message (pointer events and arrays).
    CPlatformData() = default;
    CPlatformData(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT result = 0)
        : window_(window), message_(message), wParam_(wParam), lParam_(lParam), result_(result)
    {
    }
    CPlatformData(const CPlatformData& other) = default;
    CPlatformData& operator=(const CPlatformData& other) = default;

    HWND Window() const { return window_; }
    void SetWindow(HWND w) { window_ = w; }
    HWND& Target() { return window_; }
    void SetTarget(HWND w) { window_ = w; }
    UINT Message() const { return message_; }
    void SetMessage(UINT m) { message_ = m; }
    WPARAM WParam() const { return wParam_; }
    void SetWParam(WPARAM w) { wParam_ = w; }
    LPARAM LParam() const { return lParam_; }
    void SetLParam(LPARAM l) { lParam_ = l; }
    LRESULT Result() const { return result_; }
    void SetResult(LRESULT r) { result_ = r; }

    bool IsKeyMsg() const { return message_ == WM_KEYDOWN || message_ == WM_SYSKEYDOWN; }
    bool IsCharMsg() const { return message_ == WM_CHAR || message_ == WM_SYSCHAR; }
    bool IsKeyEvent() const { return IsKeyMsg() || IsCharMsg(); }
    // Whether the character that the key gives should be swallowed once a receiver took the key.
    bool RemoveWmChar() const { return Message2() != 0; }
    void SetRemoveWmChar(bool remove) { SetMessage2(remove ? 1 : 0); }

    // The application's modifier state at the moment of asking.
    bool ShiftWasDown() const override;
    bool OptionWasDown() const override;
    bool ControlWasDown() const override;
    bool CommandWasDown() const override;
    uint32_t CharCode() const override { return IsKeyEvent() ? uint32_t(Message0()) : 0; }
    uint32_t KeyCode() const override { return IsKeyMsg() ? uint32_t(Message1()) : 0; }

private:
    HWND window_ = kInvalidWindow;
    UINT message_ = 0;
    WPARAM wParam_ = 0;
    LPARAM lParam_ = 0;
    LRESULT result_ = 0; // what the window procedure answers when the message is consumed
};
