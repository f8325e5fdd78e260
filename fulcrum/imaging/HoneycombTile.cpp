// A seamless tile of the periodic honeycomb pattern. Columns step along the period vector, so
// they repeat after one period; rows go once round a circle about it, so they repeat after a
// full turn.

#include "fulcrum/core/Random.h"

#include "fulcrum/imaging/Image.h"

#include <cmath>

bool CRandom::honeycomb_(CImage* image, double x, double y, double z, float size)
{
    if (!image)
        return false;
    CImNavigator nav(image, nullptr, true);
    if (!nav.IsValid())
        return false;
    const int32_t columns = nav.TotalX(), rows = nav.TotalY();
    if (columns <= 0 || rows <= 0)
        return true;

    const C3iVector period = honeycombperiod_(size);
    const double px = period.x, py = period.y, pz = period.z;
    const double length = std::sqrt(px * px + py * py + pz * pz);
    const double ux = px / length, uy = py / length, uz = pz / length;
    const double across = std::sqrt(ux * ux + uy * uy); // not 0: the period's x is 1
    const double e1[3] = {uy / across, -ux / across, 0.0};
    const double e2[3] = {ux * uz / across, uy * uz / across, -(ux * ux + uy * uy) / across};

    const double twoPi = 6.283185307179586;
    const double radius = length / twoPi * double(rows) / double(columns);
    const double step = length / double(columns);

    for (int32_t i = 0; i < rows; ++i) {
        const double theta = twoPi * double(i) / double(rows);
        const double a = radius * (std::sin(theta) + std::cos(theta));
        const double b = radius * (std::cos(theta) - std::sin(theta));
        const double sx = x + a * e1[0] + b * e2[0];
        const double sy = y + a * e1[1] + b * e2[1];
        const double sz = z + a * e1[2] + b * e2[2];
        CImVector* row = nav.AtAbs(0, i);
        for (int32_t j = 0; j < columns; ++j) {
            const double t = double(j) * step;
            const float v = honeycomb_(sx + t * ux, sy + t * uy, sz + t * uz, period);
            const uint8_t grey = uint8_t(v * 255.9f);
            row[j] = CImVector(0, grey, grey, grey);
        }
    }
    return true;
}
