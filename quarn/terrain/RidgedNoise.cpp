/*
 * Evaluates gradient noise on a lattice that repeats every 256 cells and sums octaves of it into a
 * ridged fractal. ClassicNoise3D hashes a cell's eight corners through P, dots each corner's G3
 * gradient with the offset to the point and blends the results. RidgedMultifractal3D reads H and
 * offset from the shared ridged state on each call, so a change there shows in the next
 * evaluation.
 */
#include "quarn/terrain/RidgedNoise.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/CrtRandom.h"

namespace {

struct SClassicNoiseTables {
    bool built = false;
    int32_t P[514];
    double G1[514];
    double G2[514][2];
    double G3[514][3];
};

SClassicNoiseTables& ClassicTables()
{
    static SClassicNoiseTables tables;
    return tables;
}

inline double ClassicComponent()
{
    // The remainder 0 .. 511 becomes -1 up to 255/256; a draw of 300 gives 44/256 = 0.171875.
    return double(CrtRand() % 512 - 256) / 256.0;
}

template <int N>
void NormaliseClassic(double (&v)[N])
{
    double s = 0.0;
    for (double c : v)
        s += c * c;
    if (s <= 0.0)
        return;
    s = std::sqrt(s);
    for (double& c : v)
        c /= s;
}

inline double ClassicSCurve(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

inline double ClassicLerp(double t, double a, double b)
{
    return a + t * (b - a);
}

inline double ClassicDot(const double* g, double a, double b, double c)
{
    return g[0] * a + g[1] * b + g[2] * c;
}

constexpr int32_t kRidgedMaxOctaves = 64;

struct SRidgedWeights {
    bool made = false;
    double H = 0.0;
    double lacunarity = 0.0;
    int32_t octaves = 0;
    double w[kRidgedMaxOctaves + 1];
};

} // namespace

SRidgedState& RidgedState()
{
    static SRidgedState state;
    return state;
}

void BuildClassicNoiseTables()
{
    SClassicNoiseTables& t = ClassicTables();
    // Each entry takes six draws, one for G1, two for G2 and three for G3, and the shuffle draws
    // after them all; reordering the calls changes the noise that a given seed yields.
    for (int32_t i = 0; i < 256; ++i) {
        t.P[i] = i;
        t.G1[i] = ClassicComponent();
        for (double& c : t.G2[i])
            c = ClassicComponent();
        NormaliseClassic(t.G2[i]);
        for (double& c : t.G3[i])
            c = ClassicComponent();
        NormaliseClassic(t.G3[i]);
    }
    for (int32_t i = 255; i > 0; --i)
        std::swap(t.P[i], t.P[CrtRand() % 256]);
    // The copy past 256 lets a lookup add two values of 0 .. 255 without wrapping: the largest
    // index is 510.
    for (int32_t k = 0; k < 258; ++k) {
        t.P[256 + k] = t.P[k];
        t.G1[256 + k] = t.G1[k];
        std::copy(t.G2[k], t.G2[k] + 2, t.G2[256 + k]);
        std::copy(t.G3[k], t.G3[k] + 3, t.G3[256 + k]);
    }
    t.built = true;
}

double ClassicNoise3D(double x, double y, double z)
{
    SClassicNoiseTables& t = ClassicTables();
    if (!t.built)
        BuildClassicNoiseTables();
    int32_t b0[3], b1[3];
    double r0[3], r1[3], s[3];
    const double in[3] = {x, y, z};
    for (int32_t a = 0; a < 3; ++a) {
        // 4096 is a multiple of 256, so the shift keeps the cell, and truncation then rounds down
        // for inputs from -4096 up: -0.25 becomes 4095.75, cell 255 with fraction 0.75, and the
        // next cell is 0.
        const double v = in[a] + 4096.0;
        // Far outside the lattice's period the integer part keeps only its low bits.
        const double whole = std::trunc(v);
        // The bound keeps the conversion within int64_t; larger values, infinities and NaN take
        // cell 0.
        const int64_t cell = std::fabs(whole) < 9.0e15 ? int64_t(whole) : 0;
        b0[a] = int32_t(cell & 255);
        b1[a] = (b0[a] + 1) & 255;
        r0[a] = v - whole;
        r1[a] = r0[a] - 1.0;
        s[a] = ClassicSCurve(r0[a]);
    }
    const int32_t i = t.P[b0[0]], j = t.P[b1[0]];
    const int32_t b00 = t.P[i + b0[1]], b10 = t.P[j + b0[1]];
    const int32_t b01 = t.P[i + b1[1]], b11 = t.P[j + b1[1]];
    const auto layer = [&](int32_t bz, double rz) {
        const double a = ClassicLerp(s[0], ClassicDot(t.G3[b00 + bz], r0[0], r0[1], rz),
                                     ClassicDot(t.G3[b10 + bz], r1[0], r0[1], rz));
        const double b = ClassicLerp(s[0], ClassicDot(t.G3[b01 + bz], r0[0], r1[1], rz),
                                     ClassicDot(t.G3[b11 + bz], r1[0], r1[1], rz));
        return ClassicLerp(s[1], a, b);
    };
    return ClassicLerp(s[2], layer(b0[2], r0[2]), layer(b1[2], r1[2]));
}

double RidgedMultifractal3D(const double p[3], double lacunarity, int32_t octaves, double gain)
{
    static SRidgedWeights weights;
    const SRidgedState& state = RidgedState();
    octaves = std::clamp(octaves, 1, kRidgedMaxOctaves);
    if (!weights.made || weights.H != state.H || weights.lacunarity != lacunarity || weights.octaves != octaves) {
        double f = 1.0;
        for (int32_t i = 0; i <= octaves; ++i) {
            // Weight i is lacunarity to the power -i * H: lacunarity 2 and H 1 give 1, 0.5, 0.25.
            weights.w[i] = std::pow(f, -state.H);
            f *= lacunarity;
        }
        weights.made = true;
        weights.H = state.H;
        weights.lacunarity = lacunarity;
        weights.octaves = octaves;
    }
    double q[3] = {p[0], p[1], p[2]};
    // Noise near 0 forms the crest: with offset 1, noise 0 yields 1 and noise 0.2 yields 0.64.
    double signal = state.offset - std::fabs(ClassicNoise3D(q[0], q[1], q[2]));
    signal *= signal;
    double result = signal;
    for (int32_t i = 1; i < octaves; ++i) {
        for (double& c : q)
            c *= lacunarity;
        // The previous octave's signal scales this one, so it is read before being overwritten;
        // 0.1 with gain 2 gives weight 0.2, while 0.64 is capped at 1.
        const double weight = std::clamp(signal * gain, 0.0, 1.0);
        signal = state.offset - std::fabs(ClassicNoise3D(q[0], q[1], q[2]));
        signal = signal * signal * weight;
        result += signal * weights.w[i];
    }
    return result;
}
