/*
 * Paints a colour picker's image: a hue bar in the top rows and, below it, a field for one hue
 * with saturation growing to the right and value falling downwards. BuildColorFieldImage makes the
 * image, draws the bar once and calls DrawColorField for hue 0. Another hue needs only
 * DrawColorField, which leaves the bar alone.
 */
#include "quarn/controls/ColourField.h"

#include <cmath>
#include <new>

#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"

namespace {

// The hue bar's stops over the positions 0 to 512: red, magenta, blue, cyan, green, yellow, red.
struct SColourFieldStop {
    int32_t position;
    uint8_t r, g, b;
};
// Positions must rise strictly, as the mix divides by the distance between neighbours.
constexpr SColourFieldStop kColourFieldStops[] = {
    {0, 255, 0, 0},     {85, 255, 0, 255}, {170, 0, 0, 255},  {256, 0, 255, 255},
    {341, 0, 255, 0},   {426, 255, 255, 0}, {512, 255, 0, 0},
};

uint32_t ColourFieldBarColour(int32_t x)
{
    // The bar's pixels run over the positions 0 to 512 of the ramp.
    const double position = double(x) * 512.0 / double(kColourFieldWidth - 1);
    // Position 128 lies between 85 and 170, so t is 43/85 and the colour is (126, 0, 255). The
    // bound keeps k at 5 or less, so that stop k + 1 exists; the last pixel, at 512, gets t = 1
    // there.
    size_t k = 0;
    while (k + 2 < std::size(kColourFieldStops) && position > kColourFieldStops[k + 1].position)
        ++k;
    const SColourFieldStop& a = kColourFieldStops[k];
    const SColourFieldStop& b = kColourFieldStops[k + 1];
    const double t = (position - a.position) / double(b.position - a.position);
    auto mix = [t](uint8_t p, uint8_t q) { return uint8_t(std::lround(p + (double(q) - p) * t)); };
    return CImVector(255, mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)).Get();
}

} // namespace

// Takes h in degrees, s and v from 0 to 1. Hue 90 with s and v at 1 gives i = 1, f = 0.5 and (0.5,
// 1, 0).
void HsvToRgb(float rgb[3], float h, float s, float v)
{
    if (s == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = v;
        return;
    }
    // Written as a negation so that a NaN hue is refused too. The caller's rgb then stays as it
    // was.
    if (!(h >= 0.0f && h <= 360.0f))
        return;
    float hh = h / 60.0f;
    // 360 is red again; left at 6 it would index past the table.
    if (h == 360.0f)
        hh = 0.0f;
    const float i = std::floor(hh);
    const float f = hh - i;
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    const int n = int(i);
    if (n < 0 || n > 5)
        return;
    rgb[0] = table[n][0];
    rgb[1] = table[n][1];
    rgb[2] = table[n][2];
}

CImage* BuildColorFieldImage(CSpoolSys* system, CImage*& owner)
{
    if (!system)
        return nullptr;
    CImage* image = nullptr;
    try {
        const CImCreation creation(system, uint32_t(kColourFieldWidth), uint32_t(kColourFieldHeight));
        CImParms parms;
        image = new CImage(creation, parms);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!image->IsValid()) {
        delete image;
        return nullptr;
    }
    {
        // The inner scope ends this navigator before DrawColorField opens its own on the same
        // image.
        const CiRect bar(0, 0, kColourFieldBarRows, kColourFieldWidth);
        CImNavigator nav(image, &bar, true, true);
        if (!nav.IsValid()) {
            delete image;
            return nullptr;
        }
        for (int32_t x = 0; x < kColourFieldWidth; ++x) {
            const uint32_t colour = ColourFieldBarColour(x);
            for (int32_t y = 0; y < kColourFieldBarRows; ++y)
                *nav.AtAbs(x, y) = colour;
        }
    }
    DrawColorField(image, 0.0f);
    // The old image goes only once the new one is complete, so a failure above leaves owner
    // untouched. The returned pointer is the one owner holds and must not be deleted separately.
    delete owner;
    owner = image;
    return image;
}

void DrawColorField(CImage* image, float hue)
{
    if (!image)
        return;
    const CiRect field(kColourFieldBarRows, 0, kColourFieldHeight, kColourFieldWidth);
    CImNavigator nav(image, &field, true, true);
    if (!nav.IsValid())
        return;
    const int32_t rows = nav.TotalRows(), columns = nav.TotalX();
    if (rows <= 0 || columns <= 0)
        return;
    for (int32_t i = 0; i < rows; ++i) {
        // With 4 rows the values are 1, 0.75, 0.5 and 0.25: the top is full and the bottom stops
        // short of black.
        const float value = float(rows - i) / float(rows);
        for (int32_t j = 0; j < columns; ++j) {
            // Starts black because HsvToRgb writes nothing for a hue out of range.
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            HsvToRgb(rgb, hue, columns > 1 ? float(j) / float(columns - 1) : 0.0f, value);
            *nav.AtAbs(j, i) = CImVector(255, uint8_t(rgb[0] * 255.0f), uint8_t(rgb[1] * 255.0f), uint8_t(rgb[2] * 255.0f));
        }
    }
}
