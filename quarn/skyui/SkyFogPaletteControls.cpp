/*
 * Holds the arithmetic behind the palette's controls: it turns drag values into picture indexes,
 * moves cloud values, flips menu switches and fills settings with random values. The functions
 * keep no state of their own; settings, pulse, random seed and remembered layers belong to the
 * caller and are changed in place. The chooser functions and the random sky share the order of
 * kSkyModeCodes, so reordering that table changes all of them. The menu's check marks and its
 * choices go through one lookup from code to switch, which keeps the two in agreement.
 */
#include "quarn/skyui/SkyFogPaletteControls.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/Random.h"
#include "quarn/sky/SkySettings.h"

int32_t SkyModeIndex(int32_t mode)
{
    for (int32_t i = 0; i < 4; ++i)
        if (kSkyModeCodes[i] == mode)
            return i;
    return -1;
}

// With u = 3, a = 1 gives 1.03 and so picture 1, a = 50 gives 2.5 and so picture 2, and a = 100
// gives 4, which the minimum brings back to 3. Picture 0 is left as soon as a is above 0.
int32_t SkyModeChooserPicture(int32_t a, int32_t u)
{
    if (a <= 0 || u < 1)
        return 0;
    return std::min(u, int32_t(double(a) / 100.0 * u + 1.0));
}

// For u = 3 the starts are 0, 33, 66 and 99, and SkyModeChooserPicture maps them back to pictures
// 0, 1, 2 and 3, so opening a drag does not change the mode by itself.
int32_t SkyModeChooserStart(int32_t mode, int32_t u)
{
    const int32_t index = SkyModeIndex(mode);
    return index < 0 || u < 1 ? 0 : index * (100 / u);
}

void SSkyFogPulse::Advance()
{
    // The end values themselves are reached: 250 rising becomes 270, is held at 256, and the next
    // call gives 236.
    value += step;
    if (value > 256) {
        value = 256;
        step = -kStep;
    } else if (value < 0) {
        value = 0;
        step = kStep;
    }
}

int32_t SkyFogPadIndex(double value, int32_t pictures)
{
    // Written as a negated comparison so that a NaN also yields 0 instead of reaching the integer
    // conversion.
    if (pictures < 1 || !(value > 0.0))
        return 0;
    // The minimum is taken before the conversion, which keeps large values in range. With 11
    // pictures, 50 gives 6, and 100 gives 11, held at 10.
    const double index = std::min(value / 100.0 * (pictures - 1) + 1.0, double(pictures - 1));
    return int32_t(index);
}

int32_t SkyFogPad2Index(double horizontal, double vertical, int32_t pictures)
{
    if (pictures < 1)
        return 0;
    // Columns add 1 and rows do not, so column 0 is kept for zero while row 0 also covers small
    // values. Horizontal 50 and vertical 50 give column 4, row 6 and index 40; 100 and 100 give 5
    // + 66 = 71, the last of 72.
    const int32_t column = horizontal > 0.0 ? int32_t(std::min(horizontal / 100.0 * 6.0 + 1.0, 5.0)) : 0;
    const int32_t row = vertical > 0.0 ? int32_t(std::min(vertical / 100.0 * 12.0, 11.0)) : 0;
    return std::min(column + 6 * row, pictures - 1);
}

double SkyFogPadValue(double value, int32_t delta)
{
    // Truncation happens even for a delta of 0: 42.7 becomes 42. Callers that want to keep a
    // fraction must not call this for an empty move.
    return std::trunc(std::clamp(value + delta, 0.0, 100.0));
}

int32_t SkyModePickerThird(int32_t left, int32_t top, int32_t right, int32_t bottom, const C2iVector& point)
{
    if (!(point.y > top && point.y < bottom))
        return -1;
    const int32_t width = right - left;
    // For an area from 10 to 100 the cuts are at 40 and 70; x = 40 belongs to no third and gives
    // -1.
    const int32_t first = left + width / 3, second = left + 2 * width / 3;
    if (point.x > left && point.x < first)
        return 0;
    if (point.x > first && point.x < second)
        return 1;
    if (point.x > second && point.x < right)
        return 2;
    return -1;
}

void SkyModePickerTexts(int32_t mode, int32_t left, int32_t right, const C2iVector& point, int32_t& i,
                              int32_t& j)
{
    i = 0;
    j = 1;
    // Only the horizontal position counts here. Unlike SkyModePickerThird, a point on a cut falls
    // into the last branch and gets text 3.
    if (mode == SkyFogCode("aoff")) {
        i = 4;
        j = 5;
    } else if (mode == SkyFogCode("cust")) {
        const int32_t width = right - left;
        const int32_t first = left + width / 3, second = left + 2 * width / 3;
        if (point.x > left && point.x < first)
            j = 1;
        else if (point.x > first && point.x < second)
            j = 2;
        else
            j = 3;
    }
}

void CloudPadStep(SSkySettings& s, int32_t dx, int32_t dy)
{
    // Each layer is limited separately, so the distance between them can shrink at a limit: 190
    // and 150 moved by 20 become 200 and 170.
    s.upperFrequency = std::trunc(std::clamp(s.upperFrequency + float(dx), 0.0f, 200.0f));
    s.lowerFrequency = std::trunc(std::clamp(s.lowerFrequency + float(dx), 0.0f, 200.0f));
    s.upperAmplitude = std::trunc(std::clamp(s.upperAmplitude - 2.0f * float(dy), -500.0f, 500.0f));
    s.lowerAmplitude = std::trunc(std::clamp(s.lowerAmplitude - 2.0f * float(dy), -500.0f, 500.0f));
}

void SkyFogUpdateClouds(SSkySettings& s, int32_t p, int32_t& remembered)
{
    // The layers are remembered only while one is on, so a second call with p = 1 does not
    // overwrite the memory with 0. With only the lower layer on, remembered becomes 2 and p = 0
    // later brings back just that layer.
    if (p == 1 && (s.upperLayerOn || s.lowerLayerOn)) {
        remembered = (s.upperLayerOn ? 1 : 0) | (s.lowerLayerOn ? 2 : 0);
        s.upperLayerOn = s.lowerLayerOn = 0;
    } else if (p == 0 && !s.upperLayerOn && !s.lowerLayerOn) {
        s.upperLayerOn = (remembered & 1) ? 1 : 0;
        s.lowerLayerOn = (remembered & 2) ? 1 : 0;
    }
}

namespace {

// The switch of a single item, or the two of a layer pair (second null for a single one).
bool SkyFogMenuSwitches(SSkySettings& s, int32_t code, uint8_t*& first, uint8_t*& second)
{
    // Cleared before the switch, so the single items need to set only first.
    second = nullptr;
    switch (code) {
    case SkyFogCode("lsun"): first = &s.sunLinkedToView; return true;
    case SkyFogCode("airr"): first = &s.volumetricOn; return true;
    case SkyFogCode("airf"): first = &s.aerialScattering; return true;
    case SkyFogCode("clsh"): first = &s.upperLayerShadows; second = &s.lowerLayerShadows; return true;
    case SkyFogCode("clck"): first = &s.upperLayerFixed; second = &s.lowerLayerFixed; return true;
    case SkyFogCode("lcld"): first = &s.upperLayerFollowsCamera; second = &s.lowerLayerFollowsCamera; return true;
    case SkyFogCode("sphc"): first = &s.upperLayerOnShell; second = &s.lowerLayerOnShell; return true;
    case SkyFogCode("strt"): first = &s.upperLayerOn; return true;
    case SkyFogCode("cuml"): first = &s.lowerLayerOn; return true;
    case SkyFogCode("rain"): first = &s.rainbows; return true;
    case SkyFogCode("ring"): first = &s.ringsOn; return true;
    case SkyFogCode("star"): first = &s.starsOn; return true;
    case SkyFogCode("lhaz"): first = &s.blendHaze; return true;
    case SkyFogCode("lfog"): first = &s.blendFog; return true;
    case SkyFogCode("mill"): first = &s.illusionOn; return true;
    case SkyFogCode("mimg"): first = &s.moonPictureOn; return true;
    case SkyFogCode("mpha"): first = &s.moonPhaseOn; return true;
    default: first = nullptr; return false;
    }
}

} // namespace

bool SkyFogMenuChecked(const SSkySettings& settings, int32_t code, bool autoRender)
{
    if (code == SkyFogCode("auto"))
        return autoRender;
    uint8_t *first, *second;
    // The cast lets this read-only query use the lookup that SkyFogMenuChoose writes through; here
    // the pointers are only read.
    auto& s = const_cast<SSkySettings&>(settings);
    if (!SkyFogMenuSwitches(s, code, first, second))
        return false;
    return *first || (second && *second);
}

ESkyFogMenuAction SkyFogMenuChoose(SSkySettings& s, int32_t code, uint8_t& autoRender)
{
    switch (code) {
    case SkyFogCode("auto"): autoRender = autoRender ? 0 : 1; return ESkyFogMenuAction::kNone;
    case SkyFogCode("rsky"): return ESkyFogMenuAction::kRestoreDefault;
    case SkyFogCode("es&f"): return ESkyFogMenuAction::kEditSky;
    default: break;
    }
    uint8_t *first, *second;
    if (!SkyFogMenuSwitches(s, code, first, second))
        return ESkyFogMenuAction::kNone;
    // A half-set pair counts as on: upper 1 and lower 0 give on = false, and both become 0. The
    // next choice sets both to 1.
    const bool on = !(*first || (second && *second));
    *first = on ? 1 : 0;
    if (second)
        *second = *first;
    // Visible air and the atmosphere model shade the same rays: never both.
    if (on && code == SkyFogCode("airr"))
        s.aerialScattering = 0;
    if (on && code == SkyFogCode("airf"))
        s.volumetricOn = 0;
    return code == SkyFogCode("strt") || code == SkyFogCode("cuml") ? ESkyFogMenuAction::kSkyChangedClouds : ESkyFogMenuAction::kSkyChanged;
}

namespace {

uint8_t RandomSkyBit(CRndSeed& seed)
{
    // Takes the top bit, so draws from 0x80000000 upward give 1.
    return uint8_t(CRandom::uint32_(seed) >> 31);
}

CImVector RandomSkyColour(CRndSeed& seed)
{
    // One draw supplies all three channels; the mask leaves the top byte 0.
    return CImVector(uint32_t(CRandom::lreal_(seed) * 16777215.0) & 0xFFFFFFu);
}

float RandomSkyValue(CRndSeed& seed, double scale)
{
    return float(CRandom::lreal_(seed) * scale);
}

} // namespace

void RandomizeSkyValues(SSkySettings& s, CRndSeed& seed)
{
    // The order of the draws decides which random number reaches which field, so moving or adding
    // a draw changes the sky that a given seed produces.
    s.upperLayerOn = RandomSkyBit(seed);
    s.lowerLayerOn = RandomSkyBit(seed);
    s.upperLayerOnShell = s.lowerLayerOnShell = RandomSkyBit(seed);
    const uint64_t e = CRandom::uint32_(seed);
    // Scales a 32-bit draw to 0, 1 or 2 and needs the 64-bit product: 0x80000000 x 3 >> 32 is 1,
    // 'dark'. Index 3, 'aoff', cannot come up.
    s.skyMode = kSkyModeCodes[(3 * e) >> 32];
    s.upperCloudHeight = RandomSkyValue(seed, 100.0);
    // The upper height is the scale here and must be drawn first.
    s.lowerCloudHeight = RandomSkyValue(seed, s.upperCloudHeight);
    s.upperAmplitude = RandomSkyValue(seed, 500.0);
    s.lowerAmplitude = RandomSkyValue(seed, 500.0);
    s.upperFrequency = RandomSkyValue(seed, 200.0);
    s.lowerFrequency = RandomSkyValue(seed, 200.0);
    s.shadow = RandomSkyValue(seed, 100.0);
    s.fogDensity = RandomSkyValue(seed, 50.0);
    s.fogThickness = RandomSkyValue(seed, 50.0);
    s.hazeDensity = RandomSkyValue(seed, 50.0);
    s.upperCover = RandomSkyValue(seed, 50.0);
    s.lowerCover = RandomSkyValue(seed, 50.0);
    CImVector* colours[] = {&s.baseColor, &s.horizonColor, &s.backgroundColor, &s.domeColor,
                            &s.ambientColor, &s.hazeColor, &s.fogColor, &s.cumulusColor};
    for (CImVector* c : colours)
        *c = RandomSkyColour(seed);
    double x = CRandom::lreals_(seed);
    double z = CRandom::lreals_(seed);
    // The factor 4 weights the vertical part, so that after normalising the sun tends away from
    // the horizon.
    double y = 4.0 * CRandom::lreals_(seed);
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length > 0.0) {
        x /= length;
        y /= length;
        z /= length;
    } else {
        // All three parts are 0 in this case, so setting y alone gives the unit vector straight
        // up.
        y = 1.0;
    }
    s.sunDirection[0] = x;
    s.sunDirection[1] = y;
    s.sunDirection[2] = z;
    s.sunColor = RandomSkyColour(seed);
    s.sunSecondColor = RandomSkyColour(seed);
}
