#pragma once
// The sky lab's sliders and numeric text fields. A slider is an element named after its value
// ("stars a slider") with the descendants "slider bar" (the bar, drawn from its left edge over
// the value's share of its full width; image 1 for negative values), "slider text" (the number)
// and "slider bar back" (the trough). A text field ("azimuth text") is one text element.
//
// The control table binds every slider and text field to its value: per page the element names
// in list order (a control's index is its user datum 0), the value each shows, its full scale
// and drag step, and its range and page switch (which the lab's value setter applies).

#include <cstdint>

class CElement;
class CImElement;
class CTxElement;
class CSkyLab;

// Where a control's value lives.
enum ESkyLabValueKind : int32_t {
    kSkyLabFloat = 0,
    kSkyLabInteger = 1,   // 32-bit signed
    kSkyLabUnsigned = 2,  // 32-bit unsigned
    kSkyLabByte = 3,      // unsigned 8-bit
};

// The switch without which the lab's value setter refuses a change.
enum ESkyLabSwitch : int32_t {
    kSkyLabAlways = 0,
    kSkyLabStarsOn,
    kSkyLabCometsOn,
    kSkyLabMoonPhaseOn,
    kSkyLabSunAndMoonShown,
    kSkyLabIllusionOn,
    kSkyLabRingsOn,
};

struct SSkyLabControl {
    int32_t page;  // 1-4
    int32_t index;
    const char* name;
    ESkyLabValueKind kind;
    float minimum;
    float maximum;
    ESkyLabSwitch condition;
};

// The table, page by page in list order; the sun's two text fields appear on every page and the
// HDRI angle texts after them on page 4.
extern const SSkyLabControl kSkyLabControls[];
extern const int32_t kSkyLabControlCount;
// The row of page and index; null when there is none.
const SSkyLabControl* SkyLabControlRow(int32_t page, int32_t index);
// The row of name valid on page (the five angle texts are valid on every page, as the first row
// of that name); null when the name is not valid there.
const SSkyLabControl* SkyLabControlByName(int32_t page, const char* name);
// The address of the row's value in the lab (the edited snapshot or the lab's shown angles).
void* SkyLabControlValue(CSkyLab& lab, const SSkyLabControl& row);

// The value a row's field holds, as a float (the atmosphere's quality as an unsigned number).
float SkyLabStoredValue(const SSkyLabControl& row, const void* field);

// The full-scale value and the per-pixel drag step of a slider, by its name.
float SkyLabSliderMaximum(const char* name);
float SkyLabSliderDragStep(const char* name);

// The displayed forms of the two HDRI sliders: the quality as 2^(k + 4) with
// k = trunc((max(v, 4) - 4) / 12 + 0.5), the radius as 10 below 5, 2v up to 50 and 18v - 800
// above.
float SkyLabHdriQualityDisplay(float v);
float SkyLabHdriRadiusDisplay(float v);

// The control element and its value (as a float; the HDRI quality and radius in their displayed
// form) for name on the lab's current page: 0, or 6 with nothing written.
[[nodiscard]] int32_t SkyLabFindControl(CSkyLab& lab, const char* name, CElement*& control, float& value);

// Shows value on the slider: the bar sized for its whole part, the number in its displayed form,
// the slider enabled. Null sliders and sliders without descendants are left alone.
void SkyLabSetSliderValue(CElement* slider, float value, bool refresh);
// Sizes the bar to value of maximum (image 1 and the magnitude for negative values), keeping
// its full width in its physical rectangle for the next call.
void SkyLabSetSliderBar(CImElement* bar, float value, float maximum);
// Writes the number ("%ld" for a whole value, else "%.1f") and centres it.
void SkyLabSetValueText(CTxElement* text, float value, bool refresh);
void SkyLabEnableSlider(CElement* slider);
void SkyLabDisableSlider(CElement* slider, bool refresh);

// A check is a text element (its label) whose "check mark" descendant shows the mark, or a
// single image element that is its own mark.
// A check element's mark: opacity 1 when on is exactly 1, else 0.
void SkyLabSetCheckImage(CElement* check, int32_t on, bool refresh);
bool SkyLabIsCheckOn(const CElement* check);
// A check's label: text opacity 1 when available, else 0.5.
void SkyLabSetCheckLabel(CElement* check, bool available, bool refresh);

// The value a press at x (slider coordinates) on a bar of that width sets: trunc((x + 0.5) /
// width x maximum), negated when the current value is negative.
float SkyLabClickValue(int32_t x, int32_t barWidth, float maximum, float current);
