#pragma once
// CDoubleSliderCtrl: a range slider with two knobs over one track. The inherited value is the
// max knob's, drawn by the inherited bar ("double slider bar") and text ("double slider text");
// the min knob has its own bar ("double slider bar min"), text ("double slider text min") and
// arrow ("min arrow"; the max knob's is "max arrow"). The arrows are dragged directly; either
// number opens the text-edit pop-up. The user's changes keep range minimum <= min value <= max
// value <= range maximum and min value <= the min value limit; a change of the max value calls
// back with kCtrlMsgValueChanged, one of the min value with kCtrlMsgMinValueChanged.

#include <cstdint>
#include <string>

#include "quarn/controls/SliderCtrl.h"

class CDoubleSliderCtrl : public CSliderCtrl {
public:
    static constexpr uint32_t kCtrlMsgMinValueChanged = 0x1003;

    CDoubleSliderCtrl() = default;
    ~CDoubleSliderCtrl() override = default;

    // Takes the double slider's part names, then binds as a slider does.
    int32_t Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback) override;
    // Each also pulls the min value into the new bound (or limit), shown, without calling back.
    void SetMaximum(const float& v) override;
    void SetMinimum(const float& v) override;
    void SetMinValueLimit(const float& v);
    float MinValueLimit() const { return minValueLimit_; }
    float MinValue() const { return minValue_; }
    // The edit the open pop-up makes: 0 none, 1 the max value, 2 the min value.
    int32_t EditMode() const { return editMode_; }

    int32_t HandleEditReply(CUIMessage* message) override;
    int32_t HandleMinEditReply(CUIMessage* message);
    void UpdateVisibility() override;
    void ShowValue(float value, bool redraw) override;
    // Places the min arrow, draws the min bar and text, and stores the min value.
    void ShowMinValue(float value, bool redraw);
    void PlaceMaxArrow(float value, bool redraw);
    // Either bar: image 1 for a negative value, the right edge at the value's place on the track.
    void DrawBar(CImElement* bar, float value, float maximum, bool redraw) override;
    int32_t HandleTextClick(CElement*& target, const C2iVector& point, CPlatformData& data) override;
    // Opens the pop-up over the min text: 26, or the pop-up's error.
    int32_t EditMinValue(double value);
    int32_t HandleButton(CElement* element, CElement*& target, const C2iVector& point, CPlatformData& data) override;
    // The knobs' drags, the pointer shown: 0.
    int32_t TrackMaxArrow(CElement* arrow, CElement* element, CElement*& target, const C2iVector& point,
                          CPlatformData& data);
    int32_t TrackMinArrow(CElement* arrow, CElement* element, CElement*& target, const C2iVector& point,
                          CPlatformData& data);
    // Only the reply of the edit this control opened is taken (26); anything else 0.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // Between a value and its place along the track's physical width.
    float ValueToPosition(float value) const;
    float PositionToValue(float x) const;

    const char* MinArrowName() const { return "min arrow"; }
    const char* MaxArrowName() const { return "max arrow"; }
    const char* MinBarName() const { return "double slider bar min"; }
    const char* MinTextName() const { return "double slider text min"; }

private:
    // The arrow centred on the value's place, 10 pixels wide.
    void PlaceArrow_(CElement* arrow, float value, bool redraw);
    // Follows the pointer along the track with the arrow until release; step gives the next value
    // from the arrow's centre.
    template <class Step>
    int32_t TrackArrow_(CElement* arrow, CElement* element, const C2iVector& point, Step step);

    float minValue_ = 0.0f;
    float minValueLimit_ = 100.0f;
    int32_t editMode_ = 0;
};
