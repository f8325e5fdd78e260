// The HDRI image's pixel decoding, direction lookup and pixel directions.

#include <cmath>

#include "fulcrum/core/Math.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/sky/3dHDRImage.h"

namespace {

// Answers which colour the image shows in a direction and which direction a pixel stands for. A
// square image is treated as a light probe and any other shape as a longitude-latitude map.
// LookupDirection turns the direction by the shared orientation, maps it to a pixel position and
// blends four neighbours, taken from the HDR pixels or from the 8-bit picture. PixelDirection does
// not apply that orientation.
constexpr double kHdriPi = 3.14159265358979323846;

// x clamped to [lo, hi]; NaN gives lo.
double HdriClamp(double x, double lo, double hi)
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

} // namespace

SHdriOrientation& HdriOrientation()
{
    // One matrix for the whole process: writing through the returned reference turns the lookups
    // of all images at once.
    static SHdriOrientation orientation;
    return orientation;
}

void C3dHDRImage::DecodePixel(const C3dHDRIColor& pixel, double& red, double& green, double& blue) const
{
    if (pixel.e == 0) {
        red = green = blue = 0.0;
        return;
    }
    // Exponents above 136 count as 136, so a channel never exceeds 255 times the intensity. With
    // intensity 2, e = 129 and a mantissa of 128 give 128 x 2 / 128 = 2.0.
    const int k = pixel.e <= 136 ? int(pixel.e) - 136 : 0;
    const double f = TestFlags(kNoIntensity) ? 1.0 : intensity;
    const double scale = std::ldexp(f, k);
    red = pixel.r * scale;
    green = pixel.g * scale;
    blue = pixel.b * scale;
}

bool C3dHDRImage::ReadPixel8(int32_t x, int32_t y, double& red, double& green, double& blue) const
{
    if (!picture || !pictureNavigator || x < 0 || y < 0 || uint32_t(x) >= picture->UnitsPerRow() ||
        uint32_t(y) >= picture->TotalRows())
        return false;
    const CImVector* p = pictureNavigator->AtAbs(x, y);
    if (!p)
        return false;
    red = p->R_() / 255.0;
    green = p->G_() / 255.0;
    blue = p->B_() / 255.0;
    return true;
}

void C3dHDRImage::PicturePixel(int32_t column, int32_t row, double& red, double& green, double& blue) const
{
    // The result of ReadPixel8 is dropped, so on failure the caller's values stay. LookupDirection
    // relies on this by zeroing its corners first, which makes a missing picture pixel black.
    ReadPixel8(column, row, red, green, blue);
}

void C3dHDRImage::LookupDirection(const C3dVector& direction, C3dColor& out, bool saturate, bool usePicture) const
{
    out.SetRGB(0.0f, 0.0f, 0.0f);
    if (UsablePixelCount() == 0)
        return;
    const auto& m = HdriOrientation().m;
    double x = m[0][0] * direction.x + m[0][1] * direction.y + m[0][2] * direction.z;
    double y = m[1][0] * direction.x + m[1][1] * direction.y + m[1][2] * direction.z;
    double z = m[2][0] * direction.x + m[2][1] * direction.y + m[2][2] * direction.z;
    // Along the turned z axis both maps are undefined; a zero or broken direction likewise.
    if ((x == 0.0 && y == 0.0) || !std::isfinite(x + y + z))
        return;
    CMath::normalize_(x, y, z);
    // Rounding in the normalisation can leave z just past 1, where acos would return NaN.
    z = HdriClamp(z, -1.0, 1.0);

    double u, v;
    if (width == height) {
        // This is 1 / (2 pi), so a runs from 0 at +z in the image centre to 0.5 at -z on the rim.
        // Without the early return, x = y = 0 would divide by zero below.
        const double k = 0.159154943;
        const double s = std::sqrt(x * x + y * y);
        const double a = std::acos(z) * k;
        u = 0.5 + a * x / s;
        v = 0.5 - a * y / s;
    } else {
        u = (std::atan2(x, z) + kHdriPi) / (2.0 * kHdriPi);
        v = std::acos(HdriClamp(y, -1.0, 1.0)) / kHdriPi;
    }
    const double px = HdriClamp((width - 1) * u, 0.0, width - 1);
    const double py = HdriClamp((height - 1) * v, 0.0, height - 1);
    const int32_t x0 = int32_t(px), y0 = int32_t(py);
    const double fx = px - x0, fy = py - y0;
    const int32_t x1 = x0 < width - 1 ? x0 + 1 : x0;
    const int32_t y1 = y0 < height - 1 ? y0 + 1 : y0;

    double c[4][3] = {};
    // Corners go round the square, and the weights below must keep this order. With fx = 0.25 and
    // fy = 0.5 they are 0.375, 0.125, 0.125 and 0.375.
    const int32_t cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        if (usePicture)
            PicturePixel(cx[i], cy[i], c[i][0], c[i][1], c[i][2]);
        else
            DecodePixel((*pixels)[size_t(cx[i]) + size_t(cy[i]) * size_t(width)], c[i][0], c[i][1], c[i][2]);
    }
    const double w[4] = {(1 - fy) * (1 - fx), (1 - fy) * fx, fy * fx, fy * (1 - fx)};
    double rgb[3];
    for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = w[0] * c[0][ch] + w[1] * c[1][ch] + w[2] * c[2][ch] + w[3] * c[3][ch];
    out.SetRGB(float(rgb[0]), float(rgb[1]), float(rgb[2]));

    if (saturate && saturation != 1.0f) {
        const float g = float(0.59 * out.g + 0.30 * out.r + 0.11 * out.b);
        C3dColor::Lerp(C3dColor(g, g, g), C3dColor(out), out, saturation);
    }
}

C3dVector C3dHDRImage::PixelDirection(int32_t column, int32_t row) const
{
    double theta, phi;
    if (width == height) {
        // The centre pixel gets theta 0 and looks along +z; the middle of the left edge has radius
        // 1, theta pi, and looks along -z.
        const double x = 2.0 * column / width - 1.0, y = 2.0 * row / height - 1.0;
        phi = std::atan2(y, x);
        theta = kHdriPi * std::sqrt(x * x + y * y);
    } else {
        theta = kHdriPi * row / height;
        phi = 2.0 * kHdriPi * column / width;
    }
    const float sinTheta = float(std::sin(theta));
    return C3dVector(float(std::cos(phi) * sinTheta), float(-std::sin(phi) * sinTheta), std::cos(theta));
}
