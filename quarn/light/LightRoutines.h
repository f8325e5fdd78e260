#pragma once
// Small routines of general use kept beside the lights: the blue scatter term of a ray step, a
// pixel's colour, abbreviated number texts, object lookup by name, the ray tracer's sub-pixel
// sample offsets and a sine weight of the terrain code.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/imaging/ImVector.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dObject;
class CImage;
class CResourceEnv;
class CTxElement;

// The scattering layer a ray step is measured against.
struct SScatterLayer {
    double base = 0.0;
    double depth = 0.0;
    C3dVector centre;
};

// Adds the blue scattering of one ray step at height to accumulator; nothing when the step lies
// below the layer (height - base - 0.3 depth < 0).
void AddSkyScatterTerm(double height, const SScatterLayer& layer, const C3dVector& direction, C3dColor& accumulator,
                       const C3dVector& point);

// The pixel's red, green and blue as 0..1 (byte / 255).
C3dColor ColorFromPixel(CImVector pixel);

// The five formats of the abbreviated number text, for 1e6, 1e7, 1e8, 1e9 and 1e10 and up.
constexpr int kAbbreviationFormats = 5;
extern const char* const kBuiltInAbbreviations[kAbbreviationFormats];
// Writes value into text in abbreviated form with the given formats (each takes one double;
// the built-in ones for a null table); the decimal point stays '.'.
void FormatAbbreviatedNumber(double value, const char* const* formats, char* text, size_t size);
// The formats of the text list "abbreviations" of env (or of the application's); the built-in
// format for an entry that is missing or does not take exactly one double with a plain %f.
void ReadAbbreviationFormats(CResourceEnv* env, std::string formats[kAbbreviationFormats]);
// Shows value in the element, abbreviated with ReadAbbreviationFormats, the decimal point in
// the user's locale, right-aligned with a 5-pixel margin and centred vertically.
int32_t SetAbbreviatedNumber(CTxElement* element, CResourceEnv* env, double value);
// Shows the text in the element placed as SetAbbreviatedNumber places its numbers.
int32_t ShowNumberText(CTxElement* element, const char* text);

// Searches table from start for an object whose name equals name. 0 with the object and its index
// in found and at; 6 when none is found; 16 when start is at or beyond the table's end (an
// empty table answers 6).
int32_t FindObjectByName(const CDynTable<C3dObject*>& table, uint32_t start, const char* name, C3dObject*& found,
                         uint32_t& at);
int32_t FindObjectByName(const CDynTable<C3dObject*>& table, const char* name, C3dObject*& found);

// The object's world position in display units (x 1024 / 100) and its world rotation angles in
// degrees, both from its frame matrix; the object is left as it was. 0.
int32_t GetWorldPlacement(C3dObject& object, C3dVector& position, C3dVector& angles);

// A view's preview settings: the static, select and motion detail levels, the wire and
// background colours (0x00RRGGBB) and whether the preview clips at the ground.
struct SViewPreviewSettings {
    uint32_t staticDetail = 0;
    uint32_t selectDetail = 0;
    uint32_t motionDetail = 0;
    uint32_t wireColour = 0;
    uint32_t backgroundColour = 0;
    uint8_t groundClip = 0;
};
// Copies the view's preview settings and the tracking flag into the render style of the preview
// kernel's context (nothing when there is no context).
void ApplyPreviewRenderStyle(const SViewPreviewSettings& view, bool tracking);

// Where a preview draws: a device context, the rectangle (left, top, right, bottom) and the image.
struct SDrawDestination {
    void* context = nullptr;
    int32_t rect[4] = {0, 0, 0, 0};
    CImage* image = nullptr;
};
// Stores the four sides, in this order, as the destination's rectangle.
inline void SetDestinationRect(SDrawDestination& destination, int32_t left, int32_t top, int32_t right,
                               int32_t bottom)
{
    destination.rect[0] = left;
    destination.rect[1] = top;
    destination.rect[2] = right;
    destination.rect[3] = bottom;
}

// Replaces a window's cached image (deleted first) by the image resource resourceId of the
// window's resource file, copied into the user-interface spool system so that it lives in memory
// only. 0; else the failing step's error, and cached stays null.
int32_t LoadWindowImage(CImage*& cached, CResourceEnv* windowResources, int32_t resourceId);

// The i-th (0..23) sub-pixel sample offset in [0, 1] across and down; i is taken modulo 24.
double SampleOffsetU(uint32_t i);
double SampleOffsetV(uint32_t i);

// Weight over angles in radians: (1 - sin a) / 2 for dimensions 0, its products with
// (1 - sin b) / 2 and (1 - sin c) / 2 for 1 and 2, else 0.
double SineFalloffWeight(double a, double b, double c, int32_t dimensions);

// Releases one reference of the slot's object: when that was the last, the object is deleted,
// the slot cleared and true returned; otherwise the slot keeps it and false is returned.
template <class T> bool ReleaseCountedRef(T*& slot)
{
    if (!slot || !slot->Unreference())
        return false;
    delete slot;
    slot = nullptr;
    return true;
}
