#pragma once
// CSliderCtrl: a horizontal value slider bound to a resource-built element with the descendants
// "slider bar back" (the groove), "slider bar" (the filled part) and "slider text" (the number).
// A press on the element sets the value from the pointer's place along the groove and follows the
// pointer while the button stays down; every change calls the change procedure.

#include <cstdint>

#include "fulcrum/core/Vector.h"

class CElement;
class CImElement;
class CTxElement;
class CUIMessage;

class CSliderCtrl {
public:
    using ChangeProc = void (*)(CSliderCtrl& slider, void* user);
    // The pointer on the desktop while the button stays down; false at release.
    using TrackProc = bool (*)(C2iVector& desktopPoint);

    // Binds the slider to element: 0, 6 without an element, 14 when a descendant is missing.
    int32_t Attach(CElement* element, ChangeProc change, void* user);
    CElement* Element() const { return element_; }

    void SetMinimum(float v);
    void SetMaximum(float v);
    float Minimum() const { return minimum_; }
    float Maximum() const { return maximum_; }
    // The value, kept within the range, shown on the bar and the text.
    void SetValue(float v, bool redraw = true);
    float Value() const { return value_; }
    // The control identity its dialog gives it.
    void SetIdentity(int32_t identity) { identity_ = identity; }
    int32_t Identity() const { return identity_; }
    // The value at a local x of the element: the groove's left edge gives the minimum, its right
    // edge the maximum.
    float ValueAtLocalX(int32_t x) const;

    // A kind-1 message of the slider's element (a press: its desktop point first, the local one
    // second) sets the value and follows the pointer: 26. Any other message: 0.
    int32_t HandleMessage(const CUIMessage* message, TrackProc track);

private:
    void Changed_();

    CElement* element_ = nullptr;
    CImElement* bar_ = nullptr;
    CImElement* groove_ = nullptr;
    CTxElement* text_ = nullptr;
    ChangeProc change_ = nullptr;
    void* user_ = nullptr;
    float minimum_ = 0.0f;
    float maximum_ = 100.0f;
    float value_ = 0.0f;
    int32_t identity_ = 0;
};
