#pragma once
// What the sky and fog palette's controls compute, apart from the elements that show it: the
// sky mode chooser, the pulsing highlight, the picture a value pad shows, the thirds of the sky
// mode picker, the cloud pad's drag, the cloud switch, the sky and fog menu's switches and the
// random sky. Each works on a settings snapshot given to it, so the palette's procedures call
// them on the current settings.

#include <cstdint>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Vector.h"

class CRndSeed;
struct SSkySettings;

// A four-character code as the settings and menus keep it.
constexpr int32_t SkyFogCode(const char (&code)[5])
{
    return int32_t(FourCC(code));
}

// ---- Sky mode -------------------------------------------------------------------------------
// The modes in the order of the "sky mode" pictures and of the mode menu's items.
inline constexpr int32_t kSkyModeCodes[4] = {SkyFogCode("soft"), SkyFogCode("dark"), SkyFogCode("cust"),
                                             SkyFogCode("aoff")};
// 0-3 for the four codes, -1 for any other.
int32_t SkyModeIndex(int32_t mode);
// The chooser's picture for a drag value a (0-100) among u + 1 pictures: 0 at 0, else
// min(u, trunc(a / 100 x u + 1)).
int32_t SkyModeChooserPicture(int32_t a, int32_t u);
// The chooser's start value: (index of the mode) x (100 / u), integer division; 0 for another
// code or u < 1.
int32_t SkyModeChooserStart(int32_t mode, int32_t u);

// ---- The pulsing highlight ------------------------------------------------------------------
struct SSkyFogPulse {
    static constexpr int32_t kStep = 20;
    int32_t value = 0;   // 0..256: how far the first picture is blended toward the second
    int32_t step = kStep;

    // Adds the step; above 256 the value becomes 256 and the step -20, below 0 it becomes 0
    // and the step +20.
    void Advance();
    // After an edit: 255, falling.
    void Restart()
    {
        value = 255;
        step = -kStep;
    }
};

// ---- Value pads -----------------------------------------------------------------------------
// The picture of a one-value pad of pictures pictures for a value 0-100: 0 for exactly 0, else
// min(trunc(value / 100 x (pictures - 1) + 1), pictures - 1); 0 without pictures.
int32_t SkyFogPadIndex(double value, int32_t pictures);
// The picture of the two-value fog pad (6 columns x 12 rows): column 0 for a horizontal value
// of exactly 0, else min(trunc(h / 100 x 6 + 1), 5); row min(trunc(v / 100 x 12), 11); the
// index column + 6 row, at most pictures - 1.
int32_t SkyFogPad2Index(double horizontal, double vertical, int32_t pictures);
// A pad value moved by a pointer movement: clamped to 0-100 and truncated to a whole number.
double SkyFogPadValue(double value, int32_t delta);

// ---- The sky mode picker --------------------------------------------------------------------
// Which third of the picker's image area (left, top, right, bottom) lies under a point: 0, 1 or
// 2 strictly inside the first, second or third, -1 on a boundary or outside. The thirds are
// measured from the area's left edge, so that an area that does not start at 0 is cut into
// equal thirds too.
int32_t SkyModePickerThird(int32_t left, int32_t top, int32_t right, int32_t bottom, const C2iVector& point);
// The two help-text numbers (i, j) of the picker under a point: (4, 5) in mode 'aoff'; in mode
// 'cust' (0, 1), (0, 2) or (0, 3) strictly inside the left or middle third or elsewhere; (0, 1)
// otherwise.
void SkyModePickerTexts(int32_t mode, int32_t left, int32_t right, const C2iVector& point, int32_t& i,
                              int32_t& j);

// ---- Clouds ---------------------------------------------------------------------------------
// One step of the cloud pad's drag: the frequency of both layers += dx (0..200), the amplitude
// of both -= 2 dy (-500..500), all four truncated to whole numbers.
void CloudPadStep(SSkySettings& settings, int32_t dx, int32_t dy);
// "update clouds" with parameter p: p = 1 with a layer on remembers the layers that are on and
// switches both off; p = 0 with both off switches on the remembered ones; anything else
// changes nothing. remembered: bit 1 the upper layer, bit 2 the lower.
void SkyFogUpdateClouds(SSkySettings& settings, int32_t p, int32_t& remembered);

// ---- The sky and fog menu -------------------------------------------------------------------
enum class ESkyFogMenuAction {
    kNone,            // nothing more ('auto', an unknown code)
    kSkyChanged,      // apply the settings
    kSkyChangedClouds, // apply, then "update clouds" with -1
    kRestoreDefault,  // restore the default sky, as "sky 0 dot"
    kEditSky,         // open the sky lab
};
// Whether the item of the code carries the check mark; a pair of layer switches is checked
// when either is on.
bool SkyFogMenuChecked(const SSkySettings& settings, int32_t code, bool autoRender);
// Acts on a chosen item: a switch flips (a pair goes on when both were off, else both off;
// 'airr' and 'airf' switched on turn the other off) and the answer says what follows.
ESkyFogMenuAction SkyFogMenuChoose(SSkySettings& settings, int32_t code, uint8_t& autoRender);
// The item codes of the sky and fog menu, in menu order.
inline constexpr int32_t kSkyFogMenuCodes[20] = {
    SkyFogCode("auto"), SkyFogCode("lsun"), SkyFogCode("airr"), SkyFogCode("airf"), SkyFogCode("clsh"),
    SkyFogCode("clck"), SkyFogCode("lcld"), SkyFogCode("sphc"), SkyFogCode("strt"), SkyFogCode("cuml"),
    SkyFogCode("rain"), SkyFogCode("ring"), SkyFogCode("star"), SkyFogCode("lhaz"), SkyFogCode("lfog"),
    SkyFogCode("mill"), SkyFogCode("mimg"), SkyFogCode("mpha"), SkyFogCode("rsky"), SkyFogCode("es&f")};

// ---- Random skies ---------------------------------------------------------------------------
// Replaces the main values of the settings with random ones drawn from the stream: the two
// layer switches, the shell switch of both layers, the sky mode ('soft', 'dark' or 'cust'),
// cloud heights (the lower never above the upper), amplitudes (0-500), frequencies, shadow,
// fog, haze and cover values, nine colours with alpha 0 and the sun's unit direction. Nothing
// else changes.
void RandomizeSkyValues(SSkySettings& settings, CRndSeed& seed);
