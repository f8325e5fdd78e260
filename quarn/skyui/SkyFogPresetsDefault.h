#pragma once
// The default sky (the preset "Quarn Default Sky" of the default category), the palette's
// memory dots restored from the memory-dot store after a document was opened, and the press
// hook of the palette's sky mode picker. User-interface thread only.

#include <cstdint>
#include <string>

#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"

class C3dDocument;
class C3dHDRImage;
class C3dSky;
class C3dSunLight;
class CElement;
class CPlatformData;
class CSkyChangeHost;
class CSkyFogPalette;
class CSpoolSys;
class CViewDotTable;
struct SSkySettings;

// Reads the default preset of the category file at path into sky and sun (named "sunlight"):
// every setting of the preset's sky, the sky's SkyFlags bits 0x400 and 0x800 keeping their
// values; then SkyFlags2 gets 0x1000 and loses 0x800 and 0x2000. In the document's animation
// mode its duration is extended to the current time and both are keyed on every channel at time
// 0 (keyAtTimeZero) or at the current key time; host (when given) hears of the key and of the
// changed object information (reason 0xffff). A library that cannot be opened, or that lacks the
// preset, changes nothing. 0 in every case.
int32_t ApplyDefaultSkyFromLibrary(const std::string& path, CSpoolSys* scratch, C3dSky& sky, C3dSunLight& sun,
                                   C3dDocument* document, bool keyAtTimeZero, CSkyChangeHost* host);

// When the application's sky preset window exists: sets it up and reads its default preset
// into the sky and sun light. 0 in every case.
int32_t ApplyDefaultSkyToDocument(C3dSky* sky, C3dSunLight* sun);

// The palette's "sky 0 dot" and 'rsky': posts the pending sky action, puts the default sky
// into the document with its HDRI image reset, and applies it with the HDRI switched off.
int32_t RestoreDefaultSky(CSkyFogPalette* palette);

// The HDRI settings an image gives: the inverse of the rules by which the sky lab writes one.
void DeriveHdriSettings(SSkySettings& settings, const C3dHDRImage& image);
// The five memory dots from the memory-dot store: settings, used marks and values, and the
// HDRI copy with its settings for each dot the store's HDRI mask names.
void LoadMemoryDotsFromStore(CViewDotTable& dots);

// What the sky mode picker's colour datum becomes for a press at local point (x, y) over the
// picture area (top, left, bottom, right) in sky mode mode: the atmosphere-off colour in 'aoff';
// in 'cust' the custom colour of the third of the area the press lies strictly inside (the
// thirds measured from the area's left edge); else datum unchanged.
CImVector SkyModePickerColour(const SSkySettings& settings, int32_t top, int32_t left, int32_t bottom, int32_t right,
                              int32_t x, int32_t y, CImVector datum);

// The standard colour picker procedure the sky mode picker ends in; none: the hook answers 0.
using SkyColorPickerProc = int32_t (*)(CElement* element, CElement*& hit, const C2iVector& point,
                                       CPlatformData& event);
extern SkyColorPickerProc gSkyColorPickerProc;
// The press hook of "sky mode picker": sets the element's colour datum (user datum 0) from the
// current settings, then runs the standard colour picker.
int32_t SkyModePickerProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
