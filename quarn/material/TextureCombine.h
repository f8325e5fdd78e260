#pragma once
// The combine operators with which a procedural texture mixes its components two at a time
// (B onto A, then C onto the result), in the forms of value vectors, packed colours and the
// 16-bit heights of a terrain grid a texture is painted into; and the colour utilities around
// them: ramps, interpolation, hue-lightness-saturation conversion, scaling and jitter.
//
// Combine types (first = the running result, second = the next component; s1, s2 their
// values; f the path's blend factor):
//   0, 1 first kept        2 mean               3 product
//   4 second when s1 < s2   5 second when s1 > s2
//   6 sum (vectors clamped to [-1, 1], colours to 255)
//   7 difference (colours modulo 256)            17 overlay            18 difference
//   any other: first + (second - first) f
// The single-thread forms read the single-thread blend factor and scratch, the thread forms
// only their thread's slot; neither writes shared state.

#include <cstdint>

#include "fulcrum/imaging/ImVector.h"
#include "quarn/math/3dColor.h"
#include "quarn/scene/Ray.h"

// The blend factor of each path, written by the mixing before each combination.
extern double gTextureBlendFactorST;
extern double gTextureBlendFactorMT[kRenderThreadSlots];

// Combines two value vectors; first receives the result.
void CombineVector(int32_t type, const double* second, double secondValue, double firstValue, double* first,
                   double factor);
void CombineVectorST(int32_t type, const double* second, double secondValue, double firstValue, double* first);
void CombineVectorMT(int32_t thread, int32_t type, const double* second, double secondValue, double firstValue,
                     double* first);

// Combines two packed colours into destination. The alpha byte is the first colour's for
// types 0-3, 6, 7, 17 and 18; types 4 and 5 take one operand whole; the factor blend leaves the
// alpha LerpColor leaves in a destination that held the second colour.
void CombineColor(CImVector& destination, CImVector first, CImVector second, double firstValue, int32_t type,
                  double secondValue, double factor);
void CombineColorST(CImVector& destination, CImVector first, CImVector second, double firstValue, int32_t type,
                    double secondValue);
void CombineColorMT(CImVector& destination, CImVector first, CImVector second, double firstValue, int32_t type,
                    double secondValue, int32_t thread);

// Height operator of mode 1-13 on the texture's height u, the grid's height v and the opacity
// a (all 0..65535) in 32-bit integer arithmetic; the result's low 16 bits. Other modes keep v.
uint16_t HeightOperator(int32_t mode, uint32_t u, uint32_t v, uint32_t a);

// Three-colour ramps: t < 0 gives c0, t > 1 gives c2; otherwise d = 2t mixes c0 towards c1
// (d <= 1) or c1 towards c2 by d - 1, each channel start + trunc(fraction (end - start)); the
// smooth ramp eases the fraction by 3e^2 - 2e^3. The alpha byte of out is not written.
void ColorRampSmooth(CImVector& out, CImVector c0, CImVector c1, CImVector c2, double t);
void ColorRampLinear(CImVector& out, CImVector c0, CImVector c1, CImVector c2, double t);

// t <= 0 gives from, t >= 1 gives to (all four bytes); otherwise each of R, G, B is
// from + trunc(t (to - from)) and the alpha byte of out stays. The RGBA form treats alpha as
// the fourth channel.
void LerpColor(CImVector to, CImVector from, CImVector& out, double t);
void LerpColorRGBA(CImVector to, CImVector from, CImVector& out, double t);

// Hue, lightness and saturation of a colour. l is always written; s only when l > 0; h only
// when the colour is not grey.
void RGBToHLS(const C3dColor& colour, float& h, float& l, float& s);
// In place: h in R, l in G, s in B (each x 255 + 0.5, truncated), alpha 0; and back.
void PackedRGBToHLS(CImVector& packed);
void PackedHLSToRGB(CImVector& packed);
void ConvertPackedColor(CImVector& packed, bool toHLS);

// Each of R, G, B becomes trunc(x byte) limited to 0..255; alpha stays.
void ScaleColor(CImVector& packed, double x);

// Moves R, G and B by (noise - 0.5) x 127 of three lattice noises at the permutations of point
// (x, y, z), (z, x, y) and (y, z, x); each clamped to 0..255.
void JitterColorAt(const double* point, CImVector& packed);
// The same at the first component's transformed point of the path's scratch.
void JitterColorST(CImVector& packed);
void JitterColorMT(int32_t thread, CImVector& packed);

// The four-octave lattice sum at point, taken at (x/8, y/4, z/8) when scaled, else at (x, z, y).
double NoiseAtPoint(const double* point, bool scaled);
// The same at the first component's transformed point of the path's scratch.
void NoiseAtComponentPointST(double& out, bool scaled);
void NoiseAtComponentPointMT(int32_t thread, double& out, bool scaled);

// out = v / |v| (no guard against a zero vector); v = v - x w.
void NormalizeVectorF(const double* v, double* out);
void SubtractScaled(double* v, const double* w, double x);
