#pragma once
// The value controls of the light editor and the other editors built from the same element
// conventions: a slider is an element with the descendants "slider bar" (the filled bar),
// "slider text" (the number) and "slider bar back" (the groove); an image strip shows a
// percentage as an entry of its image list; toggles and radio choices are image elements lit
// (opacity 1.0) or unlit (opacity 0.0); a group that does not apply is covered by its "cover".

#include <cstddef>
#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"

class CCoElement;
class CElement;
class CImElement;
class CPlatformData;
class CTxElement;

// The light editor's sixteen value elements, in slot order (slot = the element's user datum).
constexpr int kLightValueSlots = 16;
extern const char* const kLightValueElementNames[kLightValueSlots];
// The slot of an element name ("offset button" finds the offset's slot too); -1 for another.
int32_t LightValueSlot(const char* name);
// The full-scale value of the bar of the element of that name.
float SliderMaximum(const char* name);
// The slot's element and value for name; 6 when the name is not a value element's.
int32_t FindValueElement(CElement* const elements[kLightValueSlots], const double values[kLightValueSlots],
                         const char* name, CElement*& element, float& value);

// A slider's number: "%ld" for a whole value, "%.2f" otherwise.
void FormatSliderText(double value, char* text, size_t size);
// The image of n that shows percent: 0 for percent <= 0, else percent / 100 (n - 1) + 1,
// truncated, at most n - 1.
uint32_t ImageStepIndex(double percent, uint32_t n);

// Shows the whole part of value on the slider (bar and text), enabling it; nothing for a null
// element or one without descendants.
void SetSliderValue(CElement* slider, double value, bool redraw);
// Fills the bar to value of maximum (its picture shifted by what is cut off); a negative value
// shows the bar's second image and its magnitude.
void PositionSliderKnob(CImElement* bar, double value, double maximum);
// Shows value in the text, centred, enabling it when inactive.
int32_t SetSliderText(CTxElement* text, double value, bool redraw);
int32_t CenterText(CTxElement* text, bool redraw);
int32_t SetImageStepValue(CImElement* strip, double percent, bool redraw);
// The swatch's fill colour; an image of the swatch is filled with it too.
int32_t SetSwatchColour(CCoElement* swatch, CImVector colour, bool redraw);
int32_t SetElementLit(CElement* element, bool lit, bool redraw);
bool IsElementLit(const CElement* element);
// Shows (or hides and greys) the slider's bar, text and groove and activates (deactivates) it.
void EnableSlider(CElement* slider);
void DisableSlider(CElement* slider);
// on = 0 deactivates the element and shows its "cover"; otherwise activates it and hides the
// cover. The lookup's error when it has no cover.
int32_t ShowCover(CElement* element, bool on);
// Makes element the group's selection (lit, the previous one unlit) and tells the owner with a
// kind-1 message; nothing (0) when it already is.
int32_t SelectRadioElement(CElement* element, CElement*& selection);

// The shadow swatch of the light editor: without shadows opaque light grey; with them the ambient
// colour a quarter of the way to white, as opaque as the shadow ambience (percent, 0..1).
void ShadowSwatchLook(bool shadows, int32_t ambience, CImVector ambient, float& opacity, CImVector& colour);
// Covers "shadows item" without shadows, colours its swatch and shows the soft shadow percent
// as its image step.
int32_t UpdateShadowSwatch(CImElement* item, CCoElement* swatch, bool shadows, int32_t ambience, CImVector ambient,
                           int32_t softShadow, bool redraw);

// ---- Element procedures the editors bind to their elements ---------------------------------
// A press on a text field: the owner gets a kind-1 message whose class is "slider text", with the
// pointer on the desktop and in the element; the owner's answer.
int32_t NotifySliderText(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// A press on a button: a kind-1 message carrying the pointer on the desktop; the owner's answer.
int32_t NotifyButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// For elements that only show state (covers, mode indicators): 0, nothing sent.
int32_t NullElementProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The pointer over an element whose user datum 0 is a cursor number (0 none): nothing (0) for an
// inactive element; inside, that cursor (the default one for 0) and 26; outside, the default
// cursor when the element has a cursor of its own, and 0.
int32_t TrackCursorOverElement(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Opens the shared value pop-up on the slider's "slider text" (on the element itself when it has
// no descendants) with the element's name, the owner and the value: 26. 0 when the slider has no
// text; the lookup's or the pop-up's error.
int32_t OpenSliderTextEdit(CElement* element, CElement* owner, double value);
